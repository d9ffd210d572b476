// The graphical popup selection list: see popup_list.h.
#include "setup/popup_list.h"

#include "engine/core/hii_utilities.h"
#include "engine/core/pool_memory.h"
#include "engine/forms/form_strings.h"
#include "engine/post/post_popup_records.h"
#include "gui/runtime/app/gui_application.h"
#include "gui/widgets/popup_list_state.h"
#include "setup/dialog_styles.h"
#include "setup/message_box.h"
#include "setup/setup_node_tree.h"
#include "setup/setup_node_widgets.h"
#include "setup/setup_widget_event.h"
#include "setup/static_page.h"
#include "setup/style_table.h"

// Runs a modal list from which the user picks one of the caller's menu items. PopupSelectionList
// filters the items into a token array, builds the page, fills its list box and then blocks in the
// modal loop. The list's callback and the two buttons run inside that loop: they leave their
// answer in gPopupListChosen and gPopupListChosenIndex and ask the application to leave it.
// PopupSelectionList then turns the chosen row back into a position in the caller's array. The
// tokens, the page and the saved question item are shared globals, so one popup's state replaces
// the last one's.
SETUP_NODE* gPopupListPage = nullptr;

namespace {

constexpr UINT16 kStrOk = 0x38;
constexpr UINT16 kStrCancel = 0x39;
constexpr UINT16 kStrSelectFileSystem = 0x78;
constexpr UINT16 kStrEmpty = 0x4B;
constexpr UINT16 kStrError = 0x47;
constexpr UINT16 kStrNoValidFile = 0xAF;
constexpr UINT16 kNoText = 0xFFFF;
constexpr UINT16 kTokenNeverListed = 1;
constexpr INT16 kRowFill = -1;
constexpr INT16 kRowLeave = -2;

SETUP_STATIC_PAGE gPopupNodes = {};
// Row N of the list shows gTokens[N], read from the package gTokenHandle. gTokenCount is also the
// bound that PopupListSelect checks a row against.
UINT16* gTokens = nullptr;
UINT16 gTokenCount = 0;
EFI_HII_HANDLE gTokenHandle = nullptr;
// Owned here: a separate copy of the item given to PopupListApplyItem, used up by the next
// PopupSelectionList.
SETUP_NODE_ITEM* gSavedQuestionItem = nullptr;
SETUP_SCRATCH_STRING gTitleString = {};
SETUP_SCRATCH_STRING gLegendString = {};

// The fifth column names the parent's row key and the last one the id that kPopupStyles refers to.
// "Ok" hangs under 28, which hangs under 25, then 24, then the root; each parent stands above its
// children.
const SETUP_LAYOUT_ROW kPopupRows[] = {
    {0, 0, 0, kKindSlidingPage, 0, kPopupRowRoot, 16385},
    {0, 0, 0, kKindStateLabel, kPopupRowRoot, 18, 16386},
    {0, 0, 0, kKindItemRow, kPopupRowRoot, 24, 24},
    {0, kStrSelectFileSystem, 105, kKindStaticText, 24, kPopupRowTitle, 16388},
    {0, kStrEmpty, 105, kKindStaticText, 24, kPopupRowLegend, 16394},
    {0, 0, 0, kKindSeparator, 24, 26, 16393},
    {0, 0, 0, kKindPageContainer, 24, 25, 16392},
    {0, 0, 106, kKindListBox, 25, kPopupRowList, 16384},
    {0, 0, 0, kKindPageContainer, 25, 28, 16395},
    {reinterpret_cast<UINT64>(&ClosePopupList), kStrOk, 105, kKindButton, 28, kPopupRowOk, 16389},
    {reinterpret_cast<UINT64>(&ClosePopupList), kStrCancel, 105, kKindButton, 28, kPopupRowCancel, 16390},
};

// The heights depend on each other: the list takes 0 to 300 and the button row 310 to 370, which
// fits the container's 380. A taller list needs the button row moved and the container enlarged.
const STYLE_TABLE_ENTRY kPopupStyles[] = {
    SETUP_DIALOG_BACKDROP(16385, 16386, 24, 460),
    StyleNumber(16388, kPropX, 256), StyleNumber(16388, kPropY, 10), StyleNumber(16388, kPropWidth, 512),
    StyleNumber(16388, kPropHeight, 30), StyleNumber(16388, kPropFontSize, 18),
    StyleNumber(16388, kPropTextColour, 0xFFFFFFFF), StyleRunEnd(16388),
    StyleNumber(16394, kPropX, 256), StyleNumber(16394, kPropY, 40), StyleNumber(16394, kPropWidth, 512),
    StyleNumber(16394, kPropHeight, 20), StyleNumber(16394, kPropFontSize, 14),
    StyleNumber(16394, kPropTextColour, 0xFFFFFFFF), StyleRunEnd(16394),
    StyleNumber(16393, kPropX, 256), StyleNumber(16393, kPropY, 62), StyleNumber(16393, kPropWidth, 512),
    StyleNumber(16393, kPropHeight, 10), StyleNumber(16393, kPropBackgroundColour, 0xFF777777), StyleRunEnd(16393),
    StyleNumber(16392, kPropX, 256), StyleNumber(16392, kPropY, 75), StyleNumber(16392, kPropWidth, 512),
    StyleNumber(16392, kPropHeight, 380), StyleRunEnd(16392),
    StyleNumber(16384, kPropX, 0), StyleNumber(16384, kPropY, 0), StyleNumber(16384, kPropWidth, 512),
    StyleNumber(16384, kPropHeight, 300), StyleNumber(16384, kPropFontSize, 14),
    StyleNumber(16384, kPropTextColour, 0xFFFFFFFF), StyleRunEnd(16384),
    StyleNumber(16395, kPropX, 0), StyleNumber(16395, kPropY, 310), StyleNumber(16395, kPropWidth, 512),
    StyleNumber(16395, kPropHeight, 60), StyleRunEnd(16395),
    SETUP_DIALOG_BUTTON_FACE(16389, 240, 15),
    StyleRunEnd(16389),
    SETUP_DIALOG_BUTTON_FACE(16390, 380, 15),
    StyleRunEnd(16390), StyleTableEnd(),
};

UINT32 PopupItemKind(const SETUP_LAYOUT_ROW* Row) {
  switch (Row->RowKey) {
    case kPopupRowRoot:
      return 0x10160;
    case kPopupRowList:
      return kItemOptionList;
    case kPopupRowTitle:
    case kPopupRowLegend:
    case kPopupRowOk:
    case kPopupRowCancel:
      return kItemLabel;
    default:
      return 0;
  }
}

// Zeroing the count with the array makes PopupListSelect refuse every row from then on, since no
// index is below 0.
VOID FreeTokens() {
  FreePoolAndClear(&gTokens);
  gTokenCount = 0;
}

// The list box's rows: the selectable items' tokens in the caller's package.
EFI_STATUS GiveListTheTokens() {
  // The row must exist with a real item, so the page has to be built before this runs.
  SETUP_NODE* List = PopupListRow(kPopupRowList);
  if (List == nullptr || !SetupItemPresent(List->Item)) return EFI_NOT_FOUND;
  // One allocation holds the header and the entries behind it, so a single PoolFree releases both.
  // With three tokens it is one header and three entries.
  SETUP_OPTION_VECTOR* Options = static_cast<SETUP_OPTION_VECTOR*>(
      PoolAllocZeroed(sizeof(SETUP_OPTION_VECTOR) + gTokenCount * sizeof(SETUP_OPTION_ENTRY)));
  if (Options == nullptr) return EFI_OUT_OF_RESOURCES;
  Options->Count = gTokenCount;
  Options->Entries = reinterpret_cast<SETUP_OPTION_ENTRY*>(Options + 1);
  Options->HiiHandle = gTokenHandle;
  for (UINT16 Index = 0; Index < gTokenCount; Index++) {
    Options->Entries[Index].StringId = gTokens[Index];
    // The value is the row number in the filtered list, not the caller's position.
    Options->Entries[Index].Value = Index;
  }
  // The old vector goes only once the new one is complete, so a failed allocation leaves the list
  // as it was.
  PoolFree(List->Item->Options);
  List->Item->Options = Options;
  SETUP_ROW_PAYLOAD* Payload = static_cast<SETUP_ROW_PAYLOAD*>(List->Item->Data);
  if (Payload != nullptr) Payload->Select = &PopupListSelect;
  return EFI_SUCCESS;
}

// A text of the caller's package into an engine string of the popup's own.
VOID CopyText(EFI_HII_HANDLE Handle, EFI_STRING_ID Token, SETUP_SCRATCH_STRING* Into, UINT32 RowKey) {
  // The token 0xFFFF means no text: nothing is fetched and a null text is stored.
  CHAR16* Text = Token != kNoText ? HiiFetchString(Handle, Token, nullptr) : nullptr;
  EFI_STRING_ID Id = SetupStoreScratchString(Into, Text);
  FreePoolAndClear(&Text);
  SETUP_NODE* Row = PopupListRow(RowKey);
  if (Row != nullptr && SetupItemPresent(Row->Item) && Row->Item->Data != nullptr) {
    static_cast<SETUP_ROW_PAYLOAD*>(Row->Item->Data)->StringId = Id;
    // The row has to be marked dirty because its string id changed after the page was built.
    SetupNodeRaiseDirty(Row, kDirtyText);
  }
}

VOID ShowNothingToChoose() {
  const MESSAGE_TEMPLATE Error = {kStrError, kMessageTemplateEngineHandle, kStrNoValidFile};
  ShowMessageBoxAction(&Error, kActionEmptyFileList);
}

}  // namespace

