// The tabs of the Advanced frame: see advanced_tabs.h.
#include "setup/advanced_tabs.h"

#include "engine/core/hii_utilities.h"
#include "engine/core/pool_memory.h"
#include "engine/forms/ifr_parse_state.h"
#include "engine/forms/page_formset_class.h"
#include "engine/forms/setup_database.h"
#include "engine/forms/setup_pages.h"
#include "gui/runtime/app/gui_application.h"
#include "gui/runtime/draw/update_queue.h"
#include "gui/runtime/control/property_list.h"
#include "gui/runtime/view/view.h"
#include "gui/widgets/widget_property_tags.h"
#include "setup/advanced_main_frame.h"
#include "setup/form_help_line.h"
#include "setup/form_navigation.h"
#include "setup/form_page_builder.h"
#include "setup/form_page_styles.h"
#include "setup/question_rows.h"
#include "setup/setup_node_tree.h"
#include "setup/setup_node_widgets.h"
#include "setup/style_table.h"
#include "setup/system_info.h"

namespace {

constexpr UINT32 kTextValueKind = 105;
constexpr UINT32 kNotATab = 0x01;
// Bounds the climb in TopPageOf, so that parent ids forming a loop cannot keep it running.
constexpr UINTN kParentLevels = 16;

PAGE_RECORD* PageOf(UINT32 PageId) {
  PAGE_RECORD* Page = nullptr;
  return EFI_ERROR(GetPageRecord(PageId, &Page)) ? nullptr : Page;
}

UINTN PageCount() { return gSetupPageTable != nullptr ? gSetupPageTable->Count : 0; }

// The second test only works once gFormRootPageId is recorded; before that, only pages with parent
// 0 pass.
BOOLEAN IsTopLevel(const PAGE_RECORD* Page) {
  return Page->ParentPageId == 0 || Page->ParentPageId == gFormRootPageId;
}

// FormPageIsShown has to stay the first operand: it may set the root page id that IsTopLevel then
// compares with.
BOOLEAN IsTabPage(PAGE_RECORD* Page) {
  // FormPageIsShown records the root page id when it meets the root. Under
  // SendForm only the caller's formsets are loaded, which the database does
  // not list: their top-level pages are the tabs.
  return FormPageIsShown(Page) && IsTopLevel(Page) && ((Page->Flags & kNotATab) == 0 || gSendFormRunning);
}

// The item kind is checked before the cast, because Data has this payload type only for form-title
// items. Other nodes, and null, give null, so callers can pass a failed lookup straight in.
FORM_TAB_PAYLOAD* PayloadOf(const SETUP_NODE* Tab) {
  return Tab != nullptr && SetupItemPresent(Tab->Item) && Tab->Item->ItemKind == kItemFormTitle
             ? static_cast<FORM_TAB_PAYLOAD*>(Tab->Item->Data)
             : nullptr;
}

SETUP_NODE* NewTab(PAGE_RECORD* Page) {
  SETUP_NODE* Tab = static_cast<SETUP_NODE*>(PoolAllocZeroed(sizeof(SETUP_NODE)));
  SETUP_NODE_ITEM* Item = static_cast<SETUP_NODE_ITEM*>(PoolAllocZeroed(sizeof(SETUP_NODE_ITEM)));
  FORM_TAB_PAYLOAD* Payload = static_cast<FORM_TAB_PAYLOAD*>(PoolAllocZeroed(sizeof(FORM_TAB_PAYLOAD)));
  // The three blocks are needed together: if one allocation fails, the others are released and no
  // half-built tab reaches the bar.
  if (Tab == nullptr || Item == nullptr || Payload == nullptr) {
    PoolFree(Tab);
    PoolFree(Item);
    PoolFree(Payload);
    return nullptr;
  }
  // The favourites tab shows its own engine page until the favourites
  // editor takes its place.
  Payload->Head.Activate = &OnTabActivate;
  Payload->FormId = Page->FormId;
  const FORMSET_CLASS_RECORD* Class = PageFormsetClass(Page);
  // Without a class record the GUID stays zeroed, which FormTabTitle takes as a search by form id
  // alone.
  if (Class != nullptr) {
    Payload->FormsetGuid = Class->FormsetGuid;
  }
  // LastPageId moves as SetTabPageIndex records subpages, while PageId stays on the tab's own page
  // as the fallback in OnTabSelected.
  Payload->LastPageId = Page->PageId;
  Payload->PageId = Page->PageId;
  Payload->FormIdAgain = Page->FormId;
  Payload->ParentPageId = Page->ParentPageId;
  Item->Origin = kItemOriginLayoutRow;
  Item->ItemKind = kItemFormTitle;
  Item->Data = Payload;
  Item->OwnsData = TRUE;
  Item->PageId = Page->PageId;
  Item->FormId = Page->FormId;
  Tab->Item = Item;
  Tab->Kind = kKindButton;
  Tab->ValueFormat = kTextValueKind;
  Tab->ElementId = kElementTab;
  Tab->RowKey = kRowKeyTab;
  Tab->Dirty = kDirtyValue;
  Tab->HasCallback = 1;
  return Tab;
}

// The page reached from PageId by climbing parents up to a top-level page.
PAGE_RECORD* TopPageOf(UINT16 PageId) {
  PAGE_RECORD* Page = PageOf(PageId);
  // If page 9 has parent 5, and 5 has parent 2 which is top-level, the climb from 9 ends at 2. An
  // unknown parent ends it with null.
  for (UINTN Level = 0; Page != nullptr && Level < kParentLevels && !IsTopLevel(Page); Level++) {
    Page = PageOf(Page->ParentPageId);
  }
  return Page;
}

}  // namespace

