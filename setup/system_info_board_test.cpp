// The system-information providers over the board's own providers and
// hardware: the drives found on the storage ports (the SATA drive on
// SATA6G_3, the NVMe drive in M.2_2, the ATAPI device on SATA6G_6, a SATA
// drive in M.2_1, nothing behind an IDE-mode controller), sensor readings
// changed on the board showing in the readouts, the DRAM timings read from
// the memory controllers for each package type, and the voltage readers.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "emu/board/board_info_providers.h"
#include "emu/board/fan_hardware.h"
#include "emu/devices/boot_devices.h"
#include "emu/devices/drive_paths.h"
#include "emu/devices/pci_root_bridge.h"
#include "emu/testing/driver_test_platform.h"
#include "engine/core/pool_memory.h"
#include "engine/core/testing/test_case_dir.h"
#include "engine/forms/setup_extension_protocol.h"
#include "setup/system_info.h"
#include "tools/zfan/zfan_variables.h"
#include "uefi/protocol/disk_info.h"
#include "uefi/protocol/platform_register.h"
#include "uefi/protocol/sensor.h"

namespace {

// The texts under test carry their formatting in-band, as escape sequences. In the expected
// strings kName stands before a slot's name and kValue before its value, while kWarn stands before
// a reading that is out of range. A missing fan's "N/A" takes kName.
const std::u16string kEsc = u"\x1B";
const std::u16string kWarn = kEsc + u"[;42;m";
const std::u16string kName = kEsc + u"[;37;m";
const std::u16string kValue = kEsc + u"[;45;m";

// Global because FindCached is called through a plain function pointer, which cannot carry the
// fixture. SetUp therefore clears it, so that no test sees another's variables.
std::map<std::u16string, std::vector<uint8_t>> gCached;

// Looks up by name alone and ignores the GUID. The caller gets a pointer into the stored vector,
// not a copy: it must not free it, and resizing the vector would leave the pointer dangling.
EFI_STATUS EFIAPI FindCached(const CHAR16* Name, const EFI_GUID*, VOID** Buffer, UINTN* Size) {
  auto it = gCached.find(Name);
  if (it == gCached.end()) return EFI_NOT_FOUND;
  *Buffer = it->second.data();
  *Size = it->second.size();
  return EFI_SUCCESS;
}

// Turns null into "(none)", so a text that was never produced differs from an empty one in a
// comparison. Building a string straight from null would be undefined.
std::u16string Text(const CHAR16* t) { return t == nullptr ? u"(none)" : std::u16string(t); }

class SystemInfoBoardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Platform = std::make_unique<emu::DriverTestPlatform>();
    // The drive slot table and cached multiplier are module state that outlives a fixture, so each
    // test has to start by dropping them.
    SystemInfoReset();
    gCached.clear();
    // Both variables must exist, or QuerySystemInfo leaves its text untouched. The 673 zero bytes
    // include the tuning mode at byte 645.
    gCached[u"Setup"].assign(673, 0);
    gCached[u"Zfan"].assign(ZFAN_VARIABLE_SIZE, 0);
    Extension.FindVariable = &FindCached;
    // A null handle asks the boot services to create a new one for the extension.
    EFI_HANDLE h = nullptr;
    ASSERT_EQ(Platform->bs()->InstallProtocolInterface(&h, GuidPtr(gSetupExtensionProtocolGuid),
                                                       EFI_NATIVE_INTERFACE, &Extension),
              EFI_SUCCESS);
    // Providers is constructed over *Fans, so Fans comes first here and goes last in TearDown.
    Fans = std::make_unique<emu::FanHardware>(Platform->core(), Platform->board());
    Providers = std::make_unique<emu::BoardInfoProviders>(Platform->core(), *Fans);
    ASSERT_EQ(Providers->InstallStatus(), EFI_SUCCESS);
    emu::Board& board = Platform->board();
    // Both callbacks turn bus, device, function and register into an ECAM offset on the emulated
    // board. They hold the board by reference, so they must not be called once Platform is gone.
    Access.Read = [&board](uint8_t bus, uint8_t dev, uint8_t fn, uint16_t reg, uint8_t width) {
      return (uint32_t)board.Pci().ReadEcam(emu::EcamOffset(bus, dev, fn, reg), width);
    };
    Access.Write = [&board](uint8_t bus, uint8_t dev, uint8_t fn, uint16_t reg, uint8_t width, uint32_t v) {
      board.Pci().WriteEcam(emu::EcamOffset(bus, dev, fn, reg), width, v);
    };
    Root = std::make_unique<emu::PciRootBridge>(Platform->core(), Access);
    CaseDir = std::make_unique<testdir::TestCaseDir>();
    Dir = CaseDir->Dir();
  }
  // Releases in dependency order: pool text and module state first, while the platform still
  // exists, then the devices, and the platform after them. CaseDir goes last because the drives'
  // host directories lie inside it. The members' own destruction order would remove it first.
  void TearDown() override {
    FreePoolAndClear(&Out);
    SystemInfoReset();
    Devices.reset();
    Root.reset();
    Providers.reset();
    Fans.reset();
    Platform.reset();
    CaseDir.reset();
  }
  // The reference board's drives (blocks in memory), with more SATA drives.
  void AddDrives(const std::vector<emu::DriveConfig>& extra = {}) {
    std::vector<emu::DriveConfig> drives;
    const emu::DriveKind kinds[] = {emu::DriveKind::Nvme, emu::DriveKind::Sata, emu::DriveKind::Usb};
    const uint64_t sizes[] = {512, 256, 64};
    for (int i = 0; i < 3; ++i) {
      emu::DriveConfig d;
      d.Kind = kinds[i];
      d.SizeMiB = sizes[i];
      d.HostDir = Dir + "/disk" + std::to_string(i);
      drives.push_back(d);
    }
    // Takes each drive by value because HostDir is filled in here. The number is the list's
    // current size, so the first extra drive gets "extra3", the next "extra4", and no two share a
    // directory.
    for (emu::DriveConfig d : extra) {
      d.HostDir = Dir + "/extra" + std::to_string(drives.size());
      drives.push_back(d);
    }
    Devices = std::make_unique<emu::BootDevices>(Platform->core(), drives, "",
                                                 std::vector<emu::AtapiConfig>{emu::AtapiConfig{}}, Access);
  }
  // DriveSlotText is given no length, so the buffer must have the full size the header names.
  std::u16string Slot(UINTN slot) {
    CHAR16 buf[SYSTEM_INFO_DRIVE_TEXT_CHARS];
    DriveSlotText(slot, buf);
    return Text(buf);
  }
  // Out is reused from call to call and the provider frees the old text. If a query leaves the
  // text alone, the previous result comes back. Value is null even for the fan id, so the provider
  // must accept that.
  std::u16string Query(UINTN id) {
    QuerySystemInfo(id, &Out, nullptr);
    return Text(Out);
  }
  std::u16string Readout(UINT16 prompt, UINT8 type) {
    QuestionReadoutText(prompt, type, &Out);
    return Text(Out);
  }

  std::unique_ptr<emu::DriverTestPlatform> Platform;
  SETUP_EXTENSION_PROTOCOL Extension{};
  std::unique_ptr<emu::FanHardware> Fans;
  std::unique_ptr<emu::BoardInfoProviders> Providers;
  emu::PciConfigAccess Access;
  std::unique_ptr<emu::PciRootBridge> Root;
  std::unique_ptr<emu::BootDevices> Devices;
  std::unique_ptr<testdir::TestCaseDir> CaseDir;
  std::string Dir;
  // Owned by the fixture: the last text returned, freed in TearDown.
  CHAR16* Out = nullptr;
};

