// The Advanced frame on velk-emu: DEL at POST shows it on the Main form's
// tab at 1024 x 768 and scaled at 1920 x 1080 (title, tabs with the forms'
// titles, the first question row, clock, hardware monitor); Right and Left move between the
// tabs, a click on a tab opens it, Enter on a reference opens its form and
// ESC comes back with the focus on the reference; a temperature the
// board's sensors change during the run shows in the monitor after its
// refresh; and the requests seeded into NVRAM ("SecureErase",
// "WizardRaidFlag", "Setup" byte 644) open their tool once and are cleared,
// or (byte 644) choose Vy mode at every entry; with setup passwords a
// request's tool opens only at the administrator's level.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/testing/test_case_dir.h"
#include "gtest/gtest.h"
#include "tests/e2e/emu_run.h"
#include "tests/e2e/screen_text.h"
#include "tests/e2e/setup_passwords.h"
#include "tests/e2e/setup_screen.h"

namespace {

constexpr int kVyModeAtEntry = 644;
constexpr int kInstantPages = 646;  // 1: pages change without the slide

// The tabs in the bar's order (the root form's references).
enum Tab { kFavourites, kMain, kOcTweaker, kAdvanced, kMonitor };

using e2e::SetupSeedLine;

// Runs velk-emu in the test case's own directory, with `seed` (when not
// empty) applied to the fresh NVRAM.
e2e::EmuRun RunIn(const testdir::TestCaseDir& dir, const std::string& script, const std::string& seed = "",
                std::vector<std::string> args = {}) {
  if (!seed.empty()) {
    FILE* f = fopen(dir.Path("seed.txt").c_str(), "w");
    if (f != nullptr) {
      fputs(seed.c_str(), f);
      fclose(f);
    }
    args.push_back("--seed");
    args.push_back(dir.Path("seed.txt"));
  }
  return e2e::RunEmu(dir.Dir(), script, args);
}

e2e::Image Shot(const e2e::EmuRun& run, const std::string& name) {
  e2e::Image image;
  EXPECT_TRUE(e2e::ReadPng(run.Dir + "/" + name, &image)) << name;
  return image;
}

// The debug traces of the run's boot `boot` that start with `text`.
size_t Traces(const e2e::EmuRun& run, const std::string& text, int boot) {
  size_t n = 0;
  for (const std::string& l : run.Events("status_code"))
    n += e2e::JsonField(l, "boot") == std::to_string(boot) && e2e::JsonField(l, "text").rfind(text, 0) == 0;
  return n;
}

// The pages change at once ("Setup" byte 646): on the virtual clock the
// slide of every page change would draw thousands of frames.
const std::string kInstantPagesSeed = SetupSeedLine({{kInstantPages, 1}});

// The lines of a form source with the page files it includes put in place.
std::vector<std::string> FormSourceLines(const std::string& folder, const std::string& file) {
  std::vector<std::string> lines;
  std::ifstream in(folder + file);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("#include \"", 0) == 0 && line.find(".vfi\"") != std::string::npos) {
      const std::string name = line.substr(10, line.find('"', 10) - 10);
      for (const std::string& included : FormSourceLines(folder, name)) lines.push_back(included);
    } else {
      lines.push_back(line);
    }
  }
  return lines;
}

// The text between `open` and the next `close` after it in `line`, or "".
std::string Between(const std::string& line, const std::string& open, char close) {
  const size_t at = line.find(open);
  if (at == std::string::npos) return "";
  const size_t start = at + open.size();
  return line.substr(start, line.find(close, start) - start);
}

// The tabs' titles in the bar's order, from the board's form sources: the
// forms the root form refers to, in the order the form set defines them,
// each with its title's English string.
std::vector<std::string> TabTitles() {
  const std::string folder = std::string(VELK_SOURCE_DIR) + "/boards/reference/forms/";
  std::vector<std::string> forms;                 // FORM_* in the order they are defined
  std::map<std::string, std::string> titleToken;  // FORM_* -> STR_*
  std::vector<std::string> rootTargets;
  std::string current;
  for (const std::string& line : FormSourceLines(folder, "setup_forms.vfr")) {
    const std::string form = Between(line, "form formid = ", ',');
    if (!form.empty()) {
      current = form;
      forms.push_back(form);
      titleToken[form] = Between(line, "title = STRING_TOKEN(", ')');
    }
    if (current == "FORM_ROOT" && line.find("goto ") != std::string::npos)
      rootTargets.push_back(Between(line, "goto ", ','));
  }
  std::map<std::string, std::string> english;
  std::ifstream uni(folder + "setup_forms.uni");
  for (std::string line; std::getline(uni, line);) {
    std::istringstream words(line);
    std::string directive, token;
    if (words >> directive >> token && directive == "#string")
      english[token] = Between(line, "#language en-US \"", '"');
  }
  std::vector<std::string> titles;
  for (const std::string& form : forms)
    for (const std::string& target : rootTargets)
      if (form == target) titles.push_back(english[titleToken[form]]);
  return titles;
}

