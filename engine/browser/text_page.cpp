// The page objects of the text-mode application.
#include "engine/browser/text_page.h"

#include "engine/browser/action_reader.h"
#include "engine/browser/control_base.h"
#include "engine/browser/engine_application.h"
#include "engine/browser/text_control_family.h"
#include "engine/browser/text_screen_layout.h"
#include "engine/core/pool_memory.h"
#include "engine/forms/package_change_queue.h"
#include "engine/forms/question_conditions.h"
#include "engine/forms/setup_database.h"
#include "engine/forms/setup_pages.h"
#include "engine/forms/setup_session_flags.h"

namespace {

// Turns a page record into a page of six frames and runs it. PageInitialize builds and fills the
// frames from the current layout table, PageDraw sets the texts of the surrounding frames before
// drawing, and PageHandleAction offers input to the frames in layout order and treats an unclaimed
// Escape as a step back. The main frame's current control decides the help text, so the two must
// be kept in step. Handling an action can rebuild the application's pages, so a caller must not
// rely on its page pointer afterwards. This handle selects the engine's own strings.
constexpr UINT64 kEngineHandle = ~(UINT64)0;

EFI_STATUS CreateRootOf(VOID** Object) { return RootObjectCreate((ROOT_OBJECT**)Object); }
// The slot functions adapt the page functions to the generic object signatures. Their casts hold
// only while Root stays the first member of PAGE_OBJECT.
EFI_STATUS PageCreateSlot(ROOT_OBJECT** Object) { return PageCreate((PAGE_OBJECT**)Object); }
EFI_STATUS PageDestroySlot(ROOT_OBJECT* Object, BOOLEAN FreeIt) { return PageDestroy((PAGE_OBJECT*)Object, FreeIt); }
EFI_STATUS PageInitializeSlot(ROOT_OBJECT* Object, VOID* Data) {
  return PageInitialize((PAGE_OBJECT*)Object, (const PAGE_RECORD*)Data);
}
EFI_STATUS PageDrawSlot(ROOT_OBJECT* Object) { return PageDraw((PAGE_OBJECT*)Object); }
EFI_STATUS PageActionSlot(ROOT_OBJECT* Object, VOID* Action) {
  return PageHandleAction((PAGE_OBJECT*)Object, (ACTION_READER*)Action);
}

// The help of the main frame's current control in the help frame.
VOID RefreshHelp(PAGE_OBJECT* Page) {
  CONTROL_OBJECT* current = FrameCurrentControl(PageFrame(Page, kFrameMain));
  EFI_STRING_ID help = current != nullptr ? TextControlHelpId(current) : 0;
  // Id 0 means that there is no help, also when no control is current. A real id is looked up
  // under the control's own handle, since string ids have a meaning only within one string package
  // list.
  if (help != 0) {
    FrameSetText(PageFrame(Page, kFrameHelp), current->ControlData.HiiHandle, help);
  } else {
    FrameSetText(PageFrame(Page, kFrameHelp), kEngineHandle, kStringNoHelp);
  }
}

const SETUP_SCREEN_DEFAULTS* ScreenDefaults() { return gSetupDatabase.ScreenDefaults; }

}  // namespace

// The entries are positional and must keep the order of OBJECT_METHODS.
const OBJECT_METHODS gPageMethods = {
    PageCreateSlot, PageDestroySlot, PageInitializeSlot, PageDrawSlot, PageActionSlot, RootObjectSetCallback,
};

EFI_STATUS PageCreate(PAGE_OBJECT** Page) {
  return CreateDerivedObject((VOID**)Page, sizeof(PAGE_OBJECT), CreateRootOf, &gPageMethods);
}

// Also copes with a page whose initialization stopped halfway: the frame array may be missing or
// have null entries. The frames are released completely in either case; FreeIt only decides about
// the page record itself.
EFI_STATUS PageDestroy(PAGE_OBJECT* Page, BOOLEAN FreeIt) {
  if (Page == nullptr) return EFI_SUCCESS;
  for (UINT32 i = 0; Page->Frames != nullptr && i < Page->FrameCount; ++i)
    if (Page->Frames[i] != nullptr) FrameDestroy(Page->Frames[i], TRUE);
  FreePoolAndClear(&Page->Frames);
  Page->FrameCount = 0;
  return RootObjectDestroy(&Page->Root, FreeIt);
}

