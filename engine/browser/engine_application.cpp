// The engine's text-mode application object.
#include "engine/browser/engine_application.h"

#include "engine/browser/control_base.h"
#include "engine/browser/hot_click_object.h"
#include "engine/browser/hot_key_object.h"
#include "engine/browser/text_page.h"
#include "engine/boot/driver_health.h"
#include "engine/core/pool_memory.h"
#include "engine/forms/question_value.h"
#include "engine/forms/setup_database.h"
#include "engine/forms/setup_pages.h"
#include "engine/post/text_screen_buffer.h"
#include "engine/post/text_screen_flush.h"

// Runs the text-mode setup: builds a page object for each usable page record, then reads actions,
// dispatches them and redraws until an exit byte is set. Pages is indexed by page id, so a page
// without an object still holds a null slot. An action goes to the current page first, then to the
// hot keys and, for the pointer, to the click regions. Opening a page only records it and asks for
// a redraw; the drawing follows at the end of the step. This pointer is how the free functions
// below find the application, and initialisation must set it before they are of use.
VOID* gEngineApplication = nullptr;
// Mirrors the opened page id, and answers for the current page while no application exists.
UINTN gTextCurrentPage = 0;

namespace {

constexpr UINT8 kScreenBackground = 0x71;

// These adapters give the typed functions the signatures of the root method table. Their casts
// require Root to be the first member of APPLICATION_OBJECT.
EFI_STATUS CreateRootOf(VOID** Object) { return RootObjectCreate((ROOT_OBJECT**)Object); }
EFI_STATUS ApplicationCreateSlot(ROOT_OBJECT** Object) { return ApplicationCreate((APPLICATION_OBJECT**)Object); }
EFI_STATUS ApplicationDestroySlot(ROOT_OBJECT* Object, BOOLEAN FreeIt) {
  return ApplicationDestroy((APPLICATION_OBJECT*)Object, FreeIt);
}
EFI_STATUS ApplicationInitializeSlot(ROOT_OBJECT* Object, VOID* Data) {
  return ApplicationInitialize((APPLICATION_OBJECT*)Object, Data);
}
EFI_STATUS ApplicationDrawSlot(ROOT_OBJECT* Object) {
  ApplicationDraw((APPLICATION_OBJECT*)Object);
  return EFI_SUCCESS;
}
EFI_STATUS ApplicationActionSlot(ROOT_OBJECT* Object, VOID* Action) {
  return ApplicationHandleAction((APPLICATION_OBJECT*)Object, Action);
}

BOOLEAN PageWithFormset(const PAGE_RECORD* Record) {
  return Record != nullptr && Record->HiiHandle != kPageHandleNone && Record->HiiHandle != kPageHandleRemoved;
}

// Null slots are normal and skipped. CurrentPage is left alone, so a rebuild can return to the
// same page id.
VOID DestroyPages(APPLICATION_OBJECT* Application) {
  for (UINTN i = 0; Application->Pages != nullptr && i < Application->PageCount; ++i)
    if (Application->Pages[i] != nullptr) PageDestroy(Application->Pages[i], TRUE);
  FreePoolAndClear(&Application->Pages);
  Application->PageCount = 0;
}

// Goes on past a page that fails, so one bad formset does not cost the others. Only a lack of
// memory is reported; other failures just leave a null slot.
EFI_STATUS AddEveryPage(APPLICATION_OBJECT* Application) {
  if (gSetupPageTable == nullptr || gSetupPageTable->Count == 0) return EFI_OUT_OF_RESOURCES;
  UINTN current = Application->CurrentPage;
  EFI_STATUS status = EFI_SUCCESS;
  for (UINTN id = 0; id < gSetupPageTable->Count; ++id) {
    PAGE_RECORD* record = nullptr;
    if (EFI_ERROR(GetPageRecord(id, &record))) record = nullptr;
    // Both indexes name the page under construction while its frames are filled, and get their old
    // values back after the loop.
    Application->CurrentPage = id;
    gCurrentPageIndex = id;
    EFI_STATUS added = ApplicationAddPage(Application, record);
    if (added == EFI_OUT_OF_RESOURCES) status = added;
  }
  Application->CurrentPage = current;
  gCurrentPageIndex = current;
  return status;
}

// The first top-level page with a page object.
UINTN FirstTopLevelPage(APPLICATION_OBJECT* Application) {
  // Page 0 is not a candidate; its id doubles as the parent of top-level pages and as the answer
  // when none is found. If page 1 has no object and page 2 has parent 1, a page 3 with parent 0 is
  // chosen.
  for (UINTN id = 1; id < Application->PageCount; ++id) {
    PAGE_RECORD* record = nullptr;
    if (Application->Pages[id] != nullptr && !EFI_ERROR(GetPageRecord(id, &record)) && record->ParentPageId == 0)
      return id;
  }
  return 0;
}

}  // namespace