EFI_STATUS BuildPopupListPage() {
  UINTN Count = sizeof kPopupRows / sizeof kPopupRows[0];
  EFI_STATUS Status = StaticPageBuild(&gPopupNodes, kPopupRows, Count, &PopupItemKind, kPopupStyles, TRUE);
  // Taken before the status check, so the global follows the builder's root on failure too.
  gPopupListPage = gPopupNodes.Root;
  if (EFI_ERROR(Status)) return Status;
  SETUP_NODE* List = PopupListRow(kPopupRowList);
  if (List != nullptr) {
    // These are set on the node, not in the layout table, so each rebuild must set them again.
    List->ValueSource = 202;
    List->HasCallback = 1;
  }
  return EFI_SUCCESS;
}

VOID ReleasePopupListPage() {
  StaticPageRelease(&gPopupNodes);
  gPopupListPage = nullptr;
}

SETUP_NODE* PopupListRow(UINT32 RowKey) { return StaticPageRow(&gPopupNodes, RowKey); }

VOID PopupListApplyItem(SETUP_NODE* Subtree, const SETUP_NODE_ITEM* Item) {
  if (Subtree == nullptr || !SetupItemPresent(Item)) return;
  SETUP_NODE* List = PopupListRow(kPopupRowList);
  // Nothing happens unless Subtree contains this popup's own list node; another page's node with
  // the same id does not count.
  if (List == nullptr || SetupNodeFindById(Subtree, List->ElementId) != List) return;
  SETUP_NODE_ITEM* Copy = SetupItemCopy(Item);
  SETUP_NODE_ITEM* Saved = SetupItemCopy(Item);
  // Both copies are made before anything is freed, so running out of memory changes neither the
  // list nor the saved item.
  if (Copy == nullptr || Saved == nullptr) {
    SetupItemFree(&Copy);
    SetupItemFree(&Saved);
    return;
  }
  Copy->ItemKind = kItemValue;
  SetupItemFree(&List->Item);
  List->Item = Copy;
  SetupItemFree(&gSavedQuestionItem);
  gSavedQuestionItem = Saved;
}

