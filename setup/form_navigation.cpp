// Navigation between the form pages: see form_navigation.h.
#include "setup/form_navigation.h"

#include "engine/core/hii_utilities.h"
#include "engine/core/pool_memory.h"
#include "engine/core/wide_string.h"
#include "engine/forms/control_record.h"
#include "engine/forms/form_browser_actions.h"
#include "engine/forms/setup_pages.h"
#include "gui/runtime/app/gui_application.h"
#include "gui/runtime/draw/update_queue.h"
#include "gui/runtime/view/view.h"
#include "gui/widgets/page_container.h"
#include "gui/widgets/popup_list_state.h"
#include "setup/advanced_tabs.h"
#include "setup/form_help_line.h"
#include "setup/form_page_builder.h"
#include "setup/form_page_records.h"
#include "setup/menu_actions.h"
#include "setup/message_box.h"
#include "setup/question_list_rows.h"
#include "setup/question_rows.h"
#include "setup/setup_node_tree.h"
#include "setup/setup_node_widgets.h"

// Moves the Advanced frame from one form page to another and remembers how to get back. GoToForm
// hides the pages and lets OpenFormPage find or build the target, give it widgets, publish it in
// the globals below and place the focus. The back button and LeaveCurrentForm pick their target
// from the history, the parent page or the favourites page, then go through GoToForm too. The
// history is one linked list shared by all top-level forms, newest first, and PopHistory takes
// from it only entries of the current page's form.
SETUP_NODE* gCurrentFormPage = nullptr;
SETUP_NODE* gPreviousFormPage = nullptr;
UINT16 gCurrentFormId = 0;
BOOLEAN gFavouritesMode = FALSE;
UINT8 gFavouritesDepth = 0;
UINT8 gNavigationDirection = kNavigationForward;
BOOLEAN gSuppressPageTransition = FALSE;