// Filled by position: the root methods in the inner braces, then the application's own method.
const APPLICATION_METHODS gApplicationMethods = {
    {ApplicationCreateSlot, ApplicationDestroySlot, ApplicationInitializeSlot, ApplicationDrawSlot,
     ApplicationActionSlot, RootObjectSetCallback},
    ApplicationAddPage,
};

EFI_STATUS ApplicationCreate(APPLICATION_OBJECT** Application) {
  EFI_STATUS status =
      CreateDerivedObject((VOID**)Application, sizeof(APPLICATION_OBJECT), CreateRootOf, &gApplicationMethods);
  if (!EFI_ERROR(status)) (*Application)->Running = 1;
  return status;
}

EFI_STATUS ApplicationDestroy(APPLICATION_OBJECT* Application, BOOLEAN FreeIt) {
  if (Application == nullptr) return EFI_SUCCESS;
  if (Application->CurrentPopup != nullptr) {
    Application->CurrentPopup->Methods->Destroy(Application->CurrentPopup, TRUE);
    Application->CurrentPopup = nullptr;
  }
  DestroyPages(Application);
  for (UINTN i = 0; Application->HotKeys != nullptr && i < Application->HotKeyCount; ++i)
    if (Application->HotKeys[i] != nullptr) Application->HotKeys[i]->Root.Methods->Destroy(&Application->HotKeys[i]->Root, TRUE);
  for (UINTN i = 0; Application->Clicks != nullptr && i < Application->ClickCount; ++i)
    if (Application->Clicks[i] != nullptr) Application->Clicks[i]->Root.Methods->Destroy(&Application->Clicks[i]->Root, TRUE);
  FreePoolAndClear(&Application->HotKeys);
  FreePoolAndClear(&Application->Clicks);
  Application->HotKeyCount = Application->ClickCount = 0;
  NavigationHistoryRelease(&Application->History);
  // Compared before the release, which is given the address of the Reader field. A popup reader
  // belonging to someone else is kept; this one would be left dangling.
  if (gPopupActionReader == Application->Reader) gPopupActionReader = nullptr;
  ActionReaderRelease(&Application->Reader);
  if (gEngineApplication == Application) gEngineApplication = nullptr;
  return RootObjectDestroy(&Application->Root, FreeIt);
}