VOID PopupListSelect(SETUP_NODE_ITEM* Item, VOID* Row) {
  if (Row == nullptr) return;
  INT16 Index = 0;
  // Row points to a 16-bit signed row number, and negative values choose nothing.
  MemCopy(&Index, Row, sizeof Index);
  if (Index == kRowFill || Index == kRowLeave || Index < 0) return;
  // A row counts only while the dialog is open and below the token count: with three tokens, 0 to
  // 2 are accepted.
  if (gSetupDialogOpen != 1 || static_cast<UINT16>(Index) >= gTokenCount) return;
  gPopupListChosenIndex = static_cast<UINT16>(Index);
  gPopupListChosen = 1;
  CGuiApplication* App = GetGuiApplication();
  if (App != nullptr) App->ModalExitRequested = TRUE;
}

VOID ClosePopupList(SETUP_NODE_ITEM* Item) {
  if (!SetupItemPresent(Item)) return;
  // Both buttons share this handler, so the item's identity tells Cancel from "Ok".
  BOOLEAN Cancel = PopupListRow(kPopupRowCancel) != nullptr && PopupListRow(kPopupRowCancel)->Item == Item;
  // Neither button chooses a row; clearing the flag makes PopupSelectionList return
  // EFI_UNSUPPORTED.
  gPopupListChosenIndex = 0;
  gPopupListChosen = 0;
  FreeTokens();
  // This test must come before Cancel clears gSetupDialogOpen below, or the modal loop would not
  // be asked to end.
  if (gSetupDialogOpen == 1) {
    CGuiApplication* App = GetGuiApplication();
    if (App != nullptr) App->ModalExitRequested = TRUE;
  }
  if (Cancel) {
    gSetupDialogOpen = 0;
    SetupShowCurrentPage();
  } else {
    SetupNodeShowPage(gCurrentPageNode, nullptr);
  }
}

