// Driver images as the host platform runs them: an x86-64 ELF shared object
// plays the PE32+ image. InspectElfImage checks every header and table it
// reads against the bytes; LoadElfImage maps a fresh copy with the host
// dynamic loader (from a memory file, so each load gets its own globals).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "uefi/uefi_base.h"

namespace emu {

struct ElfImageInfo {
  uint64_t Entry = 0;      // e_entry, relative to the load base
  uint64_t LowVaddr = 0;   // lowest PT_LOAD address
  uint64_t HighVaddr = 0;  // end of the highest PT_LOAD segment
  bool HasHii = false;     // a non-allocated ".hii" section
  uint64_t HiiOffset = 0;
  uint64_t HiiSize = 0;
};

bool LooksLikeElf(const uint8_t* bytes, size_t size);

/// @retval EFI_SUCCESS      A loadable x86-64 shared object; *Info describes it.
/// @retval EFI_UNSUPPORTED  An ELF file of another class, byte order, machine or type.
/// @retval EFI_LOAD_ERROR   Truncated or inconsistent headers, or no entry point.
EFI_STATUS InspectElfImage(const uint8_t* bytes, size_t size, ElfImageInfo* info, std::string* error);

// A loaded image: the host loader's handle and the memory file behind it
// (kept open while loaded, so no two images share a file name).
struct ElfLibrary {
  void* Handle = nullptr;
  int File = -1;
};

/// @retval EFI_LOAD_ERROR   The host loader refused the object (*Error says why).
EFI_STATUS LoadElfImage(const uint8_t* bytes, size_t size, ElfLibrary* library, uintptr_t* base, std::string* error);
void UnloadElfImage(ElfLibrary* library);

}  // namespace emu
