// Tests of the message box and RunMessageBox: results per key, the
// buttons of each type, the progress bar and the sizes.
#include "engine/browser/message_box.h"

#include "engine/browser/testing/popup_test_fixture.h"
#include "engine/core/pool_memory.h"

namespace {

using namespace popuptest;

// Checks the answers a message box returns, the cells it draws and its sizing and colour helpers.
// Tests that run a box queue their keys with Press before calling RunMessageBox, because that call
// reads keys until the box closes. The drawing tests then look the result up in the pending screen
// cells, with positions taken relative to the title row or to the box's own fields. The progress
// bar test drives the object through its method table instead, so that it can set width and
// percentage itself.
constexpr EFI_STRING_ID kLoadDefaultsTitle = 0x0025;     // "Load Optimized Defaults"
constexpr EFI_STRING_ID kLoadDefaultsQuestion = 0x0027;  // "Load Optimized Defaults?"

class MessageBoxTest : public PopupTest {
 protected:
  MESSAGE_TEMPLATE Template = MESSAGE_TEMPLATE{kLoadDefaultsTitle, kMessageTemplateEngineHandle, kLoadDefaultsQuestion};
};

TEST_F(MessageBoxTest, RunMessageBoxAnswersPerTypeAndKey) {
  // Expected is the index of the chosen button, counted from 0. Escape answers 1 for each type
  // tried here, even where the box has a single button or none.
  struct Case {
    const char* Name;
    UINT8 Type;
    std::vector<KEY_CODE_DATA> Keys;
    UINT8 Expected;
  } cases[] = {
      {"yes/no: escape is No", MESSAGE_BOX_YES_NO, {Esc()}, 1},
      {"yes/no: enter on the first button", MESSAGE_BOX_YES_NO, {Enter()}, 0},
      {"yes/no: right then enter", MESSAGE_BOX_YES_NO, {Right(), Enter()}, 1},
      {"yes/no: right, left, enter", MESSAGE_BOX_YES_NO, {Right(), Left(), Enter()}, 0},
      {"yes/no: right twice stays on the second", MESSAGE_BOX_YES_NO, {Right(), Right(), Enter()}, 1},
      {"ok/cancel: letters are ignored", MESSAGE_BOX_OK_CANCEL, {Char(u'x'), Char(u'7'), Enter()}, 0},
      {"ok: right is ignored", MESSAGE_BOX_OK, {Right(), Enter()}, 0},
      {"ok: escape still answers 1", MESSAGE_BOX_OK, {Left(), Esc()}, 1},
      {"ok, left aligned: enter", MESSAGE_BOX_OK | MESSAGE_BOX_ALIGN_LEFT, {Enter()}, 0},
      {"no buttons: enter does not close, escape does", MESSAGE_BOX_NO_BUTTONS, {Enter(), Esc()}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    for (const KEY_CODE_DATA& k : c.Keys) Press(k);
    EXPECT_EQ(RunMessageBox(&Template, c.Type), c.Expected);
    // Leftover keys would mean the box closed too early, and they would also be read by the next
    // case of the loop.
    EXPECT_TRUE(Keys->Keys.empty()) << "every key was read";
    EXPECT_EQ(gPopupActionReader, nullptr) << "the reader made for the call is released";
  }
}

TEST_F(MessageBoxTest, RunMessageBoxWithoutKeyInputIsNotShown) {
  EFI_HANDLE input = P.st()->ConsoleInHandle;
  P.st()->ConsoleInHandle = nullptr;  // no key-code reader anywhere
  EXPECT_EQ(RunMessageBox(&Template, MESSAGE_BOX_YES_NO), MESSAGE_BOX_NOT_SHOWN);
  // With the input handle back in place, the null template alone has to account for the second
  // refusal.
  P.st()->ConsoleInHandle = input;
  EXPECT_EQ(RunMessageBox(nullptr, MESSAGE_BOX_YES_NO), MESSAGE_BOX_NOT_SHOWN);
  EXPECT_EQ(FindRow("Load Optimized Defaults?"), -1) << "nothing was drawn";
}

// A reader that exists before the call belongs to the caller: RunMessageBox must read through it
// and leave the same pointer behind, unlike the reader it makes for itself.
TEST_F(MessageBoxTest, RunMessageBoxUsesAnExistingReaderAndKeepsIt) {
  ASSERT_EQ(ActionReaderCreate(&gPopupActionReader), EFI_SUCCESS);
  ACTION_READER* reader = gPopupActionReader;
  Press(Esc());
  EXPECT_EQ(RunMessageBox(&Template, MESSAGE_BOX_YES_NO), 1);
  EXPECT_EQ(gPopupActionReader, reader);
}

TEST_F(MessageBoxTest, YesNoBoxDrawsTitleMessageAndButtons) {
  Press({Right(), Enter()});
  EXPECT_EQ(RunMessageBox(&Template, MESSAGE_BOX_YES_NO), 1);
  int title = FindRow(" Load Optimized Defaults ");
  int message = FindRow("Load Optimized Defaults?");
  int buttons = FindRow("Yes");
  ASSERT_GE(title, 0);
  EXPECT_EQ(message, title + 2);
  EXPECT_EQ(buttons, title + 5);
  EXPECT_NE(Row(buttons).find("No"), std::string::npos);
  EXPECT_NE(Row(title + 4).find("├"), std::string::npos);
  // Width: the message is 24 columns, the box 28; it is centred.
  std::string row = Row(message);
  size_t left = row.find("│");
  ASSERT_NE(left, std::string::npos);
  // Columns are taken from PendingRow, which holds one 16-bit character per cell; in the byte
  // string of Row a frame character takes several bytes. On 100 columns the left edge is at (100 -
  // 28) / 2 = 36 and the right edge at 36 + 27 = 63.
  EXPECT_EQ(PendingRow(message).find(u'│'), (100 - 28) / 2u);
  EXPECT_EQ(PendingRow(message).rfind(u'│'), (100 - 28) / 2u + 27);
  // The selected button ("No") is white on black.
  UINTN noColumn = PendingRow(buttons).find(u"No");
  EXPECT_EQ(PendingAttribute(noColumn, buttons), 0x0F);
  UINTN yesColumn = PendingRow(buttons).find(u"Yes");
  EXPECT_EQ(PendingAttribute(yesColumn, buttons), 0x1F);
}

// Below 100 percent the count is the percentage divided by the percent per block, rounded up: 37 /
// 3 gives 13 and 99 / 3 gives 33. At 100 the bar fills the inside of the frame, width minus 2, so
// 42 columns give 40 blocks and 3 columns give 1.
TEST(MessageBoxProgressTest, BlocksPerPercentAndWidth) {
  struct Case {
    UINT64 Percent;
    UINTN Width;
    UINTN Blocks;
  } cases[] = {
      {37, 42, 13},  // unit 33: 3 percent a block, 13 started
      {0, 42, 0},   {1, 42, 1},   {3, 42, 1},  {4, 42, 2},    {99, 42, 33},  {100, 42, 40},
      {250, 42, 40},  // capped at 100
      {50, 12, 5},    // unit 10: 10 percent a block
      {50, 2, 0},     // no room
      {100, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Percent << "% on " << c.Width);
    EXPECT_EQ(MessageBoxProgressBlocks(c.Percent, c.Width), c.Blocks);
  }
}

TEST_F(MessageBoxTest, ProgressBoxDrawsItsBlocksAndPercent) {
  CONTROL_OBJECT* box = nullptr;
  ASSERT_EQ(MessageBoxCreate(&box), EFI_SUCCESS);
  CONTROL_RECORD record;
  MessageBoxRecord(&Template, &record);
  ASSERT_EQ(box->Methods->Initialize(box, &record), EFI_SUCCESS);
  MessageBoxSetType(box, MESSAGE_BOX_PROGRESS);
  box->Width = 42;  // as a caller that sizes the bar itself
  auto* mb = (MESSAGE_BOX_OBJECT*)box;
  mb->Percent = 37;
  ASSERT_EQ(box->Methods->Draw(box), EFI_SUCCESS);
  // The bar lies on the row just above the bottom frame, and the percent text one row higher.
  UINTN barRow = box->Top + box->Height - 2u;
  EXPECT_EQ(CountCells(barRow, 0x2588), 13u);
  EXPECT_EQ(PendingAttribute(box->Left + 1u, barRow), (UINT8)(0x10 | 0x03));
  EXPECT_NE(Row(box->Top + box->Height - 3u).find("37%"), std::string::npos);
  // The same object is drawn again without a new Initialize, so the second count shows that Draw
  // reads Percent afresh.
  mb->Percent = 100;
  box->Methods->Draw(box);
  EXPECT_EQ(CountCells(barRow, 0x2588), 40u);
  EXPECT_EQ(box->Methods->Destroy(box, TRUE), EFI_SUCCESS);
}

TEST(MessageBoxColourTest, ClassAttributes) {
  // Classes 4 and 5 share a colour, as do 6 and 7; the values 8 and 0xFFF get the same attribute
  // as class 0.
  const std::pair<UINT32, UINT8> cases[] = {{0, 0x1F}, {1, 0x71}, {2, 0x1F}, {3, 0x2F}, {4, 0x4F},
                                            {5, 0x4F}, {6, 0x7F}, {7, 0x7F}, {8, 0x1F}, {0xFFF, 0x1F}};
  for (auto [cls, attr] : cases) EXPECT_EQ(MessageBoxClassAttribute(cls), attr) << cls;
}

}  // namespace