// Searches by id because ids are not indexes: in the 80-column table the main frame has id 0 but
// stands at index 2.
FRAME_OBJECT* PageFrame(const PAGE_OBJECT* Page, UINT32 FrameId) {
  for (UINT32 i = 0; Page != nullptr && Page->Frames != nullptr && i < Page->FrameCount; ++i)
    if (Page->Frames[i] != nullptr && Page->Frames[i]->Layout.FrameId == FrameId) return Page->Frames[i];
  return nullptr;
}

EFI_STATUS PageInitialize(PAGE_OBJECT* Page, const PAGE_RECORD* Record) {
  if (Page == nullptr || Record == nullptr) return EFI_INVALID_PARAMETER;
  // Copies the smaller of the header buffer and the record's real length, which grows by 4 bytes
  // per control, so a record shorter than 40 bytes is not read past its end.
  MemCopy(Page->Header, Record, sizeof(Page->Header) < kPageRecordHeaderSize + 4 * Record->ControlCount
                                    ? sizeof(Page->Header)
                                    : kPageRecordHeaderSize + 4 * Record->ControlCount);
  Page->TitleId = Record->TitleStringId;
  Page->PageId = Record->PageId;
  // Zeroed, so that PageDestroy can tell the frames that were never created. An early return below
  // leaves the finished ones here for it to release.
  Page->Frames = (FRAME_OBJECT**)PoolAllocZeroed(kFrameLayoutEntries * sizeof(FRAME_OBJECT*));
  if (Page->Frames == nullptr) return EFI_OUT_OF_RESOURCES;
  Page->FrameCount = kFrameLayoutEntries;
  EFI_STATUS status = EFI_SUCCESS;
  for (UINTN i = 0; i < kFrameLayoutEntries; ++i) {
    status = FrameCreate(&Page->Frames[i]);
    if (EFI_ERROR(status)) return status;
    // The frame gets its page id before it is filled.
    Page->Frames[i]->PageId = Record->PageId;
    status = FrameInitialize(Page->Frames[i], &gCurrentLayoutTable[i]);
    if (EFI_ERROR(status)) return status;
    status = FrameFill(Page->Frames[i], Record);
  }
  return status;
}

EFI_STATUS PageDraw(PAGE_OBJECT* Page) {
  if (Page == nullptr) return EFI_INVALID_PARAMETER;
  PAGE_RECORD* record = nullptr;
  UINT64 handle = kEngineHandle;
  // Without a page record the texts are looked up among the engine's own strings.
  if (!EFI_ERROR(GetPageRecord(Page->PageId, &record))) handle = record->HiiHandle;
  const SETUP_SCREEN_DEFAULTS* defaults = ScreenDefaults();
  RefreshHelp(Page);
  // The page's own title belongs to the page's handle, the default title to the engine's; the id
  // and the handle must be switched together. The status line below follows the same rule.
  if (Page->TitleId != 0) {
    FrameSetText(PageFrame(Page, kFrameTitle), handle, Page->TitleId);
  } else if (defaults != nullptr) {
    FrameSetText(PageFrame(Page, kFrameTitle), kEngineHandle, defaults->TitleStringId);
  }
  if (Page->SubtitleId != 0) {
    FrameSetText(PageFrame(Page, kFrameStatus), handle, Page->SubtitleId);
  } else if (defaults != nullptr) {
    FrameSetText(PageFrame(Page, kFrameStatus), kEngineHandle, defaults->SubtitleStringId);
  }
  FrameSetText(PageFrame(Page, kFrameNavigationHelp), kEngineHandle, kStringNavigationHelp);
  FRAME_OBJECT* main = PageFrame(Page, kFrameMain);
  CONTROL_OBJECT* current = FrameCurrentControl(main);
  // While a value is being edited only the main frame is drawn again.
  if (current != nullptr && current->Editing) return FrameDraw(main);
  // Drawing can change the current control, and the help text was chosen before that. If control A
  // was current and B is after the first pass, the help is set for B and everything is drawn once
  // more. The limit of two passes keeps a focus that changes on each draw from looping forever.
  for (UINTN pass = 0; pass < 2; ++pass) {
    for (UINT32 i = 0; i < Page->FrameCount; ++i) FrameDraw(Page->Frames[i]);
    if (FrameCurrentControl(main) == current) break;
    current = FrameCurrentControl(main);
    RefreshHelp(Page);
  }
  return EFI_SUCCESS;
}