// Grows the array by one zeroed slot per call and moves the old pointers over. The old array is
// freed only after the copy, so a failed allocation leaves the existing pages intact.
EFI_STATUS ApplicationAddPage(APPLICATION_OBJECT* Application, const PAGE_RECORD* Record) {
  if (Application == nullptr) return EFI_INVALID_PARAMETER;
  PAGE_OBJECT** grown = (PAGE_OBJECT**)PoolAllocZeroed((Application->PageCount + 1) * sizeof(PAGE_OBJECT*));
  if (grown == nullptr) return EFI_OUT_OF_RESOURCES;
  if (Application->PageCount != 0) MemCopy(grown, Application->Pages, Application->PageCount * sizeof(PAGE_OBJECT*));
  PoolFree(Application->Pages);
  Application->Pages = grown;
  // The slot is taken before the page is built. A record without a formset, or a page that fails,
  // thus leaves a null entry and the following ids still match their index.
  UINTN slot = Application->PageCount++;
  if (!PageWithFormset(Record)) return EFI_SUCCESS;
  PAGE_OBJECT* page = nullptr;
  EFI_STATUS status = PageCreate(&page);
  if (EFI_ERROR(status)) return status;
  status = PageInitialize(page, Record);
  if (EFI_ERROR(status)) {
    PageDestroy(page, TRUE);
    return status;
  }
  Application->Pages[slot] = page;
  return EFI_SUCCESS;
}

EFI_STATUS ApplicationInitialize(APPLICATION_OBJECT* Application, VOID*) {
  if (Application == nullptr) return EFI_INVALID_PARAMETER;
  RootObjectInitialize(&Application->Root, nullptr);
  if (gSetupPageTable == nullptr || gSetupPageTable->Count == 0) return EFI_OUT_OF_RESOURCES;
  // Published before the pages are built, so that code run by their initialisation can already ask
  // for the current page.
  gEngineApplication = Application;
  EFI_STATUS status = ActionReaderCreate(&Application->Reader);
  if (EFI_ERROR(status)) return status;
  if (gPopupActionReader == nullptr) gPopupActionReader = Application->Reader;
  // Kept for the return value: the hot keys and the first page are still set up when some page
  // could not be built.
  EFI_STATUS pages = AddEveryPage(Application);
  Application->HotKeys = (HOT_KEY_OBJECT**)PoolAllocZeroed(kTextHotKeyCount * sizeof(HOT_KEY_OBJECT*));
  Application->Clicks = (HOT_CLICK_OBJECT**)PoolAllocZeroed(kClickRegionRows * sizeof(HOT_CLICK_OBJECT*));
  if (Application->HotKeys == nullptr || Application->Clicks == nullptr) return pages;
  for (UINTN i = 0; i < kTextHotKeyCount; ++i) {
    if (EFI_ERROR(HotKeyCreate(&Application->HotKeys[i]))) break;
    HotKeyInitialize(Application->HotKeys[i], &gTextHotKeyTable[i]);
    RootObjectSetCallback(&Application->HotKeys[i]->Root, Application, gTextHotKeyTable[i].Handler, nullptr);
    // Raised only once an object is complete. If the third creation fails, the count stays 2 and
    // dispatch never meets a null entry.
    Application->HotKeyCount = i + 1;
  }
  for (UINTN i = 0; i < kClickRegionRows; ++i) {
    if (EFI_ERROR(HotClickCreate(&Application->Clicks[i]))) break;
    HotClickInitialize(Application->Clicks[i], &gClickRegionTable[i]);
    RootObjectSetCallback(&Application->Clicks[i]->Root, Application, gClickRegionTable[i].Handler, nullptr);
    Application->ClickCount = i + 1;
  }
  // Action 1 empties the history, so it begins with this page.
  ApplicationOpenPage(FirstTopLevelPage(Application), 1);
  return pages;
}