SETUP_NODE* AdvancedTabBar() { return SetupNodeFindById(gAdvancedMainPage, kElementTabBar); }

EFI_STATUS BuildTabBar() {
  SETUP_NODE* Bar = AdvancedTabBar();
  if (Bar == nullptr) {
    return EFI_NOT_READY;
  }
  // The root page id comes first: the tabs are the pages below it.
  for (UINTN Id = 0; Id < PageCount(); Id++) {
    // Called for its side effect, the result is dropped: a page with a lower id than the root
    // would otherwise be judged in the second pass before the root is known.
    FormPageIsShown(PageOf(static_cast<UINT32>(Id)));
  }
  EFI_STATUS Status = EFI_SUCCESS;
  for (UINTN Id = 0; Id < PageCount(); Id++) {
    PAGE_RECORD* Page = PageOf(static_cast<UINT32>(Id));
    // One tab per form id: the page with the lowest id wins. The same test lets a repeated build
    // add only the tabs still lacking.
    if (Page == nullptr || !IsTabPage(Page) || FindTabByForm(Page->FormId) != nullptr) {
      continue;
    }
    SETUP_NODE* Tab = NewTab(Page);
    if (Tab == nullptr) {
      // Tabs already appended stay in the bar and are still styled below; the error is returned at
      // the end, and ReleaseTabBar frees them.
      Status = EFI_OUT_OF_RESOURCES;
      break;
    }
    SetupNodeAppendChild(Bar, Tab);
    KeepFormNode(Tab);
  }
  // The frame's own table styles the tabs inside the real frame (both its
  // style sets); a frame without one gets the form area's.
  const STYLE_TABLE_ENTRY* Styles = AdvancedFrameNode(kElementTabBar) == Bar ? AdvancedFrameStyleTable() : nullptr;
  ApplyStyleTable(Bar, Styles != nullptr ? Styles : FormTabStyleTable());
  // The bar opens the tab it focuses, so that Left and Right switch pages.
  BOOLEAN Activates = FALSE;
  // The property is looked for first, so building the bar again does not append it twice.
  for (PROPERTY_ENTRY* Entry = Bar->Properties; Entry != nullptr; Entry = Entry->Next) {
    Activates = Activates || Entry->Tag == kPropActivateOnFocusList;
  }
  if (!Activates) {
    UINT8 One = 1;
    PropertyListAppend(&Bar->Properties, kPropActivateOnFocusList, sizeof One, &One);
  }
  return Status;
}

UINTN AdvancedTabCount() {
  UINTN Count = 0;
  SETUP_NODE* Bar = AdvancedTabBar();
  for (SETUP_NODE* Tab = Bar != nullptr ? Bar->FirstChild : nullptr; Tab != nullptr; Tab = Tab->Next) {
    Count += PayloadOf(Tab) != nullptr ? 1 : 0;
  }
  return Count;
}

SETUP_NODE* FindTabByForm(UINT16 FormId) {
  SETUP_NODE* Bar = AdvancedTabBar();
  for (SETUP_NODE* Tab = Bar != nullptr ? Bar->FirstChild : nullptr; Tab != nullptr; Tab = Tab->Next) {
    FORM_TAB_PAYLOAD* Payload = PayloadOf(Tab);
    if (Payload != nullptr && Payload->FormId == FormId) {
      return Tab;
    }
  }
  return nullptr;
}

