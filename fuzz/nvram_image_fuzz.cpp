// The platform's NVRAM store file reader: the input is a store file (the
// volume header, the variable store and its records), parsed as the
// platform parses the file it keeps the variables in.
#include <string>

#include "emu/runtime/nvram_image.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  emu::NvramImage image;
  std::string error;
  emu::ParseNvramImage(data, size, &image, &error);
  return 0;
}
