// HII images over the database's image packages.
#include "emu/hii/image_service.h"

namespace emu::hii {

// Creates, reads, replaces and draws images held in the database's package lists, working on the
// first image package of a list. Each such package is kept twice, as a parsed object in Images and
// as raw data in Bytes, and the two must stay in step. NewImage and SetImage therefore edit a
// copy, serialize it and store both forms only after success, so a refused request leaves the
// record as it was. Transparent and Draw work on their arguments alone and do not touch the
// database.
DecodedImage ImageService::FromInput(const EFI_IMAGE_INPUT& image) {
  DecodedImage d;
  d.Flags = image.Flags & EFI_IMAGE_TRANSPARENT;
  d.Width = image.Width;
  d.Height = image.Height;
  d.Pixels.assign(image.Bitmap, image.Bitmap + (size_t)image.Width * image.Height);
  return d;
}

EFI_STATUS ImageService::NewImage(EFI_HII_HANDLE handle, EFI_IMAGE_ID* id, const EFI_IMAGE_INPUT* image) {
  if (!id || !image || !image->Bitmap) return EFI_INVALID_PARAMETER;
  PackageListRecord* r = Db_.Find(handle);
  if (!handle || !r) return EFI_NOT_FOUND;
  // An early estimate, 3 bytes per pixel plus room for headers, that refuses a huge bitmap before
  // it is copied. Serialize makes the final check, as existing images count too.
  if ((size_t)image->Width * image->Height * 3 + 64 > EFI_HII_PACKAGE_MAX_LENGTH) return EFI_OUT_OF_RESOURCES;
  HiiPackage* target = nullptr;
  for (HiiPackage& p : r->List.Packages)
    if (p.Images && !target) target = &p;
  // A list without an image package starts from an empty one, so its first image gets id 1.
  ImagePackage copy = target ? *target->Images : ImagePackage();
  EFI_IMAGE_ID newId = 0;
  std::vector<uint8_t> bytes;
  if (!copy.Append(FromInput(*image), &newId) || !copy.Serialize(&bytes)) return EFI_OUT_OF_RESOURCES;
  if (!target) {
    // Adding an element can move the vector's storage, so target is taken from the vector
    // afterwards.
    r->List.Packages.emplace_back();
    target = &r->List.Packages.back();
  }
  // A new object replaces the old one instead of changing it, so another holder of the old pointer
  // keeps the old images.
  target->Images = std::make_shared<ImagePackage>(std::move(copy));
  target->Bytes = std::move(bytes);
  *id = newId;
  return EFI_SUCCESS;
}

EFI_STATUS ImageService::GetImage(EFI_HII_HANDLE handle, EFI_IMAGE_ID id, DecodedImage* out) {
  if (id == 0 || !out) return EFI_INVALID_PARAMETER;
  PackageListRecord* r = Db_.Find(handle);
  if (!handle || !r) return EFI_NOT_FOUND;
  // The search ends at the first image package, even if the id is not found there.
  for (const HiiPackage& p : r->List.Packages)
    if (p.Images) return p.Images->Decode(id, out);
  return EFI_NOT_FOUND;
}

EFI_STATUS ImageService::SetImage(EFI_HII_HANDLE handle, EFI_IMAGE_ID id, const EFI_IMAGE_INPUT* image) {
  if (id == 0 || !image || !image->Bitmap) return EFI_INVALID_PARAMETER;
  PackageListRecord* r = Db_.Find(handle);
  if (!handle || !r) return EFI_NOT_FOUND;
  for (HiiPackage& p : r->List.Packages) {
    if (!p.Images) continue;
    ImagePackage copy = *p.Images;
    EFI_STATUS s = copy.Replace(id, FromInput(*image));
    if (EFI_ERROR(s)) return s;
    std::vector<uint8_t> bytes;
    // Replacing can make the package larger, since palette images become 24-bit: an 8-bit bitmap
    // roughly triples.
    if (!copy.Serialize(&bytes)) return EFI_OUT_OF_RESOURCES;
    p.Images = std::make_shared<ImagePackage>(std::move(copy));
    p.Bytes = std::move(bytes);
    return EFI_SUCCESS;
  }
  return EFI_NOT_FOUND;
}

bool ImageService::Transparent(EFI_HII_DRAW_FLAGS flags, UINT32 imageFlags) {
  switch (flags & EFI_HII_DRAW_FLAG_TRANSPARENT) {
    case EFI_HII_DRAW_FLAG_FORCE_TRANS: return true;
    case EFI_HII_DRAW_FLAG_FORCE_OPAQUE: return false;
    // Without a forced mode, the image's own flag decides.
    default: return (imageFlags & EFI_IMAGE_TRANSPARENT) != 0;
  }
}

void ImageService::Draw(const EFI_GRAPHICS_OUTPUT_BLT_PIXEL* src, size_t w, size_t h, bool transparent,
                        EFI_GRAPHICS_OUTPUT_BLT_PIXEL* dst, size_t dstW, size_t dstH, size_t x, size_t y) {
  // Clips at the right and bottom edges. With dstW = 10, x = 8 and w = 4, two pixels of each row
  // are drawn, and the next source row still starts w pixels later.
  for (size_t r = 0; r < h && y + r < dstH; ++r) {
    for (size_t c = 0; c < w && x + c < dstW; ++c) {
      EFI_GRAPHICS_OUTPUT_BLT_PIXEL p = src[r * w + c];
      // Pure black marks a transparent pixel, which matches Decode turning index 0 of transparent
      // blocks into black; the destination keeps its pixel.
      if (transparent && p.Blue == 0 && p.Green == 0 && p.Red == 0) continue;
      dst[(y + r) * dstW + x + c] = p;
    }
  }
}

}  // namespace emu::hii
