// Allocation functions of the driver's host test program: zero-filled
// blocks like the driver's own operator new gives, so driver code under test
// sees the memory it sees in the image. Host code in the program shares
// them, which costs nothing but the zeroing.
#include <cstdlib>
#include <new>

// Blocks handed out so far (tests that check a path allocates nothing read
// it before and after; they declare it themselves).
std::size_t gTestNewBlocks = 0;

namespace {

void* Zeroed(std::size_t size) {
  gTestNewBlocks++;
  void* block = std::calloc(1, size == 0 ? 1 : size);
  if (block == nullptr) {
    throw std::bad_alloc();
  }
  return block;
}

}  // namespace

void* operator new(std::size_t size) { return Zeroed(size); }
void* operator new[](std::size_t size) { return Zeroed(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  gTestNewBlocks++;
  return std::calloc(1, size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  gTestNewBlocks++;
  return std::calloc(1, size == 0 ? 1 : size);
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