// --- Entry at both screen sizes. ---------------------------------------------

struct ScreenCase {
  const char* Name;
  int Width, Height;
};

void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.Name; }

class AdvancedFrameEntry : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(AdvancedFrameEntry, DeleteAtPostShowsTheFrameOnTheMainTab) {
  const ScreenCase& c = GetParam();
  testdir::TestCaseDir dir;
  std::vector<std::string> args;
  if (c.Width != 1024) {
    const std::string size = std::to_string(c.Width) + "x" + std::to_string(c.Height);
    args = {"--board", e2e::BoardWith(dir.Dir(), {"display_modes = " + size, "display_start = " + size})};
  }
  // The frame as DEL opens it, then the Main tab opened by a click from
  // the OC Tweaker tab: the page DEL showed is the Main form's.
  const e2e::EmuRun run =
      RunIn(dir, e2e::EnterSetup() + e2e::PointerAside(c.Width, c.Height) + "screenshot entry.png\n" +
                   e2e::ClickTab(kOcTweaker, c.Width, c.Height) + e2e::ClickTab(kMain, c.Width, c.Height) +
                   e2e::PointerAside(c.Width, c.Height) + "screenshot main.png\nstop\n",
            kInstantPagesSeed, args);
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  const e2e::SetupScreen entry = e2e::ReadSetupScreen(dir.Path("entry.png"));
  ASSERT_TRUE(entry.Read);
  const e2e::Image image = Shot(run, "entry.png");
  EXPECT_EQ(image.Width, c.Width);
  EXPECT_EQ(image.Height, c.Height);
  EXPECT_TRUE(entry.AdvancedPage);
  EXPECT_FALSE(entry.MessageBox);
  EXPECT_TRUE(entry.TitleDrawn) << "the title";
  EXPECT_TRUE(entry.TabBarDrawn) << "the tabs";
  EXPECT_TRUE(entry.FirstRowDrawn) << "the first question row";
  EXPECT_TRUE(entry.FormPageDrawn);
  EXPECT_TRUE(entry.ClockDrawn) << "the clock";
  EXPECT_TRUE(entry.MonitorPanel) << "the hardware monitor";
  EXPECT_TRUE(entry.MonitorEdgeScaled);
  EXPECT_TRUE(entry.BottomBar);
  EXPECT_GE(entry.FocusedRow, 0) << "a question row of the page has the focus";
  const e2e::SetupScreen reopened = e2e::ReadSetupScreen(dir.Path("main.png"));
  EXPECT_TRUE(reopened.AdvancedPage);
  EXPECT_EQ(reopened.FocusedRow, entry.FocusedRow);
  EXPECT_EQ(e2e::FormPromptPixels(Shot(run, "main.png")), e2e::FormPromptPixels(image))
      << "DEL opened the Main tab's page";
  // The tabs' titles, in the forms' order: each tab is most like its own
  // title, and clearly less like any other.
  const std::vector<std::string> titles = TabTitles();
  ASSERT_EQ(titles.size(), 8u);
  for (size_t tab = 0; tab < titles.size(); tab++) {
    SCOPED_TRACE(titles[tab]);
    const int x = e2e::kTabBarLeft + e2e::kTabPitch * int(tab);
    const double own = e2e::TextLikeness(image, x, e2e::kTabBarTop, e2e::kTabWidth, e2e::kTabHeight, titles[tab],
                                         e2e::kTabTextSize);
    EXPECT_GT(own, 0.8);
    for (size_t other = 0; other < titles.size(); other++) {
      if (other == tab) continue;
      EXPECT_LT(e2e::TextLikeness(image, x, e2e::kTabBarTop, e2e::kTabWidth, e2e::kTabHeight, titles[other],
                                  e2e::kTabTextSize),
                own - 0.3)
          << titles[other];
    }
  }
}

