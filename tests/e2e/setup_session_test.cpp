// The graphical setup session on velk-emu: DEL at POST switches to the
// 1024-wide mode, registers the image set, reads the three fonts and draws
// the Advanced frame with them; a click on the Ok of its "Exit Without
// Saving" box ends the session and the machine boots. A board without the
// pointer driver boots on without the session, boot mode 0x12 runs the
// flash utility's entry instead of the Advanced frame, and a board without
// a 1024-wide mode keeps its mode and scales the frame.
#include <cstdio>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/e2e/emu_run.h"
#include "tests/e2e/setup_screen.h"

namespace {

constexpr const char* kImageSet = "CC5840D2-D8EA-459E-BAF4-349AC710EBBE";
const char* const kFonts[] = {"10131007-9EDD-469F-A07A-6D875C1FF85F", "5C617E2E-B148-41C2-A6BA-886BC6A09420",
                              "F1D5B606-ABF8-4DD1-93F3-165EFB07C8A1"};

const std::string kEnterSetup = e2e::EnterSetup() + "screenshot setup.png\n";

TEST(SetupSession, DeleteStartsTheGraphicalSessionAndExitBoots) {
  std::string dir = e2e::MakeScratchDir("session-del");
  // The board starts in 1280 x 1024: the session switches to 1024 x 768.
  std::string board = e2e::BoardWith(dir, {"display_start = 1280x1024"});
  e2e::EmuRun run = e2e::RunEmu(dir, kEnterSetup + e2e::ClickLeave(), {"--board", board});
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  std::vector<std::string> sets = run.Events("image_set");
  ASSERT_EQ(sets.size(), 2u) << run.Output;
  // The last mode set before the session registered its images (after it,
  // the engine goes back to its own mode for the boot).
  std::string modeAtStart;
  for (const std::string& mode : run.Events("gop_set_mode"))
    if (std::stol(e2e::JsonField(mode, "t_ms")) <= std::stol(e2e::JsonField(sets[0], "t_ms"))) modeAtStart = mode;
  ASSERT_FALSE(modeAtStart.empty()) << run.Output;
  EXPECT_EQ(e2e::JsonField(modeAtStart, "width"), "1024") << modeAtStart;
  EXPECT_EQ(e2e::JsonField(modeAtStart, "height"), "768") << modeAtStart;
  EXPECT_EQ(e2e::JsonField(sets[0], "call"), "register");
  EXPECT_EQ(e2e::JsonField(sets[0], "set"), kImageSet);
  EXPECT_EQ(e2e::JsonField(sets[1], "call"), "release");
  for (const char* font : kFonts) EXPECT_EQ(e2e::EventsWith(run, "fv_section_read", "file", font).size(), 1u) << font;
  EXPECT_EQ(e2e::EventsWith(run, "pointer_driver", "call", "stop").size(), 1u) << "stopped at the end";
  EXPECT_EQ(e2e::EventsWith(run, "pointer_driver", "call", "pointer_mode").size(), 1u);
  // The frame, drawn with the real fonts: the title is text on the top
  // bar, the hardware monitor shows its headings.
  e2e::SetupScreen shot = e2e::ReadSetupScreen(dir + "/setup.png");
  ASSERT_TRUE(shot.Read) << dir;
  EXPECT_TRUE(shot.AdvancedPage);
  EXPECT_TRUE(shot.TitleDrawn) << "the title line";
  EXPECT_TRUE(shot.MonitorPanel);
  EXPECT_TRUE(shot.BottomBar);
  std::vector<std::string> loaders = run.Events("os_loader_started");
  ASSERT_EQ(loaders.size(), 1u) << run.Output;
  long sessionEnd = std::stol(e2e::JsonField(sets[1], "t_ms"));
  EXPECT_GE(std::stol(e2e::JsonField(loaders[0], "t_ms")), sessionEnd) << "booted after the session";
  EXPECT_GE(sessionEnd, 3500) << "the session waited for the click";
}

TEST(SetupSession, WithoutThePointerDriverNoSessionStartsAndTheMachineBoots) {
  std::string dir = e2e::MakeScratchDir("session-no-pointer");
  std::string board = e2e::BoardWith(dir, {"pointer_driver = no"});
  e2e::EmuRun run = e2e::RunEmu(dir, "wait 2000\nkey DEL\nwait 3000\n", {"--board", board});
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  EXPECT_TRUE(run.Events("image_set").empty()) << "no session";
  EXPECT_TRUE(run.Events("pointer_driver").empty());
  for (const char* font : kFonts) EXPECT_TRUE(e2e::EventsWith(run, "fv_section_read", "file", font).empty()) << font;
  std::vector<std::string> loaders = run.Events("os_loader_started");
  ASSERT_EQ(loaders.size(), 1u) << "the engine boots on\n" << run.Output;
  EXPECT_LT(std::stol(e2e::JsonField(loaders[0], "t_ms")), 5000) << "right after DEL, before the time-out";
}

TEST(SetupSession, FlashBootModeRunsTheFlashEntryInsteadOfTheAdvancedPage) {
  std::string dir = e2e::MakeScratchDir("session-flash");
  e2e::EmuRun run = e2e::RunEmu(dir, "wait 2000\nkey DEL\nwait 3000\n", {"--boot-mode", "0x12"});
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  std::vector<std::string> sets = run.Events("image_set");
  ASSERT_EQ(sets.size(), 2u) << "the session ran\n" << run.Output;
  long sessionStart = std::stol(e2e::JsonField(sets[0], "t_ms"));
  long sessionEnd = std::stol(e2e::JsonField(sets[1], "t_ms"));
  EXPECT_LT(sessionEnd - sessionStart, 1000) << "no Advanced page waited for a click";
  EXPECT_EQ(run.Events("os_loader_started").size(), 1u);
}

TEST(SetupSession, BoardWithoutA1024WideModeKeepsItsModeAndScalesThePage) {
  std::string dir = e2e::MakeScratchDir("session-1080");
  std::string board = e2e::BoardWith(dir, {"display_modes = 1920x1080", "display_start = 1920x1080"});
  e2e::EmuRun run = e2e::RunEmu(dir, kEnterSetup + e2e::ClickLeave(1920, 1080), {"--board", board});
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  for (const std::string& mode : run.Events("gop_set_mode")) EXPECT_EQ(e2e::JsonField(mode, "width"), "1920") << mode;
  e2e::Image image;
  ASSERT_TRUE(e2e::ReadPng(dir + "/setup.png", &image)) << dir;
  ASSERT_EQ(image.Width, 1920);
  ASSERT_EQ(image.Height, 1080);
  e2e::SetupScreen shot = e2e::ReadSetupScreen(dir + "/setup.png");
  EXPECT_TRUE(shot.AdvancedPage) << "the frame fills the screen";
  EXPECT_TRUE(shot.MonitorPanel) << "the monitor's headings, scaled";
  EXPECT_TRUE(shot.MonitorEdgeScaled) << "the monitor's left edge, scaled";
  EXPECT_TRUE(shot.TabBarDrawn) << "the tabs, scaled";
  EXPECT_TRUE(shot.TitleDrawn) << "the title line";
  EXPECT_EQ(run.Events("os_loader_started").size(), 1u) << "the click on the scaled box button left setup";
}

}  // namespace
