// Tests of hardware access on the host: each access reaches the platform's
// protocol with its width, reads are cut to their width, the protocol is
// looked up once per boot services table, and without it reads are all ones
// and writes go nowhere.
#include "engine/core/hardware_access.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/driver_globals.h"
#include "uefi/protocol/velk_hardware_access.h"

namespace {

// Runs the hardware access functions against a fake protocol whose members append a record to
// gAccesses and answer reads with a fixed pattern. The fixture holds two boot services tables, one
// whose LocateProtocol hands out the fake and one that reports it missing; both count their calls
// in gLookups. A test picks a table with Start, makes accesses, then compares the records and the
// lookup count. Records, count and the driver's table pointers are globals, so SetUp clears the
// first two and TearDown nulls the pointers.
struct Access {
  char Kind;  // 'i'/'o' port read/write, 'r'/'w' MMIO read/write, 'm'/'M' MSR read/write, 'c' cpuid, 't' tsc
  UINT64 Where;
  UINT8 Width;
  UINT64 Value;
  // All four fields take part, so comparing whole vectors checks kind, target, width, value and
  // order at once.
  bool operator==(const Access& o) const {
    return Kind == o.Kind && Where == o.Where && Width == o.Width && Value == o.Value;
  }
};

std::vector<Access> gAccesses;
int gLookups = 0;
// Its bytes all differ, so a cut shows which part was kept: 8 bits give 0x88, 16 bits 0x7788, 32
// bits 0x55667788.
constexpr UINT64 kReadValue = 0x1122334455667788ULL;

UINT64 EFIAPI FakeIoRead(VELK_HARDWARE_ACCESS_PROTOCOL*, UINT16 port, UINT8 width) {
  gAccesses.push_back({'i', port, width, 0});
  // The full 64 bits come back whatever the width, so the cut must happen in the code under test.
  return kReadValue;
}
VOID EFIAPI FakeIoWrite(VELK_HARDWARE_ACCESS_PROTOCOL*, UINT16 port, UINT8 width, UINT64 value) {
  gAccesses.push_back({'o', port, width, value});
}
UINT64 EFIAPI FakeMmioRead(VELK_HARDWARE_ACCESS_PROTOCOL*, UINT64 address, UINT8 width) {
  gAccesses.push_back({'r', address, width, 0});
  return kReadValue;
}
VOID EFIAPI FakeMmioWrite(VELK_HARDWARE_ACCESS_PROTOCOL*, UINT64 address, UINT8 width, UINT64 value) {
  gAccesses.push_back({'w', address, width, value});
}
UINT64 EFIAPI FakeReadMsr(VELK_HARDWARE_ACCESS_PROTOCOL*, UINT32 index) {
  // The protocol passes no width for an MSR; 8 is recorded as a fixed value.
  gAccesses.push_back({'m', index, 8, 0});
  return kReadValue;
}
VOID EFIAPI FakeWriteMsr(VELK_HARDWARE_ACCESS_PROTOCOL*, UINT32 index, UINT64 value) {
  gAccesses.push_back({'M', index, 8, value});
}
VOID EFIAPI FakeCpuid(VELK_HARDWARE_ACCESS_PROTOCOL*, UINT32 leaf, UINT32 subleaf, UINT32* a, UINT32* b, UINT32* c,
                      UINT32* d) {
  // Leaf goes into Where and subleaf into Value. The four results use different offsets, so
  // swapped arguments or registers would change them.
  gAccesses.push_back({'c', leaf, 0, subleaf});
  *a = leaf + 1;
  *b = leaf + 2;
  *c = subleaf + 3;
  *d = subleaf + 4;
}
UINT64 EFIAPI FakeReadTsc(VELK_HARDWARE_ACCESS_PROTOCOL*) {
  gAccesses.push_back({'t', 0, 8, 0});
  return kReadValue;
}

// Filled by position, so the order must follow the protocol's declaration.
VELK_HARDWARE_ACCESS_PROTOCOL gFakeHw = {1,           FakeIoRead,   FakeIoWrite, FakeMmioRead, FakeMmioWrite,
                                         FakeReadMsr, FakeWriteMsr, FakeCpuid,   FakeReadTsc};

EFI_STATUS EFIAPI LocateFound(EFI_GUID* guid, VOID*, VOID** iface) {
  // Counted before the GUID is compared, so a lookup of a wrong GUID counts too.
  gLookups++;
  if (*guid != gVelkHardwareAccessProtocolGuid) return EFI_NOT_FOUND;
  *iface = &gFakeHw;
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI LocateMissing(EFI_GUID*, VOID*, VOID**) {
  gLookups++;
  return EFI_NOT_FOUND;
}

// Each test starts the driver afresh (SetDriverGlobals) with one of these.
class HardwareAccessHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WithProtocol.LocateProtocol = LocateFound;
    WithoutProtocol.LocateProtocol = LocateMissing;
    gAccesses.clear();
    gLookups = 0;
  }
  void TearDown() override {
    // The tables are members of the fixture and die with it, so the globals must not keep pointing
    // at them.
    gST = nullptr;
    gBS = nullptr;
    gRT = nullptr;
  }
  void Start(EFI_BOOT_SERVICES* bs) {
    // Set before SetDriverGlobals, so the start already sees the chosen table.
    St.BootServices = bs;
    SetDriverGlobals(&St, &St);
  }

  EFI_BOOT_SERVICES WithProtocol{};
  EFI_BOOT_SERVICES WithoutProtocol{};
  EFI_SYSTEM_TABLE St{};
};