const ScreenCase kScreens[] = {{"Screen1024x768", 1024, 768}, {"Screen1920x1080", 1920, 1080}};
INSTANTIATE_TEST_SUITE_P(Sizes, AdvancedFrameEntry, ::testing::ValuesIn(kScreens),
                         [](const ::testing::TestParamInfo<ScreenCase>& info) { return info.param.Name; });

// --- Tabs and references. ----------------------------------------------------

TEST(AdvancedFrame, ArrowKeysAndClicksMoveBetweenTabsAndEscReturnsToTheReference) {
  testdir::TestCaseDir dir;
  const std::string script = e2e::EnterSetup() + e2e::PointerAside() + "screenshot main.png\n" +
                             "key RIGHT\nwait 500\nscreenshot right1.png\n" +
                             "key RIGHT\nwait 500\nscreenshot right2.png\n" +
                             "key LEFT\nwait 500\nscreenshot left.png\n" +
                             e2e::ClickTab(kAdvanced) + e2e::PointerAside() + "screenshot clicked.png\n" +
                             e2e::ClickTab(kMain) + e2e::PointerAside() + "screenshot main2.png\n" +
                             e2e::ClickTab(kAdvanced) + e2e::PointerAside() +
                             "key DOWN\nwait 300\nscreenshot onref.png\n" +
                             "key ENTER\nwait 500\nscreenshot subform.png\n" +
                             "key ESC\nwait 500\nscreenshot back.png\nstop\n";
  const e2e::EmuRun run = RunIn(dir, script, kInstantPagesSeed);
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  std::map<std::string, std::vector<uint32_t>> page;
  std::map<std::string, e2e::SetupScreen> screen;
  for (const char* name : {"main", "right1", "right2", "left", "clicked", "main2", "onref", "subform", "back"}) {
    const std::string png = std::string(name) + ".png";
    page[name] = e2e::FormPromptPixels(Shot(run, png));
    screen[name] = e2e::ReadSetupScreen(dir.Path(png));
    EXPECT_TRUE(screen[name].AdvancedPage) << name;
    EXPECT_FALSE(screen[name].MessageBox) << name;
    EXPECT_TRUE(screen[name].FirstRowDrawn) << name;
  }
  // Right: OC Tweaker, then Advanced; Left: OC Tweaker again.
  EXPECT_NE(page["right1"], page["main"]);
  EXPECT_NE(page["right2"], page["right1"]);
  EXPECT_NE(page["right2"], page["main"]);
  EXPECT_EQ(page["left"], page["right1"]) << "Left went back to the tab Right left";
  // A click on a tab opens it: the Advanced tab as Right reached it, the
  // Main tab as DEL showed it.
  EXPECT_EQ(page["clicked"], page["right2"]) << "the click opened the Advanced tab";
  EXPECT_EQ(page["main2"], page["main"]) << "the click opened the Main tab";
  // Down to the second reference (DRAM Configuration), Enter: its form,
  // with the back row on top; ESC: the Advanced page with the focus on
  // the reference it left by.
  EXPECT_EQ(screen["clicked"].FocusedRow, 0) << "the page's first reference";
  EXPECT_EQ(screen["onref"].FocusedRow, 1);
  EXPECT_NE(page["subform"], page["onref"]) << "Enter opened the reference's form";
  EXPECT_EQ(screen["subform"].FocusedRow, 0) << "the back row";
  EXPECT_EQ(screen["back"].FocusedRow, 1) << "ESC came back to the reference";
  EXPECT_EQ(page["back"], page["onref"]);
  EXPECT_TRUE(run.Events("reset").empty());
  EXPECT_TRUE(run.Events("os_loader_started").empty()) << "ESC on the sub-form does not leave setup";
}

// --- The hardware monitor follows the sensors. -------------------------------

constexpr const char* kHotCpu = "950";  // 95 degrees: above the 85 the monitor warns at
constexpr const char* kWarmCpu = "420";

