// The PNG decoder of the image cache (libpng over a memory stream).
#include "fuzz/fuzz_support.h"
#include "fuzz/image_stream_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Platform();
  fuzz::RunInput([&] { fuzz::DecodeThroughImageCacheDecoders(data, size); });
  return 0;
}
