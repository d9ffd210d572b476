// The fuzz targets' file helper.
#include "fuzz/fuzz_support.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/core/pool_memory.h"
#include "engine/forms/setup_database.h"

namespace fuzz {

// Reads whole files as bytes and, on top of that, gives the targets one setup database per
// process, held in a platform pool buffer.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void LoadDatabaseOnce(const char* path) {
  static bool loaded = false;
  if (loaded) return;
  loaded = true;
  Platform();
  std::vector<uint8_t> db = ReadFile(path);
  // An empty file still asks for one byte, so a null result means that the allocation failed.
  UINT8* copy = static_cast<UINT8*>(PoolAlloc(db.size() != 0 ? db.size() : 1));
  if (copy == nullptr) std::abort();
  memcpy(copy, db.data(), db.size());
  if (EFI_ERROR(SetupDataLoadFromBuffer(copy, db.size()))) {
    std::fprintf(stderr, "fuzz: the database %s is refused\n", path);
    std::abort();
  }
  PoolFree(SetupDataBindTables());
}

}  // namespace fuzz