TEST(AdvancedFrame, ATemperatureTheSensorsChangeShowsInTheMonitorAfterItsRefresh) {
  testdir::TestCaseDir dir;
  // The monitor refreshes one readout a frame timer event and draws a whole
  // cycle at once: each change is given two cycles.
  const std::string settle = "wait 8000\n";
  const e2e::EmuRun run = RunIn(dir, e2e::EnterSetup() + e2e::PointerAside() + settle + "screenshot model.png\n" +
                                       "sensor 897 " + kHotCpu + "\n" + settle +
                                       "screenshot hot.png\nsensor 897 " + kWarmCpu + "\n" + settle +
                                       "screenshot warm.png\nstop\n");
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  const std::vector<std::string> set = run.Events("sensor_set");
  ASSERT_EQ(set.size(), 2u) << run.Output;
  EXPECT_EQ(e2e::JsonField(set[0], "id"), "897");
  EXPECT_EQ(e2e::JsonField(set[0], "value"), kHotCpu);
  // The same board with the hot reading fixed from power-on: what the panel
  // shows for it.
  const std::string fixedDir = dir.Path("fixed");
  std::filesystem::create_directories(fixedDir);
  const std::string board = e2e::BoardWith(fixedDir, {std::string("sensor = 897 ") + kHotCpu});
  const e2e::EmuRun fixed = e2e::RunEmu(fixedDir, e2e::EnterSetup() + e2e::PointerAside() + settle +
                                                      "screenshot hot.png\nstop\n",
                                        {"--board", board});
  ASSERT_EQ(fixed.ExitCode, 0) << fixed.Output;

  const std::vector<uint32_t> model = e2e::CpuTemperaturePixels(Shot(run, "model.png"));
  const std::vector<uint32_t> hot = e2e::CpuTemperaturePixels(Shot(run, "hot.png"));
  const std::vector<uint32_t> warm = e2e::CpuTemperaturePixels(Shot(run, "warm.png"));
  const std::vector<uint32_t> fixedHot = e2e::CpuTemperaturePixels(Shot(fixed, "hot.png"));
  EXPECT_TRUE(e2e::ReadSetupScreen(dir.Path("model.png")).MonitorPanel);
  EXPECT_EQ(e2e::WarningPixels(model), 0) << "the modelled temperature is below the warning";
  EXPECT_GT(e2e::WarningPixels(hot), 20) << "95 degrees in the warning colour";
  EXPECT_EQ(hot, fixedHot) << "the readout of the changed sensor is the fixed reading's";
  EXPECT_EQ(e2e::WarningPixels(warm), 0) << "42 degrees: no warning";
  EXPECT_NE(warm, hot);
  EXPECT_NE(warm, model) << "42 degrees, not the model's reading";
}

// --- The one-shot requests. --------------------------------------------------

struct RequestCase {
  const char* Name;
  std::string Seed;
  const char* Trace;       // the debug trace of the screen the request opens
  const char16_t* Cleared; // the request variable, 0 in NVRAM afterwards (none for byte 644)
  const char* Attributes;  // the attributes it is cleared with
  bool EveryEntry;         // the request stands (byte 644) rather than being used up
};

void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.Name; }

class AdvancedFrameRequest : public ::testing::TestWithParam<RequestCase> {};

