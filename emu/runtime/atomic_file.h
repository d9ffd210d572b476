// Whole-file reads with a size bound, and crash-safe whole-file writes
// (temp file, fsync, rename, fsync of the directory) for the NVRAM and RTC
// files of the platform. A test hook can stop a write part way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace emu {

enum class FileReadResult { Ok, NotFound, TooLarge, Error };

// Reads all of path when it holds at most maxBytes. *error says what went
// wrong for anything but Ok; *out is written only on Ok.
FileReadResult ReadWholeFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>* out,
                             std::string* error);

// Replaces path with data so that a crash at any point leaves either the old
// or the new content: writes path.tmp, fsyncs it, renames it over path and
// fsyncs the directory. False (and *error) on failure; path is then untouched.
bool WriteFileAtomically(const std::string& path, const void* data, size_t size, std::string* error);

// Test hook for WriteFileAtomically. When installed, the write of the temp
// file stops after StopAfterBytes bytes and OnStop runs (a test makes it
// kill the process); when OnStop returns, the write fails like a device
// error. AfterRename, when set, runs once the rename is done and before the
// directory fsync.
struct AtomicWriteFault {
  size_t StopAfterBytes = SIZE_MAX;
  std::function<void()> OnStop;
  std::function<void()> AfterRename;
};
// Installs (or, with nullptr, removes) the hook for the whole process.
void SetAtomicWriteFaultForTest(const AtomicWriteFault* fault);

// A path beside `path` that does not exist yet: path + suffix, then
// path + suffix + ".1", ".2", ...
std::string UnusedSiblingPath(const std::string& path, const std::string& suffix);

}  // namespace emu