namespace {

// The event raised on a restored row's first focusable view once it has
// the focus (the widgets that know it scroll it into view).
constexpr UINT32 kEventRowRestored = 36876;
// Levels of a page path that are followed at most (the page list could
// hold a loop of parents).
constexpr UINTN kPathLevels = 16;
// Counts the terminator, so a path holds at most 511 characters of text.
constexpr UINTN kPathCharacters = 512;

// Head of the list that owns its entries: PushHistory allocates them from the pool and
// RemoveHistoryEntry frees them.
FORM_HISTORY_ENTRY* gHistory = nullptr;

// Turns a failed lookup into null, so the loops that climb parents can use the result as their end
// condition.
PAGE_RECORD* PageOf(UINT16 PageId) {
  PAGE_RECORD* Page = nullptr;
  if (EFI_ERROR(GetPageRecord(PageId, &Page))) {
    return nullptr;
  }
  return Page;
}

UINTN HistoryLength() {
  UINTN Count = 0;
  for (FORM_HISTORY_ENTRY* Entry = gHistory; Entry != nullptr; Entry = Entry->Next) {
    Count++;
  }
  return Count;
}

// The newest entry whose top-level form is TopFormId, or null.
FORM_HISTORY_ENTRY* NewestOfForm(UINT16 TopFormId) {
  for (FORM_HISTORY_ENTRY* Entry = gHistory; Entry != nullptr; Entry = Entry->Next) {
    if (Entry->TopFormId == TopFormId) {
      return Entry;
    }
  }
  return nullptr;
}

// New entries go in at the head, so the oldest is the tail. On an empty list Last stays null,
// which RemoveHistoryEntry ignores.
VOID DropOldest() {
  FORM_HISTORY_ENTRY* Last = gHistory;
  while (Last != nullptr && Last->Next != nullptr) {
    Last = Last->Next;
  }
  RemoveHistoryEntry(Last);
}

// The Kind test is what makes the cast valid; any other node, or null, gives null.
CPageContainer* PageContainerOf(SETUP_NODE* Page) {
  return Page != nullptr && Page->Kind == kKindPageContainer ? static_cast<CPageContainer*>(SetupNodeControl(Page))
                                                             : nullptr;
}

// Puts a page back to its resting look in mid-slide: the transition stops, a page that was fading
// becomes opaque again, and the view returns to its rest position. Without this a page could stay
// half transparent or off its place.
VOID StopAnimation(SETUP_NODE* Page) {
  CPageContainer* Container = PageContainerOf(Page);
  if (Container != nullptr && Container->GetTransition() != nullptr) {
    Container->GetTransition()->GetRecord()->Running = FALSE;
    // FadeOut has to be read before it is cleared below, as it tells whether the alpha was being
    // changed.
    if (Container->FadeOut && Container->GetView() != nullptr) {
      Container->GetView()->SetAlpha(255);
    }
    Container->FadeOut = FALSE;
    // A RestX of -1 means there is no position to go back to, so the view stays where it is.
    if (Container->RestX != -1 && Container->GetView() != nullptr) {
      Container->GetView()->SetX(Container->RestX);
      Container->GetView()->SetY(Container->RestY);
    }
  }
}

// Appends Text to Buffer (Used characters so far), cut at the buffer's end.
VOID AppendText(CHAR16* Buffer, UINTN* Used, const CHAR16* Text) {
  // The + 1 keeps room for the terminator: at Used = 511 the loop stops and the 0 goes into the
  // last element, index 511.
  for (UINTN Index = 0; Text != nullptr && Text[Index] != 0 && *Used + 1 < kPathCharacters; Index++) {
    Buffer[(*Used)++] = Text[Index];
  }
  Buffer[*Used] = 0;
}

// A page without a record, or with title id 0 or 0xFFFF, adds nothing to the path. The fetched
// title is a pool text that is freed here once copied.
VOID AppendTitle(CHAR16* Buffer, UINTN* Used, PAGE_RECORD* Page) {
  if (Page == nullptr || Page->TitleStringId == 0xFFFF || Page->TitleStringId == 0) {
    return;
  }
  CHAR16* Title =
      HiiFetchString(reinterpret_cast<EFI_HII_HANDLE>(static_cast<UINTN>(Page->HiiHandle)), Page->TitleStringId, nullptr);
  AppendText(Buffer, Used, Title);
  PoolFree(Title);
}

// Focuses the first focusable view of Page, or its remembered row when the
// rows were rebuilt.
VOID FocusOpenedPage(SETUP_NODE* Page) {
  CGuiApplication* App = GetGuiApplication();
  CView* PageView = SetupNodeView(Page);
  if (App == nullptr || PageView == nullptr) {
    gRestoreFocusAfterRebuild = FALSE;
    return;
  }
  SETUP_NODE* Row = gRestoreFocusAfterRebuild ? FindRememberedRow(Page) : nullptr;
  // The request to restore the focus is good for one opening only, so it is cleared on both ways
  // out, whether or not a row was found.
  gRestoreFocusAfterRebuild = FALSE;
  CView* RowView = SetupNodeView(Row);
  if (RowView != nullptr) {
    App->SetFocus(RowView);
    CView* Target = FirstFocusableOf(RowView);
    if (Target != nullptr) {
      App->SetFocus(Target);
      FlushUpdateQueue();
      if (Target->GetListener() != nullptr) {
        Target->GetListener()->OnEvent(kEventRowRestored);
      }
    }
    // A restored row without a focusable child keeps the focus itself; the first view of the page
    // is not tried.
    return;
  }
  CView* First = FirstFocusableOf(PageView);
  if (First != nullptr) {
    App->SetFocus(First);
  }
}

}  // namespace

FORM_HISTORY_ENTRY* FormHistoryHead() { return gHistory; }

