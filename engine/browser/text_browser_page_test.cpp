// The whole main page of the reference board through the text-mode
// browser at 100 and at 80 columns: every control reached with the arrow
// keys, a one-of, the date, a string and (on the next tab) a numeric
// changed, the values saved with F10, and after a reset of the platform the
// NVRAM file and the clock hold the new values.
#include "engine/browser/testing/text_browser_fixture.h"
#include "engine/forms/question_conditions.h"
#include "engine/forms/question_value.h"
#include "engine/forms/variable_slice.h"
#include "uefi/hii/ifr.h"

namespace textbrowsertest {
namespace {

constexpr EFI_GUID kSetupGuid = {0xEC87D643, 0xEBA4, 0x4BB5, {0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9}};

std::u16string PromptOf(CONTROL_OBJECT* c) { return ControlPrompt(c); }

CONTROL_OBJECT* Current() { return FrameCurrentControl(PageFrame(TextCurrentPage(), kFrameMain)); }

std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// Where a question's value lives in "Setup".
struct Slot {
  UINTN Offset = 0;
  UINTN Width = 0;
};
Slot SlotOf(CONTROL_OBJECT* c) {
  Slot s;
  s.Offset = ControlVarOffset(&c->ControlData);
  s.Width = ControlStorageWidth(&c->ControlData);
  return s;
}

std::vector<Key> Repeat(Key k, size_t n) { return std::vector<Key>(n, k); }
std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class WholePage : public ::testing::TestWithParam<UINTN> {};

TEST_P(WholePage, EveryControlIsReachedAndTheChangesSurviveAReset) {
  const UINTN columns = GetParam();
  testdir::TestCaseDir dir;
  const std::string nvram = dir.Dir() + "/nvram.vars";
  Slot style, tag, refclk;
  EFI_TIME changedDate = {};
  {
    Machine m(nvram, true, columns);
    EFI_TIME noon = {};
    noon.Year = 2026;
    noon.Month = 5;
    noon.Day = 10;
    noon.Hour = 12;
    ASSERT_EQ(m.Platform().rt()->SetTime(&noon), EFI_SUCCESS);
    UINTN mainPage = m.PageTitled(u"Main");
    ASSERT_NE(mainPage, 0u);
    m.Open(mainPage);

    // The layout of the screen in use: the value column and the frames.
    std::vector<std::string> screen = m.Screen();
    ASSERT_GE(screen.size(), columns == 100 ? 31u : 24u);
    EXPECT_NE(screen[0].find("Main"), std::string::npos);
    EXPECT_NE(screen[1].find("OC Tweaker"), std::string::npos) << screen[1];
    const UINTN valueColumn = columns == 100 ? 37 : 24;
    std::string dateRow;
    for (const std::string& row : screen)
      if (row.find("System Date") != std::string::npos) dateRow = row;
    ASSERT_FALSE(dateRow.empty()) << m.ScreenText();
    EXPECT_EQ(dateRow.find('['), 3 + valueColumn) << dateRow;
    const std::string status = screen[columns == 100 ? 30 : 23];
    EXPECT_NE(status.find("Version"), std::string::npos) << "the status line holds the version banner: " << status;

    // Down from the first control to the last, then up again: each stop
    // is a control that takes the focus, in page order.
    FRAME_OBJECT* main = PageFrame(TextCurrentPage(), kFrameMain);
    std::vector<std::u16string> focusable;
    for (UINT32 i = 0; i < main->ControlCount; ++i) {
      CONTROL_OBJECT* c = main->Controls[i];
      BOOLEAN was = c->Focused;
      if (!EFI_ERROR(c->Methods->SetFocus(c, TRUE))) focusable.push_back(PromptOf(c));
      if (!was) c->Methods->SetFocus(c, FALSE);
    }
    ASSERT_GE(focusable.size(), 8u);
    std::vector<std::u16string> down, up;
    const size_t n = focusable.size();
    m.Type(Repeat(Down(), n) + Repeat(Up(), n), [&](size_t i) {
      (i < n ? down : up).push_back(PromptOf(Current()));
    });
    std::vector<std::u16string> expectDown(focusable.begin() + 1, focusable.end());
    expectDown.push_back(focusable.back());  // Down on the last control stays there
    EXPECT_EQ(down, expectDown);
    EXPECT_EQ(up.back(), focusable.front());

    auto stepsTo = [&](const std::u16string& prompt) {
      for (size_t i = 0; i < n; ++i)
        if (focusable[i] == prompt) return i;
      ADD_FAILURE() << Narrow(prompt);
      return size_t(0);
    };
    auto goTo = [&](const std::u16string& prompt) { return Repeat(Up(), n) + Repeat(Down(), stepsTo(prompt)); };

    // A one-of, the date's day, a string.
    m.Type(goTo(u"Setup Style") + std::vector<Key>{Char(u'+')});
    ASSERT_EQ(PromptOf(Current()), u"Setup Style");
    style = SlotOf(Current());
    m.Type(goTo(u"System Date") + std::vector<Key>{Tab(), Char(u'+'), Down()});
    ASSERT_EQ(m.Platform().rt()->GetTime(&changedDate, nullptr), EFI_SUCCESS);
    EXPECT_EQ(changedDate.Day, 11);
    m.Type(goTo(u"Asset Tag") + std::vector<Key>{Enter(), Char(u'T'), Char(u'1'), Enter()});
    ASSERT_EQ(PromptOf(Current()), u"Asset Tag");
    tag = SlotOf(Current());
    std::string shown = m.ScreenText();
    EXPECT_NE(shown.find("[Night]"), std::string::npos) << shown;
    EXPECT_NE(shown.find("T1"), std::string::npos) << shown;
    EXPECT_NE(shown.find("05/11/2026"), std::string::npos) << shown;

    // The next tab holds the numerics: type a new reference clock.
    m.Type({Right()});
    EXPECT_NE(m.Screen()[0].find("OC Tweaker"), std::string::npos) << m.ScreenText();
    // (Vcore Offset is grayed out while the voltage mode is Auto: it takes
    // no focus, so the arrows pass it.)
    FRAME_OBJECT* oc = PageFrame(TextCurrentPage(), kFrameMain);
    size_t clock = 0, ocFocusable = 0;
    for (UINT32 i = 0; i < oc->ControlCount; ++i) {
      CONTROL_OBJECT* c = oc->Controls[i];
      BOOLEAN was = c->Focused;
      if (EFI_ERROR(c->Methods->SetFocus(c, TRUE))) continue;
      if (!was) c->Methods->SetFocus(c, FALSE);
      if (PromptOf(c) == u"Reference Clock") clock = ocFocusable;
      ++ocFocusable;
    }
    ASSERT_NE(clock, 0u);
    m.Type(Repeat(Down(), clock) + std::vector<Key>{Char(u'1'), Char(u'2'), Char(u'3'), Char(u'4'), Char(u'5'), Enter()});
    ASSERT_EQ(PromptOf(Current()), u"Reference Clock") << m.ScreenText();
    EXPECT_NE(m.ScreenText().find("12345"), std::string::npos) << m.ScreenText();
    refclk = SlotOf(Current());

    // F10 and Yes: saved, and setup ends.
    std::string box;
    m.Type({F10(), Enter()}, [&](size_t i) {
      if (i == 0) box = m.ScreenText();
    });
    EXPECT_NE(box.find("Save configuration and exit?"), std::string::npos) << box;
    EXPECT_EQ(m.App()->ExitByte, 1);
  }
  {
    Machine m(nvram, false, columns);  // the platform reset: everything from the NVRAM file
    std::vector<uint8_t> setup;
    ASSERT_TRUE(m.Platform().GetVariable(u"Setup", kSetupGuid, &setup));
    ASSERT_GE(setup.size(), tag.Offset + tag.Width);
    EXPECT_EQ(setup[style.Offset], 1) << "Night";
    EXPECT_EQ(setup[refclk.Offset] | setup[refclk.Offset + 1] << 8, 12345);
    EXPECT_EQ(setup[tag.Offset], 'T');
    EXPECT_EQ(setup[tag.Offset + 2], '1');
    EXPECT_EQ(setup[tag.Offset + 4], 0);
    EFI_TIME now = {};
    ASSERT_EQ(m.Platform().rt()->GetTime(&now, nullptr), EFI_SUCCESS);
    EXPECT_EQ(now.Year, 2026);
    EXPECT_EQ(now.Month, 5);
    EXPECT_EQ(now.Day, 11);
    m.Open(m.PageTitled(u"Main"));
    std::string shown = m.ScreenText();
    EXPECT_NE(shown.find("[Night]"), std::string::npos) << shown;
    EXPECT_NE(shown.find("T1"), std::string::npos) << shown;
  }
}

INSTANTIATE_TEST_SUITE_P(Columns, WholePage, ::testing::Values(100, 80));

}  // namespace
}  // namespace textbrowsertest
