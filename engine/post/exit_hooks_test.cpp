// The board's exit and legacy-boot hooks: a reset asked for by another
// driver (an unknown type becomes a cold reset), the tables placed in the
// legacy region and the clear of exactly that copy, the platform's launch
// calls, the boot-state variables, the extended-CMOS bit, the reset after
// an "AmdSetup" change and the SATA settings preservation at setup exit.
#include "engine/post/exit_hooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "emu/testing/driver_test_platform.h"
#include "engine/boot/testing/legacy_boot_fixture.h"
#include "engine/forms/testing/forms_test_fixture.h"
#include "engine/boot/bbs_priorities.h"
#include "engine/core/engine_hook_handlers.h"
#include "engine/core/post_flow_state.h"
#include "engine/core/platform_variable_guids.h"
#include "engine/core/pool_memory.h"
#include "engine/post/variable_hooks.h"
#include "uefi/protocol/legacy_region_placement.h"
#include "uefi/protocol/sata_device_bus.h"
#include "uefi/system_table.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr UINT32 kNvBsRt = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
// The hooks keep these GUIDs in an unnamed namespace, so the tests repeat them. The values must
// match, or the hooks would not find what the tests store.
constexpr EFI_GUID kBootStateGuid = {0xB540A530, 0x6978, 0x4DA7, {0x91, 0xCB, 0x72, 0x07, 0xD7, 0x64, 0xD2, 0x62}};
constexpr EFI_GUID kAmdSetupGuid = {0x3A997502, 0x647A, 0x4C82, {0x99, 0x8E, 0x52, 0xEF, 0x94, 0x86, 0xA2, 0x47}};
constexpr EFI_GUID kAcpi10Guid = {0xEB9D2D30, 0x2D88, 0x11D3, {0x9A, 0x16, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};

// The hooks keep their state in globals that outlive a test, so it is released on both sides of
// each one. TearDown runs before P is destroyed, while the platform's services can still free the
// snapshot.
class ExitHooksTest : public ::testing::Test {
 protected:
  void SetUp() override { ReleaseBoardHookState(); }
  void TearDown() override { ReleaseBoardHookState(); }
  emu::DriverTestPlatform P;
};

// The reset-request protocol's record, installed for one test.
struct ResetRequestInstalled {
  // Handle is still null here, which makes the firmware create a new handle. The protocol points
  // at this object's own Request, so the object must stay where it is until the destructor
  // uninstalls it.
  ResetRequestInstalled(EFI_BOOT_SERVICES* Bs, UINT8 Pending, UINT8 Type) : Bs(Bs), Request{Pending, Type} {
    Bs->InstallProtocolInterface(&Handle, GuidPtr(gResetRequestProtocolGuid), EFI_NATIVE_INTERFACE, &Request);
  }
  ~ResetRequestInstalled() { Bs->UninstallProtocolInterface(Handle, GuidPtr(gResetRequestProtocolGuid), &Request); }
  EFI_BOOT_SERVICES* Bs;
  RESET_REQUEST Request;
  EFI_HANDLE Handle = nullptr;
};

// Types 0 to 2 pass through unchanged, while 3 and 0x42 both fall back to cold, as ResetMachine
// accepts only those three.
TEST_F(ExitHooksTest, AResetRequestResetsWithItsTypeOrCold) {
  struct Case {
    const char* Name;
    UINT8 Type;
    EFI_RESET_TYPE Expected;
  } cases[] = {
      {"0: cold", 0, EfiResetCold},
      {"warm", 1, EfiResetWarm},
      {"shutdown", 2, EfiResetShutdown},
      {"platform-specific without its data: cold", 3, EfiResetCold},
      {"unknown: cold", 0x42, EfiResetCold},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Lives for one pass of the loop, so each case finds only its own request.
    ResetRequestInstalled request(P.bs(), 1, c.Type);
    // ResetMachine does not return, so the hook runs inside P.Run, which ends at the reset and
    // reports its reason and type.
    emu::BootEnd end = P.Run([] { HandleResetRequest(); });
    EXPECT_EQ(end.Reason, emu::BootEndReason::Reset);
    EXPECT_EQ(end.ResetType, c.Expected);
    EXPECT_EQ(request.Request.Pending, 0) << "the request is cleared first";
  }
  // The record is installed but not pending: the hook must return to its caller and not use the
  // warm type it holds.
  ResetRequestInstalled idle(P.bs(), 0, 1);
  emu::BootEnd end = P.Run([] { EXPECT_EQ(HandleResetRequest(), EFI_SUCCESS); });
  EXPECT_EQ(end.Reason, emu::BootEndReason::Returned);
}

TEST_F(ExitHooksTest, WithoutTheRequestProtocolNothingHappens) {
  emu::BootEnd end = P.Run([] { EXPECT_EQ(HandleResetRequest(), EFI_NOT_FOUND); });
  EXPECT_EQ(end.Reason, emu::BootEndReason::Returned);
}

// A legacy region of 256 bytes: each placement goes to the next 16-byte
// boundary; what was placed is kept.
struct FakeLegacyRegion {
  // Place is a plain protocol function without a context argument, so it finds the fake through
  // this pointer. Only one region can be current at a time.
  static FakeLegacyRegion*& Current() {
    static FakeLegacyRegion* current = nullptr;
    return current;
  }
  static EFI_STATUS EFIAPI Place(VOID* Data, UINTN Alignment, UINTN Length, VOID** Address) {
    FakeLegacyRegion* self = Current();
    // Rounds up to the alignment. From Used 16 the 36-byte RSDP goes to 16 and ends at 52, the
    // 5-byte marker goes to 64 and ends at 69, and the SMBIOS entry goes to 80.
    UINTN at = (self->Used + Alignment - 1) / Alignment * Alignment;
    // Checked before anything is copied or recorded, so a placement that does not fit leaves the
    // fake unchanged.
    if (at + Length > sizeof self->Region) return EFI_OUT_OF_RESOURCES;
    std::memcpy(self->Region + at, Data, Length);
    self->Placed.push_back(Bytes((UINT8*)Data, (UINT8*)Data + Length));
    self->Used = at + Length;
    // The hook passes null for the marker and the SMBIOS entry, whose addresses it does not keep.
    if (Address != nullptr) *Address = self->Region + at;
    return EFI_SUCCESS;
  }
  explicit FakeLegacyRegion(EFI_BOOT_SERVICES* Bs) : Bs(Bs) {
    // A non-zero fill makes a stray clear visible: any byte zeroed outside the copy would differ
    // from 0xEE.
    std::memset(Region, 0xEE, sizeof Region);
    Used = 16;  // the region does not start empty
    Current() = this;
    Protocol.Place = &Place;
    Bs->InstallProtocolInterface(&Handle, GuidPtr(gLegacyRegionPlacementGuid), EFI_NATIVE_INTERFACE, &Protocol);
  }
  // Withdraws the protocol before the object goes away, so that no later lookup gets a pointer
  // into it.
  ~FakeLegacyRegion() {
    Bs->UninstallProtocolInterface(Handle, GuidPtr(gLegacyRegionPlacementGuid), &Protocol);
    Current() = nullptr;
  }
  EFI_BOOT_SERVICES* Bs;
  LEGACY_REGION_PLACEMENT_PROTOCOL Protocol{};
  EFI_HANDLE Handle = nullptr;
  UINT8 Region[256];
  UINTN Used;
  std::vector<Bytes> Placed;
};

// Is 40 bytes long, more than either RSDP length, and numbers the bytes from 16 on, so a copy of
// the wrong length fails the comparison.
Bytes Rsdp(UINT8 Revision) {
  Bytes rsdp(40, 0);
  std::memcpy(rsdp.data(), "RSD PTR ", 8);
  rsdp[15] = Revision;
  for (UINTN i = 16; i < rsdp.size(); ++i) rsdp[i] = (UINT8)i;
  return rsdp;
}

// Covers the full path with a revision 2 RSDP: three placements in a fixed order, each with its
// own length, and only the first remembered for the clear.
TEST_F(ExitHooksTest, TheRsdpTheMarkerAndTheSmbiosEntryArePlaced) {
  FakeLegacyRegion region(P.bs());
  Bytes rsdp = Rsdp(2);
  Bytes smbios(40, 0x5A);
  ASSERT_EQ(P.bs()->InstallConfigurationTable(GuidPtr(gEfiAcpi20TableGuid), rsdp.data()), EFI_SUCCESS);
  ASSERT_EQ(P.bs()->InstallConfigurationTable(GuidPtr(gEfiSmbiosTableGuid), smbios.data()), EFI_SUCCESS);
  EXPECT_EQ(PlaceLegacyTables(), EFI_SUCCESS);
  ASSERT_EQ(region.Placed.size(), 3u);
  EXPECT_EQ(region.Placed[0], Bytes(rsdp.begin(), rsdp.begin() + 36));
  EXPECT_EQ(region.Placed[1], (Bytes{'I', 'F', 'E', '$', 0}));
  // The source holds 40 bytes, so the comparison also shows that the copy stops after 31.
  EXPECT_EQ(region.Placed[2], Bytes(smbios.begin(), smbios.begin() + 31));
  // The region starts with 16 bytes in use, already a multiple of 16, so the first placement lands
  // there.
  EXPECT_EQ(gLegacyRsdpCopy.Address, region.Region + 16);
  EXPECT_EQ(gLegacyRsdpCopy.Size, 36u);
  // The system table holds bare pointers to the local vectors, so the entries are removed before
  // the vectors are freed.
  P.bs()->InstallConfigurationTable(GuidPtr(gEfiAcpi20TableGuid), nullptr);
  P.bs()->InstallConfigurationTable(GuidPtr(gEfiSmbiosTableGuid), nullptr);
}

// Without the ACPI 2.0 table the hook falls back to the 1.0 one, and revision 0 selects the
// 20-byte length.
TEST_F(ExitHooksTest, AnAcpi10RsdpIsCopiedWithItsOwnLength) {
  FakeLegacyRegion region(P.bs());
  // Makes sure the preferred table is absent; the status is ignored because there may be nothing
  // to remove.
  P.bs()->InstallConfigurationTable(GuidPtr(gEfiAcpi20TableGuid), nullptr);
  Bytes rsdp = Rsdp(0);
  ASSERT_EQ(P.bs()->InstallConfigurationTable(GuidPtr(kAcpi10Guid), rsdp.data()), EFI_SUCCESS);
  EXPECT_EQ(PlaceLegacyTables(), EFI_SUCCESS);
  ASSERT_GE(region.Placed.size(), 1u);
  EXPECT_EQ(region.Placed[0], Bytes(rsdp.begin(), rsdp.begin() + 20));
  EXPECT_EQ(gLegacyRsdpCopy.Size, 20u);
  P.bs()->InstallConfigurationTable(GuidPtr(kAcpi10Guid), nullptr);
}

TEST_F(ExitHooksTest, ExitflagPlacesNothing) {
  FakeLegacyRegion region(P.bs());
  Bytes rsdp = Rsdp(2);
  ASSERT_EQ(P.bs()->InstallConfigurationTable(GuidPtr(gEfiAcpi20TableGuid), rsdp.data()), EFI_SUCCESS);
  // The protocol and the RSDP are both available here, so only the presence of this variable can
  // stop the placement.
  ASSERT_EQ(P.SetVariable(u"Exitflag", gLegacyRegionPlacementGuid, kNvBsRt, {1}), EFI_SUCCESS);
  EXPECT_EQ(PlaceLegacyTables(), EFI_SUCCESS);
  EXPECT_TRUE(region.Placed.empty());
  EXPECT_EQ(gLegacyRsdpCopy.Address, nullptr);
  P.bs()->InstallConfigurationTable(GuidPtr(gEfiAcpi20TableGuid), nullptr);
}

// Compares the whole region before and after, so both a missed clear and one that reaches too far
// are caught.
TEST_F(ExitHooksTest, TheClearBeforeALegacyBootTouchesOnlyThePlacedCopy) {
  struct Case {
    const char* Name;
    UINTN SetupSize;
    UINT8 CsmState;
    bool Cleared;
  } cases[] = {
      {"CSM state 1: cleared", 673, 1, true},
      {"CSM state 2: kept", 673, 2, false},
      {"a Setup too short for the state: kept", 600, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Drops the copy address of the previous case, which pointed into a region that no longer
    // exists.
    ReleaseBoardHookState();
    FakeLegacyRegion region(P.bs());
    Bytes rsdp = Rsdp(2);
    ASSERT_EQ(P.bs()->InstallConfigurationTable(GuidPtr(gEfiAcpi20TableGuid), rsdp.data()), EFI_SUCCESS);
    ASSERT_EQ(PlaceLegacyTables(), EFI_SUCCESS);
    Bytes setup(c.SetupSize, 0);
    // The short "Setup" has no state byte to set; writing it anyway would run past the vector.
    if (c.SetupSize > kSetupCsmStateOffset) setup[kSetupCsmStateOffset] = c.CsmState;
    ASSERT_EQ(P.SetVariable(u"Setup", gSetupVariableGuid, kNvBsRt, setup), EFI_SUCCESS);
    // Taken after the placement, so the marker is part of what must survive the clear.
    const Bytes before(region.Region, region.Region + sizeof region.Region);
    EXPECT_EQ(ClearLegacyRegionOnSetup(), EFI_SUCCESS);
    Bytes expected = before;
    // The copy covers bytes 16 to 51: it starts at 16 and is 36 bytes long for revision 2.
    if (c.Cleared) std::fill(expected.begin() + 16, expected.begin() + 16 + 36, 0);
    EXPECT_EQ(Bytes(region.Region, region.Region + sizeof region.Region), expected);
    P.bs()->InstallConfigurationTable(GuidPtr(gEfiAcpi20TableGuid), nullptr);
  }
}

// Counts the calls and gives each hook a different status, so the test can tell which function ran
// and that its status is passed on unchanged.
struct LaunchCalls {
  static int& First() {
    static int n = 0;
    return n;
  }
  static int& Second() {
    static int n = 0;
    return n;
  }
  static EFI_STATUS EFIAPI Before() { return ++First(), EFI_SUCCESS; }
  static EFI_STATUS EFIAPI After() { return ++Second(), EFI_ABORTED; }
};

TEST_F(ExitHooksTest, ThePlatformsLaunchCallsRunInTheirHooks) {
  // Before the protocol is installed, the hook reports the failed lookup and calls nothing.
  EXPECT_EQ(CallPlatformInterfaceFirst(), EFI_NOT_FOUND);
  PLATFORM_LAUNCH_INTERFACE platform = {&LaunchCalls::Before, &LaunchCalls::After};
  EFI_HANDLE handle = nullptr;
  ASSERT_EQ(P.bs()->InstallProtocolInterface(&handle, GuidPtr(gPlatformLaunchInterfaceGuid), EFI_NATIVE_INTERFACE,
                                             &platform),
            EFI_SUCCESS);
  // The counters are static and keep their values between runs in one process, so they start from
  // zero here.
  LaunchCalls::First() = LaunchCalls::Second() = 0;
  EXPECT_EQ(CallPlatformInterfaceFirst(), EFI_SUCCESS);
  // EFI_ABORTED comes from After itself, which shows that the hook does not replace the platform's
  // error.
  EXPECT_EQ(CallPlatformInterfaceSecond(), EFI_ABORTED);
  EXPECT_EQ(LaunchCalls::First(), 1);
  EXPECT_EQ(LaunchCalls::Second(), 1);
  P.bs()->UninstallProtocolInterface(handle, GuidPtr(gPlatformLaunchInterfaceGuid), &platform);
}

// Checks that one hook removes "LastBoot" and the other leaves its mark, by reading both back
// through the variable services.
TEST_F(ExitHooksTest, BootStateVariables) {
  ASSERT_EQ(P.SetVariable(u"LastBoot", kBootStateGuid, kNvBsRt, {1, 2}), EFI_SUCCESS);
  EXPECT_EQ(DeleteLastBootVariable(), EFI_SUCCESS);
  Bytes value;
  EXPECT_FALSE(P.GetVariable(u"LastBoot", kBootStateGuid, &value));
  EnterSetupFlag = 1;  // the popup chose setup: the launch boots nothing
  EXPECT_EQ(MarkBbsPopupAndLaunch(), EFI_SUCCESS);
  EnterSetupFlag = 0;
  UINT32 attributes = 0;
  ASSERT_TRUE(P.GetVariable(u"BbsPopupCalled", kBootStateGuid, &value, &attributes));
  // The 32-bit mark 0x55AA55AA in little-endian byte order.
  EXPECT_EQ(value, (Bytes{0xAA, 0x55, 0xAA, 0x55}));
  // Exactly this attribute: the mark is neither non-volatile nor visible at runtime.
  EXPECT_EQ(attributes, (UINT32)EFI_VARIABLE_BOOTSERVICE_ACCESS);
}

TEST_F(ExitHooksTest, TheExtendedCmosBitIsClearedAlone) {
  // Static because the port handlers are lambdas without captures and can reach only objects of
  // static duration.
  static UINT8 cmos[256];
  static UINT8 index = 0;
  // With every bit set beforehand, any bit that the hook clears by mistake shows up.
  std::memset(cmos, 0xFF, sizeof cmos);
  // Models an index/data pair: offset 0, port 0x72, holds the register number, and offset 1, port
  // 0x73, reads or writes the register it selects.
  ASSERT_TRUE(P.board().RegisterIo(
      0x72, 2, [](uint64_t offset, uint8_t) -> uint64_t { return offset == 0 ? index : cmos[index]; },
      [](uint64_t offset, uint8_t, uint64_t value) {
        if (offset == 0) index = (UINT8)value;
        else cmos[index] = (UINT8)value;
      }));
  EXPECT_EQ(ClearExtendedCmosBit(), EFI_SUCCESS);
  // Only bit 1 is gone: 0xFF without 0x02 is 0xFD. The neighbours show that the right register was
  // selected.
  EXPECT_EQ(cmos[0x84], 0xFD);
  EXPECT_EQ(cmos[0x83], 0xFF);
  EXPECT_EQ(cmos[0x85], 0xFF);
}

// Each case changes one byte between snapshot and stored variable. Byte 119 is tested in both
// directions because only switching it on counts.
TEST_F(ExitHooksTest, OnlyAChangeOfTheWatchedAmdSetupBytesResets) {
  struct Case {
    const char* Name;
    UINTN Offset;
    UINT8 Before;
    UINT8 After;
    bool Resets;
  } cases[] = {
      {"byte 118 changed", 118, 3, 4, true},
      {"byte 119 from 0 to 1", 119, 0, 1, true},
      {"byte 119 from 1 to 0", 119, 1, 0, false},
      {"another byte", 200, 0, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Bytes snapshot(kAmdSetupBytes, 0);
    snapshot[c.Offset] = c.Before;
    Bytes now = snapshot;
    now[c.Offset] = c.After;
    FreePoolAndClear(&gAmdSetupSnapshot);
    // Allocated from the pool because the hooks' own release code frees it; a pointer into the
    // vector could not be freed that way.
    gAmdSetupSnapshot = static_cast<UINT8*>(PoolAlloc(snapshot.size()));
    std::memcpy(gAmdSetupSnapshot, snapshot.data(), snapshot.size());
    gAmdSetupSnapshotSize = snapshot.size();
    ASSERT_EQ(P.SetVariable(u"AmdSetup", kAmdSetupGuid, kNvBsRt, now), EFI_SUCCESS);
    emu::BootEnd end = P.Run([] { CheckAmdSetupChange(); });
    EXPECT_EQ(end.Reason, c.Resets ? emu::BootEndReason::Reset : emu::BootEndReason::Returned);
    // The hook asks for type 0x80, which ResetMachine does not accept and turns into a cold reset.
    if (c.Resets) EXPECT_EQ(end.ResetType, EfiResetCold) << "the platform-defined type falls back to cold";
  }
  // Deletes the variable: the failed read is then returned before the snapshot is compared.
  P.SetVariable(u"AmdSetup", kAmdSetupGuid, 0, {});
  EXPECT_EQ(CheckAmdSetupChange(), EFI_NOT_FOUND);
}

// A SATA bus driver's interface and device records at the bytes the hook
// reads.
struct FakeSataBus {
  struct Sent {
    UINT8* Device;
    Bytes Command;
  };
  // Send has no context argument, so the commands are collected in a static list that the test
  // clears before each use.
  static std::vector<Sent>& Commands() {
    static std::vector<Sent> sent;
    return sent;
  }
  // Copies the command block while the call lasts, so the test does not depend on how long the
  // caller keeps it.
  static EFI_STATUS EFIAPI Send(VOID* Device, UINT8* Command) {
    Commands().push_back({(UINT8*)Device, Bytes(Command, Command + kSataCommandBlockBytes)});
    return EFI_SUCCESS;
  }
  // The list head lies inside the interface and each link inside its device record, so a walker
  // has to subtract the link offset to get back to the record.
  SATA_LIST_LINK* Head() { return reinterpret_cast<SATA_LIST_LINK*>(Interface + kSataBusDeviceListOffset); }
  SATA_LIST_LINK* Link(UINTN i) { return reinterpret_cast<SATA_LIST_LINK*>(Devices[i].data() + kSataDeviceLinkOffset); }
  // Builds the raw records from port and feature pairs, then chains them. The links point into
  // this object, so it must not be copied.
  FakeSataBus(std::initializer_list<std::pair<UINT16, UINT16>> PortAndFeatures) {
    std::memset(Interface, 0, sizeof Interface);
    SATA_BUS_SEND_COMMAND send = &Send;
    std::memcpy(Interface + kSataBusCommandOffset, &send, sizeof send);
    for (auto [port, features] : PortAndFeatures) {
      Bytes record(kSataDeviceRecordBytes, 0);
      std::memcpy(record.data() + kSataDevicePortOffset, &port, 2);
      record[kSataDeviceFlagsOffset] = 0x40;
      std::memcpy(record.data() + kSataDeviceFeaturesOffset, &features, 2);
      Devices.push_back(record);
    }
    // Joins the records in both directions and closes the ring at the head, which is how a walker
    // recognises the end. With no devices the head points to itself.
    SATA_LIST_LINK* previous = Head();
    for (UINTN i = 0; i < Devices.size(); ++i) {
      previous->Forward = Link(i);
      Link(i)->Back = previous;
      previous = Link(i);
    }
    previous->Forward = Head();
    Head()->Back = previous;
  }
  UINT8 Interface[kSataBusInterfaceBytes];
  std::vector<Bytes> Devices;
};

// Of the five devices only the first qualifies. The others differ in one respect each: features
// 0x0006, port 0xFFFF, features 0, and a cleared flags byte.
TEST_F(ExitHooksTest, SettingsPreservationIsSwitchedOffWhereItIsOn) {
  FakeSataBus bus({{0, 0x0002}, {1, 0x0006}, {0xFFFF, 0x0002}, {2, 0x0000}, {3, 0x0002}});
  bus.Devices[4][kSataDeviceFlagsOffset] = 0;  // no SATA feature set
  EFI_HANDLE handle = nullptr;
  ASSERT_EQ(P.bs()->InstallProtocolInterface(&handle, GuidPtr(gSataDeviceBusProtocolGuid), EFI_NATIVE_INTERFACE,
                                             bus.Interface),
            EFI_SUCCESS);
  FakeSataBus::Commands().clear();
  // The result is the number of devices switched off, which matches the single command recorded
  // below.
  EXPECT_EQ(DisableSataSettingsPreservation(), 1u);
  ASSERT_EQ(FakeSataBus::Commands().size(), 1u);
  EXPECT_EQ(FakeSataBus::Commands()[0].Device, bus.Devices[0].data());
  // The whole block is compared, so bytes other than these three must be zero.
  Bytes expected(kSataCommandBlockBytes, 0);
  expected[12] = 0x90;
  expected[14] = 6;
  expected[23] = 0xEF;
  EXPECT_EQ(FakeSataBus::Commands()[0].Command, expected);
  // A list that never comes back to its head is walked a bounded number of
  // links.
  bus.Link(0)->Forward = bus.Link(0);
  FakeSataBus::Commands().clear();
  DisableSataSettingsPreservation();
  // Device 0 now links to itself and still qualifies, so each link walked sends one more command:
  // the count of 32 is the limit of the walk.
  EXPECT_EQ(FakeSataBus::Commands().size(), 32u);
  P.bs()->UninstallProtocolInterface(handle, GuidPtr(gSataDeviceBusProtocolGuid), bus.Interface);
}

// The "AmdSetup" snapshot taken from the variable cache of a setup
// database: variable 1 "AmdSetup" and variable 3 "AmdCbs" carry its GUID
// or another one, variable 2 is named "AmdSetup" under another GUID.
class AmdSetupSnapshotTest : public formstest::FormsTest {
 protected:
  // The base class sets up first and is torn down last, so the snapshot is released while the
  // platform that supplied its memory still exists.
  void SetUp() override {
    FormsTest::SetUp();
    ReleaseBoardHookState();
  }
  void TearDown() override {
    ReleaseBoardHookState();
    FormsTest::TearDown();
  }
  // Loads the database whose variables `withGuid` (of 1 and 3) have the
  // "AmdSetup" GUID, each stored as 445 bytes of its index with byte 118
  // set to 10 + the index, and builds the cache.
  void LoadVariables(std::initializer_list<size_t> withGuid) {
    std::vector<std::pair<size_t, std::string>> lines = {
        {1, "name=AmdSetup guid=8BE4DF61-93CA-11D2-AA0D-00E098032B8C size=445 attributes=nv|bs"},
        {2, "name=AmdSetup guid=" + std::string(formstest::kTestGuidText) + " size=445 attributes=nv|bs"},
        {3, "name=AmdCbs guid=" + std::string(formstest::kTestGuidText) + " size=445 attributes=nv|bs"}};
    for (size_t index : withGuid) {
      // The entries count from 0 and the variables from 1, hence the index minus 1.
      lines[index - 1].second = std::string(index == 1 ? "name=AmdSetup" : "name=AmdCbs") +
                                " guid=3A997502-647A-4C82-998E-52EF9486A247 size=445 attributes=nv|bs";
    }
    ASSERT_EQ(LoadDescription(formstest::Description(formstest::VariableLines(4, 4, lines))), EFI_SUCCESS);
    for (size_t index : {1, 2, 3}) {
      const bool amd = std::find(withGuid.begin(), withGuid.end(), index) != withGuid.end();
      const char16_t* name = index == 3 ? u"AmdCbs" : u"AmdSetup";
      // The variable is stored under the same name and GUID as in its description line; otherwise
      // the cache would not pick up this value.
      SetVar(name, amd ? kAmdSetupGuid : index == 1 ? formstest::kGlobalGuid : formstest::kTestGuid, Value(index));
    }
    // Loaded last, because the cache is filled from the stored variables.
    ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
  }
  // The value tells which variable was copied: for index 3 all bytes are 3 except byte 118, which
  // is 13.
  static Bytes Value(size_t index) {
    Bytes b(kAmdSetupBytes, (uint8_t)index);
    b[kAmdSetupResetByte] = (uint8_t)(10 + index);
    return b;
  }
  // An empty result stands for no snapshot, so a missing one can be compared like any other value.
  static Bytes Snapshot() {
    return gAmdSetupSnapshot == nullptr ? Bytes{} : Bytes(gAmdSetupSnapshot, gAmdSetupSnapshot + gAmdSetupSnapshotSize);
  }
};

// Variable 3 is named "AmdCbs" yet replaces variable 1 when both carry the GUID: the match goes by
// GUID and the highest index wins.
TEST_F(AmdSetupSnapshotTest, TheLastVariableWithItsGuidIsTheSnapshot) {
  struct Case {
    const char* Name;
    std::initializer_list<size_t> WithGuid;
    size_t Taken;  // 0: none
  } cases[] = {
      {"the one variable with the GUID", {1}, 1},
      {"the last of two, whatever its name", {1, 3}, 3},
      {"the name under another GUID is not taken", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Runs the fixture's own steps again to give each case a fresh database, cache and snapshot.
    TearDown();
    SetUp();
    LoadVariables(c.WithGuid);
    EXPECT_EQ(FindAmdSetupCopy(), EFI_SUCCESS);
    EXPECT_EQ(Snapshot(), c.Taken == 0 ? Bytes{} : Value(c.Taken));
  }
}

// Follows the snapshot from the page build to the exit check: it must keep the value from the
// first call, since that is what the saved variable is measured against.
TEST_F(AmdSetupSnapshotTest, TheSnapshotIsTakenOnceAndWatchedAtExit) {
  LoadVariables({1});
  ASSERT_EQ(FindAmdSetupCopy(), EFI_SUCCESS);
  // An edit of the cached value after the pages were built is not taken.
  static_cast<UINT8*>(gCurrentValues[1].Image)[kAmdSetupResetByte] = 99;
  // The snapshot exists already, so this call returns at once and the edited 99 is not copied.
  ASSERT_EQ(FindAmdSetupCopy(), EFI_SUCCESS);
  ASSERT_EQ(Snapshot(), Value(1));
  // Saved unchanged: no reset; saved with byte 118 changed: the reset.
  emu::BootEnd end = Platform_->Run([] { CheckAmdSetupChange(); });
  EXPECT_EQ(end.Reason, emu::BootEndReason::Returned);
  Bytes changed = Value(1);
  changed[kAmdSetupResetByte] = 99;
  // Byte 118 is now 99 in the store and 11 in the snapshot, so the second check resets.
  SetVar(u"AmdSetup", kAmdSetupGuid, changed);
  end = Platform_->Run([] { CheckAmdSetupChange(); });
  EXPECT_EQ(end.Reason, emu::BootEndReason::Reset);
}

// A legacy group boot that returned, on options enumerated over the host
// platform's compatibility BIOS: disks A-D at BBS 9-12, option 0 a group of
// the disks, option 1 a group of one, option 5 a UEFI application.
class LegacyGroupRetryTest : public boottest::LegacyBootTest {
 protected:
  // Prepares the compatibility BIOS, the boot options and the order image before enumeration,
  // which reads all three. The two hard disk groups belong to options 0 and 1 in turn.
  void Enumerate(const std::vector<uint16_t>& firstGroup, std::vector<emu::LegacyBbsDeviceConfig> extra = {}) {
    MakeBios(4, extra);
    SetBoot(0, boottest::LoadOption(LOAD_OPTION_ACTIVE, u"Disks", boottest::BbsPath(BBS_HARDDISK)));
    SetBoot(1, boottest::LoadOption(LOAD_OPTION_ACTIVE, u"One disk", boottest::BbsPath(BBS_HARDDISK)));
    SetBoot(5, boottest::LoadOption(LOAD_OPTION_ACTIVE, u"Shell", boottest::FilePath(u"\\shell.efi")));
    SetVar(u"BootOrder", gEfiGlobalVariableGuid, boottest::U16s({0, 1, 5}));
    SetOrderImage(boottest::Cat({boottest::Group(BBS_HARDDISK, firstGroup), boottest::Group(BBS_HARDDISK, {12})}));
    ASSERT_EQ(EnumerateLoadOptions(), EFI_SUCCESS);
  }
  // Without a number the variable is deleted, which is the case where the hook cannot learn what
  // was booted.
  void SetBootCurrent(std::optional<uint16_t> number) {
    if (number.has_value()) {
      SetVar(u"BootCurrent", gEfiGlobalVariableGuid, boottest::U16s({*number}),
             EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS);
    } else {
      Platform_->SetVariable(u"BootCurrent", gEfiGlobalVariableGuid, 0, {});
    }
  }
};

// Sets up the priorities as the first launch would have left them, then checks which devices the
// retries reach and in what order.
TEST_F(LegacyGroupRetryTest, EachFurtherEnabledMemberOfTheGroupBootsFirstInTurn) {
  // The boot that returned: option 0 as BootOrder launches it, or one of
  // its members chosen from the boot popup.
  constexpr int kWholeGroup = -1;
  constexpr int kUnnumbered = -2;
  struct Case {
    const char* Name;
    std::vector<uint16_t> Group;
    std::optional<uint16_t> Current;
    int Launched;            // the member chosen, kWholeGroup or kUnnumbered
    std::vector<int> Boots;  // the BBS devices the retries went to
  } cases[] = {
      {"three members: the second, then the third", {9, 10, 11}, 0, kWholeGroup, {10, 11}},
      {"the group's order, not the BBS table's", {11, 9, 10}, 0, kWholeGroup, {9, 10}},
      {"the member chosen from the popup is not tried again", {9, 10, 11}, 0, 1, {9, 11}},
      {"without a first priority the first member counts as tried", {9, 10, 11}, 0, kUnnumbered, {10, 11}},
      // A device without a handle stays disabled at enumeration.
      {"a disabled member is passed over", {9, 11, 0xFF0A}, 0, kWholeGroup, {11}},
      {"a group of one: no retry", {9, 10}, 1, kWholeGroup, {}},
      {"not a legacy option", {9, 10}, 5, kWholeGroup, {}},
      {"a number without a record", {9, 10}, 7, kWholeGroup, {}},
      {"no BootCurrent", {9, 10}, std::nullopt, kWholeGroup, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TearDown();
    SetUp();
    Enumerate(c.Group);
    // Only the priorities are prepared here and no boot is made, so the recorded boots are those
    // of the retries alone. For kUnnumbered neither call is made and no member has priority 0.
    if (c.Launched == kWholeGroup) {
      ASSERT_EQ(PrepareLegacyBootPriorities(FindBootOption(0), nullptr, 0), EFI_SUCCESS);
    } else if (c.Launched >= 0) {
      ASSERT_EQ(PrioritizeLegacyMember(FindBootOption(0), (UINTN)c.Launched), EFI_SUCCESS);
    }
    SetBootCurrent(c.Current);
    RetryLegacyGroupBoot();
    // For the group 11, 9, 10 the first launch put 11 at priority 0, so the expected boots are 9
    // and then 10.
    EXPECT_EQ(Bios_->Boots(), c.Boots);
  }
}

// The other side of the loop: a boot that succeeds does not come back, so the members after it are
// left alone.
TEST_F(LegacyGroupRetryTest, ARetryThatBootsEndsTheRetries) {
  Enumerate({9, 10, 11});
  Bios_->ReturnFromBoot(EFI_SUCCESS);  // a device boots unless it fails
  ASSERT_EQ(PrepareLegacyBootPriorities(FindBootOption(0), nullptr, 0), EFI_SUCCESS);
  SetBootCurrent(0);
  // Run catches the end of the boot, as the hook itself does not return in this case.
  emu::BootEnd end = Platform_->Run([] { RetryLegacyGroupBoot(); });
  EXPECT_EQ(end.Reason, emu::BootEndReason::OsBoot);
  EXPECT_EQ(Bios_->Boots(), (std::vector<int>{10})) << "the third member is not tried";
  // Device 10 is moved to the front and 9 drops to 1. Device 12, from the second option's group,
  // comes after all three members of the first and so has 3.
  EXPECT_EQ(Priority(10), 0);
  EXPECT_EQ(Priority(9), 1) << "the others follow in BootOrder's order";
  EXPECT_EQ(Priority(12), 3);
}

// Here only one disk fails while the others boot, so the first launch returns with an error and
// the first retry succeeds.
TEST_F(LegacyGroupRetryTest, AFailingDeviceReturnsFromItsBootAlone) {
  emu::LegacyBbsDeviceConfig failing;
  failing.Type = BBS_HARDDISK;
  failing.Description = "Broken disk";
  failing.BootReturns = true;
  // The four standard disks take BBS 9 to 12, so the extra one gets 13. It is listed first to make
  // it the device of the first launch.
  Enumerate({13, 9, 10}, {failing});  // the failing disk at BBS 13
  Bios_->ReturnFromBoot(EFI_SUCCESS);
  ASSERT_EQ(PrepareLegacyBootPriorities(FindBootOption(0), nullptr, 0), EFI_SUCCESS);
  // The first launch is made for real, so device 13 heads the list of boots below.
  EXPECT_EQ(LegacyBootDevicePath((const EFI_DEVICE_PATH_PROTOCOL*)FindBootOption(0)->DevicePath), EFI_DEVICE_ERROR);
  SetBootCurrent(0);
  emu::BootEnd end = Platform_->Run([] { RetryLegacyGroupBoot(); });
  EXPECT_EQ(end.Reason, emu::BootEndReason::OsBoot);
  // Device 13 still has priority 0 and is skipped, 9 boots, and 10 is not reached.
  EXPECT_EQ(Bios_->Boots(), (std::vector<int>{13, 9}));
}

}  // namespace
