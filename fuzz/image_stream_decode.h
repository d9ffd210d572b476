// The image cache's decoding of a file's bytes: the decoder its signature
// chooses, over a memory stream; the bitmap, when one comes back, freed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzz {

void DecodeThroughImageCacheDecoders(const uint8_t* data, size_t size);

}  // namespace fuzz