// Opens the page last used under the tab and makes the tab the active one. Items that are not form
// tabs are ignored before any state changes.
VOID OnTabSelected(SETUP_NODE_ITEM* Tab) {
  FORM_TAB_PAYLOAD* Payload = SetupItemPresent(Tab) && Tab->ItemKind == kItemFormTitle
                                  ? static_cast<FORM_TAB_PAYLOAD*>(Tab->Data)
                                  : nullptr;
  if (Payload == nullptr) {
    return;
  }
  gFavouritesMode = FALSE;
  HideAllFormPages();
  StopPageAnimations();
  // Taken before OpenFormPage can change it; the comparison further down tells whether the form
  // really changed.
  UINT16 FormBefore = gCurrentFormId;
  gCurrentFocusItem = Tab;
  SETUP_NODE* Page = OpenFormPage(Payload->LastPageId);
  // With own page 5 and last page 9, a failed open of 9 resets the record to 5 and tries that;
  // when both are 5 there is no second try.
  if (Page == nullptr && Payload->LastPageId != Payload->PageId) {
    // The page last opened under the tab is gone: the tab's own page.
    Payload->LastPageId = Payload->PageId;
    Page = OpenFormPage(Payload->PageId);
  }
  if (Page == nullptr) {
    // Neither page opened, so the current form page, hidden above, is made visible again instead
    // of leaving the area blank.
    CView* View = SetupNodeView(gCurrentFormPage);
    if (View != nullptr) {
      View->SetVisible(TRUE);
    }
    return;
  }
  // Left and Right move on from the open tab.
  SETUP_NODE* TabNode = SetupNodeFindByItem(Tab, AdvancedTabBar());
  CView* TabView = SetupNodeView(TabNode);
  if (TabView != nullptr && TabView->GetParent() != nullptr) {
    TabView->GetParent()->SetActiveChild(TabView);
  }
  ShowPcieHelp();
  if (gCurrentFormId != FormBefore && !gSuppressPageTransition && SetupFlagIsClear()) {
    RunPageTransition();
  }
  gAdvancedFrameFocusItem = Tab;
}

VOID OnTabActivate(SETUP_NODE_ITEM* Tab, VOID*) { OnTabSelected(Tab); }

// Moves the focus to the tab and lets the bar open it, with OnTabSelected as the fallback. The
// early return comes before the transition flag is set, so the flag cannot stay on.
VOID SelectTabByForm(UINT16 FormId) {
  CView* View = SetupNodeView(FindTabByForm(FormId));
  CGuiApplication* App = GetGuiApplication();
  if (View == nullptr || App == nullptr) {
    return;
  }
  gSuppressPageTransition = TRUE;
  App->SetFocus(View);
  FlushUpdateQueue();
  // A tab focused from outside its bar is not activated by the bar.
  SETUP_NODE* Tab = FindTabByForm(FormId);
  // Skipped when the focus change has already opened the form, which saves opening it twice.
  if (gCurrentFormId != FormId && Tab != nullptr) {
    OnTabSelected(Tab->Item);
  }
  gSuppressPageTransition = FALSE;
}

// Records PageId as the page its tab reopens: for page 9 below top-level page 2, the tab of page
// 2's form gets 9. In favourites mode the favourites tab gets it, whatever the top page is.
VOID SetTabPageIndex(UINT16 PageId) {
  PAGE_RECORD* Top = TopPageOf(PageId);
  if (Top == nullptr) {
    return;
  }
  FORM_TAB_PAYLOAD* Payload = PayloadOf(FindTabByForm(gFavouritesMode ? kFormFavourites : Top->FormId));
  if (Payload != nullptr) {
    Payload->LastPageId = PageId;
  }
}

// The returned string is a pool allocation that the caller frees with PoolFree; null means no page
// or no title.
CHAR16* FormTabTitle(const FORM_TAB_PAYLOAD* Payload) {
  if (Payload == nullptr) {
    return nullptr;
  }
  static const EFI_GUID kNone = {};
  BOOLEAN WithGuid = MemCompare(&Payload->FormsetGuid, &kNone, sizeof kNone) != 0;
  PAGE_RECORD* Page = FindFormByKeyAndGuid(Payload->FormId, WithGuid ? &Payload->FormsetGuid : nullptr);
  if (Page == nullptr || Page->TitleStringId == 0 || Page->TitleStringId == 0xFFFF) {
    return nullptr;
  }
  return HiiFetchString(reinterpret_cast<EFI_HII_HANDLE>(static_cast<UINTN>(Page->HiiHandle)), Page->TitleStringId,
                        nullptr);
}

// Takes the first child until none is left, since each pass unlinks it. Widgets go while the node
// still exists, and the node is forgotten before it is freed, so that FreeKeptFormNodes does not
// meet it again.
VOID ReleaseTabBar() {
  SETUP_NODE* Bar = AdvancedTabBar();
  while (Bar != nullptr && Bar->FirstChild != nullptr) {
    SETUP_NODE* Tab = Bar->FirstChild;
    SetupNodeDestroyWidgets(Tab);
    SetupNodeRemoveChild(Bar, Tab);
    ForgetFormNode(Tab);
    FreeFormNodeTree(Tab);
  }
}

// The tabs come first, and an error there leaves the form pages unbuilt.
EFI_STATUS BuildFormArea() {
  EFI_STATUS Status = BuildTabBar();
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // The count is clamped before narrowing: 70000 pages become 65535, where a plain cast would give
  // 4464.
  return BuildFormPages(0, static_cast<UINT16>(PageCount() > 0xFFFF ? 0xFFFF : PageCount()));
}

VOID ReleaseFormArea() {
  // Still linked under a frame: unlinked from it first.
  ReleaseTabBar();
  ReleaseFormPages();
  FreeKeptFormNodes();
  ForgetFormPages();
}
