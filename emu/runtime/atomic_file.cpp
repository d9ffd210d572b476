// Bounded whole-file reads and crash-safe whole-file writes: see atomic_file.h.
#include "emu/runtime/atomic_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>

namespace emu {

namespace {

// Reads whole files up to a size limit, and replaces files by way of a temporary sibling. A write
// fills path.tmp in chunks, syncs and closes it, renames it over path and then syncs the
// directory; a failure before the rename removes the temporary file. gWriteFault is shared by the
// whole process and has no lock. It is null unless a test installed a hook, and it is consulted
// while the chunks are written and again after the rename.
std::unique_ptr<AtomicWriteFault> gWriteFault;

// Reads errno, so it has to run straight after the failing call, before a close or unlink can
// change it.
std::string ErrnoText(const char* what, const std::string& path) {
  return std::string(what) + " " + path + ": " + strerror(errno);
}

// Gives "." for a bare name, "/" for a file in the root, and "out" for "out/nvram.vars".
std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Writes all of data to fd, honouring the test hook. False on failure.
bool WriteAll(int fd, const uint8_t* data, size_t size, const std::string& path, std::string* error) {
  size_t limit = gWriteFault ? gWriteFault->StopAfterBytes : SIZE_MAX;
  size_t done = 0;
  while (done < size) {
    // Without a hook limit is SIZE_MAX, which done cannot reach inside this loop, so gWriteFault
    // is not null here. A limit at or above size never fires and the write succeeds.
    if (done >= limit) {
      if (gWriteFault->OnStop) gWriteFault->OnStop();
      *error = "write of " + path + " stopped by the test hook after " + std::to_string(done) + " bytes";
      return false;
    }
    size_t chunk = size - done;
    if (chunk > 4096) chunk = 4096;
    // Cuts the chunk so that the stop falls exactly on the limit: with 5000 of 9000 bytes allowed,
    // the writes are 4096 and 904.
    if (chunk > limit - done) chunk = limit - done;
    ssize_t n = write(fd, data + done, chunk);
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as a failure too, as the loop could otherwise spin without
    // progress.
    if (n <= 0) {
      *error = ErrnoText("cannot write", path);
      return false;
    }
    done += (size_t)n;
  }
  return true;
}

// A rename is an entry in the directory, so it is the directory that must be synced for the new
// name to last through a power loss.
bool SyncDirectory(const std::string& dir, std::string* error) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    *error = ErrnoText("cannot open directory", dir);
    return false;
  }
  bool ok = fsync(fd) == 0;
  if (!ok) *error = ErrnoText("cannot fsync directory", dir);
  close(fd);
  return ok;
}

}  // namespace

FileReadResult ReadWholeFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>* out,
                             std::string* error) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // Saved first, because building the error text may change errno.
    bool missing = errno == ENOENT;
    *error = ErrnoText("cannot open", path);
    return missing ? FileReadResult::NotFound : FileReadResult::Error;
  }
  struct stat st;
  // Only a regular file has a st_size that tells how much there is to read.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *error = path + " is not a regular file";
    close(fd);
    return FileReadResult::Error;
  }
  // Checked before the buffer is allocated, so maxBytes also bounds the memory used.
  if ((uint64_t)st.st_size > maxBytes) {
    *error = path + " holds " + std::to_string((uint64_t)st.st_size) + " bytes, more than the " +
             std::to_string(maxBytes) + " allowed";
    close(fd);
    return FileReadResult::TooLarge;
  }
  std::vector<uint8_t> bytes((size_t)st.st_size);
  size_t done = 0;
  // Reads up to the size seen by fstat; bytes appended since then are left out.
  while (done < bytes.size()) {
    ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = ErrnoText("cannot read", path);
      close(fd);
      return FileReadResult::Error;
    }
    if (n == 0) break;  // shrank while reading: keep what is there
    done += (size_t)n;
  }
  close(fd);
  bytes.resize(done);
  *out = std::move(bytes);
  return FileReadResult::Ok;
}

bool WriteFileAtomically(const std::string& path, const void* data, size_t size, std::string* error) {
  // A sibling is in the same directory, as rename cannot move a file between file systems. A
  // leftover from an earlier crash is truncated by the open.
  std::string tmp = path + ".tmp";
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    *error = ErrnoText("cannot create", tmp);
    return false;
  }
  bool ok = WriteAll(fd, static_cast<const uint8_t*>(data), size, tmp, error);
  // The data must be on disk before the rename, or a crash could leave the new name on incomplete
  // content.
  if (ok && fsync(fd) != 0) {
    *error = ErrnoText("cannot fsync", tmp);
    ok = false;
  }
  // Closes the descriptor even after a failure, but then keeps the first error text.
  if (close(fd) != 0 && ok) {
    *error = ErrnoText("cannot close", tmp);
    ok = false;
  }
  if (ok && rename(tmp.c_str(), path.c_str()) != 0) {
    *error = ErrnoText("cannot rename over", path);
    ok = false;
  }
  if (!ok) {
    unlink(tmp.c_str());
    return false;
  }
  if (gWriteFault && gWriteFault->AfterRename) gWriteFault->AfterRename();
  // The new content is in place; a failed directory sync only weakens
  // durability, so it is reported but the write stands.
  std::string dirError;
  // *error can therefore be set although the result is true, so callers must go by the result.
  if (!SyncDirectory(DirectoryOf(path), &dirError)) *error = dirError;
  return true;
}

// Keeps a copy, so the caller's object need not outlive the call.
void SetAtomicWriteFaultForTest(const AtomicWriteFault* fault) {
  if (fault)
    gWriteFault = std::make_unique<AtomicWriteFault>(*fault);
  else
    gWriteFault.reset();
}

std::string UnusedSiblingPath(const std::string& path, const std::string& suffix) {
  std::string candidate = path + suffix;
  struct stat st;
  // lstat does not follow links, so a dangling link counts as taken. The name is only found, not
  // reserved.
  for (unsigned n = 1; lstat(candidate.c_str(), &st) == 0; ++n)
    candidate = path + suffix + "." + std::to_string(n);
  return candidate;
}

}  // namespace emu