TEST_F(SystemInfoBoardTest, DrivesLandOnTheSlotsOfTheirPorts) {
  emu::DriveConfig m2;
  m2.Kind = emu::DriveKind::Sata;
  m2.SizeMiB = 128;
  m2.M2Socket = true;
  m2.Model = "Velk M.2 SATA";
  // The drives must be there before the table is built, because discovery runs as part of building
  // it.
  AddDrives({m2});
  ASSERT_EQ(BuildDriveSlotTable(), EFI_SUCCESS);
  const std::u16string na = kValue + u"N/A";
  // Indexed by slot: 0 to 5 are the SATA ports, 6 and 7 the M.2 sockets. Sizes are decimal
  // gigabytes cut, not rounded, to one digit: 256 MiB is 0.268 GB and shows as 0.2GB. The USB
  // drive appears in no slot.
  const std::u16string want[8] = {
      kName + u"SATA6G_1: " + na,
      kName + u"SATA6G_2: " + na,
      kName + u"SATA6G_3: " + kValue + u"Velk SATA SSD (0.2GB)",  // 268,435,456 bytes
      kName + u"SATA6G_4: " + na,
      kName + u"SATA6G_5: " + na,
      kName + u"SATA6G_6: " + kValue + u"Velk DVD-RW DRW-24 ATAPI",
      kName + u"M.2_1: " + kValue + u"Velk M.2 SATA (0.1GB)",
      kName + u"M.2_2: " + kValue + u"Velk NVMe SSD (0.5GB)",  // read in the NVMe layout
  };
  for (UINTN i = 0; i < 8; ++i) EXPECT_EQ(Slot(i), want[i]) << i;
}

