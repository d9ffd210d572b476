// The popup selection list: the selectable items first (states 2 and 3 and
// token 1 never listed, token 1 coming back as state 2), the chosen row
// reported as its position in the caller's array, "Ok" and "Cancel" both
// giving EFI_UNSUPPORTED, the arguments checked, an empty menu's "ERROR"
// box, the title and legend copied from the caller's package, and a
// question's options shown once, not in the next menu; each menu's page
// freed whole.
#include "setup/popup_list.h"

#include "engine/forms/form_strings.h"
#include "engine/post/post_popup_records.h"
#include "setup/testing/dialog_test_fixture.h"

namespace dialogtest {
namespace {

INT16 gRow = -1;          // the row to activate, or -1
UINT32 gButton = 0;       // else the button to press
std::vector<UINT16> gListed;
std::u16string gTitle, gLegend;

VOID Choose() {
  gDialogTest->Draw();
  gListed.clear();
  SETUP_NODE* List = PopupListRow(kPopupRowList);
  ASSERT_NE(List, nullptr);
  if (List->Item->Options != nullptr)
    for (UINT16 I = 0; I < List->Item->Options->Count; I++) gListed.push_back(List->Item->Options->Entries[I].StringId);
  gTitle = NodeText(PopupListRow(kPopupRowTitle));
  gLegend = NodeText(PopupListRow(kPopupRowLegend));
  if (gRow >= 0) {
    PopupListSelect(List->Item, &gRow);
  } else {
    SETUP_NODE* Button = PopupListRow(gButton);
    static_cast<SETUP_ROW_PAYLOAD*>(Button->Item->Data)->Handler(Button->Item);
  }
}

POPUP_MENU_ITEM Item(UINT16 Token, UINT8 State) {
  POPUP_MENU_ITEM I = {};
  I.PromptId = Token;
  I.Kind = State;
  return I;
}

class PopupList : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    gModalAction = &Choose;
    gRow = -1;
    gButton = 0;
  }
  void TearDown() override {
    ReleasePopupListPage();
    DialogTest::TearDown();
  }
};

TEST_F(PopupList, SelectableItemsAreListedAndTheChoiceIsTheCallersPosition) {
  struct Case {
    std::vector<POPUP_MENU_ITEM> Items;
    INT16 Row;
    UINT32 Button;
    std::vector<UINT16> Listed;
    EFI_STATUS Status;
    UINT16 Selection;  // 99: unchanged
  } Cases[] = {
      // The middle item has state 3: the other two are listed; row 1 is index 2.
      {{Item(0x38, 0), Item(0x39, 3), Item(0x3A, 0)}, 1, 0, {0x38, 0x3A}, EFI_SUCCESS, 2},
      {{Item(0x38, 0), Item(0x39, 3), Item(0x3A, 0)}, 0, 0, {0x38, 0x3A}, EFI_SUCCESS, 0},
      // Hot-key items (2) and token 1 are never rows.
      {{Item(0x38, 2), Item(1, 0), Item(0x3B, 1), Item(0x3A, 0)}, 1, 0, {0x3B, 0x3A}, EFI_SUCCESS, 3},
      // "Ok" and "Cancel" without a row.
      {{Item(0x38, 0), Item(0x39, 0)}, -1, kPopupRowOk, {0x38, 0x39}, EFI_UNSUPPORTED, 99},
      {{Item(0x38, 0), Item(0x39, 0)}, -1, kPopupRowCancel, {0x38, 0x39}, EFI_UNSUPPORTED, 99},
      // A row past the list is not a choice.
      {{Item(0x38, 0)}, 5, kPopupRowOk, {0x38}, EFI_UNSUPPORTED, 99},
  };
  for (Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << "row " << C.Row << " button " << C.Button);
    gRow = C.Row;
    gButton = C.Button;
    if (C.Row == 5) {
      // The stray row does not end the list: a button does.
      gModalAction = [] {
        gRow = 5;
        Choose();
        gRow = -1;
        gButton = kPopupRowOk;
        Choose();
      };
    }
    UINT16 Selection = 99;
    EXPECT_EQ(PopupSelectionList(nullptr, 0x78, 0x4B, C.Items.data(), static_cast<UINT16>(C.Items.size()), &Selection),
              C.Status);
    EXPECT_EQ(gListed, C.Listed);
    EXPECT_EQ(Selection, C.Selection);
    EXPECT_EQ(gSetupDialogOpen, 0);
    gModalAction = &Choose;
  }
  std::vector<POPUP_MENU_ITEM> Items = {Item(1, 0), Item(0x38, 0)};
  UINT16 Selection = 0;
  gRow = 0;
  EXPECT_EQ(PopupSelectionList(nullptr, 0xFFFF, 0xFFFF, Items.data(), 2, &Selection), EFI_SUCCESS);
  EXPECT_EQ(Items[0].Kind, POPUP_ITEM_HOT_KEY) << "token 1 comes back with state 2";
  EXPECT_EQ(Selection, 1);
  EXPECT_EQ(gTitle, u"") << "token 0xFFFF gives no text";
}

