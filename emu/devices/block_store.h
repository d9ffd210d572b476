// BlockStore: the bytes behind a simulated drive, either an image file on
// the host (created sparse when missing) or sparse memory. Every access is
// checked against the size; nothing reads or writes past the end.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace emu {

class BlockStore {
 public:
  static constexpr uint64_t kMaxSize = 1ULL << 40;  // 1 TiB
  static constexpr uint64_t kMinSize = 1ULL << 20;  // 1 MiB

  // Opens the image file, or creates it sparse with `size` bytes when it
  // does not exist (*created then true). An existing file keeps its own
  // size, which must be a multiple of 512 within kMinSize..kMaxSize.
  static std::unique_ptr<BlockStore> OpenFile(const std::string& path, uint64_t size, bool* created,
                                              std::string* error);
  // Zero-filled memory of `size` bytes that takes room only where written.
  static std::unique_ptr<BlockStore> InMemory(uint64_t size);
  ~BlockStore();
  BlockStore(const BlockStore&) = delete;
  BlockStore& operator=(const BlockStore&) = delete;

  uint64_t Size() const { return Size_; }
  // False when [offset, offset + count) leaves the store or the host fails.
  bool Read(uint64_t offset, void* buffer, size_t count);
  bool Write(uint64_t offset, const void* buffer, size_t count);
  bool Flush();
  const std::string& Path() const { return Path_; }

 private:
  static constexpr uint64_t kChunk = 4096;
  BlockStore() = default;
  bool InRange(uint64_t offset, size_t count) const;
  template <typename Fn>
  void EachChunk(uint64_t offset, size_t count, Fn fn);

  int Fd_ = -1;
  std::string Path_;
  uint64_t Size_ = 0;
  std::map<uint64_t, std::vector<uint8_t>> Chunks_;  // memory stores
};

}  // namespace emu