EFI_STATUS ApplicationHandleAction(APPLICATION_OBJECT* Application, VOID* Action) {
  ACTION_READER* reader = (ACTION_READER*)Action;
  if (Application == nullptr || reader == nullptr) return EFI_INVALID_PARAMETER;
  // Hot keys see every kind of action, in table order, and the first that accepts it ends the
  // search.
  for (UINTN i = 0; i < Application->HotKeyCount; ++i) {
    ROOT_OBJECT* key = &Application->HotKeys[i]->Root;
    if (!EFI_ERROR(key->Methods->HandleAction(key, reader))) return EFI_SUCCESS;
  }
  if (reader->Action.Kind != ACTION_KIND_POINTER) return EFI_UNSUPPORTED;
  // The region table holds one block of equal size per supported screen: 100 by 31 first, 80 by 24
  // after it. On other sizes clicks are not matched.
  UINTN first = 0;
  if (TextScreenColumns() == 100 && TextScreenRows() == 31) {
    first = 0;
  } else if (TextScreenColumns() == 80 && TextScreenRows() == 24) {
    first = kClickRegionsPerScreen;
  } else {
    return EFI_UNSUPPORTED;
  }
  for (UINTN i = first; i < first + kClickRegionsPerScreen && i < Application->ClickCount; ++i) {
    // A row with Right 0 ends a block that is not full.
    if (gClickRegionTable[i].Right == 0) break;
    ROOT_OBJECT* click = &Application->Clicks[i]->Root;
    if (!EFI_ERROR(click->Methods->HandleAction(click, reader))) return EFI_SUCCESS;
  }
  return EFI_UNSUPPORTED;
}

APPLICATION_OBJECT* EngineApplication() { return (APPLICATION_OBJECT*)gEngineApplication; }

UINTN TextCurrentPageIndex() {
  APPLICATION_OBJECT* application = EngineApplication();
  return application != nullptr ? application->CurrentPage : gTextCurrentPage;
}

// Null when the index is out of range or the page has no object, so callers must test the result.
PAGE_OBJECT* TextCurrentPage() {
  APPLICATION_OBJECT* application = EngineApplication();
  if (application == nullptr || application->CurrentPage >= application->PageCount) return nullptr;
  return application->Pages[application->CurrentPage];
}

// The two globals are set even without an application. PageId is not checked here; TextCurrentPage
// does that on lookup. Nothing is drawn yet, so a handler can call this in the middle of an
// action.
VOID ApplicationOpenPage(UINTN PageId, UINT8 PendingAction) {
  gTextCurrentPage = PageId;
  gCurrentPageIndex = PageId;
  APPLICATION_OBJECT* application = EngineApplication();
  if (application == nullptr) return;
  application->CurrentPage = PageId;
  application->Redraw = 1;
  application->PendingAction = PendingAction;
  // Released before the new page is recorded, otherwise that entry would be lost too. Other
  // actions, such as the 2 of a rebuild, keep the history.
  if (PendingAction == 1) NavigationHistoryRelease(&application->History);
  NavigationHistoryRecord(&application->History, PageId);
}

ACTION_READER* TextActionReader() {
  APPLICATION_OBJECT* application = EngineApplication();
  return application != nullptr && application->Reader != nullptr ? application->Reader : gPopupActionReader;
}

BOOLEAN PageHasControlInEdit() {
  PAGE_OBJECT* page = TextCurrentPage();
  for (UINT32 i = 0; page != nullptr && i < page->FrameCount; ++i) {
    CONTROL_OBJECT* current = FrameCurrentControl(page->Frames[i]);
    if (current != nullptr && current->Editing == 1) return TRUE;
  }
  return FALSE;
}

// Finds a control by its question's identity, which outlives a rebuild while control pointers do
// not. Only the main frame of the current page is searched, and the first match wins.
CONTROL_OBJECT* TextFindControlAgain(UINT64 HiiHandle, UINT16 Type, UINT16 QuestionId) {
  FRAME_OBJECT* main = PageFrame(TextCurrentPage(), kFrameMain);
  for (UINT32 i = 0; main != nullptr && i < main->ControlCount; ++i) {
    const CONTROL_RECORD& record = main->Controls[i]->ControlData;
    if (record.HiiHandle == HiiHandle && record.Type == Type && record.QuestionId == QuestionId)
      return main->Controls[i];
  }
  return nullptr;
}