TEST_F(PopupList, ArgumentsAreCheckedAndAnEmptyMenuShowsTheErrorBox) {
  std::vector<POPUP_MENU_ITEM> Items = {Item(0x38, 3), Item(1, 0)};
  UINT16 Selection = 7;
  EXPECT_EQ(PopupSelectionList(nullptr, 0, 0, nullptr, 2, &Selection), EFI_INVALID_PARAMETER);
  EXPECT_EQ(PopupSelectionList(nullptr, 0, 0, Items.data(), 0, &Selection), EFI_INVALID_PARAMETER);
  EXPECT_EQ(PopupSelectionList(nullptr, 0, 0, Items.data(), 2, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(PopupSelectionList(nullptr, 0, 0, Items.data(), 2, &Selection), EFI_UNSUPPORTED);
  EXPECT_EQ(Selection, 7);
  EXPECT_EQ(gModalRuns, 0u) << "the error box runs no loop of its own";
  Draw();
  EXPECT_EQ(gLastShownPage, gMessagePage);
  EXPECT_EQ(ShownActionCode(), kActionEmptyFileList);
  EXPECT_EQ(NodeText(MessageBoxRow(kMessageRowTitle)), u"ERROR");
  EXPECT_EQ(NodeText(MessageBoxRow(kMessageRowText)), u"No Valid File Available in the Selected File System");
}

TEST_F(PopupList, TitleAndLegendComeFromTheCallersPackage) {
  EFI_STRING_ID Title = HiiStoreStringAllLanguages(EngineHiiHandle, 0, u"Please select boot device:");
  EFI_STRING_ID Legend = HiiStoreStringAllLanguages(EngineHiiHandle, 0, u"Enter: choose");
  std::vector<POPUP_MENU_ITEM> Items = {Item(0x38, 0)};
  UINT16 Selection = 0;
  gRow = 0;
  EXPECT_EQ(PopupSelectionList(EngineHiiHandle, Title, Legend, Items.data(), 1, &Selection), EFI_SUCCESS);
  EXPECT_EQ(gTitle, u"Please select boot device:");
  EXPECT_EQ(gLegend, u"Enter: choose");
}

TEST_F(PopupList, EachMenuRebuildsThePageAndGivesBackThePoolOfTheLastOne) {
  std::vector<POPUP_MENU_ITEM> Items = {Item(0x38, 0), Item(0x39, 0)};
  size_t PoolBefore = Platform->core().LivePoolAllocations();
  for (int Round = 0; Round < 3; Round++) {
    UINT16 Selection = 0;
    gRow = 1;
    EXPECT_EQ(PopupSelectionList(nullptr, 0, 0, Items.data(), 2, &Selection), EFI_SUCCESS);
    EXPECT_EQ(Selection, 1);
  }
  ReleasePopupListPage();
  EXPECT_EQ(Platform->core().LivePoolAllocations(), PoolBefore) << "the list box's own payload is freed with its page";
}

TEST_F(PopupList, AQuestionsOptionsAreShownOnceAndNotInTheNextMenu) {
  ASSERT_EQ(BuildPopupListPage(), EFI_SUCCESS);
  SETUP_NODE_ITEM Question = {};
  Question.Origin = kItemOriginLayoutRow;
  Question.ItemKind = kItemOptionList;
  SETUP_ROW_PAYLOAD Payload = {};
  Question.Data = &Payload;
  PopupListApplyItem(gPopupListPage, &Question);
  EXPECT_EQ(PopupListRow(kPopupRowList)->Item->ItemKind, kItemValue);
  std::vector<POPUP_MENU_ITEM> Items = {Item(0x38, 0), Item(0x39, 0)};
  UINT16 Selection = 0;
  gButton = kPopupRowCancel;
  UINT32 KindSeen = 0;
  gModalAction = [] {
    Choose();
  };
  EXPECT_EQ(PopupSelectionList(nullptr, 0, 0, Items.data(), 2, &Selection), EFI_UNSUPPORTED);
  KindSeen = PopupListRow(kPopupRowList)->Item->ItemKind;
  EXPECT_EQ(KindSeen, kItemValue) << "the saved question's item is shown this once";
  EXPECT_EQ(PopupSelectionList(nullptr, 0, 0, Items.data(), 2, &Selection), EFI_UNSUPPORTED);
  EXPECT_EQ(PopupListRow(kPopupRowList)->Item->ItemKind, kItemOptionList) << "the next menu shows its own items";
  EXPECT_EQ(gListed, (std::vector<UINT16>{0x38, 0x39}));
}

}  // namespace
}  // namespace dialogtest
