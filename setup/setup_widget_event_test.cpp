// The node event handler's own rules: the clamps of the date and time
// dialog's fields, the hot-key scan that runs every matching row, the
// events it ignores and the focus item it keeps.
#include "setup/setup_widget_event.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/runtime/app/gui_application.h"
#include "gui/widgets/control_event.h"
#include "setup/setup_node_values.h"
#include "setup/setup_node_widgets.h"
#include "setup/testing/setup_test_support.h"

namespace {

using EventTest = setuptest::PlatformTest;

TEST_F(EventTest, DateAndTimeFieldsAreClamped) {
  struct Case {
    EFI_TIME Before;
    UINT32 Field;
    INT32 Value;
    UINT16 Year;
    UINT8 Month, Day, Hour, Minute, Second;
  } cases[] = {
      {{2024, 5, 10}, kItemYear, 2100, 2097, 5, 10, 0, 0, 0},
      {{2024, 5, 10}, kItemYear, 1900, 1998, 5, 10, 0, 0, 0},
      {{2024, 5, 10}, kItemMonth, 0, 2024, 1, 10, 0, 0, 0},
      {{2024, 5, 10}, kItemMonth, 13, 2024, 12, 10, 0, 0, 0},
      {{2024, 3, 31}, kItemMonth, 4, 2024, 4, 30, 0, 0, 0},   // 31 April becomes 30 April
      {{2023, 1, 31}, kItemMonth, 2, 2023, 2, 28, 0, 0, 0},
      {{2024, 1, 31}, kItemMonth, 2, 2024, 2, 29, 0, 0, 0},
      {{2024, 4, 1}, kItemDay, 31, 2024, 4, 30, 0, 0, 0},
      {{2024, 4, 9}, kItemDay, 0, 2024, 4, 1, 0, 0, 0},
      {{2024, 4, 9, 7}, kItemHour, 24, 2024, 4, 9, 0, 0, 0},  // hour 24 becomes 0
      {{2024, 4, 9, 7}, kItemHour, 23, 2024, 4, 9, 23, 0, 0},
      {{2024, 4, 9, 7, 5}, kItemMinute, 60, 2024, 4, 9, 7, 0, 0},
      {{2024, 4, 9, 7, 5, 6}, kItemSecond, 59, 2024, 4, 9, 7, 5, 59},
  };
  for (const Case& c : cases) {
    gSetupEditedTime = c.Before;
    SetupClampEditedTimeField(c.Field, c.Value);
    const EFI_TIME& T = gSetupEditedTime;
    std::string Name = std::to_string(c.Field) + "=" + std::to_string(c.Value);
    EXPECT_EQ(T.Year, c.Year) << Name;
    EXPECT_EQ(T.Month, c.Month) << Name;
    EXPECT_EQ(T.Day, c.Day) << Name;
    EXPECT_EQ(T.Hour, c.Hour) << Name;
    EXPECT_EQ(T.Minute, c.Minute) << Name;
    EXPECT_EQ(T.Second, c.Second) << Name;
  }
}

std::vector<int> gRan;
VOID First() { gRan.push_back(1); }
VOID Second() { gRan.push_back(2); }
VOID Third() { gRan.push_back(3); }

TEST_F(EventTest, EveryMatchingHotKeyRowRunsInTableOrder) {
  const SETUP_HOT_KEY_ROW Table[] = {
      {0x0C, 0, 0, First},      // F2
      {0x0C, 0, 0x4, Second},   // F2 with a control key
      {0x0C, 0, 0, Third},      // F2 again: both rows run
      {0x0B, 0, 0, First},      // F1
  };
  gSetupHotKeyTable = Table;
  gSetupHotKeyCount = 4;
  struct Case {
    UINT16 Scan;
    UINT32 Shift;
    std::vector<int> Ran;
  } cases[] = {{0x0C, 0, {1, 3}}, {0x0C, 0x80000004, {2}}, {0x0B, 0, {1}}, {0x17, 0, {}}};
  for (const Case& c : cases) {
    gRan.clear();
    GUI_KEY_RECORD Key = {};
    Key.ScanCode = c.Scan;
    Key.KeyShiftState = c.Shift;
    EXPECT_FALSE(MatchSetupHotKey(&Key));
    EXPECT_EQ(gRan, c.Ran) << c.Scan << " " << c.Shift;
  }
  // A key event reaches the scan with the application's last key; inside a
  // dialog only F12 does.
  SETUP_NODE_ITEM Item = {kItemOriginLayoutRow, kItemLabel};
  CONTROL_EVENT Event = {0x10000 + 14};
  GetGuiApplication()->KeyRecord = {};
  GetGuiApplication()->KeyRecord.ScanCode = 0x0C;
  gRan.clear();
  SetupWidgetEvent(reinterpret_cast<UINT64>(&Item), &Event, nullptr);
  EXPECT_EQ(gRan, std::vector<int>({1, 3}));
  gSetupDialogOpen = 1;
  gRan.clear();
  SetupWidgetEvent(reinterpret_cast<UINT64>(&Item), &Event, nullptr);
  EXPECT_TRUE(gRan.empty()) << "a dialog blocks the hot keys";
  gSetupDialogOpen = 0;
  gSetupHotKeyTable = nullptr;
  gSetupHotKeyCount = 0;
}

// The page container points the event's data at the focused control's
// event context, a word of its own stack: the item in that word is kept,
// never the word's address, and a control without an item keeps the one
// remembered before.
TEST_F(EventTest, RememberFocusKeepsTheItemAndAllOnesItemsAreIgnored) {
  SETUP_NODE_ITEM Item = {kItemOriginLayoutRow, kItemLabel};
  SETUP_NODE_ITEM Focus = {}, Other = {};
  CONTROL_EVENT Event = {kEventPageFocus};
  struct Case {
    const char* Name;
    UINT64 Sender;
    BOOLEAN WithData;
    UINT64 Context;
    SETUP_NODE_ITEM* Kept;
  } cases[] = {
      {"an item", reinterpret_cast<UINT64>(&Item), TRUE, reinterpret_cast<UINT64>(&Focus), &Focus},
      {"another item", reinterpret_cast<UINT64>(&Item), TRUE, reinterpret_cast<UINT64>(&Other), &Other},
      {"no item", reinterpret_cast<UINT64>(&Item), TRUE, 0, &Other},
      {"the all-ones context", reinterpret_cast<UINT64>(&Item), TRUE, ~0ull, &Other},
      {"no data", reinterpret_cast<UINT64>(&Item), FALSE, 0, &Other},
      {"from the all-ones item", ~0ull, TRUE, reinterpret_cast<UINT64>(&Focus), &Other},
  };
  gCurrentFocusItem = nullptr;
  for (const Case& c : cases) {
    UINT64 Word = c.Context;
    SetupWidgetEvent(c.Sender, &Event, c.WithData ? &Word : nullptr);
    EXPECT_EQ(gCurrentFocusItem, c.Kept) << c.Name;
  }
  gCurrentFocusItem = nullptr;
}

}  // namespace
