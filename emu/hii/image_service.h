// The images of the HII database by package list and id, with the HII
// Image protocol's semantics, and drawing images onto BLT bitmaps.
// Transparency: a transparent draw leaves the destination where the image
// pixel is black (0,0,0); palette images of the *_TRANS block types decode
// their index 0 to black. Draws are always clipped to the destination.
#pragma once

#include "emu/hii/package_database.h"
#include "uefi/protocol/hii_image.h"

namespace emu::hii {

class ImageService {
 public:
  explicit ImageService(PackageDatabase& db) : Db_(db) {}

  // Adds a 24-bit image to the list's image package (made when missing).
  // @retval EFI_INVALID_PARAMETER  id, image or its bitmap is null.
  // @retval EFI_NOT_FOUND          No list has this handle.
  // @retval EFI_OUT_OF_RESOURCES   The id space or the package is full.
  EFI_STATUS NewImage(EFI_HII_HANDLE list, EFI_IMAGE_ID* id, const EFI_IMAGE_INPUT* image);
  // @retval EFI_INVALID_PARAMETER  id is 0.
  // @retval EFI_NOT_FOUND          No list, or no image with this id.
  // @retval EFI_UNSUPPORTED        A JPEG or PNG image.
  EFI_STATUS GetImage(EFI_HII_HANDLE list, EFI_IMAGE_ID id, DecodedImage* out);
  // @retval EFI_INVALID_PARAMETER  image or its bitmap is null, or id is 0.
  // @retval EFI_NOT_FOUND          No list, or no image with this id.
  EFI_STATUS SetImage(EFI_HII_HANDLE list, EFI_IMAGE_ID id, const EFI_IMAGE_INPUT* image);

  // Whether a draw with these flags is transparent for an image with imageFlags.
  static bool Transparent(EFI_HII_DRAW_FLAGS flags, UINT32 imageFlags);
  // Draws w x h pixels of src at (x, y) of dst (dstW x dstH), clipped.
  static void Draw(const EFI_GRAPHICS_OUTPUT_BLT_PIXEL* src, size_t w, size_t h, bool transparent,
                   EFI_GRAPHICS_OUTPUT_BLT_PIXEL* dst, size_t dstW, size_t dstH, size_t x, size_t y);

 private:
  static DecodedImage FromInput(const EFI_IMAGE_INPUT& image);
  PackageDatabase& Db_;
};

}  // namespace emu::hii