EFI_STATUS PageEscape(PAGE_OBJECT* Page) {
  APPLICATION_OBJECT* application = EngineApplication();
  if (Page == nullptr || application == nullptr) return EFI_ABORTED;
  PAGE_RECORD* record = nullptr;
  if (EFI_ERROR(GetPageRecord(Page->PageId, &record))) return EFI_ABORTED;
  UINTN back = 0;
  // A top-level page has no parent or names itself as parent, so only the history can lead back;
  // with an empty history the caller gets EFI_UNSUPPORTED.
  if (record->ParentPageId == 0 || record->ParentPageId == Page->PageId) {
    if (EFI_ERROR(NavigationHistoryBack(&application->History, &back))) return EFI_UNSUPPORTED;
    ApplicationOpenPage(back, 2);
    return EFI_SUCCESS;
  }
  // An inconsistent page is not left, yet the result is success, so PageHandleAction counts the
  // Escape as handled and clears it.
  if (PageCheckInconsistent(Page->PageId)) return EFI_SUCCESS;
  FrameFocusFirst(PageFrame(Page, kFrameMain));
  // The history comes first; the parent page is only the fallback when the history has nothing to
  // go back to.
  if (EFI_ERROR(NavigationHistoryBack(&application->History, &back))) back = record->ParentPageId;
  ApplicationOpenPage(back, 2);
  application->Redraw = 1;
  return EFI_SUCCESS;
}

VOID PageFocusControlAt(PAGE_OBJECT* Page, UINTN Position) {
  FRAME_OBJECT* main = PageFrame(Page, kFrameMain);
  CONTROL_RECORD* record = nullptr;
  if (main == nullptr || EFI_ERROR(GetPageControl(Page->PageId, Position, &record))) return;
  // Matches by opcode address, not by position: a record whose type has no control adds none, so
  // later controls have lower indexes than their records. If a match refuses the focus the search
  // goes on, and without a taker the function changes nothing more.
  for (UINT32 i = 0; i < main->ControlCount; ++i)
    if (main->Controls[i]->ControlData.Opcode == record->Opcode && FrameFocusControl(main, i)) return;
}

EFI_STATUS PageHandleAction(PAGE_OBJECT* Page, ACTION_READER* Reader) {
  if (Page == nullptr || Reader == nullptr) return EFI_INVALID_PARAMETER;
  EFI_STATUS result = EFI_UNSUPPORTED;
  for (UINT32 i = 0; i < Page->FrameCount; ++i) {
    // A frame may use up the action without reporting success, so the kind is checked before each
    // frame.
    if (Reader->Action.Kind == ACTION_KIND_NONE) break;
    if (!EFI_ERROR(FrameHandleAction(Page->Frames[i], Reader))) {
      result = EFI_SUCCESS;
      break;
    }
  }
  UINTN pageId = Page->PageId;
  if (EFI_ERROR(result) && Reader->Action.Kind != ACTION_KIND_NONE) {
    // A modal page cannot be left with Escape. Unclaimed keys are dropped here, while other kinds
    // of action stay pending for the caller.
    if (PageIsModal(pageId)) {
      if (Reader->Action.Kind == ACTION_KIND_KEY) Reader->Action.Kind = ACTION_KIND_NONE;
      return EFI_UNSUPPORTED;
    }
    // A key press and a pointer click can both stand for Escape; other kinds give ACTION_NONE.
    UINT32 code = Reader->Action.Kind == ACTION_KIND_KEY       ? ActionReaderKeyCode(Reader)
                  : Reader->Action.Kind == ACTION_KIND_POINTER ? ActionReaderClickCode(Reader)
                                                               : ACTION_NONE;
    if (code == ACTION_ESCAPE) {
      result = PageEscape(Page);
      // Cleared only when the step back was handled. Otherwise the action stays pending for the
      // caller.
      if (!EFI_ERROR(result)) ActionReaderClearAction(Reader);
    }
  }
  // Queued package changes wait until no control is in edit and no driver callback is running,
  // because applying them rebuilds the pages.
  if (gPackageChangePending && !PageHasControlInEdit() && !gInDriverCallback) {
    ApplyPackageChangeQueue();
    ApplicationRebuildPages(EngineApplication());
    return result;  // Page may be gone
  }
  // Records the page that is current now, which after an Escape can differ from Page.
  if (result == EFI_SUCCESS && EngineApplication() != nullptr)
    NavigationHistoryRecord(&EngineApplication()->History, TextCurrentPageIndex());
  return result;
}
