// The board's information providers and storage ports on velk-emu: the
// reference board publishes the platform record, sensors, processor name,
// DIMM slots and the six voltage readers, and its drives sit on their ports
// (the NVMe drive in M.2_2, the SATA drive on SATA6G_3, the optical drive
// on SATA6G_6); a board file moves a SATA drive into M.2_1, adds a packet
// device and fixes sensor and voltage readings, and the machine still
// boots its installed system.
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/e2e/emu_run.h"

namespace {

const char* const kProviders[] = {
    "C95F8BD2-6C07-488D-95D3-603597ACFABF",  // platform record
    "4F52A445-7682-45AB-B2CE-152E0C2DB4E6",  // sensors
    "F109F361-370C-4D9C-B1AB-7CA2D4C8B3FF",  // processor name
    "2B1A35EE-E799-40B4-A7BB-B3EA3535D1C7",  // DIMM slots
    "2AE82C66-56F0-47CC-AC88-6413DF3D2B13", "D9E31335-3EAE-43A0-927D-353E730E9C02",
    "6895BF48-92A7-4AAE-BDC8-7E8B1231C4FF", "6AFC9097-9A43-4BDC-80BF-487167967DB8",
    "CE12F5DB-1A65-4298-8F52-732CDA1D0EDD", "7A820971-026C-4413-8509-D128274A2B7B",
};

// "kind port model" of every boot_device record.
std::vector<std::string> Ports(const e2e::EmuRun& run) {
  std::vector<std::string> out;
  for (const std::string& l : run.Events("boot_device"))
    out.push_back(e2e::JsonField(l, "kind") + " " + e2e::JsonField(l, "port") + " " + e2e::JsonField(l, "model"));
  return out;
}

TEST(BoardInfo, TheReferenceBoardPublishesItsProvidersAndItsDrivesSitOnTheirPorts) {
  const std::string dir = e2e::MakeScratchDir("board_info");
  const e2e::EmuRun run = e2e::RunEmu(dir, "");
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  std::map<std::string, int> installed;
  for (const std::string& line : run.Events("protocol_installed")) installed[e2e::JsonField(line, "guid")]++;
  for (const char* guid : kProviders) EXPECT_EQ(installed[guid], 1) << guid;
  const std::vector<std::string> info = run.Events("board_info");
  ASSERT_EQ(info.size(), 1u);
  EXPECT_EQ(e2e::JsonField(info[0], "status"), "0");
  EXPECT_EQ(e2e::JsonField(info[0], "reference_clock"), "1000000");
  EXPECT_EQ(e2e::JsonField(info[0], "dimm_mb"), "0,8192,0,8192,0,8192,0,8192");
  EXPECT_EQ(Ports(run), (std::vector<std::string>{"nvme M.2_2 Velk NVMe SSD", "sata SATA6G_3 Velk SATA SSD",
                                                  "usb USB Velk USB Stick", "atapi SATA6G_6 Velk DVD-RW DRW-24"}));
  EXPECT_FALSE(run.Events("os_loader_started").empty()) << "Boot0000 still boots";
}

TEST(BoardInfo, ABoardFileMovesDrivesAddsPacketDevicesAndFixesReadings) {
  const std::string dir = e2e::MakeScratchDir("board_info_file");
  std::ifstream in(VELK_REFERENCE_BOARD);
  std::string text, line;
  while (std::getline(in, line)) {
    if (line.rfind("drive = sata", 0) == 0) {
      std::filesystem::create_directories(dir + "/m2");
      line = "drive = sata image=" + dir + "/m2.img size_mib=32 dir=" + dir + "/m2 port=m2_1 model=Velk_M.2_SATA";
    }
    text += line + "\n";
  }
  text += "atapi = 1 model=Velk_BD-R\nsensor = 897 912\nvoltage_reader = 2 1350\n";
  const std::string board = dir + "/board.conf";
  std::ofstream(board) << text;
  const e2e::EmuRun run = e2e::RunEmu(dir, "", {"--board", board});
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  EXPECT_EQ(Ports(run),
            (std::vector<std::string>{"nvme M.2_2 Velk NVMe SSD", "sata M.2_1 Velk M.2 SATA", "usb USB Velk USB Stick",
                                      "atapi SATA6G_6 Velk DVD-RW DRW-24", "atapi SATA6G_2 Velk BD-R"}));
  const std::vector<std::string> info = run.Events("board_info");
  ASSERT_EQ(info.size(), 1u);
  EXPECT_EQ(e2e::JsonField(info[0], "fixed_sensors"), "897:912");
  EXPECT_EQ(e2e::JsonField(info[0], "voltage_readers_mv"), "1100,900,1350,600,950,1800");
  EXPECT_FALSE(run.Events("os_loader_started").empty());
}

}  // namespace
