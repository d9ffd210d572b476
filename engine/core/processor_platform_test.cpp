// The processor and platform routines on the simulated board: the package
// information from the platform registers, the CMOS ratio (no division by
// a zero byte), the core frequency from the P-state status, the legacy
// region's fixed-range MTRRs opened and put back, and the second die's
// storage device found through the fabric, or refused when its node
// device is not a fabric function.
#include "engine/core/processor_platform.h"

#include <gtest/gtest.h>

#include <memory>

#include "emu/board/cpu_model.h"
#include "emu/board/storage_controllers.h"
#include "emu/testing/driver_test_platform.h"
#include "uefi/protocol/platform_register.h"

namespace {

class ProcessorPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override { Platform = std::make_unique<emu::DriverTestPlatform>(); }
  void TearDown() override { Platform.reset(); }
  emu::Board& Board() { return Platform->board(); }
  std::unique_ptr<emu::DriverTestPlatform> Platform;
};

TEST_F(ProcessorPlatformTest, PackageInfoComesFromThePlatformRegister) {
  struct Case {
    UINT8 Register, Type, Flag;
  } cases[] = {{0x02, 2, 0}, {0x85, 5, 1}, {0xF1, 1, 1}, {0x7F, 0xF, 0}};
  for (const Case& c : cases) {
    Board().Registers().Set(PLATFORM_REGISTER_PACKAGE_INFO, c.Register);
    UINT8 Type = 0xEE, Flag = 0xEE;
    EXPECT_EQ(QueryCpuPackageInfo(&Type, &Flag, nullptr), EFI_SUCCESS);
    EXPECT_EQ(Type, c.Type);
    EXPECT_EQ(Flag, c.Flag);
    EXPECT_EQ(QueryCpuPackageInfo(nullptr, nullptr, nullptr), EFI_SUCCESS) << "both outputs are optional";
  }
}

TEST_F(ProcessorPlatformTest, WithoutThePlatformRegistersTheLocateStatusIsReturned) {
  ASSERT_EQ(Platform->bs()->UninstallProtocolInterface(Board().Handle(), GuidPtr(gPlatformRegisterProtocolGuid),
                                                       Board().Registers().Protocol()),
            EFI_SUCCESS);
  UINT8 Type = 0xEE;
  EXPECT_EQ(QueryCpuPackageInfo(&Type, nullptr, nullptr), EFI_NOT_FOUND);
  EXPECT_EQ(Type, 0xEE);
  // Back, so that the board's tear-down finds it.
  EFI_HANDLE Handle = Board().Handle();
  ASSERT_EQ(Platform->bs()->InstallProtocolInterface(&Handle, GuidPtr(gPlatformRegisterProtocolGuid),
                                                     EFI_NATIVE_INTERFACE, Board().Registers().Protocol()),
            EFI_SUCCESS);
}

TEST_F(ProcessorPlatformTest, CmosRatioDividesOnlyForTheRightPackagesAndNeverByZero) {
  struct Case {
    UINT8 PackageInfo, Byte65, Byte66;
    UINT32 Expected;
  } cases[] = {{2, 8, 0x90, 3600}, {5, 4, 0x1B, 1350}, {2, 0, 0x90, 0}, {1, 8, 0x90, 0xABCD}};
  for (const Case& c : cases) {
    Board().Registers().Set(PLATFORM_REGISTER_PACKAGE_INFO, c.PackageInfo);
    Board().CmosRam().Write(0x65, c.Byte65);
    Board().CmosRam().Write(0x66, c.Byte66);
    UINT32 Ratio = 0xABCD;
    UINT8 B65 = 0, B66 = 0;
    EXPECT_EQ(ReadCmosRatio(&Ratio, &B65, &B66), 0u);
    EXPECT_EQ(Ratio, c.Expected);
    EXPECT_EQ(B65, c.Byte65);
    EXPECT_EQ(B66, c.Byte66);
  }
}