EFI_STATUS EFIAPI PopupSelectionList(EFI_HII_HANDLE HiiHandle, EFI_STRING_ID TitleToken, EFI_STRING_ID LegendToken,
                                     VOID* Items, UINT16 ItemCount, UINT16* Selection) {
  if (Items == nullptr || ItemCount == 0 || Selection == nullptr) return EFI_INVALID_PARAMETER;
  EFI_HII_HANDLE Handle = HiiHandle != nullptr ? HiiHandle : EngineHiiHandle;
  POPUP_MENU_ITEM* Caller = static_cast<POPUP_MENU_ITEM*>(Items);
  // The selectable items first, in the caller's order, then the rest.
  UINT16* Order = static_cast<UINT16*>(PoolAlloc(ItemCount * sizeof(UINT16)));
  // Maps a list row to the caller's index. Only the first Selectable entries are written, so
  // readers must stay below that count.
  if (Order == nullptr) return EFI_OUT_OF_RESOURCES;
  UINT16 Selectable = 0;
  for (UINT16 Index = 0; Index < ItemCount; Index++) {
    if (Caller[Index].PromptId == kTokenNeverListed) Caller[Index].Kind = POPUP_ITEM_HOT_KEY;
    UINT8 State = Caller[Index].Kind;
    if (State != POPUP_ITEM_HOT_KEY && State != POPUP_ITEM_SKIPPED) Order[Selectable++] = Index;
  }
  FreeTokens();
  if (Selectable == 0) {
    PoolFree(Order);
    ShowNothingToChoose();
    return EFI_UNSUPPORTED;
  }
  gTokens = static_cast<UINT16*>(PoolAlloc(Selectable * sizeof(UINT16)));
  if (gTokens == nullptr || EFI_ERROR(BuildPopupListPage())) {
    FreeTokens();
    PoolFree(Order);
    return EFI_OUT_OF_RESOURCES;
  }
  for (UINT16 Index = 0; Index < Selectable; Index++) gTokens[Index] = Caller[Order[Index]].PromptId;
  gTokenCount = Selectable;
  gTokenHandle = Handle;
  gPopupListChosen = 0;
  gPopupListChosenIndex = 0;
  // Kept because Cancel zeroes the flag during the loop; the earlier value is put back afterwards.
  UINT8 WasOpen = gSetupDialogOpen;
  gSetupDialogOpen = 1;
  EFI_STATUS Status = GiveListTheTokens();
  if (EFI_ERROR(Status)) {
    FreeTokens();
    PoolFree(Order);
    gSetupDialogOpen = WasOpen;
    return EFI_OUT_OF_RESOURCES;
  }
  if (gSavedQuestionItem != nullptr) {
    // A question's options shown once: the list shows them this time and the
    // saved copy is dropped, so that the next menu shows its own items.
    SETUP_NODE_ITEM* Saved = gSavedQuestionItem;
    // Detached first because PopupListApplyItem frees whatever gSavedQuestionItem holds, and Saved
    // is freed again below. The call leaves a fresh saved copy, which is dropped at once.
    gSavedQuestionItem = nullptr;
    PopupListApplyItem(gPopupListPage, Saved);
    SetupItemFree(&gSavedQuestionItem);
    SetupItemFree(&Saved);
  }
  CopyText(Handle, TitleToken, &gTitleString, kPopupRowTitle);
  CopyText(Handle, LegendToken, &gLegendString, kPopupRowLegend);
  SetupNodeShowPage(gPopupListPage, nullptr);
  CGuiApplication* App = GetGuiApplication();
  if (App != nullptr) App->LeftLatched = FALSE;
  // Blocks until a handler requests the exit. Without a modal runner the page is only shown and
  // the code goes straight on to the result.
  if (gSetupRunModal != nullptr) gSetupRunModal();
  gSetupDialogOpen = WasOpen;
  BOOLEAN Chosen = gPopupListChosen == 1;
  UINT16 Row = gPopupListChosenIndex;
  UINT16 Position = Row;
  if (Chosen && Row < Selectable) {
    UINT16 Token = Caller[Order[Row]].PromptId;
    // The position is found by token. With tokens 1, 50 and 60, all otherwise selectable, the list
    // shows 50 and 60; row 1 gives Order[1] = 2, token 60 and position 2. The first match wins
    // when items share a token.
    for (UINT16 Index = 0; Index < ItemCount; Index++) {
      if (Caller[Index].PromptId == Token) {
        Position = Index;
        break;
      }
    }
    *Selection = Position;
  }
  FreeTokens();
  gPopupListChosen = 0;
  PoolFree(Order);
  // Only a chosen row needs this, as ClosePopupList has already shown a page for either button.
  if (Chosen) SetupShowCurrentPage();
  return Chosen ? EFI_SUCCESS : EFI_UNSUPPORTED;
}
