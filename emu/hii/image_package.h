// An image package decoded: one entry per image id (the block bytes as
// published, a duplicate or nothing) and the palettes; images decode to
// BLT pixels. Parsing bounds every block by the package length.
#pragma once

#include <cstdint>
#include <vector>

#include "uefi/hii/hii_image_package.h"
#include "uefi/protocol/graphics_output.h"

namespace emu::hii {

struct DecodedImage {
  uint32_t Flags = 0;  // EFI_IMAGE_TRANSPARENT
  uint16_t Width = 0;
  uint16_t Height = 0;
  std::vector<EFI_GRAPHICS_OUTPUT_BLT_PIXEL> Pixels;  // rows top to bottom
};

class ImagePackage {
 public:
  // @retval EFI_INVALID_PARAMETER  A block or the palette information overruns the package, a
  //                                block type is unknown, a palette index is missing, or no END.
  static EFI_STATUS Parse(const uint8_t* pkg, size_t size, ImagePackage* out);
  bool Serialize(std::vector<uint8_t>* out) const;

  size_t Count() const { return Entries_.size(); }
  // @retval EFI_NOT_FOUND    No image has this id.
  // @retval EFI_UNSUPPORTED  The image is JPEG or PNG, which the platform does not decode.
  EFI_STATUS Decode(EFI_IMAGE_ID id, DecodedImage* out) const;
  // Adds a 24-bit image (transparent when image.Flags says so); false when
  // the id space is full.
  bool Append(const DecodedImage& image, EFI_IMAGE_ID* id);
  // @retval EFI_NOT_FOUND  No image has this id.
  EFI_STATUS Replace(EFI_IMAGE_ID id, const DecodedImage& image);

 private:
  struct Entry {
    enum class Kind : uint8_t { Missing, Block, Duplicate };
    Kind K = Kind::Missing;
    std::vector<uint8_t> Raw;  // Block: the whole block
    EFI_IMAGE_ID DupOf = 0;
  };
  EFI_STATUS ParseBlocks(const uint8_t* p, size_t size);
  EFI_STATUS ParsePalettes(const uint8_t* p, size_t size);
  static std::vector<uint8_t> Encode24(const DecodedImage& image);
  const Entry* Find(EFI_IMAGE_ID id) const;

  std::vector<Entry> Entries_;
  std::vector<std::vector<EFI_HII_RGB_PIXEL>> Palettes_;
};

}  // namespace emu::hii
