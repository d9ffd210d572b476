// Routines of the graphical setup whose own code is not built yet, in one
// place: the message boxes, the tool screens that hot keys and
// menu actions open and the screens the
// Advanced frame's buttons open. Each counts
// its runs (tests read the counts) and does nothing else; the tuning
// wizard, the secure erase page and the mode toggle also report a debug
// trace of their target (the platform's record shows it). Real code
// replaces an entry here.
#pragma once

#include "setup/setup_node.h"
// The form-page navigation that stood here: the tabs, the form pages and
// the navigation between them.
#include "setup/advanced_tabs.h"
#include "setup/form_navigation.h"
#include "setup/form_page_builder.h"
// The password dialog that stood here: its page and the node events' entries.
#include "setup/password_page.h"

struct SETUP_PLACEHOLDER_RUNS {
  UINTN GoToForm;          // pages opened through SetupGoToForm
  UINTN ShowMessageBox;
  UINTN RunVyFlash;        // the flash utility
  UINTN ToolScreen;        // favourites, mode toggle, boot menu, capture, fan page, wizard, secure erase
  UINTN FrontPageScreen;   // the boot-priority and boot-menu pages of the front page
  UINTN ModeSwitch;        // Advanced mode and Vy mode switched (the target below)
  UINT8 ModeTarget;        // 1 the Vy-mode dashboard, 2 Advanced mode
  UINTN DateTimeDialog;
  UINTN LanguageList;
  UINTN LastModifiedDialog;
  UINTN ToolPagesBuilt;    // secure erase, tuning wizard and dashboard pages built at the first entry
  UINTN Favorites;         // favourite candidates collected and favourites loaded
  UINTN WizardRaidStartCleared;
};
extern SETUP_PLACEHOLDER_RUNS gSetupPlaceholderRuns;

// Opens PageId through the form navigation (GoToForm) and counts it.
VOID SetupGoToForm(UINT16 PageId);
VOID SetupShowMessageBox(UINT16 TitleStringId, UINT16 TextStringId, UINT32 Kind);
// The screens of the hot keys and menu actions that are not built yet.
VOID SetupVyFlashMenuAction(VOID* Unused);
VOID SetupOpenSecureEraseTool(VOID* Unused);
VOID SetupShowMyFavorites();
VOID SetupShowBootMenuPopup();
VOID SetupCaptureScreen();
VOID SetupShowZfanControl();
VOID SetupShowTuningWizard();
VOID SetupShowSecureErasePage();
VOID SetupSecureEraseStep(UINT32 ActionCode);
VOID SetupShowBootPriorityPage();
VOID SetupShowBootMenuPage();
// The Vy-mode dashboard and the way back: the target is reported (a
// debug trace and the counts), nothing is shown.
VOID ShowVyDashboard();
VOID ShowAdvancedMode();
// The screens the frame's buttons open.
VOID OpenDateTimeDialog(SETUP_NODE_ITEM* Item, VOID* Unused);
SETUP_NODE* BuildLanguageList();
VOID ShowLastModifiedDialog();
// The top-bar tool buttons (Mode as the frame's button callbacks): the
// tooltip with the tool's hint, the tool's screen on activation.
VOID MyFavoritesButton(SETUP_NODE_ITEM* Item, VOID* Mode);
VOID ZfanControlButton(SETUP_NODE_ITEM* Item, VOID* Mode);
VOID TuningWizardButton(SETUP_NODE_ITEM* Item, VOID* Mode);
// The tool pages built at the first Advanced-mode entry, the favourites,
// and the tuning wizard's RAID-start byte.
VOID BuildSecureErasePages();
VOID BuildTuningWizardPages();
VOID RefreshDashboardTexts();
VOID BuildFavoriteCandidates();
VOID LoadMyFavorites();
VOID ClearWizardRaidStart();
// The flash utility's entry (boot modes 0x12 and 0x20, "EnterVyUpdate" 1):
// shows the blank page and ends the main loop after its first pass.
VOID RunVyFlash();
