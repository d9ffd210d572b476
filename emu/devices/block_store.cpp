// Image files and sparse memory behind the drives: see block_store.h.
#include "emu/devices/block_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace emu {

// Keeps a drive's bytes in an image file or in a map of 4096-byte chunks; Fd_ tells which, being
// -1 for memory. Read and Write test the range first, then either loop over pread and pwrite at
// explicit offsets or let EachChunk split the range. Chunks exist only once written, and missing
// ones read as zeros. OpenFile and InMemory are the only ways to make a store, and the store owns
// its descriptor.
std::unique_ptr<BlockStore> BlockStore::OpenFile(const std::string& path, uint64_t size, bool* created,
                                                 std::string* error) {
  *created = false;
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  // Only a missing file leads to creation. A symbolic link fails with another error because of
  // O_NOFOLLOW, even when its target is missing.
  if (fd < 0 && errno == ENOENT) {
    if (size < kMinSize || size > kMaxSize || size % 512 != 0) {
      *error = path + ": a new image needs 1 MiB to 1 TiB in whole 512-byte blocks";
      return nullptr;
    }
    // O_EXCL makes this fail if the file appeared since the first open, rather than resize
    // somebody else's image.
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd >= 0 && ftruncate(fd, (off_t)size) != 0) {
      *error = path + ": cannot size the new image: " + strerror(errno);
      close(fd);
      // An empty file left behind would be refused by the size check on the next start.
      unlink(path.c_str());
      return nullptr;
    }
    *created = fd >= 0;
  }
  if (fd < 0) {
    *error = path + ": " + strerror(errno);
    return nullptr;
  }
  struct stat st;
  // Checking the descriptor rather than the path judges the very file that was opened.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (uint64_t)st.st_size < kMinSize ||
      (uint64_t)st.st_size > kMaxSize || st.st_size % 512 != 0) {
    *error = path + ": not an image of whole 512-byte blocks between 1 MiB and 1 TiB";
    close(fd);
    return nullptr;
  }
  std::unique_ptr<BlockStore> store(new BlockStore);
  store->Fd_ = fd;
  store->Path_ = path;
  store->Size_ = (uint64_t)st.st_size;
  return store;
}

std::unique_ptr<BlockStore> BlockStore::InMemory(uint64_t size) {
  std::unique_ptr<BlockStore> store(new BlockStore);
  // Only the upper limit applies here; the minimum and the multiple of 512 are asked of image
  // files alone.
  store->Size_ = size > kMaxSize ? kMaxSize : size;
  return store;
}

BlockStore::~BlockStore() {
  if (Fd_ >= 0) close(Fd_);
}

bool BlockStore::InRange(uint64_t offset, size_t count) const {
  // Testing the offset first keeps the subtraction from wrapping, and lets an empty range end
  // exactly at Size_.
  return offset <= Size_ && count <= Size_ - offset;
}

// Splits [offset, offset + count) at the memory chunks: fn(chunk base,
// offset within it, bytes done before, bytes in this chunk).
template <typename Fn>
void BlockStore::EachChunk(uint64_t offset, size_t count, Fn fn) {
  size_t done = 0;
  while (done < count) {
    uint64_t at = offset + done;
    uint64_t base = at / kChunk * kChunk;
    size_t within = (size_t)(at - base);
    // The piece ends at the request's end or the chunk's, whichever is first: 10000 bytes at 3000
    // split into 1096, 4096, 4096 and 712.
    size_t n = count - done < kChunk - within ? count - done : (size_t)(kChunk - within);
    fn(base, within, done, n);
    done += n;
  }
}

bool BlockStore::Read(uint64_t offset, void* buffer, size_t count) {
  if (!InRange(offset, count) || (count && !buffer)) return false;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  if (Fd_ >= 0) {
    while (count > 0) {
      ssize_t n = pread(Fd_, out, count, (off_t)offset);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      if (n == 0) {  // a file shortened behind our back reads as zeros
        memset(out, 0, count);
        return true;
      }
      out += n;
      offset += (uint64_t)n;
      count -= (size_t)n;
    }
    return true;
  }
  EachChunk(offset, count, [&](uint64_t base, size_t within, size_t done, size_t n) {
    // A lookup with find, unlike operator[], creates no chunk, so reading takes no room.
    auto it = Chunks_.find(base);
    if (it == Chunks_.end()) memset(out + done, 0, n);
    else memcpy(out + done, it->second.data() + within, n);
  });
  return true;
}

bool BlockStore::Write(uint64_t offset, const void* buffer, size_t count) {
  if (!InRange(offset, count) || (count && !buffer)) return false;
  const uint8_t* in = static_cast<const uint8_t*>(buffer);
  if (Fd_ >= 0) {
    while (count > 0) {
      ssize_t n = pwrite(Fd_, in, count, (off_t)offset);
      if (n < 0 && errno == EINTR) continue;
      // Zero progress counts as failure, since retrying could loop forever. Earlier pieces may
      // already be written.
      if (n <= 0) return false;
      in += n;
      offset += (uint64_t)n;
      count -= (size_t)n;
    }
    return true;
  }
  EachChunk(offset, count, [&](uint64_t base, size_t within, size_t done, size_t n) {
    std::vector<uint8_t>& chunk = Chunks_[base];
    // A new chunk is filled to full size at once, so Read can copy from any part of it and finds
    // zeros around the written bytes.
    if (chunk.empty()) chunk.assign(kChunk, 0);
    memcpy(chunk.data() + within, in + done, n);
  });
  return true;
}

bool BlockStore::Flush() { return Fd_ < 0 || fdatasync(Fd_) == 0; }

}  // namespace emu