TEST_F(SystemInfoBoardTest, DrivesOutsideTheirSlotsOrBehindAnIdeControllerAreLeftOut) {
  emu::DriveConfig chipsetPort0;
  chipsetPort0.Kind = emu::DriveKind::Sata;
  chipsetPort0.SizeMiB = 64;
  // Port 0 would fill SATA6G_1 if the controller were not in IDE mode.
  chipsetPort0.Port = 0;
  AddDrives({chipsetPort0});
  // The chipset's controller in IDE mode (sub-class 1): none of its drives.
  ASSERT_TRUE(Platform->board().Pci().SetHandlers(
      2, 0, 1,
      [](uint16_t reg, uint8_t width, uint32_t* v) {
        // Register 0x0A is the PCI sub-class byte, where 1 means IDE and 6 means SATA. Only a
        // one-byte read of it is answered here, so discovery has to read it at that width to see
        // the change.
        if (reg != 0x0A || width != 1) return false;
        *v = 1;
        return true;
      },
      nullptr));
  ASSERT_EQ(BuildDriveSlotTable(), EFI_SUCCESS);
  // These are the slots that the extra drive, the SATA SSD and the ATAPI device would otherwise
  // fill. Only the last three characters are compared.
  for (UINTN i : {0, 2, 5}) EXPECT_EQ(Slot(i).substr(Slot(i).size() - 3), u"N/A") << i;
  EXPECT_EQ(Slot(7), kName + u"M.2_2: " + kValue + u"Velk NVMe SSD (0.5GB)");
  // Without the second die (its node device gone) the table stays as built.
  emu::PciFunction* node = Platform->board().Pci().Find(0, 0x18, 1);
  ASSERT_NE(node, nullptr);
  node->Write(0x204, 1, 16);  // node 8: the host bridge, not a fabric function
  // The table is allocated once, so without this reset the second build would not look for the
  // drives again.
  SystemInfoReset();
  ASSERT_EQ(BuildDriveSlotTable(), EFI_SUCCESS);
  EXPECT_EQ(Slot(7), kName + u"M.2_2: " + kValue + u"N/A");
}

