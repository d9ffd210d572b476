// BusMap: the board's I/O-port and memory-mapped address decoding. Devices
// register a range with read and write handlers; accesses nobody claims read
// as all ones and are dropped on write.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace emu {

// Handlers get the offset of the access from the start of their range.
using BusReadFn = std::function<uint64_t(uint64_t offset, uint8_t width)>;
using BusWriteFn = std::function<void(uint64_t offset, uint8_t width, uint64_t value)>;

// All ones in the low `width` bytes (width 1, 2, 4 or 8).
constexpr uint64_t AllOnes(uint8_t width) { return width >= 8 ? ~0ULL : ((1ULL << (width * 8)) - 1); }
constexpr bool ValidWidth(uint8_t width) { return width == 1 || width == 2 || width == 4 || width == 8; }

class BusMap {
 public:
  // False (and nothing registered) when size is 0, the range wraps past the
  // top of the space, or it overlaps a registered range.
  bool Register(uint64_t base, uint64_t size, BusReadFn read, BusWriteFn write);
  // True when a range starting at base was removed.
  bool Unregister(uint64_t base);

  // Dispatch by the address of the first byte. `claimed` (optional) says
  // whether a range took the access.
  uint64_t Read(uint64_t address, uint8_t width, bool* claimed = nullptr) const;
  void Write(uint64_t address, uint8_t width, uint64_t value, bool* claimed = nullptr) const;

 private:
  struct Range {
    uint64_t Base;
    uint64_t Size;
    BusReadFn ReadFn;
    BusWriteFn WriteFn;
  };
  const Range* Find(uint64_t address) const;

  std::vector<Range> Ranges_;  // sorted by Base
};

}  // namespace emu
