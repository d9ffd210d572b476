// The BMP decoders: the power-on screen's (to a Graphics Output buffer)
// and the image cache's (through a memory stream).
#include "engine/core/pool_memory.h"
#include "engine/post/bmp_decoder.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/image_stream_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Platform();
  fuzz::RunInput([&] {
    VOID* blt = nullptr;
    UINTN bltSize = 0, height = 0, width = 0;
    if (!EFI_ERROR(ConvertBmpToBlt(data, size, &blt, &bltSize, &height, &width))) PoolFree(blt);
    fuzz::DecodeThroughImageCacheDecoders(data, size);
  });
  return 0;
}