UINT16 TopLevelFormOf(UINT16 PageId) {
  PAGE_RECORD* Page = PageOf(PageId);
  // Climbs at most 16 parents, so a loop in the page list still ends. A parent with form id 0 is
  // not entered, and the page below it counts as the top. For example, page 10601 under 10009
  // gives 10009.
  for (UINTN Level = 0; Page != nullptr && Level < kPathLevels; Level++) {
    if (Page->ParentPageId <= 1) {
      break;
    }
    PAGE_RECORD* Parent = PageOf(Page->ParentPageId);
    if (Parent == nullptr || Parent->FormId == 0) {
      break;
    }
    Page = Parent;
  }
  return Page != nullptr ? Page->FormId : 0;
}

VOID RemoveHistoryEntry(FORM_HISTORY_ENTRY* Entry) {
  if (Entry == nullptr) {
    return;
  }
  // Link points at the pointer that leads to each entry, so removing the head needs no special
  // case. An entry that is not in the list is not freed.
  for (FORM_HISTORY_ENTRY** Link = &gHistory; *Link != nullptr; Link = &(*Link)->Next) {
    if (*Link == Entry) {
      *Link = Entry->Next;
      PoolFree(Entry);
      return;
    }
  }
}

// Adds an entry only when neither page is in the history; otherwise the list is cut back to the
// newest entry naming one of them. For example, Advanced to CPU to DRAM leaves the entries CPU,
// Advanced. A jump from DRAM to Advanced then finds the Advanced entry, removes CPU as newer, and
// removes Advanced because it is the page opened.
VOID PushHistory(UINT16 Left, UINT16 Opened) {
  UINT16 TopForm = TopLevelFormOf(Opened);
  FORM_HISTORY_ENTRY* Found = nullptr;
  for (FORM_HISTORY_ENTRY* Entry = gHistory; Entry != nullptr; Entry = Entry->Next) {
    if (Entry->PageId == Left || Entry->PageId == Opened) {
      Found = Entry;
      break;
    }
  }
  if (Found == nullptr) {
    // Room is made before the allocation, so the list never exceeds its capacity. When the
    // allocation fails the jump is simply not recorded.
    if (HistoryLength() >= kFormHistoryCapacity) {
      DropOldest();
    }
    FORM_HISTORY_ENTRY* New = static_cast<FORM_HISTORY_ENTRY*>(PoolAllocZeroed(sizeof(FORM_HISTORY_ENTRY)));
    if (New != nullptr) {
      New->PageId = Left;
      New->TopFormId = TopForm;
      New->Next = gHistory;
      gHistory = New;
    }
    return;
  }
  // Here the entries ahead of Found belong to other top-level forms, and they are removed as well.
  if (NewestOfForm(Found->TopFormId) == Found) {
    // The list starts at the found entry.
    while (gHistory != Found) {
      RemoveHistoryEntry(gHistory);
    }
  } else {
    // A page of an older step: the newer steps of its form are undone.
    for (FORM_HISTORY_ENTRY* Newer = NewestOfForm(Found->TopFormId); Newer != nullptr && Newer != Found;
         Newer = NewestOfForm(Found->TopFormId)) {
      // Found carries the same TopFormId, so the search reaches it at the latest and the loop
      // ends.
      RemoveHistoryEntry(Newer);
    }
  }
  // When Found names the page left instead, it stays and serves as the record of this jump, with
  // its TopFormId unchanged.
  if (Found->PageId == Opened) {
    RemoveHistoryEntry(Found);  // the user went back to it
  }
}

// Each round removes the entry it looks at, so the loop ends. With entries DRAM, CPU, Main of one
// form and DRAM current, the DRAM entry is dropped and CPU is returned; Main stays for the next
// step back.
UINT16 PopHistory(UINT16 Current) {
  UINT16 TopForm = TopLevelFormOf(Current);
  for (FORM_HISTORY_ENTRY* Entry = NewestOfForm(TopForm); Entry != nullptr; Entry = NewestOfForm(TopForm)) {
    // Copied first, because the entry is freed on the next line.
    UINT16 PageId = Entry->PageId;
    RemoveHistoryEntry(Entry);
    if (PageId != Current && FindFormPageNode(PageId) != nullptr) {
      return PageId;
    }
  }
  return 0;
}

