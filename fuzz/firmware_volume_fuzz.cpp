// The platform's firmware-image walker: the input is a firmware image (or
// one volume), its volumes found and parsed with their files, every file's
// section stream flattened (LZMA sections decoded) and every section read.
#include <string>
#include <vector>

#include "emu/fv/image/fv_image.h"
#include "emu/fv/image/section_tree.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> image(data, data + size);
  std::vector<emu::FdVolume> volumes;
  std::vector<std::string> problems;
  emu::ParseFirmwareImage(image, &volumes, &problems);
  emu::FvImage single;
  std::string error;
  if (emu::FvImage::Parse(data, size, &single, &error) == EFI_SUCCESS) volumes.push_back({0, std::move(single)});
  for (const emu::FdVolume& volume : volumes) {
    for (const emu::FvFile& file : volume.Image.Files()) {
      std::vector<uint8_t> out;
      for (size_t instance = 0; instance < 4; instance++)
        volume.Image.ReadSection(file, EFI_SECTION_ALL, instance, &out);
      if (file.DataSize != 0) {
        emu::SectionTree tree;
        tree.Parse(volume.Image.FileData(file), file.DataSize, &error);
      }
    }
  }
  return 0;
}
