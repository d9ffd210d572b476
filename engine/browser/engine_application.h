// The engine's text-mode application object: one page object per page
// record, the eleven hot-key objects, the pointer regions of the 80- and
// 100-column screens, the current popup and page, the action reader its
// loop reads and the navigation history. The running system never creates
// it (setup pages are drawn by the graphical setup), so gEngineApplication
// stays null there and the popups, the POST entry form and SendForm
// behave as without it; tests create it to drive the text-mode pages.
#pragma once

#include "engine/browser/action_reader.h"
#include "engine/browser/navigation_history.h"
#include "engine/browser/object_model.h"

struct PAGE_OBJECT;
struct HOT_KEY_OBJECT;
struct HOT_CLICK_OBJECT;
struct CONTROL_OBJECT;
struct PAGE_RECORD;

// gEngineApplication holds an APPLICATION_OBJECT while one exists.
extern VOID* gEngineApplication;

struct APPLICATION_OBJECT {
  ROOT_OBJECT Root;
  UINT8 Running;                  // 1 from creation; cleared while nested POST calls run
  CONTROL_OBJECT* CurrentPopup;   // destroyed with the application
  UINTN PageCount;
  PAGE_OBJECT** Pages;            // by page id; a slot is null for a page without formset
  UINTN HotKeyCount;
  HOT_KEY_OBJECT** HotKeys;
  UINTN ClickCount;
  HOT_CLICK_OBJECT** Clicks;
  UINT8 Redraw;                   // the redraw flag pair: set, and the pending action
  UINT8 PendingAction;            // 1 a new top-level page, 2 a page opened from another
  UINT8 ExitByte;                 // 1 once setup is to end
  UINT8 Reserved;
  UINTN CurrentPage;
  ACTION_READER* Reader;          // the reader of the application's loop (owned)
  NAVIGATION_HISTORY History;
};

struct APPLICATION_METHODS {
  OBJECT_METHODS Object;
  EFI_STATUS (*AddPage)(APPLICATION_OBJECT* Application, const PAGE_RECORD* Record);
};

extern const APPLICATION_METHODS gApplicationMethods;

// The current page index without an application (the page the question
// accessors and the text-mode objects take as current).
extern UINTN gTextCurrentPage;

EFI_STATUS ApplicationCreate(APPLICATION_OBJECT** Application);
EFI_STATUS ApplicationDestroy(APPLICATION_OBJECT* Application, BOOLEAN FreeIt);
// Builds a page object for every page of the page table, the hot keys and
// the pointer regions.
// @retval EFI_OUT_OF_RESOURCES  No page table, or no pool.
EFI_STATUS ApplicationInitialize(APPLICATION_OBJECT* Application, VOID* Unused);
// Offers Action (an ACTION_READER) to the hot keys, then to the pointer
// regions of the screen in use.
// @retval EFI_UNSUPPORTED  None took it.
EFI_STATUS ApplicationHandleAction(APPLICATION_OBJECT* Application, VOID* Action);
EFI_STATUS ApplicationAddPage(APPLICATION_OBJECT* Application, const PAGE_RECORD* Record);

// The application as created (null when none).
APPLICATION_OBJECT* EngineApplication();
// The current page index (the application's, else gTextCurrentPage).
UINTN TextCurrentPageIndex();
// The page object of the current page, or null.
PAGE_OBJECT* TextCurrentPage();
// Makes PageId the current page, marks the application for a redraw with
// PendingAction and, for a new top-level page (action 1), forgets the
// navigation history.
VOID ApplicationOpenPage(UINTN PageId, UINT8 PendingAction);
// The reader the controls' modal loops read: the application's, else the
// standalone popups' reader.
ACTION_READER* TextActionReader();
// TRUE when some frame of the current page has a current control whose
// editing byte is 1 (refresh countdowns pause then).
BOOLEAN PageHasControlInEdit();
// The control of the current page's main frame with HiiHandle, Type and
// QuestionId (a driver callback may have rebuilt the page), or null.
CONTROL_OBJECT* TextFindControlAgain(UINT64 HiiHandle, UINT16 Type, UINT16 QuestionId);

// The application's loop: draws the current page, reads actions and offers
// each to the current page, then to the application, until the exit byte
// is set or Steps actions were handled (0: no limit). Returns the exit byte.
UINT8 ApplicationRun(APPLICATION_OBJECT* Application, UINTN Steps);
// One action of the loop (the pending one of the application's reader);
// FALSE when there was none.
BOOLEAN ApplicationStep(APPLICATION_OBJECT* Application);
// Draws the current page (the whole screen after a page change) and
// flushes the screen.
VOID ApplicationDraw(APPLICATION_OBJECT* Application);
// Builds every page object again (after the forms changed), keeping the
// current page.
VOID ApplicationRebuildPages(APPLICATION_OBJECT* Application);
