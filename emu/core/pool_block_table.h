// The live pool blocks of the boot services by their address: an
// open-addressing hash table (linear probing, deletion by moving the
// entries after a hole back), so that an allocation or a free costs a probe
// or two and no node of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "uefi/uefi_base.h"

namespace emu {

struct PoolBlock {
  UINTN Size;
  EFI_MEMORY_TYPE Type;
  bool Internal;
};

class PoolBlockTable {
 public:
  // Adds Address (not null, not yet in the table).
  void Insert(VOID* address, const PoolBlock& block);
  // The block at Address, or null.
  const PoolBlock* Find(const VOID* address) const;
  // Removes Address; false when it is not in the table.
  bool Erase(const VOID* address);
  size_t Count() const { return Count_; }
  // Calls visit(address, block) for every block, in no particular order.
  template <typename Visit>
  void ForEach(Visit visit) const {
    for (const Slot& s : Slots_)
      if (s.Address != nullptr) visit(s.Address, s.Block);
  }
  void Clear();

 private:
  struct Slot {
    VOID* Address = nullptr;
    PoolBlock Block{};
  };
  size_t Home(const VOID* address) const;
  size_t FindSlot(const VOID* address) const;  // Slots_.size() when absent
  void Grow();

  std::vector<Slot> Slots_;  // a power of two long, at most 3/4 used
  size_t Count_ = 0;
};

}  // namespace emu
