/*
 * Finds a block's record by hashing its address to a home slot and probing forward, wrapping at
 * the end, until the address or an empty slot turns up. An empty slot ends a search, so none may
 * lie between an entry and its home; Erase closes the gaps it makes. Insert keeps a quarter of the
 * slots empty, so probes end. Pointers from Find hold only until the table next changes.
 */
#include "emu/core/pool_block_table.h"

namespace emu {

size_t PoolBlockTable::Home(const VOID* address) const {
  // Blocks are 16-byte aligned: mix the bits above that (Fibonacci hashing).
  uint64_t key = reinterpret_cast<uintptr_t>(address) >> 4;
  return static_cast<size_t>((key * 0x9E3779B97F4A7C15ULL) >> 32) & (Slots_.size() - 1);
}

size_t PoolBlockTable::FindSlot(const VOID* address) const {
  if (Slots_.empty() || address == nullptr) return Slots_.size();
  size_t mask = Slots_.size() - 1;
  for (size_t i = Home(address);; i = (i + 1) & mask) {
    if (Slots_[i].Address == address) return i;
    if (Slots_[i].Address == nullptr) return Slots_.size();
  }
}

void PoolBlockTable::Grow() {
  std::vector<Slot> old;
  old.swap(Slots_);
  // Home depends on the table length, so the entries are inserted afresh rather than copied
  // across.
  Slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{});
  Count_ = 0;
  for (const Slot& s : old)
    if (s.Address != nullptr) Insert(s.Address, s.Block);
}

void PoolBlockTable::Insert(VOID* address, const PoolBlock& block) {
  // At 1024 slots the 769th entry triggers growth, as 3076 exceeds 3072.
  if ((Count_ + 1) * 4 > Slots_.size() * 3) Grow();
  size_t mask = Slots_.size() - 1;
  size_t i = Home(address);
  while (Slots_[i].Address != nullptr) i = (i + 1) & mask;
  Slots_[i].Address = address;
  Slots_[i].Block = block;
  ++Count_;
}

const PoolBlock* PoolBlockTable::Find(const VOID* address) const {
  size_t i = FindSlot(address);
  return i == Slots_.size() ? nullptr : &Slots_[i].Block;
}

bool PoolBlockTable::Erase(const VOID* address) {
  size_t hole = FindSlot(address);
  if (hole == Slots_.size()) return false;
  size_t mask = Slots_.size() - 1;
  // Moves back every entry after the hole that its probe passed the hole
  // for, so that each entry stays reachable from its home slot.
  for (size_t i = (hole + 1) & mask; Slots_[i].Address != nullptr; i = (i + 1) & mask) {
    size_t home = Home(Slots_[i].Address);
    // With the hole at 5, an entry at 7 whose home is 6 stays, while one whose home is 4 moves
    // into the hole. The second form covers a probe that wrapped past the end.
    bool reachable = hole <= i ? (home > hole && home <= i) : (home > hole || home <= i);
    if (reachable) continue;
    Slots_[hole] = Slots_[i];
    hole = i;
  }
  Slots_[hole] = Slot{};
  --Count_;
  return true;
}

void PoolBlockTable::Clear() {
  Slots_.clear();
  Count_ = 0;
}

}  // namespace emu
