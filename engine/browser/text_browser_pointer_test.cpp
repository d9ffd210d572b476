// Clicks of the text-mode application's pointer regions and the look of
// a grayed-out control, on the reference board's pages.
#include "engine/browser/hot_click_object.h"
#include "engine/browser/testing/text_browser_fixture.h"
#include "engine/forms/question_conditions.h"

namespace textbrowsertest {
namespace {

// Offers a click at (Column, Row) of kind Kind to the application while
// Escape is typed a little later (it closes a box the click opened);
// returns the screen as it was between the two.
std::string ClickAndLook(Machine& m, UINT32 Column, UINT32 Row, UINT32 Kind, EFI_STATUS* Status) {
  std::string seen;
  uint64_t at = m.Now();
  emu::Consoles* consoles = &m.Platform().consoles();
  m.Platform().core().ScheduleHost(at + 200 * kMs, [&m, &seen] { seen = m.ScreenText(); });
  m.Platform().core().ScheduleHost(at + 400 * kMs, [consoles] {
    EFI_KEY_DATA key = {};
    key.Key.ScanCode = SCAN_ESC;
    consoles->PushKey(key);
  });
  ACTION_READER click = {};
  click.Action.Kind = ACTION_KIND_POINTER;
  click.Action.Data.Pointer.Column = Column;
  click.Action.Data.Pointer.Row = Row;
  click.Action.Data.Pointer.ClickKind = Kind;
  APPLICATION_OBJECT* app = m.App();
  m.Platform().Run([app, &click, Status] { *Status = ApplicationHandleAction(app, &click); });
  if (seen.empty()) seen = m.ScreenText();
  return seen;
}

TEST(TextBrowserPointer, NavigationHelpRowsRunTheirActionsOnFormPagesOnly) {
  struct Case {
    UINTN Columns;
    bool FormPage;
    UINT32 RowOffset;
    const char* Box;  // null: nothing is asked
  } cases[] = {
      {80, true, 4, "F3: MyFavorite"},  // the general help box (F1 alone is on the navigation help too)
      {80, true, 6, "Load Optimized Defaults?"},
      {80, false, 6, nullptr},  // the first page: the sixth row does nothing
      {100, true, 5, "Load Previous Values?"},
      {100, false, 7, "Save configuration and exit?"},
  };
  for (const Case& c : cases) {
    testdir::TestCaseDir dir;
    Machine m(dir.Dir() + "/nvram.vars", true, c.Columns);
    m.Open(c.FormPage ? m.PageTitled(u"Main") : 0);
    const CLICK_REGION_ROW& help = gClickRegionTable[c.Columns == 100 ? 2 : 5];
    EFI_STATUS status = EFI_NOT_READY;
    std::string seen = ClickAndLook(m, help.Left + 1, help.Top + c.RowOffset, 2, &status);
    EXPECT_EQ(status, EFI_SUCCESS) << "the region takes the click";
    for (const char* box : {"F3: MyFavorite", "Load Optimized Defaults?", "Load Previous Values?", "Save configuration and exit?"}) {
      bool expected = c.Box != nullptr && std::string(box) == c.Box;
      EXPECT_EQ(seen.find(box) != std::string::npos, expected) << c.Columns << " row " << c.RowOffset << "\n" << seen;
    }
  }
}

TEST(TextBrowserPointer, ClickOutsideEveryRegionIsNotTaken) {
  testdir::TestCaseDir dir;
  Machine m(dir.Dir() + "/nvram.vars", true, 80);
  m.Open(m.PageTitled(u"Main"));
  EFI_STATUS status = EFI_SUCCESS;
  std::string seen = ClickAndLook(m, 53, 12, 1, &status);  // between the main area and the help
  EXPECT_EQ(status, EFI_UNSUPPORTED);
  EXPECT_EQ(seen.find("Quit without saving?"), std::string::npos) << seen;
  seen = ClickAndLook(m, 10, 10, 1, &status);  // the main area: leave without saving?
  EXPECT_EQ(status, EFI_SUCCESS);
  EXPECT_NE(seen.find("Quit without saving?"), std::string::npos) << seen;
  EXPECT_EQ(m.App()->ExitByte, 0) << "Escape answered No";
}

TEST(TextBrowserPointer, GrayedControlDrawsDarkGreyAndTakesNoFocus) {
  testdir::TestCaseDir dir;
  Machine m(dir.Dir() + "/nvram.vars", true, 80);
  m.Open(m.PageTitled(u"OC Tweaker"));
  FRAME_OBJECT* main = PageFrame(TextCurrentPage(), kFrameMain);
  CONTROL_OBJECT* grayed = nullptr;
  for (UINT32 i = 0; i < main->ControlCount; ++i)
    if (ControlPrompt(main->Controls[i]) == u"Vcore Offset") grayed = main->Controls[i];
  ASSERT_NE(grayed, nullptr);
  ASSERT_EQ(ControlEvalConditions(&grayed->ControlData), kConditionGrayedOut);
  EXPECT_EQ(grayed->Methods->Draw(grayed), (EFI_STATUS)3);
  EXPECT_EQ(gPendingScreen->Attributes[TextCellIndex(grayed->Left, grayed->Top)] & 0x0F, 0x08);
  UINT8 before = grayed->Focused;
  EXPECT_EQ(grayed->Methods->SetFocus(grayed, TRUE), EFI_UNSUPPORTED);
  EXPECT_EQ(grayed->Focused, before);
}

}  // namespace
}  // namespace textbrowsertest
