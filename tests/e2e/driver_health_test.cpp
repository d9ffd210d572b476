// Driver health on velk-emu: a board whose RAID controller's driver reports
// the controller as needing a repair. Its volume refuses every access until
// then, so the boot option that names it fails to load; the boot launch
// repairs the controller through its driver-health protocol and loads the
// option's loader once more. When the repair does not help, the next option
// of BootOrder boots. In setup, the Driver Health page (from Advanced) lists
// the driver, its row the controllers, and Enter on the controller's row
// repairs it: the row then says it is healthy.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/testing/test_case_dir.h"
#include "gtest/gtest.h"
#include "tests/e2e/emu_run.h"
#include "tests/e2e/screen_text.h"
#include "tests/e2e/setup_screen.h"

namespace {

// Boot0007: PciRoot(0x0)/Pci(0x17,0x0)/\EFI\BOOT\BOOTX64.EFI, the RAID
// controller's volume.
std::string RaidBootOption() {
  std::vector<uint8_t> path = {0x02, 0x01, 0x0C, 0x00, 0xD0, 0x41, 0x03, 0x0A, 0, 0, 0, 0,
                               0x01, 0x01, 0x06, 0x00, 0x00, 0x17};
  const std::u16string file = u"\\EFI\\BOOT\\BOOTX64.EFI";
  const uint16_t length = (uint16_t)(4 + 2 * (file.size() + 1));
  path.insert(path.end(), {0x04, 0x04, (uint8_t)length, (uint8_t)(length >> 8)});
  for (char16_t c : file) path.insert(path.end(), {(uint8_t)c, (uint8_t)(c >> 8)});
  path.insert(path.end(), {0, 0, 0x7F, 0xFF, 0x04, 0x00});
  return "Boot0007 global NV|BS|RT u32:1+u16:" + std::to_string(path.size()) + "+utf16:\"RAID Volume\"+hex:" +
         e2e::HexText(path) + "\n";
}

e2e::EmuRun HealthBoot(const std::string& name, const std::string& healthLine) {
  std::string dir = e2e::MakeScratchDir(name);
  std::ifstream in(VELK_REFERENCE_BOARD);
  std::string text, line;
  while (std::getline(in, line)) text += line + "\n";
  text += "driver_health = " + healthLine + " dir=" + dir + "/raid\n";
  std::ofstream(dir + "/board.conf") << text;
  std::ofstream(dir + "/seed.txt") << RaidBootOption()
                                   << "BootOrder 8BE4DF61-93CA-11D2-AA0D-00E098032B8C NV|BS|RT u16:7,0\n"
                                   << "Timeout 8BE4DF61-93CA-11D2-AA0D-00E098032B8C NV|BS|RT u16:1\n";
  return e2e::RunEmu(dir, "", {"--board", dir + "/board.conf", "--seed", dir + "/seed.txt"});
}

std::vector<std::string> HealthOps(const e2e::EmuRun& run) {
  std::vector<std::string> out;
  for (const std::string& l : run.Events("driver_health")) {
    std::string op = e2e::JsonField(l, "op");
    if (op == "status" && e2e::JsonField(l, "node") != "0") continue;
    out.push_back(op + ":" + e2e::JsonField(l, "state") +
                  (op == "repair" ? "->" + e2e::JsonField(l, "result") : std::string()));
  }
  return out;
}

TEST(DriverHealthBoot, AControllerThatNeedsARepairIsRepairedAndItsVolumeBoots) {
  e2e::EmuRun run = HealthBoot("health-repair", "repair healthy healthy messages=2");
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  // Started once at the connect; before the repair the boot read its
  // state, after it the state once more; the stop is the platform's own
  // at the end of the run.
  std::vector<std::string> want = {"start:repair", "status:repair", "repair:repair->healthy", "status:healthy",
                                   "stop:healthy"};
  EXPECT_EQ(HealthOps(run), want);
  std::vector<std::string> loaders = run.Events("os_loader_started");
  ASSERT_EQ(loaders.size(), 1u) << run.Output;
  EXPECT_EQ(e2e::JsonField(loaders[0], "loader"), "usb-loader") << loaders[0];
  EXPECT_NE(e2e::JsonField(loaders[0], "path").find("Pci(0x17,0x0)"), std::string::npos) << loaders[0];
  EXPECT_EQ(e2e::JsonField(loaders[0], "boot_current"), "0007");
}

TEST(DriverHealthBoot, ARepairThatDoesNotHelpLeavesTheVolumeAndTheNextOptionBoots) {
  e2e::EmuRun run = HealthBoot("health-no-repair", "repair healthy healthy repair=fails");
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  std::vector<std::string> want = {"start:repair", "status:repair", "repair:repair->repair", "status:repair",
                                   "stop:repair"};
  EXPECT_EQ(HealthOps(run), want);
  std::vector<std::string> loaders = run.Events("os_loader_started");
  ASSERT_EQ(loaders.size(), 1u) << run.Output;
  EXPECT_EQ(e2e::JsonField(loaders[0], "boot_current"), "0000") << loaders[0];
}

// Setup entered at POST on a board whose RAID controller needs a repair,
// in a folder of the test case's own.
e2e::EmuRun HealthSetup(const testdir::TestCaseDir& dir, const std::string& healthLine, const std::string& keys) {
  std::string board = e2e::BoardWith(dir.Dir(), {"driver_health = " + healthLine + " dir=" + dir.Path("raid")});
  std::ofstream(dir.Path("setup-seed.txt")) << e2e::SetupSeedLine({{e2e::kSetupInstantPages, 1}});
  return e2e::RunEmu(dir.Dir(), e2e::EnterSetup() + keys + "stop\n",
                     {"--board", board, "--seed", dir.Path("setup-seed.txt")});
}

std::string Keys(const std::string& key, int times, int waitMs = 300) {
  std::string out;
  for (int i = 0; i < times; i++) out += "key " + key + "\nwait " + std::to_string(waitMs) + "\n";
  return out;
}

// From the Main tab: Advanced (two tabs on), down to Driver Health (its
// ninth row) and into it; each page opens on its back row, so one Down
// reaches the driver's row, and on its controllers' page the controller's
// row.
const std::string kToDriver = Keys("RIGHT", 2, 800) + Keys("DOWN", 8) + Keys("ENTER", 1, 800) + Keys("DOWN", 1);
const std::string kToController = Keys("ENTER", 1, 800) + Keys("DOWN", 1);
// Both pages: the back row, a subtitle, then one row per driver or node
// (the controller first), the first of them the third row of the form
// area. Its text is read inside the row's band (the focus band fills the
// row: its edge would count as ink).
constexpr int kFirstEntryRow = 2;
constexpr int kRowTop = 117, kRowPitch = 35, kBandInset = 3, kTextBand = 23, kPromptLeft = 40, kPromptWidth = 500,
              kTextSize = 14;

double RowLikeness(const std::string& png, const std::string& text) {
  e2e::Image image;
  if (!e2e::ReadPng(png, &image)) return -1;
  return e2e::TextLikeness(image, kPromptLeft, kRowTop + kFirstEntryRow * kRowPitch + kBandInset, kPromptWidth,
                           kTextBand, text, kTextSize);
}

TEST(DriverHealthSetup, AControllerToRepairIsRepairedFromItsRowAndTheRowSaysHealthy) {
  testdir::TestCaseDir dir;
  e2e::EmuRun run = HealthSetup(dir, "repair healthy healthy messages=1",
                                kToDriver + "screenshot drivers.png\n" + kToController +
                                    "screenshot controllers.png\n" + Keys("ENTER", 1, 800) +
                                    "screenshot message.png\n" + e2e::PressFocused() +
                                    "wait 800\nscreenshot repaired.png\n" + Keys("ESC", 1, 800) +
                                    "screenshot drivers-after.png\n");
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  // One repair, of the controller, which made it healthy; the page shown
  // again read its state after it.
  std::vector<std::string> repairs = e2e::EventsWith(run, "driver_health", "op", "repair");
  ASSERT_EQ(repairs.size(), 1u) << run.Output;
  EXPECT_EQ(e2e::JsonField(repairs[0], "node"), "0");
  EXPECT_EQ(e2e::JsonField(repairs[0], "state"), "repair");
  EXPECT_EQ(e2e::JsonField(repairs[0], "result"), "healthy");
  std::vector<std::string> states;
  bool repaired = false;
  for (const std::string& l : run.Events("driver_health")) {
    repaired |= e2e::JsonField(l, "op") == "repair";
    if (repaired && e2e::JsonField(l, "op") == "status" && e2e::JsonField(l, "node") == "0")
      states.push_back(e2e::JsonField(l, "state"));
  }
  ASSERT_GE(states.size(), 2u) << "the messages after the repair, then the row's text";
  for (const std::string& state : states) EXPECT_EQ(state, "healthy");
  // The driver's message in its box; the rows' texts before and after: the
  // controller's row, and the driver's (its state is its nodes' worst).
  e2e::SetupScreen box = e2e::ReadSetupScreen(dir.Path("message.png"));
  EXPECT_TRUE(box.MessageBox && box.TitleOfBoxDrawn) << "the driver's messages";
  struct Shot {
    const char* File;
    std::string Shown, NotShown;
  } shots[] = {
      {"drivers.png", "Velk RAID Driver     Repair Required", "Velk RAID Driver     Healthy"},
      {"controllers.png", "Velk RAID Volume     Repair Required", "Velk RAID Volume     Healthy"},
      {"repaired.png", "Velk RAID Volume     Healthy", "Velk RAID Volume     Repair Required"},
      {"drivers-after.png", "Velk RAID Driver     Healthy", "Velk RAID Driver     Repair Required"},
  };
  for (const Shot& shot : shots) {
    SCOPED_TRACE(shot.File);
    const double shown = RowLikeness(dir.Path(shot.File), shot.Shown);
    EXPECT_GT(shown, 0.9);
    EXPECT_LT(RowLikeness(dir.Path(shot.File), shot.NotShown), shown);
    // The focus band on the row entered: a page whose list is built anew
    // (the controllers' after the repair, the drivers' after ESC) puts the
    // focus back on it, not on the page's back row.
    EXPECT_EQ(e2e::ReadSetupScreen(dir.Path(shot.File)).FocusedRow, kFirstEntryRow);
  }
}

}  // namespace
