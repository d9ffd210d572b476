// Scratch storage that survives a longjmp across its frame: see scratch_arena.h.
#include "emu/core/scratch_arena.h"

#include <cstdlib>

namespace emu {

void* ScratchArena::Alloc(size_t bytes) {
  void* block = calloc(1, bytes ? bytes : 1);
  if (!block) abort();
  Blocks_.push_back(block);
  return block;
}

void ScratchArena::Free(void* block) {
  for (size_t i = Blocks_.size(); i-- > 0;) {
    if (Blocks_[i] == block) {
      Blocks_.erase(Blocks_.begin() + (ptrdiff_t)i);
      free(block);
      return;
    }
  }
}

void ScratchArena::ReleaseTo(size_t mark) {
  while (Blocks_.size() > mark) {
    free(Blocks_.back());
    Blocks_.pop_back();
  }
}

}  // namespace emu
