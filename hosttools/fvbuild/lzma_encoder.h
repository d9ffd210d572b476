// LZMA encoding of a GUID-defined section's data: 5 property bytes, the
// 64-bit uncompressed size, then the stream (no end marker).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fvbuild {

// Encodes data into *out (replaced only on success); false with *error set
// when the encoder fails.
bool EncodeLzmaSectionData(const uint8_t* data, size_t size, std::vector<uint8_t>* out, std::string* error);

}  // namespace fvbuild
