// The board's address decoding: see bus_map.h.
#include "emu/board/bus_map.h"

#include <algorithm>

namespace emu {

// Keeps the claimed ranges sorted by base and free of overlaps, so at most one range can hold an
// address and Find needs to test only one candidate. Read and Write pass that range's handler an
// offset and cut values to the access width.
bool BusMap::Register(uint64_t base, uint64_t size, BusReadFn read, BusWriteFn write) {
  // Using size - 1 lets a range end exactly at the top address without counting as a wrap.
  if (size == 0 || base + (size - 1) < base) return false;
  uint64_t last = base + (size - 1);
  for (const Range& r : Ranges_) {
    uint64_t rLast = r.Base + (r.Size - 1);
    if (base <= rLast && r.Base <= last) return false;
  }
  Range range{base, size, std::move(read), std::move(write)};
  auto at = std::upper_bound(Ranges_.begin(), Ranges_.end(), base,
                             [](uint64_t b, const Range& r) { return b < r.Base; });
  Ranges_.insert(at, std::move(range));
  return true;
}

bool BusMap::Unregister(uint64_t base) {
  for (auto it = Ranges_.begin(); it != Ranges_.end(); ++it) {
    if (it->Base == base) {
      Ranges_.erase(it);
      return true;
    }
  }
  return false;
}

const BusMap::Range* BusMap::Find(uint64_t address) const {
  auto at = std::upper_bound(Ranges_.begin(), Ranges_.end(), address,
                             [](uint64_t a, const Range& r) { return a < r.Base; });
  if (at == Ranges_.begin()) return nullptr;
  // The last range starting at or below the address is the only one that can contain it.
  const Range& r = *(at - 1);
  return address - r.Base < r.Size ? &r : nullptr;
}

uint64_t BusMap::Read(uint64_t address, uint8_t width, bool* claimed) const {
  const Range* r = Find(address);
  if (claimed) *claimed = r != nullptr;
  // An invalid width never reaches a handler, though claimed has already been set.
  if (!ValidWidth(width)) return ~0ULL;
  if (!r || !r->ReadFn) return AllOnes(width);
  return r->ReadFn(address - r->Base, width) & AllOnes(width);
}

void BusMap::Write(uint64_t address, uint8_t width, uint64_t value, bool* claimed) const {
  const Range* r = Find(address);
  if (claimed) *claimed = r != nullptr;
  if (!r || !r->WriteFn || !ValidWidth(width)) return;
  r->WriteFn(address - r->Base, width, value & AllOnes(width));
}

}  // namespace emu
