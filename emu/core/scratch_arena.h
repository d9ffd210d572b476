// Temporary storage for the core's own frames that call out into image or
// host code. Such a call may end with a longjmp (EndBoot, Exit) that skips
// the frame's destructors; blocks taken from the arena are then released by
// whoever catches the jump (RunBoot, StartImage), so nothing leaks.
#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

namespace emu {

class ScratchArena {
 public:
  ScratchArena() = default;
  ~ScratchArena() { ReleaseTo(0); }
  ScratchArena(const ScratchArena&) = delete;
  ScratchArena& operator=(const ScratchArena&) = delete;

  // Zeroed storage of `bytes` bytes (at least one).
  void* Alloc(size_t bytes);
  void Free(void* block);
  // Marks taken before a jump point and released to when a jump lands there.
  size_t Mark() const { return Blocks_.size(); }
  void ReleaseTo(size_t mark);

 private:
  std::vector<void*> Blocks_;
};

// A fixed-size array of trivially copyable T in the arena, freed on scope exit.
template <class T>
class ScratchArray {
  static_assert(std::is_trivially_copyable<T>::value, "scratch arrays hold plain records");

 public:
  ScratchArray(ScratchArena& arena, size_t count)
      : Arena_(arena), Data_(static_cast<T*>(arena.Alloc(count * sizeof(T)))), Size_(count) {}
  ~ScratchArray() { Arena_.Free(Data_); }
  ScratchArray(const ScratchArray&) = delete;
  ScratchArray& operator=(const ScratchArray&) = delete;

  T* Data() { return Data_; }
  size_t Size() const { return Size_; }
  T& operator[](size_t i) { return Data_[i]; }

 private:
  ScratchArena& Arena_;
  T* Data_;
  size_t Size_;
};

}  // namespace emu
