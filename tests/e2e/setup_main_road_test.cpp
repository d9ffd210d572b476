// The main road through setup on velk-emu, by keys on the graphical
// screen: DEL at POST opens the Advanced frame, the arrow keys reach a
// question, its value is changed (a one-of through its list, a numeric
// typed into its box, all of them through F5's optimized defaults), and the
// session ends with F10 ("Save configuration and exit?", Yes: the machine
// resets) or with ESC ("Quit without saving?", Yes: it boots). The NVRAM
// file the run leaves holds the saved value (or the old one), and setup
// entered again at the next power-on shows what was saved. A number out of
// its range shows the error box and keeps the old value.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/testing/test_case_dir.h"
#include "gtest/gtest.h"
#include "tests/e2e/emu_run.h"
#include "tests/e2e/setup_screen.h"

namespace {

constexpr size_t kSetupSize = 673;  // the board's "Setup" variable
// The bytes of "Setup" the road reads (boards/reference/forms/README.md).
constexpr size_t kSystemLanguage = 2, kBootGuardCount = 5, kCpuMultiplier = 65, kReferenceClock = 66,
                 kPerformanceMode = 645, kPageTransitions = 646;

// What the machine starts from: "Setup" with every byte 0 but the language
// (2, Deutsch), the reference clock (10000, a value of its range) and
// instant page transitions (a tab changes at once).
std::vector<uint8_t> SeededSetup() {
  std::vector<uint8_t> setup(kSetupSize, 0);
  setup[kSystemLanguage] = 2;
  setup[kReferenceClock] = 10000 & 0xFF;
  setup[kReferenceClock + 1] = 10000 >> 8;
  setup[kPageTransitions] = 1;
  return setup;
}

std::string SeedLine(const std::vector<uint8_t>& setup) {
  return "Setup EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9 NV|BS|RT hex:" + e2e::HexText(setup) + "\n";
}

// Keys from setup's entry (the Main tab, the focus on its first question,
// System Language, row 9 of the page) to a question.
const std::string kAtLanguage;
// OC Tweaker (the next tab), then down to Reference Clock (row 3).
const std::string kAtReferenceClock = "key RIGHT\nwait 300\nkey DOWN\nwait 200\nkey DOWN\nwait 200\n";

std::string Erase(int keys) {
  std::string out;
  for (int i = 0; i < keys; i++) out += "key BACKSPACE\nwait 100\n";
  return out;
}

// A number typed into the focused box (its five digits erased first) and
// committed with Enter.
std::string TypeNumber(const std::string& digits) {
  return Erase(5) + e2e::TypeKeys(digits) + "key ENTER\nwait 500\n";
}

struct StoredBytes {
  size_t Offset;
  std::vector<uint8_t> Value;
};

struct RoadCase {
  const char* Name;
  const std::string* Reach;  // keys to the question, in both runs
  int Row;                   // the question's row on its page
  std::string Change;        // the change, ending with the shot chosen.png
  bool Save;                 // F10 and Yes (else ESC and Yes)
  bool ValueChanges;         // chosen.png shows another value than before.png
  std::vector<StoredBytes> Stored;  // "Setup" after the run
};

const std::string kChooseNextOption = "key ENTER\nwait 300\nkey DOWN\nwait 300\nkey ENTER\nwait 500\n";
const std::string kLoadDefaults = "key F5\nwait 500\nscreenshot defaults-box.png\n" + e2e::AnswerYes();
const std::string kOutOfRange = TypeNumber("20000") + "screenshot error.png\n" + e2e::PressFocused();

const RoadCase kRoad[] = {
    {"one-of-saved", &kAtLanguage, 9, kChooseNextOption + "screenshot chosen.png\n", true, true,
     {{kSystemLanguage, {3}}}},
    {"one-of-quit", &kAtLanguage, 9, kChooseNextOption + "screenshot chosen.png\n", false, true,
     {{kSystemLanguage, {2}}}},
    {"defaults-saved", &kAtLanguage, 9, kLoadDefaults + "screenshot chosen.png\n", true, true,
     {{kSystemLanguage, {0}},
      {kBootGuardCount, {3}},
      {kCpuMultiplier, {36}},
      {kReferenceClock, {10000 & 0xFF, 10000 >> 8}},
      {kPerformanceMode, {1}},
      {kPageTransitions, {0}}}},
    {"numeric-saved", &kAtReferenceClock, 3, TypeNumber("12000") + "screenshot chosen.png\n", true, true,
     {{kReferenceClock, {12000 & 0xFF, 12000 >> 8}}}},
    {"numeric-out-of-range", &kAtReferenceClock, 3, kOutOfRange + "screenshot chosen.png\n", true, false,
     {{kReferenceClock, {10000 & 0xFF, 10000 >> 8}}}},
};

std::vector<uint8_t> ValueShown(const std::string& png, int row) {
  e2e::Image image;
  EXPECT_TRUE(e2e::ReadPng(png, &image)) << png;
  return e2e::FormRowValueText(image, row);
}

// Two masks of a value field show the same text: at most one pixel in 50
// of the text's differs (the face's focus colour moves a few edge pixels
// across the half-cover line); another value differs in hundreds.
bool SameValue(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return false;
  size_t text = 0, differ = 0;
  for (size_t i = 0; i < a.size(); i++) {
    text += a[i];
    differ += a[i] != b[i];
  }
  return differ * 50 <= text;
}

std::vector<uint32_t> BoxText(const std::string& png) {
  e2e::Image image;
  EXPECT_TRUE(e2e::ReadPng(png, &image)) << png;
  return e2e::BoxTextPixels(image);
}

TEST(SetupMainRoad, ChangeSaveOrQuitAndSeeTheValueAtTheNextEntry) {
  testdir::TestCaseDir root;
  std::vector<uint32_t> saveBox, quitBox;
  for (const RoadCase& c : kRoad) {
    SCOPED_TRACE(c.Name);
    std::string dir = root.Path(c.Name);
    std::filesystem::create_directories(dir);
    std::string seed = dir + "/seed.txt";
    std::ofstream(seed) << SeedLine(SeededSetup());
    std::string script = e2e::EnterSetup() + *c.Reach + "screenshot before.png\n" + c.Change +
                         (c.Save ? e2e::OpenSaveBox() : e2e::OpenExitBox()) + "screenshot box.png\n" +
                         e2e::AnswerYes() + "wait 1000\nstop\n";
    e2e::EmuRun run = e2e::RunEmu(dir, script, {"--max-boots", "1", "--seed", seed});
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    e2e::SetupScreen before = e2e::ReadSetupScreen(dir + "/before.png");
    EXPECT_TRUE(before.AdvancedPage && before.TabBarDrawn && before.FormPageDrawn) << "DEL opened the frame";
    EXPECT_FALSE(before.MessageBox);
    std::vector<uint8_t> beforeValue = ValueShown(dir + "/before.png", c.Row);
    std::vector<uint8_t> chosenValue = ValueShown(dir + "/chosen.png", c.Row);
    EXPECT_EQ(!SameValue(chosenValue, beforeValue), c.ValueChanges) << "the value shown after the change";
    e2e::SetupScreen box = e2e::ReadSetupScreen(dir + "/box.png");
    EXPECT_TRUE(box.MessageBox && box.TwoButtons) << "the confirmation";
    EXPECT_EQ(box.FocusedBoxButton, 0) << "Yes has the focus";
    (c.Save ? saveBox : quitBox) = BoxText(dir + "/box.png");
    if (std::filesystem::exists(dir + "/defaults-box.png")) {
      e2e::SetupScreen defaults = e2e::ReadSetupScreen(dir + "/defaults-box.png");
      EXPECT_TRUE(defaults.MessageBox && defaults.TwoButtons) << "F5 asks first";
      EXPECT_NE(BoxText(dir + "/defaults-box.png"), BoxText(dir + "/box.png")) << "its own question";
    }
    if (std::filesystem::exists(dir + "/error.png")) {
      e2e::SetupScreen error = e2e::ReadSetupScreen(dir + "/error.png");
      EXPECT_TRUE(error.MessageBox) << "the range error";
      EXPECT_FALSE(error.TwoButtons) << "with Ok alone";
      EXPECT_NE(BoxText(dir + "/error.png"), BoxText(dir + "/box.png"));
    }
    // Yes: F10 resets the machine, ESC boots it.
    EXPECT_EQ(run.Events("reset").size(), c.Save ? 1u : 0u);
    EXPECT_EQ(run.Events("os_loader_started").size(), c.Save ? 0u : 1u);
    std::vector<uint8_t> stored;
    ASSERT_TRUE(e2e::StoredVariable(run, u"Setup", &stored));
    ASSERT_EQ(stored.size(), kSetupSize);
    for (const StoredBytes& b : c.Stored)
      EXPECT_EQ(std::vector<uint8_t>(stored.begin() + b.Offset, stored.begin() + b.Offset + b.Value.size()), b.Value)
          << "Setup byte " << b.Offset;

    // The next power-on, with the NVRAM the run left: setup shows the
    // value saved (or the one kept).
    e2e::EmuRun again = e2e::RunEmu(dir, e2e::EnterSetup() + *c.Reach + "screenshot again.png\nstop\n",
                                    {"--max-boots", "1"});
    ASSERT_EQ(again.ExitCode, 0) << again.Output;
    std::vector<uint8_t> againValue = ValueShown(dir + "/again.png", c.Row);
    EXPECT_TRUE(SameValue(againValue, c.Save ? chosenValue : beforeValue)) << "the value shown at the next entry";
    if (c.ValueChanges) EXPECT_EQ(SameValue(againValue, chosenValue), c.Save);
  }
  // The two confirmations ask their own questions.
  ASSERT_FALSE(saveBox.empty());
  ASSERT_FALSE(quitBox.empty());
  EXPECT_NE(saveBox, quitBox);
}

}  // namespace
