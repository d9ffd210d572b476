// POST and boot on the reference board: the platform's boot phase calls the
// driver's RunPostAndBoot, which waits the boot time-out on the power-on
// screen, opens setup on DEL, boots BootNext and then the active BootOrder
// options, shows "No option to boot to." when the boot flow asks to retry
// with nothing to boot, opens setup when every option failed, and
// initialises the setup variables on a first boot.
#include <fstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/e2e/emu_run.h"
#include "tests/e2e/setup_screen.h"

namespace {

constexpr const char* kTpmBootFlowGuid = "B6460A49-0AC1-484F-AE58-F16EB239DB3D";

long Ms(const std::string& line) { return std::stol(e2e::JsonField(line, "t_ms")); }

// A run with an extra seed (may be empty) and more arguments.
e2e::EmuRun Boot(const std::string& name, const std::string& seed, const std::string& script,
                 std::vector<std::string> args = {}) {
  std::string dir = e2e::MakeScratchDir(name);
  if (!seed.empty()) {
    std::ofstream(dir + "/seed.txt") << seed;
    args.push_back("--seed");
    args.push_back(dir + "/seed.txt");
  }
  return e2e::RunEmu(dir, script, args);
}

// The time of the platform's call into the driver.
long BdsCallMs(const e2e::EmuRun& run) {
  std::vector<std::string> calls = run.Events("bds_call");
  if (calls.size() != 1 || e2e::JsonField(calls[0], "found") != "true") {
    ADD_FAILURE() << "no call of RunPostAndBoot\n" << run.Output;
    return 0;
  }
  return Ms(calls[0]);
}

// All text screens the script dumped (their records, rows as JSON strings).
std::string Screens(const e2e::EmuRun& run) {
  std::string all;
  for (const std::string& l : run.Events("screen_text")) all += l + "\n";
  return all;
}

// The times at which listeners of a moment of the flow were woken (the GUID
// installed and at once uninstalled).
std::vector<long> Signals(const e2e::EmuRun& run, const std::string& guid) {
  std::vector<long> at;
  for (const std::string& l : run.Events("protocol_uninstalled"))
    if (e2e::JsonField(l, "guid") == guid) at.push_back(Ms(l));
  return at;
}
constexpr const char* kWaitStart = "1CBFC9B6-7F1E-4E9E-801F-FBCE4D92A76D";
constexpr const char* kWaitEnd = "CAD40D6E-C871-4398-910D-2D74EE94711A";
constexpr const char* kFirstAttempt = "C48D651C-9D0E-4CE7-AD39-EDD1AB836B30";

std::string EndReason(const e2e::EmuRun& run) {
  std::vector<std::string> ends = run.Events("boot_end");
  return ends.empty() ? "" : e2e::JsonField(ends.back(), "reason");
}

constexpr const char* kVelkOsLoader = "velkosx64.efi";

// The times at which the graphical setup began (its image set registered).
std::vector<long> SetupSessions(const e2e::EmuRun& run) {
  std::vector<long> at;
  for (const std::string& l : e2e::EventsWith(run, "image_set", "call", "register")) at.push_back(Ms(l));
  return at;
}

TEST(BootFlow, ColdBootWaitsTheTenSecondTimeOutOnThePowerOnScreenAndBootsTheFirstOption) {
  e2e::EmuRun run = Boot("cold-boot", "", "wait 3000\ndump screen\n");
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  long bds = BdsCallMs(run);
  // The hot-key wait: from the call to 10 s later, on the power-on screen.
  std::vector<long> start = Signals(run, kWaitStart), end = Signals(run, kWaitEnd);
  ASSERT_EQ(start.size(), 1u) << run.Output;
  ASSERT_EQ(end.size(), 1u) << run.Output;
  EXPECT_LT(start[0] - bds, 100);
  EXPECT_GE(end[0] - start[0], 10000);
  EXPECT_LT(end[0] - start[0], 10100);
  EXPECT_TRUE(SetupSessions(run).empty()) << "setup opened";
  std::string screens = Screens(run);
  EXPECT_EQ(screens.find("No option to boot to."), std::string::npos) << screens;
  // Then the first BootOrder option, the installed system, with its options.
  std::vector<std::string> loaders = run.Events("os_loader_started");
  ASSERT_EQ(loaders.size(), 1u) << run.Output;
  EXPECT_EQ(e2e::JsonField(loaders[0], "boot_current"), "0000") << loaders[0];
  EXPECT_NE(e2e::JsonField(loaders[0], "path").find(kVelkOsLoader), std::string::npos) << loaders[0];
  EXPECT_EQ(e2e::JsonField(loaders[0], "load_options"), "root=velk0p2 quiet") << loaders[0];
  EXPECT_GE(Ms(loaders[0]), end[0]);
  EXPECT_EQ(Signals(run, kFirstAttempt).size(), 0u) << "the first launch did not return";
  EXPECT_EQ(EndReason(run), "os_boot");
  EXPECT_TRUE(run.Events("bds_return").empty()) << "RunPostAndBoot returned";
}

TEST(BootFlow, DeleteDuringTheWaitEntersSetupAndEscapeGoesOnToBoot) {
  e2e::EmuRun run = Boot("del-setup", "", e2e::EnterSetup(2000) + "screenshot setup.png\n" +
                                              e2e::LeaveSetupWithoutSaving());
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  long bds = BdsCallMs(run);
  std::vector<long> sessions = SetupSessions(run);
  ASSERT_EQ(sessions.size(), 1u) << run.Output;
  EXPECT_GE(sessions[0], 2000) << "setup opened on DEL";
  // The Advanced frame with its title, the version line, the tab bar with
  // the forms' titles, the first tab's page, the hardware monitor and the
  // bottom bar.
  e2e::SetupScreen shot = e2e::ReadSetupScreen(run.Dir + "/setup.png");
  ASSERT_TRUE(shot.Read) << run.Dir;
  EXPECT_TRUE(shot.AdvancedPage);
  EXPECT_FALSE(shot.MessageBox);
  EXPECT_TRUE(shot.TitleDrawn);
  EXPECT_TRUE(shot.VersionDrawn);
  EXPECT_TRUE(shot.TabBarDrawn);
  EXPECT_TRUE(shot.FormPageDrawn) << "the first tab's questions";
  EXPECT_TRUE(shot.MonitorPanel);
  EXPECT_TRUE(shot.BottomBar);
  std::vector<std::string> loaders = run.Events("os_loader_started");
  ASSERT_EQ(loaders.size(), 1u) << run.Output;
  EXPECT_GE(Ms(loaders[0]) - bds, 3500) << "booted before leaving setup";
  EXPECT_LT(Ms(loaders[0]) - bds, 10000) << "the time-out ran on after DEL";
}

TEST(BootFlow, TwoByteBootNextIsDeletedAndBootedFirst) {
  std::string seed = "Timeout global NV|BS|RT u16:0\nBootNext global NV|BS|RT u16:1\n";
  e2e::EmuRun run = Boot("bootnext-2", seed, "");
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  std::vector<std::string> deleted = e2e::EventsWith(run, "variable_deleted", "name", "BootNext");
  ASSERT_EQ(deleted.size(), 1u) << run.Output;
  std::vector<std::string> loaders = run.Events("os_loader_started");
  ASSERT_EQ(loaders.size(), 1u) << run.Output;
  // Boot0001 is the NVMe drive as a whole (its removable-media file).
  EXPECT_EQ(e2e::JsonField(loaders[0], "boot_current"), "0001") << loaders[0];
  EXPECT_LE(Ms(deleted[0]), Ms(loaders[0]));
}

TEST(BootFlow, FourByteBootNextIsLeftAloneAndBootOrderBoots) {
  std::string seed = "Timeout global NV|BS|RT u16:0\nBootNext global NV|BS|RT u32:1\n";
  e2e::EmuRun run = Boot("bootnext-4", seed, "");
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  EXPECT_TRUE(e2e::EventsWith(run, "variable_deleted", "name", "BootNext").empty()) << run.Output;
  std::vector<std::string> loaders = run.Events("os_loader_started");
  ASSERT_EQ(loaders.size(), 1u) << run.Output;
  EXPECT_EQ(e2e::JsonField(loaders[0], "boot_current"), "0000") << loaders[0];
}

TEST(BootFlow, InactiveFirstEntryLeavesNoCandidate) {
  // A stored boot flow 7 keeps BootOrder as it is (otherwise the option
  // enumeration moves inactive options behind the active ones);
  // "TPMBootFlow" 5 asks to retry, so the message is shown and a key awaited.
  std::string seed = "Timeout global NV|BS|RT u16:0\nBootOrder global NV|BS|RT u16:5,0,1\n"
                     "BootFlow EF152FB4-7B2F-427D-BDB4-7E0A05826E64 BS u32:7\n"
                     "TPMBootFlow " + std::string(kTpmBootFlowGuid) + " NV|BS|RT u32:5\n";
  e2e::EmuRun run = Boot("inactive-first", seed, "wait 1000\ndump screen\nkey x\nwait 500\ndump screen\nstop\n");
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  BdsCallMs(run);
  std::vector<std::string> screens = run.Events("screen_text");
  ASSERT_EQ(screens.size(), 2u) << run.Output;
  EXPECT_NE(screens[0].find("No option to boot to."), std::string::npos) << screens[0];
  EXPECT_NE(screens[1].find("No option to boot to."), std::string::npos) << "the loop after a key\n" << screens[1];
  EXPECT_TRUE(run.Events("os_loader_started").empty()) << "a later entry was booted";
  EXPECT_TRUE(e2e::EventsWith(run, "variable_set", "name", "BootCurrent").empty()) << "an option was launched";
  EXPECT_EQ(EndReason(run), "script_stop");
}

TEST(BootFlow, TimeOutZeroBootsAtOnce) {
  e2e::EmuRun run = Boot("timeout-0", "Timeout global NV|BS|RT u16:0\n", "");
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  long bds = BdsCallMs(run);
  std::vector<std::string> loaders = run.Events("os_loader_started");
  ASSERT_EQ(loaders.size(), 1u) << run.Output;
  EXPECT_LT(Ms(loaders[0]) - bds, 1000) << loaders[0];
}

TEST(BootFlow, EndlessTimeOutWaitsForAHotKey) {
  e2e::EmuRun run = Boot("timeout-ffff", "Timeout global NV|BS|RT u16:65535\n",
                         e2e::EnterSetup(12000) + "screenshot setup.png\n" + e2e::LeaveSetupWithoutSaving());
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  long bds = BdsCallMs(run);
  std::vector<long> sessions = SetupSessions(run);
  ASSERT_EQ(sessions.size(), 1u) << run.Output;
  EXPECT_GE(sessions[0], 12000);
  EXPECT_TRUE(e2e::ReadSetupScreen(run.Dir + "/setup.png").AdvancedPage);
  std::vector<std::string> loaders = run.Events("os_loader_started");
  ASSERT_EQ(loaders.size(), 1u) << run.Output;
  EXPECT_GE(Ms(loaders[0]), 12000) << "booted before the key";
  EXPECT_GT(12000, bds);
}

TEST(BootFlow, MissingTimeOutBecomesTenSecondsAndIsStored) {
  e2e::EmuRun run = Boot("timeout-missing", "Timeout global delete\n", "");
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  long bds = BdsCallMs(run);
  std::vector<std::string> stored = e2e::EventsWith(run, "variable_set", "name", "Timeout");
  ASSERT_EQ(stored.size(), 1u) << run.Output;
  EXPECT_EQ(e2e::JsonField(stored[0], "size"), "2");
  std::vector<std::string> loaders = run.Events("os_loader_started");
  ASSERT_EQ(loaders.size(), 1u) << run.Output;
  EXPECT_GE(Ms(loaders[0]) - bds, 10000);
  EXPECT_LT(Ms(loaders[0]) - bds, 11000);
}

TEST(BootFlow, EveryCandidateFailingOpensSetup) {
  // Boot0006 names a PCI device the board does not have; the board's
  // bootable options are gone (the enumeration would add them to BootOrder).
  std::string seed = "Timeout global NV|BS|RT u16:0\n"
                     "Boot0006 global NV|BS|RT u32:1+u16:10+utf16:\"Gone\"+hex:010106000A1F7FFF0400\n"
                     "BootOrder global NV|BS|RT u16:6\n";
  for (const char* gone : {"Boot0000", "Boot0001", "Boot0002", "Boot0003", "Boot0004"})
    seed += std::string(gone) + " global delete\n";
  e2e::EmuRun run = Boot("all-fail", seed, "wait 1500\nscreenshot setup.png\nstop\n");
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  BdsCallMs(run);
  std::vector<std::string> tried = e2e::EventsWith(run, "variable_set", "name", "BootCurrent");
  ASSERT_FALSE(tried.empty()) << "Boot0006 was not tried";
  std::vector<long> sessions = SetupSessions(run);
  ASSERT_EQ(sessions.size(), 1u) << run.Output;
  EXPECT_GE(sessions[0], Ms(tried[0])) << "setup after the failed option";
  EXPECT_TRUE(e2e::ReadSetupScreen(run.Dir + "/setup.png").AdvancedPage);
  EXPECT_TRUE(run.Events("os_loader_started").empty());
  EXPECT_EQ(EndReason(run), "script_stop");
}

TEST(BootFlow, FirstBootWithEmptyNvramInitialisesTheSetupVariablesAndBoots) {
  std::string seed = e2e::BoardSeedLine("Boot0000") + "BootOrder global NV|BS|RT u16:0\n";
  e2e::EmuRun run = Boot("first-boot", seed, "", {"--no-board-seed"});
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  BdsCallMs(run);
  std::vector<std::string> engine = e2e::EventsWith(run, "variable_set", "name", "VIRERIDivev");
  ASSERT_FALSE(engine.empty()) << "the engine variable was not initialised\n" << run.Output;
  EXPECT_EQ(e2e::JsonField(engine.back(), "size"), "81");
  std::vector<std::string> loaders = run.Events("os_loader_started");
  ASSERT_EQ(loaders.size(), 1u) << run.Output;
  EXPECT_NE(e2e::JsonField(loaders[0], "path").find(kVelkOsLoader), std::string::npos) << loaders[0];
  EXPECT_GE(Ms(loaders[0]), Ms(engine.back()));
}

}  // namespace