TEST_F(HardwareAccessHostTest, AccessesReachTheProtocolWithTheirWidth) {
  Start(&WithProtocol);
  EXPECT_EQ(IoRead8(0x80), 0x88);
  EXPECT_EQ(IoRead16(0xCF8), 0x7788);
  EXPECT_EQ(IoRead32(0xCFC), 0x55667788u);
  IoWrite8(0x70, 0xAB);
  IoWrite16(0x1F0, 0xBEEF);
  IoWrite32(0xCF8, 0x80000000u);
  EXPECT_EQ(MmioRead8(0xFED00000), 0x88);
  EXPECT_EQ(MmioRead16(0xFED00002), 0x7788);
  EXPECT_EQ(MmioRead32(0xFEC00000), 0x55667788u);
  EXPECT_EQ(MmioRead64(0x1000000000ULL), kReadValue);
  MmioWrite8(0xB8000, 0x41);
  MmioWrite16(0xB8002, 0x0741);
  MmioWrite32(0xFEE000B0, 0);
  MmioWrite64(0x1000000008ULL, 0xCAFEF00DCAFEF00DULL);
  EXPECT_EQ(ReadMsr(0x1B), kReadValue);
  WriteMsr(0x277, 0x0007040600070406ULL);
  UINT32 regs[4] = {};
  // Leaf 7 and subleaf 1 give 7+1, 7+2, 1+3 and 1+4.
  Cpuid(7, 1, regs);
  EXPECT_EQ(regs[0], 8u);
  EXPECT_EQ(regs[1], 9u);
  EXPECT_EQ(regs[2], 4u);
  EXPECT_EQ(regs[3], 5u);
  EXPECT_EQ(ReadTsc(), kReadValue);

  // In call order; reads carry the value 0 because the fakes record no result.
  const std::vector<Access> expected = {
      {'i', 0x80, 1, 0},          {'i', 0xCF8, 2, 0},           {'i', 0xCFC, 4, 0},
      {'o', 0x70, 1, 0xAB},       {'o', 0x1F0, 2, 0xBEEF},      {'o', 0xCF8, 4, 0x80000000u},
      {'r', 0xFED00000, 1, 0},    {'r', 0xFED00002, 2, 0},      {'r', 0xFEC00000, 4, 0},
      {'r', 0x1000000000ULL, 8, 0}, {'w', 0xB8000, 1, 0x41},    {'w', 0xB8002, 2, 0x0741},
      {'w', 0xFEE000B0, 4, 0},    {'w', 0x1000000008ULL, 8, 0xCAFEF00DCAFEF00DULL},
      {'m', 0x1B, 8, 0},          {'M', 0x277, 8, 0x0007040600070406ULL},
      {'c', 7, 0, 1},             {'t', 0, 8, 0},
  };
  EXPECT_EQ(gAccesses, expected);
  // All 18 accesses, of every kind, share this one lookup.
  EXPECT_EQ(gLookups, 1) << "the protocol is looked up once";
}

TEST_F(HardwareAccessHostTest, WithoutTheProtocolReadsAreAllOnesAndWritesGoNowhere) {
  Start(&WithoutProtocol);
  EXPECT_EQ(IoRead8(0x80), 0xFF);
  EXPECT_EQ(IoRead16(0x80), 0xFFFF);
  EXPECT_EQ(IoRead32(0x80), 0xFFFFFFFFu);
  EXPECT_EQ(MmioRead8(0x1000), 0xFF);
  EXPECT_EQ(MmioRead16(0x1000), 0xFFFF);
  EXPECT_EQ(MmioRead32(0x1000), 0xFFFFFFFFu);
  EXPECT_EQ(MmioRead64(0x1000), ~UINT64{0});
  EXPECT_EQ(ReadMsr(0x10), ~UINT64{0});
  EXPECT_EQ(ReadTsc(), ~UINT64{0});
  // Seeded with other values, so the check proves that all four registers are overwritten.
  UINT32 regs[4] = {1, 2, 3, 4};
  Cpuid(0, 0, regs);
  for (UINT32 r : regs) EXPECT_EQ(r, 0xFFFFFFFFu);
  IoWrite8(0x80, 1);
  IoWrite32(0x80, 1);
  MmioWrite64(0x1000, 1);
  WriteMsr(0x10, 1);
  EXPECT_TRUE(gAccesses.empty());
  EXPECT_EQ(gLookups, 1) << "a missing protocol is not looked up again for each access";
}

TEST_F(HardwareAccessHostTest, ANewStartOrBootServicesTableIsLookedUpAgain) {
  Start(&WithoutProtocol);
  EXPECT_EQ(IoRead8(0x61), 0xFF);
  // Only the table changes here, without a new start; that alone must cause the second lookup,
  // which the next read then reuses.
  gBS = &WithProtocol;
  EXPECT_EQ(IoRead8(0x61), 0x88);
  EXPECT_EQ(IoRead8(0x61), 0x88);
  EXPECT_EQ(gLookups, 2);
  // A new start with a table at the same address as before: the protocol
  // found for the old one is not trusted.
  WithProtocol.LocateProtocol = LocateMissing;
  Start(&WithProtocol);
  EXPECT_EQ(IoRead8(0x61), 0xFF);
  EXPECT_EQ(gLookups, 3);
  // Only the two reads that returned 0x88 reached the fake.
  EXPECT_EQ(gAccesses.size(), 2u);
}

TEST_F(HardwareAccessHostTest, NoBootServicesMeansNoHardware) {
  Start(&WithProtocol);
  gBS = nullptr;
  EXPECT_EQ(IoRead32(0xCFC), 0xFFFFFFFFu);
  IoWrite8(0x80, 0x12);
  // Zero shows both that Start itself looks nothing up and that a null gBS is noticed before any
  // call through it.
  EXPECT_EQ(gLookups, 0);
  EXPECT_TRUE(gAccesses.empty());
}

}  // namespace
