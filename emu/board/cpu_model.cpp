// The simulated processor: see cpu_model.h.
#include "emu/board/cpu_model.h"

#include <cstring>

namespace emu {
namespace {

constexpr uint32_t kMaxStandardLeaf = 0x0000000D;
constexpr uint32_t kMaxExtendedLeaf = 0x80000008;
// Family 17h (base 0Fh + extended 08h), model 71h, stepping 0.
constexpr uint32_t kSignature = (0x08 << 20) | (0x7 << 16) | (0xF << 8) | (0x1 << 4) | 0x0;
constexpr unsigned kThreads = 16;

uint32_t Chars4(const char* s) {
  uint32_t v;
  memcpy(&v, s, 4);
  return v;
}

}  // namespace

CpuModel::CpuModel() {
  Msrs_[kMsrApicBase] = 0xFEE00000ULL | (1u << 11) | (1u << 8);  // enabled, bootstrap processor
  Msrs_[kMsrHwcr] = 0x0000000001000010ULL;                       // TSC counts at the P0 rate
  Msrs_[kMsrPStateCurrentLimit] = (uint64_t)(kPStateCount - 1) << 4;
  Msrs_[kMsrRaplPowerUnit] = 0x000A1003ULL;
  // SYSCFG: MTRR variable DRAM ranges and TOM2 enabled; the fixed ranges'
  // DRAM attribute bits (18, 19) are hidden.
  Msrs_[kMsrSyscfg] = 0x0000000000740000ULL & ~((1ULL << 18) | (1ULL << 19));
  // The BIOS region 0xC0000-0xFFFFF write-protected (type 5) in every range.
  for (uint32_t i = 0; i < 8; ++i) Msrs_[kMsrFixed4kC0000 + i] = 0x0505050505050505ULL;
  const uint64_t defs[kPStateCount] = {PStateDef(0x90, 8, 0x48),   // 3600 MHz
                                       PStateDef(0x70, 8, 0x58),   // 2800 MHz
                                       PStateDef(0x58, 8, 0x68)};  // 2200 MHz
  for (unsigned i = 0; i < 8; ++i) Msrs_[kMsrPStateDef0 + i] = i < kPStateCount ? defs[i] : 0;
  SelectPState(0);
}

void CpuModel::SelectPState(unsigned p) {
  PState_ = p;
  Msrs_[kMsrPStateControl] = p;
  Msrs_[kMsrPStateStatus] = p;
  // The hardware status mirrors the FID/DID/VID of the active definition.
  Msrs_[kMsrHwPStateStatus] = Msrs_[kMsrPStateDef0 + p] & 0x3FFFFF;
}

uint64_t CpuModel::CurrentMhz() const {
  auto it = Msrs_.find(kMsrPStateDef0 + PState_);
  return it == Msrs_.end() ? 0 : PStateMhz(it->second);
}

CpuidResult CpuModel::Cpuid(uint32_t leaf, uint32_t subLeaf) const {
  CpuidResult r;
  static const char kVendor[] = "AuthenticAMD";
  switch (leaf) {
    case 0x00000000:
      r.Eax = kMaxStandardLeaf;
      r.Ebx = Chars4(kVendor);
      r.Edx = Chars4(kVendor + 4);
      r.Ecx = Chars4(kVendor + 8);
      break;
    case 0x00000001:
      r.Eax = kSignature;
      r.Ebx = (kThreads << 16) | (8 << 8);  // logical processors, CLFLUSH line 64 bytes
      r.Ecx = 0x7ED8320B;                   // SSE3 ... AVX, F16C, RDRAND (no hypervisor bit)
      r.Edx = 0x178BFBFF;                   // FPU ... TSC, MSR, APIC, SSE2, HTT
      break;
    case 0x00000007:
      if (subLeaf == 0) r.Ebx = 0x219C91A9;  // BMI1/2, AVX2, SMEP, RDSEED, ADX, SMAP, SHA
      break;
    case 0x80000000:
      r.Eax = kMaxExtendedLeaf;
      r.Ebx = Chars4(kVendor);
      r.Edx = Chars4(kVendor + 4);
      r.Ecx = Chars4(kVendor + 8);
      break;
    case 0x80000001:
      r.Eax = kSignature;
      r.Ecx = 0x75C237FF;  // LAHF, CMP legacy, SVM, ABM, SSE4A, ...
      r.Edx = 0x2FD3FBFF;  // SYSCALL, NX, 1 GiB pages, RDTSCP, long mode
      break;
    case 0x80000002:
    case 0x80000003:
    case 0x80000004: {
      char brand[48] = {};
      strncpy(brand, kBrandString, sizeof brand - 1);
      const char* part = brand + (leaf - 0x80000002) * 16;
      r.Eax = Chars4(part);
      r.Ebx = Chars4(part + 4);
      r.Ecx = Chars4(part + 8);
      r.Edx = Chars4(part + 12);
      break;
    }
    case 0x80000007:
      r.Edx = 1u << 8;  // invariant TSC
      break;
    case 0x80000008:
      r.Eax = 0x00003030;         // 48-bit physical and linear addresses
      r.Ecx = (kThreads - 1);     // threads in the package - 1
      break;
    default:
      break;  // leaves the model does not have read as zero
  }
  return r;
}

uint64_t CpuModel::ReadMsr(uint32_t index, bool* known) const {
  auto it = Msrs_.find(index);
  if (known) *known = it != Msrs_.end();
  return it == Msrs_.end() ? 0 : it->second;
}

bool CpuModel::WriteMsr(uint32_t index, uint64_t value) {
  auto it = Msrs_.find(index);
  if (it == Msrs_.end()) return false;
  switch (index) {
    case kMsrPStateControl: {
      // Requests past the current limit are clamped to it.
      unsigned limit = (unsigned)((Msrs_[kMsrPStateCurrentLimit] >> 4) & 0x7);
      unsigned p = (unsigned)(value & 0x7);
      SelectPState(p > limit ? limit : p);
      return true;
    }
    case kMsrPStateStatus:
    case kMsrHwPStateStatus:
    case kMsrPStateCurrentLimit:
      return true;  // read-only: writes are ignored
    default:
      it->second = value;
      if (index >= kMsrPStateDef0 && index < kMsrPStateDef0 + 8 && index - kMsrPStateDef0 == PState_) {
        SelectPState(PState_);
      }
      return true;
  }
}

}  // namespace emu