VOID ApplicationDraw(APPLICATION_OBJECT* Application) {
  if (Application == nullptr) return;
  if (Application->Redraw) ClearPendingScreen(kScreenBackground);
  // Cleared before the page draws, so a redraw requested during drawing survives until the next
  // step.
  Application->Redraw = 0;
  Application->PendingAction = 0;
  PageDraw(TextCurrentPage());
  FlushScreenBuffer();
}

// TRUE when an action was read, whether or not anything accepted it; FALSE leaves the screen
// untouched.
BOOLEAN ApplicationStep(APPLICATION_OBJECT* Application) {
  if (Application == nullptr || Application->Reader == nullptr) return FALSE;
  ACTION_READER* reader = Application->Reader;
  if (EFI_ERROR(ActionReaderGetAction(reader))) return FALSE;
  PAGE_OBJECT* page = TextCurrentPage();
  // The page pointer is not used after this call, as a handler may open another page or rebuild
  // them all. ApplicationDraw looks the page up again.
  EFI_STATUS status = page != nullptr ? PageHandleAction(page, reader) : EFI_UNSUPPORTED;
  if (EFI_ERROR(status) && reader->Action.Kind != ACTION_KIND_NONE) ApplicationHandleAction(Application, reader);
  // The kind is tested again because handling may already have cleared the action.
  if (reader->Action.Kind != ACTION_KIND_NONE) ActionReaderClearAction(reader);
  ApplicationDraw(Application);
  return TRUE;
}

// Steps 0 runs until ExitByte is set. Otherwise only steps that read an action count, so Steps 3
// means three actions and not three polls.
UINT8 ApplicationRun(APPLICATION_OBJECT* Application, UINTN Steps) {
  if (Application == nullptr) return 0;
  Application->Redraw = 1;
  ApplicationDraw(Application);
  for (UINTN handled = 0; Application->ExitByte == 0 && (Steps == 0 || handled < Steps);)
    if (ApplicationStep(Application)) ++handled;
  return Application->ExitByte;
}

// Destroys all page and control objects, so pointers to them must not be used afterwards. If the
// current page has no object any more, the first top-level page takes its place.
VOID ApplicationRebuildPages(APPLICATION_OBJECT* Application) {
  if (Application == nullptr) return;
  DestroyPages(Application);
  AddEveryPage(Application);
  if (Application->CurrentPage >= Application->PageCount || Application->Pages[Application->CurrentPage] == nullptr)
    Application->CurrentPage = FirstTopLevelPage(Application);
  ApplicationOpenPage(Application->CurrentPage, 2);
}

VOID TextBrowserShowRebuiltPage(UINTN PageId) {
  APPLICATION_OBJECT* application = EngineApplication();
  PAGE_RECORD* record = nullptr;
  if (application == nullptr || application->Pages == nullptr || PageId >= application->PageCount ||
      EFI_ERROR(GetPageRecord(PageId, &record)) || !PageWithFormset(record)) {
    return;
  }
  // The current page is the one whose control asks: it is not destroyed
  // under that control.
  if (PageId != application->CurrentPage) {
    if (application->Pages[PageId] != nullptr) PageDestroy(application->Pages[PageId], TRUE);
    // CurrentPage is about to name this slot; without the null, a lookup during the build would
    // return the destroyed page.
    application->Pages[PageId] = nullptr;
    // Its frames are filled for the page being built, as at initialisation.
    const UINTN current = application->CurrentPage;
    application->CurrentPage = PageId;
    gCurrentPageIndex = PageId;
    PAGE_OBJECT* page = nullptr;
    if (!EFI_ERROR(PageCreate(&page)) && EFI_ERROR(PageInitialize(page, record))) {
      PageDestroy(page, TRUE);
      page = nullptr;
    }
    application->Pages[PageId] = page;
    application->CurrentPage = current;
    gCurrentPageIndex = current;
  }
  // When the build failed the slot is null and the user stays on the current page. For the current
  // page itself this only requests a redraw.
  if (application->Pages[PageId] != nullptr) ApplicationOpenPage(PageId, 2);
}
