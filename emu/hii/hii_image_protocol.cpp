// EFIAPI entries of EFI_HII_IMAGE_PROTOCOL over ImageService (see
// image_service.h for transparency and clipping).
#include <algorithm>
#include <cstring>

#include "emu/hii/hii.h"

namespace emu {

namespace {

// Draws w x h pixels at (x, y) of *blt: a new bitmap when *blt is null,
// a bitmap, or a screen.
EFI_STATUS DrawPixels(Hii* h, EFI_HII_DRAW_FLAGS flags, const EFI_GRAPHICS_OUTPUT_BLT_PIXEL* src, size_t w, size_t hgt,
                      UINT32 imageFlags, EFI_IMAGE_OUTPUT** blt, UINTN x, UINTN y) {
  if (!blt) return EFI_INVALID_PARAMETER;
  bool transparent = hii::ImageService::Transparent(flags, imageFlags);
  bool direct = flags & EFI_HII_DIRECT_TO_SCREEN;
  // With no image given, make one just large enough to hold the source at (x, y). A 1 x 1 image
  // drawn at (1, 0) gives a bitmap 2 wide and 1 high.
  if (!*blt) {
    // Width and Height are UINT16, hence the 0xFFFF bound. Drawing direct is refused because a
    // null *blt names no screen.
    if (direct || x + (uint64_t)w > 0xFFFF || y + (uint64_t)hgt > 0xFFFF) return EFI_INVALID_PARAMETER;
    // An empty bitmap still gets one pixel, so the allocation size is never zero.
    size_t W = x + w, H = y + hgt, n = (W && H) ? W * H : 1;
    EFI_IMAGE_OUTPUT* out = (EFI_IMAGE_OUTPUT*)h->Allocate(sizeof(EFI_IMAGE_OUTPUT));
    EFI_GRAPHICS_OUTPUT_BLT_PIXEL* px = (EFI_GRAPHICS_OUTPUT_BLT_PIXEL*)h->Allocate(n * sizeof *px);
    // One check covers both allocations, so either pointer may be the null one here. *blt stays
    // null on this path.
    if (!out || !px) {
      h->Free(out);
      h->Free(px);
      return EFI_OUT_OF_RESOURCES;
    }
    // Zero pixels fill the margin left of x and above y, and show wherever a transparent source
    // pixel is skipped.
    std::memset(px, 0, n * sizeof *px);
    out->Width = (UINT16)W;
    out->Height = (UINT16)H;
    out->Image.Bitmap = px;
    hii::ImageService::Draw(src, w, hgt, transparent, px, W, H, x, y);
    *blt = out;
    return EFI_SUCCESS;
  }
  EFI_IMAGE_OUTPUT* out = *blt;
  // Refusing x == Width as well keeps the subtractions below from wrapping.
  if (x >= out->Width || y >= out->Height) return EFI_INVALID_PARAMETER;
  // Only the screen path uses the clipped size. The bitmap path hands Draw the full source size
  // together with the bounds of the target.
  size_t cw = std::min<size_t>(w, out->Width - x), ch = std::min<size_t>(hgt, out->Height - y);
  if (!direct) {
    if (!out->Image.Bitmap) return EFI_INVALID_PARAMETER;
    hii::ImageService::Draw(src, w, hgt, transparent, out->Image.Bitmap, out->Width, out->Height, x, y);
    return EFI_SUCCESS;
  }
  // Image is a union, so the direct flag alone decides whether it is read as a screen or as a
  // bitmap.
  EFI_GRAPHICS_OUTPUT_PROTOCOL* gop = out->Image.Screen;
  if (!gop) return EFI_INVALID_PARAMETER;
  // Past the edge check, this happens only when the source itself has no width or no height.
  if (cw == 0 || ch == 0) return EFI_SUCCESS;
  // Read the covered part of the screen, draw over it in memory and write it back. The read is
  // what lets transparent pixels keep what the screen showed.
  std::vector<EFI_GRAPHICS_OUTPUT_BLT_PIXEL> buf(cw * ch);
  EFI_STATUS s = gop->Blt(gop, buf.data(), EfiBltVideoToBltBuffer, x, y, 0, 0, cw, ch, 0);
  if (EFI_ERROR(s)) return s;
  // buf starts at the screen's (x, y), so the target position is now (0, 0). The source keeps its
  // full w, which is its row length, and buf's size does the clipping.
  hii::ImageService::Draw(src, w, hgt, transparent, buf.data(), cw, ch, 0, 0);
  return gop->Blt(gop, buf.data(), EfiBltBufferToVideo, 0, 0, x, y, cw, ch, 0);
}

EFI_STATUS EFIAPI NewImage(const EFI_HII_IMAGE_PROTOCOL* This, EFI_HII_HANDLE PackageList, EFI_IMAGE_ID* ImageId,
                           const EFI_IMAGE_INPUT* Image) {
  CurrentCore().Tick();
  Hii* h = Hii::FromProtocol(This);
  if (!h) return EFI_INVALID_PARAMETER;
  return h->Images().NewImage(PackageList, ImageId, Image);
}

// Hands the caller a pool copy of the pixels, which the caller frees. Image is written only once
// nothing more can fail.
EFI_STATUS EFIAPI GetImage(const EFI_HII_IMAGE_PROTOCOL* This, EFI_HII_HANDLE PackageList, EFI_IMAGE_ID ImageId,
                           EFI_IMAGE_INPUT* Image) {
  CurrentCore().Tick();
  Hii* h = Hii::FromProtocol(This);
  if (!h || !Image) return EFI_INVALID_PARAMETER;
  hii::DecodedImage d;
  EFI_STATUS s = h->Images().GetImage(PackageList, ImageId, &d);
  if (EFI_ERROR(s)) return s;
  // An empty image still gets a one-pixel buffer, so Bitmap is not null on success.
  size_t n = d.Pixels.empty() ? 1 : d.Pixels.size();
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL* px = (EFI_GRAPHICS_OUTPUT_BLT_PIXEL*)h->Allocate(n * sizeof *px);
  if (!px) return EFI_OUT_OF_RESOURCES;
  std::memset(px, 0, n * sizeof *px);
  std::memcpy(px, d.Pixels.data(), d.Pixels.size() * sizeof *px);
  Image->Flags = d.Flags;
  Image->Width = d.Width;
  Image->Height = d.Height;
  Image->Bitmap = px;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SetImage(const EFI_HII_IMAGE_PROTOCOL* This, EFI_HII_HANDLE PackageList, EFI_IMAGE_ID ImageId,
                           const EFI_IMAGE_INPUT* Image) {
  CurrentCore().Tick();
  Hii* h = Hii::FromProtocol(This);
  if (!h) return EFI_INVALID_PARAMETER;
  return h->Images().SetImage(PackageList, ImageId, Image);
}

EFI_STATUS EFIAPI DrawImage(const EFI_HII_IMAGE_PROTOCOL* This, EFI_HII_DRAW_FLAGS Flags,
                            const EFI_IMAGE_INPUT* Image, EFI_IMAGE_OUTPUT** Blt, UINTN BltX, UINTN BltY) {
  CurrentCore().Tick();
  Hii* h = Hii::FromProtocol(This);
  if (!h || !Image || !Image->Bitmap) return EFI_INVALID_PARAMETER;
  return DrawPixels(h, Flags, Image->Bitmap, Image->Width, Image->Height, Image->Flags, Blt, BltX, BltY);
}

EFI_STATUS EFIAPI DrawImageId(const EFI_HII_IMAGE_PROTOCOL* This, EFI_HII_DRAW_FLAGS Flags,
                              EFI_HII_HANDLE PackageList, EFI_IMAGE_ID ImageId, EFI_IMAGE_OUTPUT** Blt, UINTN BltX,
                              UINTN BltY) {
  CurrentCore().Tick();
  Hii* h = Hii::FromProtocol(This);
  // Checked before the lookup, so a null Blt gives EFI_INVALID_PARAMETER even when the image does
  // not exist.
  if (!h || !Blt) return EFI_INVALID_PARAMETER;
  // d owns the decoded pixels and must outlive the DrawPixels call that reads them.
  hii::DecodedImage d;
  EFI_STATUS s = h->Images().GetImage(PackageList, ImageId, &d);
  if (EFI_ERROR(s)) return s;
  return DrawPixels(h, Flags, d.Pixels.data(), d.Width, d.Height, d.Flags, Blt, BltX, BltY);
}

}  // namespace

void Hii::FillImage(EFI_HII_IMAGE_PROTOCOL* p) {
  p->NewImage = NewImage;
  p->GetImage = GetImage;
  p->SetImage = SetImage;
  p->DrawImage = DrawImage;
  p->DrawImageId = DrawImageId;
}

}  // namespace emu