SETUP_NODE* OpenFormPage(UINT16 PageId) {
  PAGE_RECORD* Record = PageOf(PageId);
  // Nothing has been changed yet at this point, so a missing or hidden page leaves the navigation
  // state alone.
  if (Record == nullptr || !FormPageIsShown(Record)) {
    return nullptr;
  }
  SETUP_NODE* Page = FindFormPageNode(PageId);
  // Forgetting the node found forces the build below, so this page is made anew on each opening.
  if (Page != nullptr && Record->FormId == kFormPcie) {
    MarkPageStale(Page, Record);
    Page = nullptr;
  }
  if (Page == nullptr) {
    BuildFormPages(PageId, static_cast<UINT16>(PageId + 1));
    Page = FindFormPageNode(PageId);
    // The lookup after the build, not a return value, tells whether there is a page to show.
    if (Page == nullptr) {
      return nullptr;
    }
  }
  SetupNodeRefreshTexts(Page);
  // Lists that grew or shrank since the page was last shown get their rows
  // anew (the page's widgets are then rebuilt and the focus restored).
  RebuildPageControls(Page, Record);
  // Tested after the rebuild of the controls, which may have left the page without widgets.
  // Binding runs in two passes, 1 before 2.
  if (SetupNodeView(Page) == nullptr) {
    SetupNodeCreateWidgets(Page);
    SetupNodeBindWidgets(Page, 1);
    SetupNodeBindWidgets(Page, 2);
  }
  SetupNodeApplyDirty(Page);
  // Opening the page already shown must not make it its own predecessor, since RunPageTransition
  // slides the two as leaving and coming page.
  if (gCurrentFormPage != Page) {
    gPreviousFormPage = gCurrentFormPage;
  }
  gCurrentFormPage = Page;
  gCurrentTabPageNode = Page;
  gCurrentFormId = Record->FormId;
  gGuiCurrentPageId = PageId;
  CView* View = SetupNodeView(Page);
  if (View != nullptr) {
    View->SetVisible(TRUE);
    View->BringToFront();
  }
  // The help of the page left goes; the row focused now brings its own.
  SetFormHelpText(nullptr);
  // Comes last: the page is visible and current by now, and clearing the help text any later would
  // wipe the text the focused row has just set.
  FocusOpenedPage(Page);
  return Page;
}

SETUP_NODE* GoToForm(UINT16 PageId) {
  HideAllFormPages();
  SETUP_NODE* Page = OpenFormPage(PageId);
  if (Page == nullptr) {
    // The current page stays: shown again as it was.
    CView* View = SetupNodeView(gCurrentFormPage);
    // HideAllFormPages has hidden the current page too, so a failed opening must show it again.
    // The depth, the tab's page and the focus item are not touched in that case.
    if (View != nullptr) {
      View->SetVisible(TRUE);
    }
    return nullptr;
  }
  // The depth counts steps away from the favourites tab. Opening a page with
  // kNavigationFromFavourites leaves it at 0, two forward moves make it 2, and one back move makes
  // it 1. The direction then returns to forward, so a back move has to set it anew before each
  // call.
  if (gFavouritesMode) {
    if (gNavigationDirection == kNavigationForward) {
      gFavouritesDepth++;
    } else if (gNavigationDirection == kNavigationBack && gFavouritesDepth > 0) {
      gFavouritesDepth--;
    }
    gNavigationDirection = kNavigationForward;
  }
  SetTabPageIndex(PageId);
  gCurrentFocusItem = Page->Item;
  SetupNodeApplyDirty(gAdvancedMainPage);
  ShowPcieHelp();
  return Page;
}