// Disk Info doubles on ports 3 and 4 of the chipset's controller: one asks
// for an IDENTIFY buffer of 1 MiB, one for 1024 bytes (and then fills it).
EFI_STATUS EFIAPI HugeIdentify(EFI_DISK_INFO_PROTOCOL*, VOID*, UINT32* Size) {
  *Size = 1u << 20;
  // Answers "too small" whatever the buffer, so even a caller that did allocate 1 MiB would never
  // get data.
  return EFI_BUFFER_TOO_SMALL;
}
EFI_STATUS EFIAPI LargerIdentify(EFI_DISK_INFO_PROTOCOL*, VOID* Data, UINT32* Size) {
  // Follows the usual two-call pattern: the first call reports the size needed, and a repeat with
  // 1024 bytes gets the data.
  if (*Size < 1024) {
    *Size = 1024;
    return EFI_BUFFER_TOO_SMALL;
  }
  std::vector<UINT16> words(512, 0);
  const char model[] = "BIG IDENTIFY    ";
  // ATA strings hold the first character of each pair in the high byte, so "BI" becomes 0x4249.
  // The 16 characters fill words 27 to 34, and the padding spaces must not show in the slot text.
  for (int w = 0; w < 8; ++w) words[27 + w] = (UINT16)(((UINT8)model[2 * w] << 8) | (UINT8)model[2 * w + 1]);
  // Words 60 and 61 hold the sector count, low word first, so 0x10 here means 0x10 << 16 sectors
  // of 512 bytes, or 536,870,912 bytes.
  words[61] = 0x10;  // 0x100000 sectors: 0.5 GB
  memcpy(Data, words.data(), 1024);
  *Size = 1024;
  return EFI_SUCCESS;
}
// The port is a template argument because the protocol takes a plain function pointer, so each
// port needs a function of its own.
template <UINT32 N>
EFI_STATUS EFIAPI PortN(EFI_DISK_INFO_PROTOCOL*, UINT32* Channel, UINT32* Device) {
  *Channel = N;
  *Device = 0;
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI NoPort(EFI_DISK_INFO_PROTOCOL*, UINT32*, UINT32*) { return EFI_UNSUPPORTED; }

TEST_F(SystemInfoBoardTest, IdentifyBuffersGrowOnlyAsFarAsIsSound) {
  AddDrives();
  // The null members are the Inquiry and SenseData calls, which discovery must therefore not use
  // on these doubles.
  EFI_DISK_INFO_PROTOCOL huge{gEfiDiskInfoAhciInterfaceGuid, nullptr, &HugeIdentify, nullptr, &PortN<3>};
  EFI_DISK_INFO_PROTOCOL larger{gEfiDiskInfoAhciInterfaceGuid, nullptr, &LargerIdentify, nullptr, &PortN<4>};
  EFI_DISK_INFO_PROTOCOL unknown{gEfiDiskInfoAhciInterfaceGuid, nullptr, &LargerIdentify, nullptr, &NoPort};
  // The paths only place the doubles behind the chipset's controller. The slot follows the port
  // each double reports: the third path names port 1, yet SATA6G_2 must stay empty because NoPort
  // fails.
  std::vector<std::vector<uint8_t>> paths = {emu::AtapiDevicePath(3), emu::AtapiDevicePath(4),
                                             emu::AtapiDevicePath(1)};
  EFI_DISK_INFO_PROTOCOL* infos[] = {&huge, &larger, &unknown};
  for (int i = 0; i < 3; ++i) {
    // Null again for each double, so each gets its own handle. The second install then reuses that
    // handle, which keeps path and disk info together.
    EFI_HANDLE h = nullptr;
    ASSERT_EQ(Platform->bs()->InstallProtocolInterface(&h, GuidPtr(gEfiDevicePathProtocolGuid), EFI_NATIVE_INTERFACE,
                                                       paths[i].data()),
              EFI_SUCCESS);
    ASSERT_EQ(Platform->bs()->InstallProtocolInterface(&h, GuidPtr(gEfiDiskInfoProtocolGuid), EFI_NATIVE_INTERFACE,
                                                       infos[i]),
              EFI_SUCCESS);
  }
  ASSERT_EQ(BuildDriveSlotTable(), EFI_SUCCESS);
  EXPECT_EQ(Slot(3), kName + u"SATA6G_4: " + kValue + u"N/A") << "a 1 MiB IDENTIFY is not read";
  EXPECT_EQ(Slot(4), kName + u"SATA6G_5: " + kValue + u"BIG IDENTIFY (0.5GB)");
  EXPECT_EQ(Slot(1), kName + u"SATA6G_2: " + kValue + u"N/A") << "a drive without a port has no slot";
  // The real drive must still be found among the doubles.
  EXPECT_EQ(Slot(2), kName + u"SATA6G_3: " + kValue + u"Velk SATA SSD (0.2GB)");
}

TEST_F(SystemInfoBoardTest, ASensorChangedOnTheBoardShowsInTheReadout) {
  // Temperatures are in tenths of a degree and lose the last digit (455 gives 45), and voltages
  // are in millivolts (12096 gives 12.096 V). A fan reading of 0 shows as "N/A", not as 0 RPM.
  struct Case {
    UINTN Id;
    UINT32 Sensor;
    INT32 Before, After;
    std::u16string WantBefore, WantAfter;
  } cases[] = {
      {SYSINFO_TEXT_CPU_TEMPERATURE, SENSOR_ID_CPU_TEMPERATURE, 455, 912, u"45\u00B0C", kWarn + u"91\u00B0C"},
      {SYSINFO_TEXT_12V, SENSOR_ID_12V, 12096, 10700, u"12.096 V", kWarn + u"10.700 V"},
      {SYSINFO_TEXT_FIRST_FAN, 904, 1650, 0, u"1650 RPM", kName + u"N/A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Id);
    Providers->SetSensor(c.Sensor, c.Before);
    EXPECT_EQ(Query(c.Id), c.WantBefore);
    // Nothing is reset between the two queries, so the second passes only if the sensor is read
    // again on each call.
    Providers->SetSensor(c.Sensor, c.After);
    EXPECT_EQ(Query(c.Id), c.WantAfter);
  }
  // The DIMM slots as the board fills them: A2 holds a module, A1 is empty.
  CHAR16* dimm = nullptr;
  ASSERT_EQ(DimmSlotText(1, &dimm), EFI_SUCCESS);
  EXPECT_EQ(Text(dimm), kName + u"DIMM_A2: " + kValue + u"VELK DDR4 8192MB 3200MHz");
  // DimmSlotText keeps an existing text, so without clearing the pointer the next call would
  // return slot A2's text for A1.
  FreePoolAndClear(&dimm);
  ASSERT_EQ(DimmSlotText(0, &dimm), EFI_SUCCESS);
  EXPECT_EQ(Text(dimm), kName + u"DIMM_A1: " + kValue + u"N/A");
  FreePoolAndClear(&dimm);
}

TEST_F(SystemInfoBoardTest, DramTimingsComeFromEachChannelsController) {
  UINT8 kind = 0;
  // Besides classifying the question, this call refreshes which channels are present, and the
  // readouts below depend on that.
  ASSERT_EQ(QueryQuestionLevel(0x88B, &kind), 1u);
  EXPECT_EQ(kind, READOUT_KIND_DRAM_TIMING);
  // Timings are right-aligned in five columns, hence the leading spaces.
  for (UINT8 ch = 0; ch < 4; ++ch) EXPECT_EQ(Readout(0x88B, ch), u"   22") << (int)ch;
  EXPECT_EQ(Readout(0x8BD, 0), u"  560") << "tRFC, 11 bits";
  EXPECT_EQ(Readout(0x893, 1), u"   52") << "tRAS at bit 8";
  // A channel without memory has no readout once the flags are refreshed;
  // another channel's register change shows in its own readout only.
  emu::DataFabric& fabric = Platform->board().Fabric();
  fabric.SetChannelPresent(3, false);
  // The low bits, 0x10, are the 16 expected for channel 2 below.
  fabric.SetTimingRegister(2, 0x204, 0x00004A10);
  ASSERT_EQ(QueryQuestionLevel(0x88B, &kind), 1u);
  EXPECT_EQ(Readout(0x88B, 3), u"");
  EXPECT_EQ(Readout(0x88B, 2), u"   16");
  EXPECT_EQ(Readout(0x88B, 0), u"   22");
  EXPECT_EQ(QueryQuestionLevel(0x88C, &kind), 0u) << "not a timing question";
}

TEST_F(SystemInfoBoardTest, PackageTypesChooseHowChannelsAreFoundAndWhetherTimingsShow) {
  emu::PlatformRegisters& regs = Platform->board().Registers();
  emu::DataFabric& fabric = Platform->board().Fabric();
  UINT8 kind = 0;
  // Package type 1: the fabric instances tell the channels; the questions
  // are timing questions, but their readouts stay empty.
  regs.Set(PLATFORM_REGISTER_PACKAGE_INFO, 0x01);
  // Stays absent for the rest of the test, which is why channel 1 is still empty under package
  // type 5.
  fabric.SetChannelPresent(1, false);
  ASSERT_EQ(QueryQuestionLevel(0x8C7, &kind), 1u);
  EXPECT_EQ(kind, READOUT_KIND_DRAM_TIMING);
  EXPECT_EQ(fabric.SelectedInstance(), 1u) << "instance 1 selected last";
  EXPECT_EQ(Readout(0x88B, 0), u"");
  // Package type 5 reads them like type 2.
  regs.Set(PLATFORM_REGISTER_PACKAGE_INFO, 0x05);
  ASSERT_EQ(QueryQuestionLevel(0x88B, &kind), 1u);
  EXPECT_EQ(Readout(0x88B, 0), u"   22");
  EXPECT_EQ(Readout(0x88B, 1), u"") << "channel B of die 0 has no memory";
  // Another type: only the voltage questions have readouts.
  regs.Set(PLATFORM_REGISTER_PACKAGE_INFO, 0x03);
  EXPECT_EQ(QueryQuestionLevel(0x88B, &kind), 0u);
  // Voltage questions do not depend on the package type.
  EXPECT_EQ(QueryQuestionLevel(0x861, &kind), 1u);
  EXPECT_EQ(kind, READOUT_KIND_VOLTAGE);
  EXPECT_EQ(Readout(0x88B, 0), u"");
}

TEST_F(SystemInfoBoardTest, VoltageQuestionsReadTheirRailsReader) {
  // Readouts are millivolts with a three-digit fraction, so 1005 must keep its zeros as 1.005V. A
  // rail at 0 still shows 0.000V.
  struct Case {
    UINT16 Prompt;
    unsigned Reader;
    uint64_t Mv;
    const char16_t* Want;
    UINT16 StringId;
  } cases[] = {
      {0x7AE, 0, 1100, u"1.100V", VOLTAGE_STRING_SOC},
      {0x861, 2, 1005, u"1.005V", VOLTAGE_STRING_DRAM},
      {0x863, 3, 600, u"0.600V", VOLTAGE_STRING_DRAM_TERMINATION},
      {0x7D6, 5, 1850, u"1.850V", VOLTAGE_STRING_STANDBY},
      {0x7C6, 4, 0, u"0.000V", VOLTAGE_STRING_VDDG},
  };
  for (const Case& c : cases) {
    Providers->SetVoltageReader(c.Reader, c.Mv);
    EXPECT_EQ(Readout(c.Prompt, 255), c.Want) << c.Prompt;
    EXPECT_EQ(VoltageRowStringId(c.Prompt), c.StringId);
  }
  EXPECT_EQ(VoltageRowStringId(0x88B), 0);
  UINT64 mv = 0;
  // Reader 2 also served question 0x861 above. The numeric value and the panel text must follow
  // the same reader, though the panel puts a space before the V.
  Providers->SetVoltageReader(2, 1350);
  SystemInfoValue(SYSINFO_VALUE_DRAM_MV, &mv);
  EXPECT_EQ(mv, 1350u);
  EXPECT_EQ(Query(SYSINFO_TEXT_DRAM_VOLTAGE), u"1.350 V");
}

}  // namespace
