// Tests of the POST menu and the pop-up list under it: the first highlight,
// navigation past separators and disabled rows, wrapping, scrolling, hot
// keys, callbacks and the ways the menu ends.
#include "engine/browser/popup_list.h"
#include "engine/post/post_popups.h"

#include "engine/browser/testing/popup_test_fixture.h"

namespace {

using namespace popuptest;

// Checks the menu from outside and the list under it from inside. The behaviour tests queue keys,
// run ShowPostMenu and compare status, selection and leftover keys. The drawing tests build a list
// with MakeList, since a finished menu has already destroyed its own, and read the pending screen.
// Expected selections are indices into the caller's array, which differ from list positions once
// kind-2 or kind-3 items are present.
constexpr EFI_STRING_ID kOk = 0x38, kCancel = 0x39, kYes = 0x3A, kNo = 0x3B;

// Callback, user data and shift state stay zero, so choosing such an item ends the menu. A prompt
// of 0 gives a separator row.
POPUP_MENU_ITEM Item(EFI_STRING_ID Prompt, UINT8 Kind = POPUP_ITEM_NORMAL, UINT16 Scan = 0, CHAR16 Char = 0) {
  POPUP_MENU_ITEM item = {};
  item.PromptId = Prompt;
  item.Kind = Kind;
  item.ScanCode = Scan;
  item.UnicodeChar = Char;
  return item;
}

struct CallbackLog {
  std::vector<UINT16> Indices;
  // The menu's own array and not a copy, so that the callback can change it while the menu is
  // open.
  POPUP_MENU_ITEM* Items = nullptr;
  bool DisableFirst = false;
};

// Logs the list position it was given. With DisableFirst it also edits the first item, a change
// that makes the menu rebuild its list.
EFI_STATUS EFIAPI RecordCallback(VOID* UserData, VOID*, UINT16* Index, VOID* Reserved) {
  auto* log = static_cast<CallbackLog*>(UserData);
  log->Indices.push_back(Index != nullptr ? *Index : 0xFFFF);
  EXPECT_EQ(Reserved, nullptr);
  if (log->DisableFirst && log->Items != nullptr) log->Items[0].Kind = POPUP_ITEM_DISABLED;
  return EFI_SUCCESS;
}

class PostMenuTest : public PopupTest {
 protected:
  // A list in item mode over Items of the engine's strings.
  CONTROL_OBJECT* MakeList(std::vector<POPUP_MENU_ITEM>& Items, EFI_STRING_ID Title, EFI_STRING_ID Body) {
    CONTROL_OBJECT* list = nullptr;
    EXPECT_EQ(PopupListCreate(&list), EFI_SUCCESS);
    // A fixture member, because the description carries only its address and a local would be gone
    // when this returns.
    Record = {};
    Record.HiiHandle = (UINT64)(UINTN)EngineHiiHandle;
    Record.Flags = CONTROL_FLAG_PARSED;
    POPUP_MENU_DESCRIPTION d = {};
    d.TitleId = Title;
    // HotKeyOnlyCount stays 0, so all the items passed in are given as rows. The caller destroys
    // the returned list.
    d.ItemCount = (UINT16)Items.size();
    d.Items = Items.data();
    d.BodyTextId = Body;
    d.Record = &Record;
    EXPECT_EQ(PopupListSetItems(list, &d), EFI_SUCCESS);
    return list;
  }
  CONTROL_RECORD Record = {};
};

TEST_F(PostMenuTest, ChoosesByKeys) {
  struct Case {
    const char* Name;
    std::vector<POPUP_MENU_ITEM> Items;
    // The caller's index of the first highlight. If that item cannot be chosen, the first one that
    // can takes its place.
    UINT16 Start;
    std::vector<KEY_CODE_DATA> Keys;
    EFI_STATUS Status;
    UINT16 Selection;
  } cases[] = {
      {"enter on the start", {Item(kOk), Item(kCancel), Item(kYes)}, 1, {Enter()}, EFI_SUCCESS, 1},
      {"down then enter", {Item(kOk), Item(kCancel), Item(kYes)}, 0, {Down(), Enter()}, EFI_SUCCESS, 1},
      {"up on the first wraps to the last", {Item(kOk), Item(kCancel), Item(kYes)}, 0, {Up(), Enter()}, EFI_SUCCESS, 2},
      {"down on the last wraps to the first", {Item(kOk), Item(kCancel), Item(kYes)}, 2, {Down(), Enter()},
       EFI_SUCCESS, 0},
      {"start on a disabled item: the first normal one", {Item(kOk, POPUP_ITEM_DISABLED), Item(kCancel), Item(kYes)},
       0, {Enter()}, EFI_SUCCESS, 1},
      {"separators and disabled rows are skipped down",
       {Item(kOk), Item(0), Item(kCancel, POPUP_ITEM_DISABLED), Item(kYes)}, 0, {Down(), Enter()}, EFI_SUCCESS, 3},
      {"and up, wrapping", {Item(kOk), Item(0), Item(kYes), Item(kNo, POPUP_ITEM_DISABLED)}, 0, {Up(), Enter()},
       EFI_SUCCESS, 2},
      {"a hot key chooses its row", {Item(kOk, 0, 0, u'o'), Item(kCancel, 0, 0, u'c')}, 0, {Char(u'c')}, EFI_SUCCESS,
       1},
      {"a hot key of a disabled row does nothing",
       {Item(kOk), Item(kCancel, POPUP_ITEM_DISABLED, 0, u'c')}, 0, {Char(u'c'), Enter()}, EFI_SUCCESS, 0},
      {"a kind-2 item reports without a row", {Item(kOk), Item(kYes, POPUP_ITEM_HOT_KEY, 0x0B, 0), Item(kCancel)}, 0,
       {keytest::Key(0x0B, 0)}, EFI_SUCCESS, 1},
      {"escape aborts", {Item(kOk), Item(kCancel)}, 1, {Esc()}, EFI_ABORTED, 1},
      {"escape is ignored beside a kind-3 item", {Item(kOk), Item(kYes, POPUP_ITEM_SKIPPED, 0x0C, 0), Item(kCancel)},
       0, {Esc(), Down(), Enter()}, EFI_SUCCESS, 2},
      {"the kind-3 hot key aborts", {Item(kOk), Item(kYes, POPUP_ITEM_SKIPPED, 0x0C, 0)}, 0, {keytest::Key(0x0C, 0)},
       EFI_ABORTED, 0},
      {"escape as a kind-3 hot key aborts", {Item(kOk), Item(kYes, POPUP_ITEM_SKIPPED, 0x17, 0)}, 0, {Esc()},
       EFI_ABORTED, 0},
  };
  // Not const, as ShowPostMenu may write to the items.
  for (Case& c : cases) {
    SCOPED_TRACE(c.Name);
    for (const KEY_CODE_DATA& k : c.Keys) Press(k);
    UINT16 selection = c.Start;
    EXPECT_EQ(ShowPostMenu(nullptr, kYes, 0, c.Items.data(), (UINT16)c.Items.size(), &selection), c.Status);
    // In the kind-2 case the list order is Ok, Cancel, Yes, so the hot key reports position 2,
    // which maps back to index 1. Beside the kind-3 item, Down reaches position 1, which is Cancel
    // at index 2.
    EXPECT_EQ(selection, c.Selection);
    // An empty queue shows that the menu did not end before the last key. In the case that ignores
    // escape, this proves that Down and Enter were still read.
    EXPECT_TRUE(Keys->Keys.empty());
    // Has to be back at 0 after aborted runs as well as successful ones.
    EXPECT_EQ(gPostMenuNesting, 0u);
  }
}

TEST_F(PostMenuTest, NoChoosableItemEndsAtOnce) {
  struct Case {
    const char* Name;
    std::vector<POPUP_MENU_ITEM> Items;
  } cases[] = {
      {"only hot-key items", {Item(kOk, POPUP_ITEM_HOT_KEY, 0x0B), Item(kCancel, POPUP_ITEM_SKIPPED, 0x0C)}},
      {"only disabled rows and separators", {Item(kOk, POPUP_ITEM_DISABLED), Item(0)}},
      {"prompt id 1 makes a hot-key item", {Item(kPostMenuHotKeyOnlyPrompt)}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.Name);
    UINT16 selection = 0;
    EXPECT_EQ(ShowPostMenu(nullptr, 0, 0, c.Items.data(), (UINT16)c.Items.size(), &selection), EFI_UNSUPPORTED);
    // Reads is not reset between the cases, so a single read in one of them would also fail those
    // that follow.
    EXPECT_EQ(Keys->Reads, 0) << "no key was waited for";
  }
  // A separate local item, so the kind written by the call can be looked at. The status was
  // checked in the table above.
  POPUP_MENU_ITEM one = Item(kPostMenuHotKeyOnlyPrompt);
  UINT16 selection = 0;
  ShowPostMenu(nullptr, 0, 0, &one, 1, &selection);
  EXPECT_EQ(one.Kind, POPUP_ITEM_HOT_KEY) << "the caller's array holds kind 2 afterwards";
  // These three calls each break one requirement: the array, the count or the selection pointer.
  EXPECT_EQ(ShowPostMenu(nullptr, 0, 0, nullptr, 1, &selection), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ShowPostMenu(nullptr, 0, 0, &one, 0, &selection), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ShowPostMenu(nullptr, 0, 0, &one, 1, nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(PostMenuTest, CallbackKeepsTheMenuOpenAndChangedItemsRebuildIt) {
  CallbackLog log;
  std::vector<POPUP_MENU_ITEM> items = {Item(kOk), Item(kCancel), Item(kYes)};
  // Only the first item calls back. The others have no callback, so choosing one of them ends the
  // menu.
  items[0].Callback = (VOID*)&RecordCallback;
  items[0].UserData = &log;
  log.Items = items.data();
  log.DisableFirst = true;
  // Enter on the first item calls back; the callback disables that item,
  // so the highlight moves down; Enter again chooses the second.
  Press({Enter(), Enter()});
  UINT16 selection = 0;
  EXPECT_EQ(ShowPostMenu(nullptr, 0, 0, items.data(), (UINT16)items.size(), &selection), EFI_SUCCESS);
  // Exactly one call means that the second Enter went to the new highlight and not back to the
  // item just disabled.
  ASSERT_EQ(log.Indices.size(), 1u);
  EXPECT_EQ(log.Indices[0], 0u);
  EXPECT_EQ(selection, 1u);
}

TEST_F(PostMenuTest, DrawsTitleHelpAndSelection) {
  std::vector<POPUP_MENU_ITEM> items = {Item(kOk), Item(0), Item(kCancel, POPUP_ITEM_DISABLED), Item(kYes)};
  // Drawn without running the menu, so the pending screen still holds the list when it is
  // examined.
  CONTROL_OBJECT* list = MakeList(items, kNo, 0x25);  // help: "Load Optimized Defaults"
  ASSERT_EQ(list->Methods->Draw(list), EFI_SUCCESS);
  int ok = FindRow("Ok");
  ASSERT_GE(ok, 0);
  // Title text, one row between, then the first item: that accounts for the distance of 2.
  EXPECT_EQ(FindRow(" No "), ok - 2) << "the title sits in its own box above the list";
  EXPECT_NE(Row(ok + 1).find("├"), std::string::npos) << "the separator row";
  EXPECT_EQ(FindRow("Cancel"), ok + 2);
  UINTN okColumn = PendingRow(ok).find(u"Ok");
  // The low four bits are the foreground and the bits above them the background: 0x0F is white on
  // black, 0x17 light grey on blue.
  EXPECT_EQ(PendingAttribute(okColumn, ok), 0x0F) << "the selected row";
  UINTN cancelColumn = PendingRow(ok + 2).find(u"Cancel");
  EXPECT_EQ(PendingAttribute(cancelColumn, ok + 2), 0x17) << "a disabled row: grey on the popup background";
  // The four items fill rows ok to ok + 3, the bottom border is ok + 4 and the help text follows
  // at ok + 5.
  EXPECT_EQ(FindRow("Load Optimized Defaults"), ok + 5) << "the help text below the list's bottom row";
  list->Methods->Destroy(list, TRUE);
}

TEST_F(PostMenuTest, LongListScrollsToKeepTheSelectionVisible) {
  std::vector<POPUP_MENU_ITEM> items;
  // Thirty consecutive string ids, 0x38 to 0x55, more than the list can show at once. The last
  // item has index 29.
  for (EFI_STRING_ID id = 0x38; id < 0x38 + 30; ++id) items.push_back(Item(id));
  // Up from the first wraps to the last, which must be drawn.
  Press({Up(), Enter()});
  UINT16 selection = 0;
  EXPECT_EQ(ShowPostMenu(nullptr, 0, 0, items.data(), (UINT16)items.size(), &selection), EFI_SUCCESS);
  EXPECT_EQ(selection, 29u);
  CONTROL_OBJECT* list = MakeList(items, 0, 0);
  auto* pl = (POPUP_LIST_OBJECT*)list;
  EXPECT_EQ(list->Height, gTextRows - 10) << "the list is cut to the screen";
  // Set directly and not by keys, so Draw alone has to bring the row into view.
  pl->Selected = 29;
  list->Methods->Draw(list);
  EXPECT_EQ(pl->LastVisible, 29u);
  // Two rows of the height are borders. A height of 15 would show 13 items, 17 to 29, and 29 - (15
  // - 3) is 17.
  EXPECT_EQ(pl->FirstVisible, 29u - (list->Height - 3u));
  // The arrows sit on the first and last rows inside the border, hence Top + 1 here and Top +
  // Height - 2 below.
  EXPECT_EQ(CountCells(list->Top + 1u, 0x25B2), 1u) << "the scroll bar's top arrow";
  EXPECT_EQ(CountCells(list->Top + list->Height - 2u, 0x25BC), 1u);
  list->Methods->Destroy(list, TRUE);
}

}  // namespace
