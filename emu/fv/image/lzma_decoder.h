// Decoding of the data of an LZMA GUID-defined section: 5 property bytes,
// the 64-bit uncompressed size, then the stream, with the declared size
// bounded before anything is allocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "uefi/uefi_base.h"

namespace emu {

// Largest uncompressed size a section may declare.
constexpr uint64_t kMaxLzmaDecodedSize = 256ull * 1024 * 1024;

// Decodes data[0..size) into *out (replaced only on success).
// @retval EFI_SUCCESS           *out holds exactly the declared size.
// @retval EFI_VOLUME_CORRUPTED  Short header, bad properties, truncated or
//                               inconsistent stream (*error says which).
// @retval EFI_OUT_OF_RESOURCES  The declared size is above maxSize.
EFI_STATUS DecodeLzmaSectionData(const uint8_t* data, size_t size, uint64_t maxSize, std::vector<uint8_t>* out,
                                 std::string* error);

}  // namespace emu