TEST_F(ProcessorPlatformTest, CoreFrequencyFollowsTheActivePState) {
  emu::CpuModel& Cpu = Board().Cpu();
  EXPECT_EQ(ReadCoreFrequency(), 3600u);
  ASSERT_TRUE(Cpu.WriteMsr(emu::kMsrPStateControl, 2));
  EXPECT_EQ(ReadCoreFrequency(), 2200u);
  ASSERT_TRUE(Cpu.WriteMsr(emu::kMsrPStateDef0 + 2, emu::PStateDef(0x58, 0, 0x68)));
  EXPECT_EQ(ReadCoreFrequency(), 0u) << "a DID of 0 reads as no frequency";
}

TEST_F(ProcessorPlatformTest, LegacyRegionOpensToDramAndIsPutBack) {
  emu::CpuModel& Cpu = Board().Cpu();
  const uint32_t Mtrrs[] = {0x26C, 0x26D, 0x26E, 0x26F};
  ASSERT_TRUE(Cpu.WriteMsr(0x26D, 0x0505050500000000ULL));
  const uint64_t Syscfg = Cpu.ReadMsr(emu::kMsrSyscfg, nullptr);
  uint64_t Before[4];
  for (int i = 0; i < 4; ++i) Before[i] = Cpu.ReadMsr(Mtrrs[i], nullptr);
  ToggleLegacyRegionWrite(TRUE);
  for (uint32_t m : Mtrrs) EXPECT_EQ(Cpu.ReadMsr(m, nullptr), 0x1818181818181818ULL) << m;
  EXPECT_EQ(Cpu.ReadMsr(emu::kMsrSyscfg, nullptr), Syscfg);
  ToggleLegacyRegionWrite(FALSE);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Cpu.ReadMsr(Mtrrs[i], nullptr), Before[i]) << Mtrrs[i];
  EXPECT_EQ(Cpu.ReadMsr(emu::kMsrSyscfg, nullptr), Syscfg);
}

TEST_F(ProcessorPlatformTest, TheSecondDiesStorageDeviceIsFoundThroughTheFabric) {
  EXPECT_EQ(QueryFabricNodeValue() & 0x1F, 1u);
  EXPECT_EQ(ReadNodeFabricByte84(QueryFabricNodeValue()), 0x40);
  DIE_DEVICE_ADDRESS Address = {0xA5, 0, 0xFF, 0xFF};
  ASSERT_EQ(LocateDieDeviceAddress(&Address), EFI_SUCCESS);
  EXPECT_EQ(Address.Reserved, 0xA5) << "the first byte is not written";
  EXPECT_EQ(Address.Bus, emu::kSecondDieBus);
  EXPECT_EQ(Address.Device, 0);
  EXPECT_EQ(Address.Function, 2);
  EXPECT_EQ(PciExpressRead8(Address.Bus, Address.Device, Address.Function, 0x0A), 0x08) << "the NVMe controller";
  EXPECT_EQ(LocateDieDeviceAddress(nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(ProcessorPlatformTest, ANodeWhoseDeviceIsNotAFabricFunctionIsRefused) {
  struct Case {
    UINT32 Node;
    INTN Expected;
  } cases[] = {{1, 0x40}, {0xF00C1201, 0x40}, {0x08, -1} /* device 0: the host bridge */,
               {0x7F, -1} /* device 23: absent */, {0x09, -1}};
  for (const Case& c : cases) EXPECT_EQ(ReadNodeFabricByte84(c.Node), c.Expected) << c.Node;
  // With the fabric's node byte naming node 8 (device 0, the host bridge,
  // whose vendor is not the fabric's) the die is not found.
  emu::PciFunction* F1 = Board().Pci().Find(0, 0x18, 1);
  ASSERT_NE(F1, nullptr);
  F1->Write(0x204, 1, 2 * 8);  // node 8: device 0
  DIE_DEVICE_ADDRESS Address = {};
  EXPECT_EQ(LocateDieDeviceAddress(&Address), EFI_UNSUPPORTED);
}

}  // namespace
