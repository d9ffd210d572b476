// Tests of the simulated processor's CPUID and MSR model.
#include "emu/board/cpu_model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace emu {
namespace {

// Checks the processor model from the guest's side: CPUID results are decoded back into text and
// bit fields, and MSR writes are followed by reads of the registers they should move. This helper
// joins four registers into text in the order given, ending at the first NUL. Each test builds its
// own model, so P-state changes do not carry over.
std::string Regs(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  char s[17] = {};
  memcpy(s, &a, 4);
  memcpy(s + 4, &b, 4);
  memcpy(s + 8, &c, 4);
  memcpy(s + 12, &d, 4);
  return std::string(s, strnlen(s, 16));
}

TEST(CpuModel, VendorAndBrandString) {
  CpuModel cpu;
  CpuidResult l0 = cpu.Cpuid(0, 0);
  // The vendor text runs EBX, EDX, ECX, unlike the brand leaves, which run EAX to EDX. The zero
  // fourth register ends the string at 12 characters.
  EXPECT_EQ(Regs(l0.Ebx, l0.Edx, l0.Ecx, 0), "AuthenticAMD");
  EXPECT_GE(l0.Eax, 7u);
  CpuidResult ext = cpu.Cpuid(0x80000000, 0);
  EXPECT_GE(ext.Eax, 0x80000008u);
  std::string brand;
  for (uint32_t leaf = 0x80000002; leaf <= 0x80000004; ++leaf) {
    CpuidResult r = cpu.Cpuid(leaf, 0);
    // The 23-character name fills the first leaf with 16 characters and the second with 7; the
    // third adds nothing.
    brand += Regs(r.Eax, r.Ebx, r.Ecx, r.Edx);
  }
  EXPECT_EQ(brand, "Velk Emulated Processor");
}

TEST(CpuModel, SignatureIsFamily17hWithTscFeatures) {
  CpuModel cpu;
  CpuidResult l1 = cpu.Cpuid(1, 0);
  // The extended family is added to the base: 0xF + 0x08 = 0x17.
  uint32_t family = ((l1.Eax >> 8) & 0xF) + ((l1.Eax >> 20) & 0xFF);
  EXPECT_EQ(family, 0x17u);
  EXPECT_TRUE(l1.Edx & (1u << 4));    // TSC
  EXPECT_TRUE(l1.Edx & (1u << 5));    // MSR
  EXPECT_FALSE(l1.Ecx & (1u << 31));  // not a hypervisor guest
  EXPECT_EQ((l1.Ebx >> 16) & 0xFF, 16u);
  EXPECT_TRUE(cpu.Cpuid(0x80000007, 0).Edx & (1u << 8));  // invariant TSC
  EXPECT_EQ(cpu.Cpuid(0x80000008, 0).Eax & 0xFF, 48u);
  // Leaves past the maximum read as zero.
  CpuidResult none = cpu.Cpuid(0x40000000, 0);
  EXPECT_EQ(none.Eax | none.Ebx | none.Ecx | none.Edx, 0u);
}

TEST(CpuModel, PStateDefinitionsAndStatus) {
  CpuModel cpu;
  bool known = false;
  uint64_t p0 = cpu.ReadMsr(kMsrPStateDef0, &known);
  ASSERT_TRUE(known);
  EXPECT_TRUE(p0 >> 63);
  // FID 0x90 is 144 and DID is 8, so 144 * 200 / 8 = 3600.
  EXPECT_EQ(PStateMhz(p0), 3600u);
  EXPECT_EQ(PStateMhz(cpu.ReadMsr(kMsrPStateDef0 + 1, nullptr)), 2800u);
  EXPECT_EQ(PStateMhz(cpu.ReadMsr(kMsrPStateDef0 + 2, nullptr)), 2200u);
  // Definitions past the third exist but hold 0, so their enable bit is clear.
  EXPECT_EQ(cpu.ReadMsr(kMsrPStateDef0 + 3, nullptr) >> 63, 0u);
  EXPECT_EQ(cpu.ReadMsr(kMsrHwPStateStatus, nullptr), p0 & 0x3FFFFF);

  ASSERT_TRUE(cpu.WriteMsr(kMsrPStateControl, 2));
  EXPECT_EQ(cpu.CurrentPState(), 2u);
  EXPECT_EQ(cpu.CurrentMhz(), 2200u);
  EXPECT_EQ(cpu.ReadMsr(kMsrPStateStatus, nullptr), 2u);
  // The status keeps the low 22 bits of the definition, where FID and DID sit, so the same decoder
  // works on it.
  EXPECT_EQ(PStateMhz(cpu.ReadMsr(kMsrHwPStateStatus, nullptr)), 2200u);
  // Requests past the limit are clamped; status registers ignore writes.
  ASSERT_TRUE(cpu.WriteMsr(kMsrPStateControl, 7));
  EXPECT_EQ(cpu.CurrentPState(), 2u);
  // True means only that the MSR is modelled; the value is still dropped.
  ASSERT_TRUE(cpu.WriteMsr(kMsrPStateStatus, 0));
  EXPECT_EQ(cpu.ReadMsr(kMsrPStateStatus, nullptr), 2u);
}

TEST(CpuModel, UnknownMsrsReadZeroAndRefuseWrites) {
  CpuModel cpu;
  bool known = true;
  EXPECT_EQ(cpu.ReadMsr(0x12345678, &known), 0u);
  EXPECT_FALSE(known);
  // A refused write must not create an entry, hence the second read.
  EXPECT_FALSE(cpu.WriteMsr(0x12345678, 5));
  EXPECT_EQ(cpu.ReadMsr(0x12345678, &known), 0u);
  EXPECT_TRUE(cpu.WriteMsr(kMsrHwcr, 0x1234));
  EXPECT_EQ(cpu.ReadMsr(kMsrHwcr, &known), 0x1234u);
  EXPECT_TRUE(known);
}

}  // namespace
}  // namespace emu