VOID OnBackButton(SETUP_NODE_ITEM* Item) {
  if (!SetupItemPresent(Item) || Item->Data == nullptr) {
    return;
  }
  const FORM_BACK_PAYLOAD* Payload = static_cast<const FORM_BACK_PAYLOAD*>(Item->Data);
  gNavigationDirection = kNavigationBack;
  UINT16 Target = 0;
  // At depth 1 the next step back is the favourites tab itself, so the history is not consulted
  // and keeps its entries.
  if (gFavouritesMode && gFavouritesDepth == 1) {
    PAGE_RECORD* Favourites = FindFormByQuestionKey(kFormFavourites);
    Target = Favourites != nullptr ? Favourites->PageId : 0;
  } else {
    // The parent page is the fallback for a page reached without a recorded jump. If that is 0 as
    // well, no page is opened.
    Target = PopHistory(Payload->PageId);
    if (Target == 0) {
      Target = Payload->ParentPageId;
    }
  }
  if (Target != 0) {
    GoToForm(Target);
  }
}

VOID OnBackButtonActivate(SETUP_NODE_ITEM* Item, VOID*) { OnBackButton(Item); }

VOID LeaveCurrentForm() {
  PAGE_RECORD* Page = FormPageRecord(gCurrentTabPageNode);
  if (Page == nullptr) {
    return;
  }
  // This branch does not return: after the popup choice is dropped and the current page shown
  // again, the favourites test and the exit question below still apply.
  if (Page->ParentPageId == 0) {
    // A pending choice of the popup list is dropped as its buttons do.
    gPopupListChosen = 0;
    gPopupListChosenIndex = 0;
    if (gSetupDialogOpen == 1 && GetGuiApplication() != nullptr) {
      GetGuiApplication()->ModalExitRequested = TRUE;
    }
    SetupNodeShowPage(gCurrentPageNode, gCurrentFocusItem);
  }
  gNavigationDirection = kNavigationBack;
  if (gFavouritesMode && gFavouritesDepth == 1) {
    PAGE_RECORD* Favourites = FindFormByQuestionKey(kFormFavourites);
    if (Favourites != nullptr) {
      GoToForm(Favourites->PageId);
    }
    return;
  }
  // A parent id of 0 or 1, or the root page, marks a top-level page, which has nowhere to go back
  // to and so ends at the exit question.
  if (Page->ParentPageId > 1 && Page->ParentPageId != gFormRootPageId) {
    UINT16 Target = PopHistory(Page->PageId);
    GoToForm(Target != 0 ? Target : Page->ParentPageId);
    return;
  }
  OnExitWithoutSavingAction(nullptr);
}

VOID HideAllFormPages() {
  SETUP_NODE* Container = FormPagesContainer();
  for (SETUP_NODE* Child = Container != nullptr ? Container->FirstChild : nullptr; Child != nullptr;
       Child = Child->Next) {
    // Pages whose widgets were not created yet have no view and are skipped.
    CView* View = SetupNodeView(Child);
    if (View != nullptr) {
      View->SetVisible(FALSE);
    }
  }
}

VOID StopPageAnimations() {
  StopAnimation(gPreviousFormPage);
  StopAnimation(gCurrentFormPage);
}

VOID RunPageTransition() {
  // Must come before FadeOut is set, because StopAnimation clears that flag; it also brings the
  // page back to rest before a new slide starts.
  StopAnimation(gPreviousFormPage);
  CPageContainer* Leaving = PageContainerOf(gPreviousFormPage);
  // When both pointers name one page, it only slides in and does not fade.
  if (Leaving != nullptr && gPreviousFormPage != gCurrentFormPage) {
    Leaving->FadeOut = TRUE;
    Leaving->StartSlideAnimation();
  }
  CPageContainer* Coming = PageContainerOf(gCurrentFormPage);
  if (Coming != nullptr) {
    Coming->StartSlideAnimation();
  }
  CGuiApplication* App = GetGuiApplication();
  if (App != nullptr && App->AnimationEventPending) {
    // Cleared before the listeners run, so that a frame requested by one of them is not lost.
    App->AnimationEventPending = FALSE;
    App->NotifyListeners(kGuiEventAnimationFrame);
  }
}

