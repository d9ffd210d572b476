// Hardware access with the real instructions, for a firmware build: port
// I/O, volatile loads and stores for memory-mapped registers, rdmsr/wrmsr,
// cpuid and rdtsc.
#include "engine/core/hardware_access.h"

// Carries out each access with the x86 instruction itself, through inline assembly for ports,
// MSRs, cpuid and the time stamp counter, and through volatile pointers for memory-mapped
// registers. The sized MMIO functions share two templates that differ only in the access type.
// Nothing is cached between calls, and the processor must run at a privilege level that permits
// port and MSR instructions.
UINT8 IoRead8(UINT16 Port) {
  UINT8 Value;
  // "Nd" allows an immediate for ports 0 to 255 and DX for the others. The "memory" clobber keeps
  // the compiler from moving memory accesses across the port access.
  __asm__ __volatile__("inb %w1, %b0" : "=a"(Value) : "Nd"(Port) : "memory");
  return Value;
}

UINT16 IoRead16(UINT16 Port) {
  UINT16 Value;
  __asm__ __volatile__("inw %w1, %w0" : "=a"(Value) : "Nd"(Port) : "memory");
  return Value;
}

UINT32 IoRead32(UINT16 Port) {
  UINT32 Value;
  __asm__ __volatile__("inl %w1, %0" : "=a"(Value) : "Nd"(Port) : "memory");
  return Value;
}

VOID IoWrite8(UINT16 Port, UINT8 Value) { __asm__ __volatile__("outb %b0, %w1" : : "a"(Value), "Nd"(Port) : "memory"); }
VOID IoWrite16(UINT16 Port, UINT16 Value) { __asm__ __volatile__("outw %w0, %w1" : : "a"(Value), "Nd"(Port) : "memory"); }
VOID IoWrite32(UINT16 Port, UINT32 Value) { __asm__ __volatile__("outl %0, %w1" : : "a"(Value), "Nd"(Port) : "memory"); }

namespace {

template <typename T>
T MmioRead(UINT64 Address) {
  // Without volatile the compiler could merge or drop repeated reads of a register.
  return *reinterpret_cast<volatile T*>(static_cast<UINTN>(Address));
}

template <typename T>
VOID MmioWrite(UINT64 Address, T Value) {
  *reinterpret_cast<volatile T*>(static_cast<UINTN>(Address)) = Value;
}

}  // namespace

UINT8 MmioRead8(UINT64 Address) { return MmioRead<UINT8>(Address); }
UINT16 MmioRead16(UINT64 Address) { return MmioRead<UINT16>(Address); }
UINT32 MmioRead32(UINT64 Address) { return MmioRead<UINT32>(Address); }
UINT64 MmioRead64(UINT64 Address) { return MmioRead<UINT64>(Address); }
VOID MmioWrite8(UINT64 Address, UINT8 Value) { MmioWrite<UINT8>(Address, Value); }
VOID MmioWrite16(UINT64 Address, UINT16 Value) { MmioWrite<UINT16>(Address, Value); }
VOID MmioWrite32(UINT64 Address, UINT32 Value) { MmioWrite<UINT32>(Address, Value); }
VOID MmioWrite64(UINT64 Address, UINT64 Value) { MmioWrite<UINT64>(Address, Value); }

UINT64 ReadMsr(UINT32 Index) {
  UINT32 Low;
  UINT32 High;
  __asm__ __volatile__("rdmsr" : "=a"(Low), "=d"(High) : "c"(Index));
  // rdmsr answers in EDX:EAX. High is widened before the shift, since shifting a 32-bit value by
  // 32 is undefined.
  return (static_cast<UINT64>(High) << 32) | Low;
}

VOID WriteMsr(UINT32 Index, UINT64 Value) {
  const UINT32 Low = static_cast<UINT32>(Value);
  const UINT32 High = static_cast<UINT32>(Value >> 32);
  __asm__ __volatile__("wrmsr" : : "c"(Index), "a"(Low), "d"(High) : "memory");
}

VOID Cpuid(UINT32 Leaf, UINT32 SubLeaf, UINT32 Regs[4]) {
  // cpuid overwrites all four registers, so each is an output; ECX is loaded as well because some
  // leaves select by it.
  __asm__ __volatile__("cpuid" : "=a"(Regs[0]), "=b"(Regs[1]), "=c"(Regs[2]), "=d"(Regs[3]) : "a"(Leaf), "c"(SubLeaf));
}

UINT64 ReadTsc() {
  UINT32 Low;
  UINT32 High;
  // rdtsc does not serialize, so neighbouring instructions may execute before or after it.
  __asm__ __volatile__("rdtsc" : "=a"(Low), "=d"(High));
  return (static_cast<UINT64>(High) << 32) | Low;
}