// Two boots on one NVRAM: each enters setup with DEL (a request opens
// setup at POST by itself: the DEL then finds it open) and leaves it by
// F10 and Yes, whose reset starts the second boot.
TEST_P(AdvancedFrameRequest, SeededRequestOpensItsToolAtTheEntry) {
  const RequestCase& c = GetParam();
  testdir::TestCaseDir dir;
  const std::string script = e2e::EnterSetup() + "screenshot entry.png\n" + e2e::SaveAndLeaveSetup() + "wait 1000\n";
  const e2e::EmuRun run =
      RunIn(dir, script, c.Seed + SetupSeedLine({{kInstantPages, 1}, {kVyModeAtEntry, c.EveryEntry ? 1 : 0}}),
            {"--max-boots", "2"});
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  ASSERT_EQ(run.Events("reset").size(), 2u) << "both boots left setup by F10\n" << run.Output;
  for (int boot : {1, 2}) {
    size_t sessions = 0;
    for (const std::string& l : e2e::EventsWith(run, "image_set", "call", "register"))
      sessions += e2e::JsonField(l, "boot") == std::to_string(boot);
    EXPECT_EQ(sessions, 1u) << "setup in boot " << boot;
  }
  EXPECT_EQ(Traces(run, c.Trace, 1), 1u) << "opened at the first entry";
  EXPECT_EQ(Traces(run, c.Trace, 2), c.EveryEntry ? 1u : 0u) << "at the second entry";
  e2e::SetupScreen entry = e2e::ReadSetupScreen(dir.Path("entry.png"));
  EXPECT_TRUE(entry.AdvancedPage) << "the frame stays below the placeholder tool";
  if (c.Cleared == nullptr) return;
  std::vector<uint8_t> stored;
  ASSERT_TRUE(e2e::StoredVariable(run, c.Cleared, &stored));
  EXPECT_EQ(stored, std::vector<uint8_t>{0}) << "the request reads 0 afterwards";
  std::string name;
  for (const char16_t* p = c.Cleared; *p != 0; p++) name += char(*p);
  const std::vector<std::string> writes = e2e::EventsWith(run, "variable_set", "name", name);
  ASSERT_EQ(writes.size(), 1u) << "cleared once";
  EXPECT_EQ(e2e::JsonField(writes[0], "boot"), "1");
  EXPECT_EQ(e2e::JsonField(writes[0], "attributes"), c.Attributes);
}

const RequestCase kRequests[] = {
    {"SecureErase", "SecureErase 97FF3BFE-6AB4-47A6-B664-E1596C181E78 NV|BS|RT u8:1\n",
     "Tool screen: SSD secure erase", u"SecureErase", "7", false},
    // Written back with the attributes it was read with (here without RT).
    {"WizardRaidFlag", "WizardRaidFlag 4034591C-48EA-4CDC-864F-E7CB61CFD0F2 NV|BS u8:1\n",
     "Tool screen: tuning wizard", u"WizardRaidFlag", "3", false},
    {"VyModeByte644", "", "Mode toggle: Vy mode", nullptr, "", true},
};
INSTANTIATE_TEST_SUITE_P(Requests, AdvancedFrameRequest, ::testing::ValuesIn(kRequests),
                         [](const ::testing::TestParamInfo<RequestCase>& info) { return info.param.Name; });

// A request the operating system can write: with both setup passwords set
// the POST asks for one; the administrator's opens setup with the tool (the
// request used up), the user's boots on and leaves the request for an
// administrator's entry.
struct LevelCase {
  const char* Name;
  const char* Typed;
  bool Opens;
};

void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.Name; }

class AdvancedFrameRequestLevel : public ::testing::TestWithParam<LevelCase> {};

TEST_P(AdvancedFrameRequestLevel, ARequestOpensItsToolOnlyAtTheAdministratorsLevel) {
  const LevelCase& c = GetParam();
  testdir::TestCaseDir dir;
  const std::string seed = e2e::EngineStateSeed(e2e::HashedField("userpw", 1), e2e::HashedField("adminpw", 2)) +
                           "SecureErase 97FF3BFE-6AB4-47A6-B664-E1596C181E78 NV|BS|RT u8:1\n" +
                           SetupSeedLine({{kInstantPages, 1}});
  const e2e::EmuRun run =
      RunIn(dir, std::string("wait 1500\ntype \"") + c.Typed + "\"\nkey ENTER\nwait 2000\nstop\n", seed);
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  EXPECT_EQ(e2e::EventsWith(run, "image_set", "call", "register").size(), c.Opens ? 1u : 0u) << "setup opened";
  EXPECT_EQ(Traces(run, "Tool screen: SSD secure erase", 1), c.Opens ? 1u : 0u);
  EXPECT_EQ(run.Events("os_loader_started").size(), c.Opens ? 0u : 1u);
  std::vector<uint8_t> stored;
  ASSERT_TRUE(e2e::StoredVariable(run, u"SecureErase", &stored));
  EXPECT_EQ(stored, std::vector<uint8_t>{uint8_t(c.Opens ? 0 : 1)}) << "used up only where it opened";
}

const LevelCase kLevels[] = {{"Administrator", "adminpw", true}, {"User", "userpw", false}};
INSTANTIATE_TEST_SUITE_P(Levels, AdvancedFrameRequestLevel, ::testing::ValuesIn(kLevels),
                         [](const ::testing::TestParamInfo<LevelCase>& info) { return info.param.Name; });

}  // namespace
