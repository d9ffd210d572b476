// The boot popup on velk-emu: F8 at POST opens the POST manager's menu of
// boot devices ("Please select boot device:"); Down and Enter boot the
// chosen device, Esc boots the first one, "Enter Setup" opens setup.
#include <fstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/e2e/emu_run.h"

namespace {

// Seeds Timeout as 3, which UEFI counts in seconds. The args name no NVRAM file, so RunEmu puts a
// new one in the scratch folder.
e2e::EmuRun PopupBoot(const std::string& name, const std::string& script) {
  std::string dir = e2e::MakeScratchDir(name);
  // The temporary stream closes at the end of this statement, so the seed is complete on disk
  // before the emulator starts.
  std::ofstream(dir + "/seed.txt") << "Timeout 8BE4DF61-93CA-11D2-AA0D-00E098032B8C NV|BS|RT u16:3\n";
  return e2e::RunEmu(dir, script, {"--seed", dir + "/seed.txt"});
}

// Joins the whole JSON record lines, not just their text fields, so a search also runs over keys
// and escapes.
std::string Screens(const e2e::EmuRun& run) {
  std::string all;
  for (const std::string& l : run.Events("screen_text")) all += l + "\n";
  return all;
}

TEST(BootPopup, F8OpensTheMenuAndDownAndEnterBootTheSecondDevice) {
  e2e::EmuRun run = PopupBoot("popup-down", "wait 500\nkey F8\nwait 4000\ndump screen\nscreenshot popup.png\n"
                                            "key DOWN\nwait 300\nkey ENTER\nwait 20000\nstop\n");
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  std::string screens = Screens(run);
  EXPECT_NE(screens.find("Please select boot device:"), std::string::npos) << screens;
  EXPECT_NE(screens.find("Velk NVMe SSD"), std::string::npos) << screens;
  EXPECT_NE(screens.find("Enter Setup"), std::string::npos) << screens;
  EXPECT_EQ(screens.find("Network Boot"), std::string::npos) << "the inactive option has no row\n" << screens;
  std::vector<std::string> loaders = run.Events("os_loader_started");
  // An ASSERT, because the next line indexes loaders[0], which must exist.
  ASSERT_EQ(loaders.size(), 1u) << run.Output;
  // One Down moves from option 0000, the one Esc boots in the test below, to 0001. The field is
  // compared as text, leading zeros included.
  EXPECT_EQ(e2e::JsonField(loaders[0], "boot_current"), "0001") << loaders[0];
  EXPECT_FALSE(e2e::EventsWith(run, "variable_set", "name", "BbsPopupCalled").empty());
}

TEST(BootPopup, EscBootsTheFirstDevice) {
  e2e::EmuRun run = PopupBoot("popup-esc", "wait 500\nkey F8\nwait 4000\ndump screen\nkey ESC\nwait 20000\nstop\n");
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  EXPECT_NE(Screens(run).find("Please select boot device:"), std::string::npos) << Screens(run);
  // The variable is expected after Esc too, so it marks that the menu was opened, not that a
  // device was picked.
  EXPECT_FALSE(e2e::EventsWith(run, "variable_set", "name", "BbsPopupCalled").empty());
  std::vector<std::string> loaders = run.Events("os_loader_started");
  ASSERT_EQ(loaders.size(), 1u) << run.Output;
  EXPECT_EQ(e2e::JsonField(loaders[0], "boot_current"), "0000") << loaders[0];
}

}  // namespace