// Both words 0 mean that no row was remembered. Otherwise the first row of the question list whose
// two words both match is returned; rows without keys are passed over.
SETUP_NODE* FindRememberedRow(SETUP_NODE* Page) {
  if (!SetupItemPresent(Page != nullptr ? Page->Item : nullptr)) {
    return nullptr;
  }
  UINT64 Key1 = Page->Item->LastRowKey1;
  UINT64 Key2 = Page->Item->LastRowKey2;
  if (Key1 == 0 && Key2 == 0) {
    return nullptr;
  }
  SETUP_NODE* List = SetupNodeFindById(Page, kElementQuestionList);
  for (SETUP_NODE* Row = List != nullptr ? List->FirstChild : nullptr; Row != nullptr; Row = Row->Next) {
    UINT64 Words[2] = {};
    if (FormRowKeys(Row->Item, Words) && Words[0] == Key1 && Words[1] == Key2) {
      return Row;
    }
  }
  return nullptr;
}

CView* FirstFocusableOf(CView* View) {
  if (View == nullptr) {
    return nullptr;
  }
  return View->FindNextFocusable(View->GetFirstChild());
}

// The caller owns the returned text and frees it to the pool. It is cut at the buffer's end when
// the titles are too long.
CHAR16* SetupPagePathText(UINT16 PageIndex) {
  if (PageIndex == 0) {
    return nullptr;
  }
  // The chain from the page up to its top-level page.
  PAGE_RECORD* Chain[kPathLevels] = {};
  // Chain[0] is the page itself and Chain[Count - 1] its top-level page, so the path is written
  // from the end of the array to its start.
  UINTN Count = 0;
  for (PAGE_RECORD* Page = PageOf(PageIndex); Page != nullptr && Count < kPathLevels;) {
    Chain[Count++] = Page;
    if (Page->ParentPageId == 0 || Page->ParentPageId == 1) {
      break;
    }
    Page = PageOf(Page->ParentPageId);
  }
  if (Count == 0) {
    return nullptr;
  }
  CHAR16* Path = static_cast<CHAR16*>(PoolAllocZeroed(kPathCharacters * sizeof(CHAR16)));
  if (Path == nullptr) {
    return nullptr;
  }
  UINTN Used = 0;
  PAGE_RECORD* Top = Chain[Count - 1];
  PAGE_RECORD* Favourites = gFavouritesMode ? FindFormByQuestionKey(kFormFavourites) : nullptr;
  // In favourites mode the favourites title takes the place of the top page's title.
  AppendTitle(Path, &Used, Favourites != nullptr ? Favourites : Top);
  // In favourites mode only the levels the user walked from the favourites
  // tab follow it.
  UINTN Depth = Count - 1;
  // The test lowers the unsigned Level before the body uses it, so the loop runs from Count - 2
  // down to 0 without wrapping.
  for (UINTN Level = Count - 1; Level-- > 0;) {
    // Skips the upper levels until only gFavouritesDepth of them remain. With four pages in the
    // chain and a depth of 1, Depth goes 3, 2, 1: two levels are skipped and only the page itself
    // follows the favourites title.
    if (gFavouritesMode && Depth > gFavouritesDepth) {
      Depth--;
      continue;
    }
    AppendText(Path, &Used, u"\\");
    AppendTitle(Path, &Used, Chain[Level]);
  }
  return Path;
}

// Frees the history entries but only drops the page pointers; the nodes themselves are not freed
// here.
VOID ForgetFormPages() {
  while (gHistory != nullptr) {
    RemoveHistoryEntry(gHistory);
  }
  gCurrentFormPage = nullptr;
  gPreviousFormPage = nullptr;
  gCurrentFormId = 0;
  gRestoreFocusAfterRebuild = FALSE;
  gFavouritesMode = FALSE;
  gFavouritesDepth = 0;
  gNavigationDirection = kNavigationForward;
  gSuppressPageTransition = FALSE;
}

VOID SetCurrentFormId(UINT16 FormId) { gCurrentFormId = FormId; }

VOID ResetFormNavigation() { ReleaseFormArea(); }
