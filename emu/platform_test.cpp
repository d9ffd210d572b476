// The platform's boot loop: resets start a new boot with the same NVRAM,
// volatile variables gone, CMOS kept, platform time from zero again.
#include "emu/platform.h"
#include "emu/platform_test_support.h"

#include "emu/board/board.h"
#include "uefi/protocol/velk_hardware_access.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "gtest/gtest.h"

namespace emu {
namespace {

// Boots a whole platform with a test callback as its boot phase, and feeds short texts to the
// board description parser. A boot test makes a scratch directory, builds its configuration there,
// lets the callback record what it saw into locals captured by reference, and checks these once
// Run has returned. Those locals outlive the single boots, so they can compare one boot with the
// next. The parser tests first take a text that must be accepted and check the parsed fields, then
// go through a table of one-line texts that must be refused.
constexpr EFI_GUID kTestGuid = {0x1B5F3E2A, 0x7C41, 0x4D09, {0x8E, 0x62, 0x0A, 0x93, 0x5B, 0xC1, 0x27, 0x44}};

using platform_test::Scratch;
using platform_test::TestConfig;

// GetVariable takes the buffer size in and gives the data size back, so size is set afresh on each
// call. A missing variable leaves *value alone, which lets callers preset a default.
UINTN ReadU32(EFI_RUNTIME_SERVICES* rt, const char16_t* name, UINT32* value) {
  UINTN size = sizeof *value;
  return rt->GetVariable(const_cast<CHAR16*>(name), GuidPtr(kTestGuid), nullptr, &size, value);
}

TEST(Platform, ResetBootsAgainWithTheSameNvramAndFreshVolatileState) {
  std::string dir = Scratch("reset");
  Platform platform(TestConfig(dir));
  // One entry per boot. StartNs starts at the largest value, so an entry that was never filled
  // would fail the check for a clock below one second.
  struct Seen {
    EFI_STATUS Nv = EFI_NOT_FOUND, Volatile = EFI_NOT_FOUND;
    UINT32 NvValue = 0;
    uint64_t StartNs = ~0ull;
    uint8_t Cmos = 0;
  } seen[3];
  // Counts the boots begun. It lives outside the callback because it has to carry on across
  // resets, and it indexes seen before it is raised.
  unsigned boot = 0;
  // Called anew for each boot with that boot's own context, so services, board and clock are
  // fetched from ctx each time and never kept.
  platform.BootPhase = [&](BootContext& ctx) {
    EFI_RUNTIME_SERVICES* rt = ctx.TheCore->RuntimeServices();
    Seen& s = seen[boot];
    s.StartNs = ctx.TheCore->GetClock().NowNs();
    // Counter goes up by one per boot: the first finds nothing and stores 1, the second reads 1
    // and stores 2, the third reads 2.
    s.Nv = ReadU32(rt, u"Counter", &s.NvValue);
    UINT32 v = 0;
    // Only the status matters here: a success in a later boot would mean that a volatile variable
    // had lived through the reset.
    s.Volatile = ReadU32(rt, u"Scratch", &v);
    s.Cmos = ctx.TheBoard->CmosRam().Ram()[0x40];
    ++boot;
    // The third boot must return and not reset, as seen has three entries and the test expects the
    // run to end with Returned.
    if (boot == 3) return;  // the third boot just ends
    UINT32 next = s.NvValue + 1;
    // A failed ASSERT returns from the callback only, not from the test. The boot then ends early
    // and the check for three boots fails as well.
    ASSERT_EQ(rt->SetVariable(const_cast<CHAR16*>(u"Counter"), GuidPtr(kTestGuid),
                              EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS, sizeof next, &next),
              EFI_SUCCESS);
    // Without the non-volatile attribute the variable may last only until the reset below.
    ASSERT_EQ(rt->SetVariable(const_cast<CHAR16*>(u"Scratch"), GuidPtr(kTestGuid), EFI_VARIABLE_BOOTSERVICE_ACCESS,
                              sizeof next, &next),
              EFI_SUCCESS);
    // Battery-backed CMOS through the ports, as firmware writes it.
    VELK_HARDWARE_ACCESS_PROTOCOL* hw = nullptr;
    ASSERT_EQ(ctx.TheCore->BootServices()->LocateProtocol(GuidPtr(gVelkHardwareAccessProtocolGuid), nullptr,
                                                          (VOID**)&hw),
              EFI_SUCCESS);
    // Port 0x70 selects the CMOS byte and port 0x71 writes it, so the order of these two writes
    // matters.
    hw->IoWrite(hw, 0x70, 1, 0x40);
    // boot has been raised already, so the first boot stores 0xA6 and the second 0xA7. Different
    // values show that the byte is the one from the boot just before.
    hw->IoWrite(hw, 0x71, 1, 0xA5 + boot);
    // Five seconds are far above the one-second bound checked later, so a clock carried over from
    // the previous boot would be noticed.
    ctx.TheCore->GetClock().Advance(5000000000ull);
    // The first boot asks for a cold reset and the second for a warm one. Neither call may come
    // back, hence the failure on the next line.
    rt->ResetSystem(boot == 1 ? EfiResetCold : EfiResetWarm, EFI_SUCCESS, 0, nullptr);
    ADD_FAILURE() << "ResetSystem returned";
  };
  // A single Run covers both resets and reports only how the last boot ended.
  BootEnd end = platform.Run();
  EXPECT_EQ(end.Reason, BootEndReason::Returned);
  // Asserted before the entries of seen are compared, since they mean something only if all three
  // boots ran.
  ASSERT_EQ(boot, 3u);
  EXPECT_EQ(platform.BootCount(), 3u);

  EXPECT_EQ(seen[0].Nv, EFI_NOT_FOUND);
  EXPECT_EQ(seen[1].Nv, EFI_SUCCESS);
  EXPECT_EQ(seen[1].NvValue, 1u);
  EXPECT_EQ(seen[2].NvValue, 2u);
  // The boot before each of these did store Scratch, so not finding it proves that volatile
  // variables were dropped.
  EXPECT_EQ(seen[1].Volatile, EFI_NOT_FOUND);
  EXPECT_EQ(seen[2].Volatile, EFI_NOT_FOUND);
  EXPECT_EQ(seen[1].Cmos, 0xA6);
  EXPECT_EQ(seen[2].Cmos, 0xA7);
  for (const Seen& s : seen) EXPECT_LT(s.StartNs, 1000000000ull) << "each boot starts its clock at power-on";

  // The record tells the same story: two resets of the asked types, three boots.
  std::vector<std::string> resets = platform.GetRecorder().LinesOf("reset");
  // Must hold before resets[0] and resets[1] are read.
  ASSERT_EQ(resets.size(), 2u);
  EXPECT_NE(resets[0].find("\"type\":\"cold\""), std::string::npos) << resets[0];
  EXPECT_NE(resets[1].find("\"type\":\"warm\""), std::string::npos) << resets[1];
  EXPECT_EQ(platform.GetRecorder().LinesOf("power_on").size(), 3u);
}

// Runs two separate platforms on one NVRAM file, as if the machine were switched off in between.
// The non-volatile seed may count only while there is no stored state, whereas the volatile one
// has to be set again each time.
TEST(Platform, SeedAppliesOnceAndVolatileSeedEveryBoot) {
  std::string dir = Scratch("seed");
  PlatformConfig cfg = TestConfig(dir);
  std::string seed = dir + "/seed.txt";
  // The temporary stream closes at the end of the statement, so the seed is on disk before a
  // platform reads it. The GUID in the text is kTestGuid written out.
  std::ofstream(seed) << "Persist 1B5F3E2A-7C41-4D09-8E62-0A935BC12744 NV|BS u32:7\n"
                         "Codes   1B5F3E2A-7C41-4D09-8E62-0A935BC12744 BS u32:9\n";
  cfg.BoardDesc.NvramSeed = seed;
  // Zero stands for a variable that was not found, as ReadU32 then leaves its target alone.
  UINT32 values[2][2] = {};
  for (int run = 0; run < 2; ++run) {
    // Declared inside the loop so that the first platform is destroyed before the second opens the
    // same NVRAM file.
    Platform platform(cfg);
    platform.BootPhase = [&](BootContext& ctx) {
      EFI_RUNTIME_SERVICES* rt = ctx.TheCore->RuntimeServices();
      ReadU32(rt, u"Persist", &values[run][0]);
      ReadU32(rt, u"Codes", &values[run][1]);
      // Stored after the reads. The second run then sees 70 if the store was kept, and 7 if the
      // seed was applied over it.
      UINT32 changed = 70;
      rt->SetVariable(const_cast<CHAR16*>(u"Persist"), GuidPtr(kTestGuid),
                      EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS, sizeof changed, &changed);
    };
    // The callback returns without a reset, so each run is one boot.
    platform.Run();
  }
  EXPECT_EQ(values[0][0], 7u);   // first power-on: from the seed
  EXPECT_EQ(values[1][0], 70u);  // later: what the last boot stored, not the seed again
  EXPECT_EQ(values[0][1], 9u);
  EXPECT_EQ(values[1][1], 9u);   // volatile seed variables come back every boot
}

// A firmware image that cannot be used has to come back as a Fatal end from Run, both when the
// file is absent and when it opens but holds no firmware.
TEST(Platform, MissingOrCorruptFirmwareImageIsAFatalEnd) {
  std::string dir = Scratch("badfd");
  PlatformConfig cfg = TestConfig(dir);
  cfg.BoardDesc.FirmwareImage = dir + "/none.fd";
  EXPECT_EQ(Platform(cfg).Run().Reason, BootEndReason::Fatal);
  // A readable file of 8192 equal bytes gets past opening, so the refusal has to come from its
  // content.
  std::ofstream(dir + "/junk.fd") << std::string(8192, '\x5a');
  cfg.BoardDesc.FirmwareImage = dir + "/junk.fd";
  Platform junk(cfg);
  BootEnd end = junk.Run();
  EXPECT_EQ(end.Reason, BootEndReason::Fatal);
  // The detail must name the file, so that the user can tell which image was refused.
  EXPECT_NE(end.Detail.find("junk.fd"), std::string::npos) << end.Detail;
}

TEST(BoardDescription, ParsesAndRefusesBadLines) {
  BoardDescription d;
  std::string error;
  // One text covers several rules: a comment after # is dropped, a relative firmware path is
  // joined to the base directory "/b", and numbers may be decimal or hexadecimal.
  ASSERT_TRUE(ParseBoardDescription("name = x\nfirmware = a.fd # c\ndisplay_modes = 800x600 1920x1080\n"
                                    "display_start = 1920x1080\ntsc_hz = 0x10\nboot_mode = 0x12\npointer_driver = no\n",
                                    "/b", &d, &error))
      << error;
  EXPECT_EQ(d.Name, "x");
  EXPECT_EQ(d.FirmwareImage, "/b/a.fd");
  ASSERT_EQ(d.DisplayModes.size(), 2u);
  EXPECT_EQ(d.DisplayModes[1].Width, 1920u);
  EXPECT_EQ(d.TscHz, 16u);
  EXPECT_EQ(d.BootMode, 0x12u);
  EXPECT_FALSE(d.PointerDriver);
  EXPECT_TRUE(BoardDescription().PointerDriver) << "installed by default";
  // Unknown keys, missing values, unreadable numbers and values out of range. 0x100000000 is one
  // more than 32 bits hold, and 12abc starts as a number but has letters left over.
  const char* bad[] = {"pointer_driver = maybe\n", "nokey\n", "colour = red\n", "display_modes = 800by600\n", "display_modes =\n",
                       "tsc_hz = 0\n", "boot_mode = 0x100000000\n", "display_start = 0x0\n", "tsc_hz = 12abc\n"};
  for (const char* text : bad) {
    BoardDescription untouched;
    // A marker value: a refused text must leave the caller's description as it was, not half
    // filled.
    untouched.Name = "kept";
    EXPECT_FALSE(ParseBoardDescription(text, "", &untouched, &error)) << text;
    EXPECT_EQ(untouched.Name, "kept") << text;
    EXPECT_NE(error.find("line 1"), std::string::npos) << error;
  }
}

TEST(BoardDescription, DriveLines) {
  BoardDescription d;
  std::string error;
  // The two drives differ in how paths are given: dir is joined to "/b" when relative and kept
  // when absolute, while image stays exactly as written.
  ASSERT_TRUE(ParseBoardDescription("drive = nvme image=n.img size_mib=512 dir=disks/nvme\n"
                                    "drive = usb image=/abs/u.img size_mib=0x40 dir=/u "
                                    "esp_guid=01020304-0506-0708-090A-0B0C0D0E0F10\n",
                                    "/b", &d, &error))
      << error;
  ASSERT_EQ(d.Drives.size(), 2u);
  EXPECT_EQ(d.Drives[0].Kind, DriveKind::Nvme);
  EXPECT_EQ(d.Drives[0].Image, "n.img") << "images are taken from the state directory later";
  EXPECT_EQ(d.Drives[0].SizeMiB, 512u);
  EXPECT_EQ(d.Drives[0].HostDir, "/b/disks/nvme");
  EXPECT_FALSE(d.Drives[0].HasEspGuid);
  EXPECT_EQ(d.Drives[1].Kind, DriveKind::Usb);
  // The size was given as 0x40, which is 64.
  EXPECT_EQ(d.Drives[1].SizeMiB, 64u);
  ASSERT_TRUE(d.Drives[1].HasEspGuid);
  EXPECT_EQ(d.Drives[1].EspGuid.Data1, 0x01020304u);
  // The last byte of the GUID text, so the final groups are read in the order written.
  EXPECT_EQ(d.Drives[1].EspGuid.Data4[7], 0x10);
  // An unknown kind, a missing image or dir, a zero size, an unknown option, a short GUID and an
  // empty value.
  const char* bad[] = {
      "drive = floppy image=a size_mib=1 dir=d\n",       "drive = nvme size_mib=1 dir=d\n",
      "drive = nvme image=a size_mib=0 dir=d\n",         "drive = nvme image=a size_mib=1\n",
      "drive = nvme image=a size_mib=1 dir=d colour=1\n", "drive = nvme image=a size_mib=1 dir=d esp_guid=12\n",
      "drive =\n",
  };
  for (const char* text : bad) {
    BoardDescription untouched;
    EXPECT_FALSE(ParseBoardDescription(text, "", &untouched, &error)) << text;
    EXPECT_TRUE(untouched.Drives.empty());
    EXPECT_NE(error.find("line 1"), std::string::npos) << error;
  }
}

// Ports and models of drives, ATAPI devices and the fixed readings of the
// board's information providers.
TEST(BoardDescription, PortsPacketDevicesAndFixedReadings) {
  BoardDescription d;
  std::string error;
  ASSERT_TRUE(ParseBoardDescription("drive = sata image=s.img size_mib=8 dir=s port=0 model=Velk_Disk_2\n"
                                    "drive = sata image=m.img size_mib=8 dir=m port=m2_1\n"
                                    "drive = sata image=t.img size_mib=8 dir=t\n"
                                    "atapi = 4 model=Velk_BD\natapi = 5\n"
                                    "sensor = 897 -55\nsensor = 904 0x400\nvoltage_reader = 2 1350\n"
                                    "platform_register = 0x83B0 1\n"
                                    "cmos = 0x65 4\ncmos = 0x7F 0xFF\n"
                                    "oem_badge = pictures/badge.bmp 4 24 30\noem_badge = /abs/b.jpg 9 0 65535\n",
                                    "/b", &d, &error))
      << error;
  ASSERT_EQ(d.Drives.size(), 3u);
  EXPECT_EQ(d.Drives[0].Port, 0u);
  // port=0 is a real port number and must not be taken for a missing option; port=m2_1 sets
  // M2Socket, and no port at all gives the default.
  EXPECT_FALSE(d.Drives[0].M2Socket);
  // Options are separated by spaces, so a model name writes its own spaces as underscores.
  EXPECT_EQ(d.Drives[0].Model, "Velk Disk 2");
  EXPECT_TRUE(d.Drives[1].M2Socket);
  EXPECT_EQ(d.Drives[2].Port, kDefaultSataPort);
  ASSERT_EQ(d.AtapiDevices.size(), 2u);
  EXPECT_EQ(d.AtapiDevices[0].Port, 4u);
  EXPECT_EQ(d.AtapiDevices[0].Model, "Velk BD");
  EXPECT_EQ(d.AtapiDevices[1].Model, AtapiConfig{}.Model);
  // Sensor readings are signed, and may be given in decimal or hexadecimal.
  EXPECT_EQ(d.SensorReadings.at(897), -55);
  EXPECT_EQ(d.SensorReadings.at(904), 0x400);
  EXPECT_EQ(d.VoltageReaders.at(2), 1350u);
  EXPECT_EQ(d.PlatformRegisters.at(0x83B0), 1);
  EXPECT_EQ(d.CmosBytes.at(0x65), 4);
  EXPECT_EQ(d.CmosBytes.at(0x7F), 0xFF);
  ASSERT_EQ(d.OemBadges.size(), 2u);
  EXPECT_EQ(d.OemBadges[0].Image, "/b/pictures/badge.bmp");
  EXPECT_EQ(d.OemBadges[0].Placement, 4u);
  EXPECT_EQ(d.OemBadges[0].X, 24u);
  EXPECT_EQ(d.OemBadges[0].Y, 30u);
  EXPECT_EQ(d.OemBadges[1].Image, "/abs/b.jpg");
  EXPECT_EQ(d.OemBadges[1].Y, 65535u);
  // Many of these sit just past a limit: port 6, placement 10, a register or CMOS value of 256,
  // coordinate 65536. 3000000000 does not fit a signed 32-bit reading. CMOS indexes 0x0D and 0x80
  // are refused, while 0x65 and 0x7F were accepted above.
  const char* bad[] = {
      "drive = sata image=a size_mib=1 dir=d port=6\n", "drive = nvme image=a size_mib=1 dir=d port=1\n",
      "drive = sata image=a size_mib=1 dir=d port=m2_2\n", "atapi = 6\n", "atapi =\n", "atapi = 1 colour=red\n",
      "sensor = 897\n", "sensor = 897 1 2\n", "sensor = 897 3000000000\n", "sensor = 897 12x\n",
      "voltage_reader = 6 1000\n", "voltage_reader = 1 -1\n", "platform_register = 1 256\n",
      "cmos = 0x0D 1\n", "cmos = 0x80 1\n", "cmos = 0x65 256\n", "cmos = 0x65\n", "cmos = 0x65 1 2\n",
      "oem_badge = b.bmp 10 0 0\n", "oem_badge = b.bmp 4 0\n", "oem_badge = b.bmp 4 0 65536\n",
      "oem_badge = b.bmp 4 0 0 extra\n",
  };
  for (const char* text : bad) {
    BoardDescription untouched;
    EXPECT_FALSE(ParseBoardDescription(text, "", &untouched, &error)) << text;
    EXPECT_TRUE(untouched.Drives.empty() && untouched.AtapiDevices.empty() && untouched.SensorReadings.empty() &&
                untouched.CmosBytes.empty() && untouched.OemBadges.empty());
  }
}

TEST(BoardDescription, DriverHealthAndTpmLines) {
  BoardDescription d;
  std::string error;
  // The first three words of driver_health fill States in order, and the options follow.
  // repair=fails clears RepairFixes.
  ASSERT_TRUE(ParseBoardDescription("driver_health = repair healthy reboot dir=raid messages=20 repair=fails\n"
                                    "tpm_state = 000102030405060708090A0B0C0D0E0F101112131415161715000000\n",
                                    "/b", &d, &error))
      << error;
  ASSERT_TRUE(d.HasDriverHealth);
  EXPECT_EQ(d.DriverHealth.States[0], EfiDriverHealthStatusRepairRequired);
  EXPECT_EQ(d.DriverHealth.States[1], EfiDriverHealthStatusHealthy);
  EXPECT_EQ(d.DriverHealth.States[2], EfiDriverHealthStatusRebootRequired);
  EXPECT_EQ(d.DriverHealth.HostDir, "/b/raid");
  EXPECT_EQ(d.DriverHealth.MessageCount, 20u);
  EXPECT_FALSE(d.DriverHealth.RepairFixes);
  // 56 hex digits make 28 bytes. The first 24 count up from 0x00 to 0x17, so index 23 holds 0x17
  // and index 24 the 0x15 after it.
  ASSERT_EQ(d.TpmState.size(), 28u);
  EXPECT_EQ(d.TpmState[23], 0x17);
  EXPECT_EQ(d.TpmState[24], 0x15);
  EXPECT_FALSE(BoardDescription().HasDriverHealth);
  EXPECT_TRUE(BoardDescription().TpmState.empty()) << "no TPM by default";
  EXPECT_FALSE(BoardDescription().LegacyBios) << "no compatibility BIOS by default";
  BoardDescription legacy;
  ASSERT_TRUE(ParseBoardDescription("legacy_bios = yes\nlegacy_device = hdd fails Spare  disk\n"
                                     "legacy_device = bev Boot agent\n",
                                     "", &legacy, &error))
      << error;
  EXPECT_TRUE(legacy.LegacyBios);
  ASSERT_EQ(legacy.LegacyDevices.size(), 2u);
  EXPECT_EQ(legacy.LegacyDevices[0].Type, 2);
  EXPECT_TRUE(legacy.LegacyDevices[0].Fails);
  // The double space in the text comes out as one, so the description is put together again from
  // its words.
  EXPECT_EQ(legacy.LegacyDevices[0].Description, "Spare disk");
  EXPECT_EQ(legacy.LegacyDevices[1].Type, 0x80);
  EXPECT_FALSE(legacy.LegacyDevices[1].Fails);
  EXPECT_EQ(legacy.LegacyDevices[1].Description, "Boot agent");
  // Two states where three are needed, an unknown state, no dir, 21 messages where 20 passed
  // above, and TPM text that is short or not hex. In "hdd fails" the second word is taken as the
  // flag, which leaves no description.
  const char* bad[] = {
      "driver_health = repair healthy dir=d\n",          "driver_health = repair healthy broken dir=d\n",
      "driver_health = repair healthy healthy\n",        "driver_health = healthy healthy healthy dir=d messages=21\n",
      "driver_health = healthy healthy healthy dir=d x=1\n", "tpm_state = 0001\n",
      "tpm_state = 0G0102030405060708090A0B0C0D0E0F101112131415161715000000\n",
      "legacy_bios = on\n", "legacy_device = disk Spare\n", "legacy_device = hdd\n", "legacy_device = hdd fails\n",
  };
  for (const char* text : bad) {
    BoardDescription untouched;
    EXPECT_FALSE(ParseBoardDescription(text, "", &untouched, &error)) << text;
    EXPECT_FALSE(untouched.HasDriverHealth);
    EXPECT_NE(error.find("line 1"), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace emu

namespace emu {
namespace {

// ctx is the counter given to CreateEvent. EFIAPI is needed because the boot services call this
// through a function pointer.
void EFIAPI CountTick(EFI_EVENT, VOID* ctx) { ++*static_cast<unsigned*>(ctx); }

// A periodic timer always has more work due, so such a boot never goes idle by itself. Only the
// limit on virtual time can end it.
TEST(Platform, VirtualTimeLimitEndsABootThatOnlyTimersKeepAlive) {
  std::string dir = Scratch("limit");
  PlatformConfig cfg = TestConfig(dir);
  cfg.VirtualTimeLimitMs = 2000;
  Platform platform(cfg);
  // Declared outside the callback because the notify function still writes to it while the boot
  // waits.
  unsigned ticks = 0;
  platform.BootPhase = [&](BootContext& ctx) {
    EFI_BOOT_SERVICES* bs = ctx.TheCore->BootServices();
    EFI_EVENT timer = nullptr, never = nullptr;
    ASSERT_EQ(bs->CreateEvent(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK, CountTick, &ticks, &timer), EFI_SUCCESS);
    // SetTimer counts in units of 100 ns: 100 * 10000 units are 100 ms.
    ASSERT_EQ(bs->SetTimer(timer, TimerPeriodic, 100 * 10000), EFI_SUCCESS);  // every 100 ms
    // Nothing signals this event, so the wait below can end only with the boot itself.
    ASSERT_EQ(bs->CreateEvent(0, TPL_APPLICATION, nullptr, nullptr, &never), EFI_SUCCESS);
    UINTN index = 0;
    bs->WaitForEvent(1, &never, &index);
    ADD_FAILURE() << "the wait returned";
  };
  BootEnd end = platform.Run();
  EXPECT_EQ(end.Reason, BootEndReason::Idle);
  EXPECT_EQ(end.Detail, "platform time limit");
  // 2000 ms at one tick per 100 ms gives 20. The last one falls due exactly at the limit, so 19 is
  // accepted too.
  EXPECT_GE(ticks, 19u);
  EXPECT_LE(ticks, 20u);
}

}  // namespace
}  // namespace emu
