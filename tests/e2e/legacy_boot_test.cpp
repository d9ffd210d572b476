// Legacy boots and hot keys on velk-emu: a board with a compatibility BIOS
// whose BBS table lists the SATA drive (BBS 3), the USB stick (BBS 9) and
// an embedded network device (BBS 10) boots its legacy groups through
// LegacyBoot in the BBS priorities of "LegacyDevOrder", the group's next
// member when the boot of its first returns; a Key#### option
// boots its Boot#### when its key is pressed at POST.
#include <fstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/e2e/emu_run.h"

namespace {

e2e::EmuRun BoardRun(const std::string& name, bool legacyBios, const std::string& seed, const std::string& script,
                     const std::string& boardLines = "") {
  std::string dir = e2e::MakeScratchDir(name);
  std::ifstream in(VELK_REFERENCE_BOARD);
  std::string text, line;
  while (std::getline(in, line)) text += line + "\n";
  if (legacyBios) text += "legacy_bios = yes\n";
  text += boardLines;
  std::ofstream(dir + "/board.conf") << text;
  std::ofstream(dir + "/seed.txt") << seed;
  return e2e::RunEmu(dir, script, {"--board", dir + "/board.conf", "--seed", dir + "/seed.txt"});
}

// Boot0006 the hard-disk group, Boot0007 the USB group (BBS paths only),
// and their groups, the USB group stored first.
const char* const kLegacySeed =
    "Boot0006 global NV|BS|RT u32:1+u16:13+utf16:\"Hard Drive\"+hex:0501090002000000007FFF0400\n"
    "Boot0007 global NV|BS|RT u32:1+u16:13+utf16:\"USB Key\"+hex:0501090005000000007FFF0400\n"
    "BootOrder global NV|BS|RT u16:6,7\n"
    "LegacyDevOrder A56074DB-65FE-45F7-BD21-2D2BDD8E9652 NV|BS u32:5+u16:4,9+u32:2+u16:4,3\n"
    "Timeout global NV|BS|RT u16:1\n";

// The BootPriority of BBS entry `index` in a "legacy_boot" record.
std::string Priority(const std::string& line, size_t index) {
  std::string all = e2e::JsonField(line, "priorities");
  return all.size() >= 5 * index + 4 ? all.substr(5 * index, 4) : "";
}

TEST(LegacyBoot, ALegacyGroupBootsThroughTheCompatibilityBiosInItsPriorities) {
  e2e::EmuRun run = BoardRun("legacy-group", true, kLegacySeed, "");
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  std::vector<std::string> boots = run.Events("legacy_boot");
  ASSERT_EQ(boots.size(), 1u) << run.Output;
  // The first option's group (the SATA drive) boots first, the USB group's
  // stick next; the network device no option names is not numbered.
  EXPECT_EQ(e2e::JsonField(boots[0], "index"), "3") << boots[0];
  EXPECT_EQ(e2e::JsonField(boots[0], "description"), "SATA: Velk SATA SSD") << boots[0];
  EXPECT_EQ(Priority(boots[0], 3), "0000") << boots[0];
  EXPECT_EQ(Priority(boots[0], 9), "0001") << boots[0];
  EXPECT_EQ(Priority(boots[0], 10), "FFFE") << boots[0];
  EXPECT_TRUE(run.Events("os_loader_started").empty()) << "no UEFI loader before the legacy boot";
  // Enumeration put the groups in BootOrder order and counted them.
  std::vector<uint8_t> order, count;
  ASSERT_TRUE(e2e::StoredVariable(run, u"LegacyDevOrder", &order));
  EXPECT_EQ(order, (std::vector<uint8_t>{2, 0, 0, 0, 4, 0, 3, 0, 5, 0, 0, 0, 4, 0, 9, 0}));
  std::vector<std::string> legacyDev = e2e::EventsWith(run, "variable_set", "name", "LegacyDev");
  ASSERT_FALSE(legacyDev.empty()) << run.Output;
}

TEST(LegacyBoot, AGroupWhoseFirstDeviceReturnsBootsItsNextMember) {
  // A spare disk (BBS 11) whose boot returns to the firmware, in the
  // hard-disk group before or after the SATA drive (BBS 3).
  struct Case {
    const char* Name;
    const char* Group;
    std::vector<std::string> Booted;  // the BBS index of each legacy boot
  } cases[] = {
      {"legacy-retry", "11,3", {"11", "3"}},
      {"legacy-no-retry", "3,11", {"3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string seed = std::string("Boot0006 global NV|BS|RT u32:1+u16:13+utf16:\"Hard Drive\"+hex:0501090002000000007FFF0400\n"
                                   "BootOrder global NV|BS|RT u16:6\n"
                                   "LegacyDevOrder A56074DB-65FE-45F7-BD21-2D2BDD8E9652 NV|BS u32:2+u16:6,") +
                       c.Group + "\nTimeout global NV|BS|RT u16:1\n";
    e2e::EmuRun run = BoardRun(c.Name, true, seed, "", "legacy_device = hdd fails Spare disk\n");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    std::vector<std::string> boots = run.Events("legacy_boot");
    ASSERT_EQ(boots.size(), c.Booted.size()) << run.Output;
    for (size_t i = 0; i < boots.size(); ++i) {
      EXPECT_EQ(e2e::JsonField(boots[i], "index"), c.Booted[i]) << boots[i];
      EXPECT_EQ(Priority(boots[i], std::stoul(c.Booted[i])), "0000") << "booted first: " << boots[i];
    }
    if (boots.size() == 2) {
      EXPECT_EQ(e2e::JsonField(boots[0], "description"), "Spare disk") << boots[0];
      EXPECT_EQ(Priority(boots[1], 11), "0001") << "the member that returned follows: " << boots[1];
      EXPECT_EQ(e2e::JsonField(boots[1], "description"), "SATA: Velk SATA SSD") << boots[1];
    }
    EXPECT_TRUE(run.Events("os_loader_started").empty()) << "the legacy boot ended the run";
  }
}

TEST(LegacyBoot, WithoutTheCompatibilityBiosTheLegacyOptionsAreLeftOut) {
  e2e::EmuRun run = BoardRun("legacy-none", false, kLegacySeed, "");
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  EXPECT_TRUE(run.Events("legacy_boot").empty()) << run.Output;
  std::vector<std::string> loaders = run.Events("os_loader_started");
  ASSERT_EQ(loaders.size(), 1u) << run.Output;
  EXPECT_EQ(e2e::JsonField(loaders[0], "boot_current"), "0000") << "the next option of BootOrder";
}

TEST(HotKeyOption, AKeyOptionBootsItsOptionWhenItsKeyIsPressedAtPost) {
  // Key0000: one key (bits 30-31), F12 (scan code 0x16), for the USB
  // stick's option (not first in BootOrder) with its CRC, or a stale CRC.
  struct Case {
    const char* Name;
    const char* Crc;
    const char* Booted;
  } cases[] = {{"key-option", "crc32:Boot0003", "0003"}, {"key-option-stale", "u32:0x12345678", "0000"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string seed = e2e::BoardSeedLine("Boot0003") + "Key0000 global NV|BS|RT u32:0x40000000+" + c.Crc +
                       "+u16:3+u16:0x16,0\nTimeout global NV|BS|RT u16:5\n";
    e2e::EmuRun run = BoardRun(c.Name, false, seed, "wait 1500\nkey F12\n");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    std::vector<std::string> loaders = run.Events("os_loader_started");
    ASSERT_EQ(loaders.size(), 1u) << run.Output;
    EXPECT_EQ(e2e::JsonField(loaders[0], "boot_current"), c.Booted) << loaders[0];
    long at = std::stol(e2e::JsonField(loaders[0], "t_ms"));
    EXPECT_EQ(at < 5000, std::string(c.Booted) == "0003") << "booted at the key, not at the time-out: " << at;
  }
}

}  // namespace
