// Frames of the text-mode pages on their own: labels over the engine's
// static texts, the first one that takes the focus becoming current, and a
// record whose type the registry lacks adding nothing.
#include "engine/browser/text_frame.h"

#include "engine/browser/testing/text_browser_fixture.h"

namespace textbrowsertest {
namespace {

// Checks frames without a page around them, each test on its own simulated machine with an
// 80-column screen. The first test adds two labels to a main frame, reads the focus and positions
// back from the control list, then draws and looks for the text in the pending screen. The second
// gives one frame different ids and checks which of them the fill step accepts.
constexpr EFI_STRING_ID kStringGeneralHelp = 0x00B0;
constexpr EFI_STRING_ID kStringInvalidInputRange = 0x004A;

TEST(TextFrame, LabelsOverEngineTextsAndTheFirstOneTakesTheFocus) {
  testdir::TestCaseDir dir;
  Machine m(dir.Dir() + "/nvram.vars", true, 80);
  FRAME_OBJECT* frame = nullptr;
  ASSERT_EQ(FrameCreate(&frame), EFI_SUCCESS);
  ASSERT_EQ(FrameInitialize(frame, FrameLayoutEntry(gFrameLayout80, kFrameMain)), EFI_SUCCESS);
  // Two TEXT-shaped statements: prompt at 2, help at 4.
  UINT8 first[6] = {0x03, 6, (UINT8)kStringGeneralHelp, (UINT8)(kStringGeneralHelp >> 8), 0, 0};
  UINT8 second[6] = {0x03, 6, (UINT8)kStringInvalidInputRange, (UINT8)(kStringInvalidInputRange >> 8), 0, 0};
  UINTN index = 0;
  BOOLEAN found = FALSE;
  ASSERT_EQ(FrameAddLabel(frame, first, &index, &found), EFI_SUCCESS);
  ASSERT_EQ(FrameAddLabel(frame, second, &index, &found), EFI_SUCCESS);
  EXPECT_EQ(index, 2u);
  EXPECT_TRUE(found);
  EXPECT_EQ(frame->ControlCount, 2u);
  EXPECT_EQ(frame->CurrentControl, 0u) << "the first label that took the focus";
  EXPECT_EQ(frame->Controls[0]->Focused, 1);
  EXPECT_EQ(frame->Controls[1]->Focused, 0);
  // Labels stack one row apart, and their left edge is the frame's plus the margin: 1 + 2 = 3
  // here.
  EXPECT_EQ(frame->Controls[1]->Top, frame->Controls[0]->Top + 1);
  EXPECT_EQ(frame->Controls[0]->Left, frame->Layout.Left + 2);
  ClearPendingScreen(0x07);
  ASSERT_EQ(FrameDraw(frame), EFI_SUCCESS);
  std::u16string row = std::u16string((const char16_t*)&gPendingScreen->Characters[TextCellIndex(0, frame->Layout.Top)], 40);
  EXPECT_NE(row.find(u"General Help"), std::u16string::npos);
  CONTROL_RECORD unknown = {};
  unknown.Type = (UINT16)ControlType::Rule;  // no control shows a rule
  unknown.Flags = CONTROL_FLAG_PARSED;
  // The opcode is a valid one, so the refusal can only come from the record's type.
  unknown.Opcode = (UINT64)(UINTN)first;
  EXPECT_EQ(FrameAddControl(frame, &unknown), EFI_UNSUPPORTED);
  EXPECT_EQ(frame->ControlCount, 2u);
  FrameDestroy(frame, TRUE);
}

TEST(TextFrame, FillRefusesAFrameIdOutsideTheTable) {
  testdir::TestCaseDir dir;
  Machine m(dir.Dir() + "/nvram.vars", true, 80);
  FRAME_OBJECT* frame = nullptr;
  ASSERT_EQ(FrameCreate(&frame), EFI_SUCCESS);
  // A copy, because the id is changed below and the layout table is const.
  FRAME_LAYOUT_ENTRY odd = gFrameLayout80[0];
  PAGE_RECORD page = {};
  struct Case {
    UINT32 Id;
    EFI_STATUS Status;
  } cases[] = {{9, EFI_INVALID_PARAMETER}, {6, EFI_INVALID_PARAMETER}, {7, EFI_SUCCESS}};
  // Ids 9 and 6 are refused, while 7 is accepted although no layout entry has it; with an empty
  // page record it adds no control.
  for (const Case& c : cases) {
    odd.FrameId = c.Id;
    ASSERT_EQ(FrameInitialize(frame, &odd), EFI_SUCCESS);
    EXPECT_EQ(FrameFill(frame, &page), c.Status) << c.Id;
    EXPECT_EQ(frame->ControlCount, 0u);
  }
  FrameDestroy(frame, TRUE);
}

}  // namespace
}  // namespace textbrowsertest
