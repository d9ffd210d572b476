// Helpers shared by the runtime module's tests: a scratch directory removed
// at the end of the test, and whole-file reads and writes.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace emu::testing {

// Gives a test a fresh directory that lives as long as the object, plus free functions to read,
// overwrite and probe files by path. A test joins a name to the directory with File() and passes
// the result to those functions.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "velk-runtime-XXXXXX").string();
    char* p = mkdtemp(tmpl.data());
    // When mkdtemp fails, Path_ stays empty and the destructor has nothing to remove.
    if (p) Path_ = p;
  }
  ~TempDir() {
    // Passing ec makes remove_all report file errors there instead of throwing out of the
    // destructor.
    std::error_code ec;
    if (!Path_.empty()) std::filesystem::remove_all(Path_, ec);
  }
  const std::string& Path() const { return Path_; }
  std::string File(const std::string& name) const { return Path_ + "/" + name; }

 private:
  std::string Path_;
};

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
}

inline bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

}  // namespace emu::testing
