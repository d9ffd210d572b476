// CpuModel: the simulated processor's CPUID leaves and model-specific
// registers. The identity is that of a 16-thread family-17h part named
// "Velk Emulated Processor" with three hardware P-states; P-state control
// writes move the status registers like the hardware does.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace emu {

struct CpuidResult {
  uint32_t Eax = 0, Ebx = 0, Ecx = 0, Edx = 0;
};

// MSR numbers the board models.
constexpr uint32_t kMsrTsc = 0x00000010;
constexpr uint32_t kMsrApicBase = 0x0000001B;
constexpr uint32_t kMsrMperf = 0x000000E7;
constexpr uint32_t kMsrAperf = 0x000000E8;
constexpr uint32_t kMsrSyscfg = 0xC0010010;
constexpr uint32_t kMsrHwcr = 0xC0010015;
// The fixed-range MTRRs of 0xC0000-0xFFFFF (4 KiB ranges, one type a byte).
constexpr uint32_t kMsrFixed4kC0000 = 0x00000268;  // ..0x26F
constexpr uint32_t kMsrPStateCurrentLimit = 0xC0010061;
constexpr uint32_t kMsrPStateControl = 0xC0010062;
constexpr uint32_t kMsrPStateStatus = 0xC0010063;
constexpr uint32_t kMsrPStateDef0 = 0xC0010064;  // ..0xC001006B
constexpr uint32_t kMsrHwPStateStatus = 0xC0010293;
constexpr uint32_t kMsrRaplPowerUnit = 0xC0010299;

// A P-state definition: enable (63), VID (21:14), DID (13:8), FID (7:0);
// core clock = FID / DID * 200 MHz.
constexpr uint64_t PStateDef(uint8_t fid, uint8_t did, uint8_t vid) {
  return (1ULL << 63) | ((uint64_t)vid << 14) | ((uint64_t)did << 8) | fid;
}
constexpr uint64_t PStateMhz(uint64_t def) {
  return ((def >> 8) & 0x3F) ? (def & 0xFF) * 200 / ((def >> 8) & 0x3F) : 0;
}

class CpuModel {
 public:
  static constexpr const char* kBrandString = "Velk Emulated Processor";
  static constexpr unsigned kPStateCount = 3;

  CpuModel();

  CpuidResult Cpuid(uint32_t leaf, uint32_t subLeaf) const;

  // Table MSRs only (the TSC and the performance counters are the board's).
  // *known says whether the MSR is modelled; unknown ones read 0.
  uint64_t ReadMsr(uint32_t index, bool* known) const;
  // False for MSRs that are not modelled (the write is dropped).
  bool WriteMsr(uint32_t index, uint64_t value);

  unsigned CurrentPState() const { return PState_; }
  uint64_t CurrentMhz() const;

 private:
  void SelectPState(unsigned p);
  std::map<uint32_t, uint64_t> Msrs_;
  unsigned PState_ = 0;
};

}  // namespace emu
