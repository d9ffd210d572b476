// Bitmaps over our own pixel buffers: allocation, wrapping, pixel access and
// erasing, with the Cairo image surface created for the buffer.
#include "gui/gfx/gfx_bitmap.h"

#include <cairo/cairo.h>
#include <pixman.h>

namespace {

// Turns a checked format, size and buffer into a bitmap that Cairo, pixman and plain row pointers
// can all reach. Create allocates a zeroed buffer and Wrap checks a caller's one; both end in
// Build, which makes the Cairo surface. All views share the same memory, so the scans and the
// erase flush the surface before they touch pixels, and the erase marks it dirty afterwards. The
// pixman image is added only when first asked for, and the destructor lets go of both views before
// it frees an owned buffer.
cairo_format_t CairoFormat(GfxPixelFormat Format) {
  switch (Format) {
    case GfxPixelFormat::Xrgb8888:
      return CAIRO_FORMAT_RGB24;
    case GfxPixelFormat::A8:
      return CAIRO_FORMAT_A8;
    // Only Argb8888 arrives here, since the callers have already refused values outside the enum.
    default:
      return CAIRO_FORMAT_ARGB32;
  }
}

// An enum can hold a cast value such as 9, which the switches here would treat as Argb8888, so
// each way in tests for it first.
BOOLEAN ValidFormat(GfxPixelFormat Format) {
  return Format == GfxPixelFormat::Argb8888 || Format == GfxPixelFormat::Xrgb8888 || Format == GfxPixelFormat::A8;
}

BOOLEAN ValidSize(INT32 Width, INT32 Height) {
  return Width > 0 && Height > 0 && Width <= kGfxMaxBitmapSide && Height <= kGfxMaxBitmapSide;
}

}  // namespace

UINT32 GfxBitmap::MinRowBytes(GfxPixelFormat Format, INT32 Width) {
  if (!ValidFormat(Format) || Width <= 0 || Width > kGfxMaxBitmapSide) {
    return 0;
  }
  // Cairo answers -1 for a width it cannot take, which becomes 0 below. Five A8 pixels give 8
  // bytes, seven 32-bit pixels give 28.
  int Stride = cairo_format_stride_for_width(CairoFormat(Format), Width);
  return Stride > 0 ? static_cast<UINT32>(Stride) : 0;
}

// Expects checked arguments. On failure Pixels still belongs to the caller, whatever Owned says.
GfxBitmap* GfxBitmap::Build(GfxPixelFormat Format, INT32 Width, INT32 Height, UINT32 RowBytes, UINT8* Pixels,
                            BOOLEAN Owned) {
  GfxBitmap* Bitmap = new GfxBitmap();
  if (Bitmap == nullptr) {
    return nullptr;
  }
  cairo_surface_t* Surface =
      cairo_image_surface_create_for_data(Pixels, CairoFormat(Format), Width, Height, static_cast<int>(RowBytes));
  // Cairo reports failure through an error surface, not a null pointer, so the status has to be
  // asked. The members are still at their defaults here, so deleting the bitmap frees neither
  // surface nor pixels.
  if (cairo_surface_status(Surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(Surface);
    delete Bitmap;
    return nullptr;
  }
  Bitmap->mFormat = Format;
  Bitmap->mWidth = Width;
  Bitmap->mHeight = Height;
  Bitmap->mRowBytes = RowBytes;
  Bitmap->mPixels = Pixels;
  Bitmap->mOwnsPixels = Owned;
  Bitmap->mSurface = Surface;
  return Bitmap;
}

GfxBitmap* GfxBitmap::Create(GfxPixelFormat Format, INT32 Width, INT32 Height) {
  if (!ValidFormat(Format) || !ValidSize(Width, Height)) {
    return nullptr;
  }
  UINT32 RowBytes = MinRowBytes(Format, Width);
  // Rows of 32-bit pixels must have no padding, because users of an allocated bitmap may count on
  // Width x 4. A8 rows may be padded.
  if (RowBytes == 0 || (Format != GfxPixelFormat::A8 && RowBytes != static_cast<UINT32>(Width) * 4)) {
    return nullptr;
  }
  // Both sides are at most 32767, so the product fits easily.
  UINTN Size = static_cast<UINTN>(RowBytes) * static_cast<UINTN>(Height);
  UINT8* Pixels = new UINT8[Size];
  if (Pixels == nullptr) {
    return nullptr;
  }
  for (UINTN I = 0; I < Size; I++) {
    Pixels[I] = 0;
  }
  GfxBitmap* Bitmap = Build(Format, Width, Height, RowBytes, Pixels, TRUE);
  // Build did not take the buffer over, so this is its only release.
  if (Bitmap == nullptr) {
    delete[] Pixels;
  }
  return Bitmap;
}

GfxBitmap* GfxBitmap::Wrap(GfxPixelFormat Format, INT32 Width, INT32 Height, UINT32 RowBytes, VOID* Pixels) {
  if (!ValidFormat(Format) || !ValidSize(Width, Height) || Pixels == nullptr) {
    return nullptr;
  }
  UINT32 MinBytes = MinRowBytes(Format, Width);
  // For four Argb8888 pixels the minimum is 16: 20 passes, 12 is too short and 18 would put later
  // rows off a word boundary. The upper limit keeps the cast to int in Build from turning
  // negative.
  if (MinBytes == 0 || RowBytes < MinBytes || (RowBytes & 3) != 0 || RowBytes > 0x7FFFFFFF ||
      (reinterpret_cast<UINTN>(Pixels) & 3) != 0) {
    return nullptr;
  }
  return Build(Format, Width, Height, RowBytes, static_cast<UINT8*>(Pixels), FALSE);
}

GfxBitmap::~GfxBitmap() {
  // The pixman image only refers to the bits, so dropping it leaves the buffer alone.
  if (mPixman != nullptr) {
    pixman_image_unref(mPixman);
  }
  if (mSurface != nullptr) {
    // A finished surface never touches its pixels again, even when a Cairo
    // pattern still holds it.
    cairo_surface_finish(mSurface);
    cairo_surface_destroy(mSurface);
  }
  if (mOwnsPixels) {
    delete[] mPixels;
  }
}

// The image is kept in a mutable member, so a const bitmap can make it. A failed attempt leaves
// null there and the next call tries again.
pixman_image_t* GfxBitmap::PixmanImage() const {
  if (mPixman == nullptr) {
    pixman_format_code_t Format = mFormat == GfxPixelFormat::A8         ? PIXMAN_a8
                                  : mFormat == GfxPixelFormat::Xrgb8888 ? PIXMAN_x8r8g8b8
                                                                        : PIXMAN_a8r8g8b8;
    mPixman = pixman_image_create_bits_no_clear(Format, mWidth, mHeight, reinterpret_cast<uint32_t*>(mPixels),
                                                static_cast<int>(mRowBytes));
  }
  return mPixman;
}

UINT32 GfxBitmap::GetPixel(INT32 X, INT32 Y) const {
  if (X < 0 || Y < 0 || X >= mWidth || Y >= mHeight) {
    return 0;
  }
  switch (mFormat) {
    case GfxPixelFormat::A8:
      // The byte moves to the alpha position, so 0x7F reads as 0x7F000000 and callers can treat
      // every format as premultiplied ARGB.
      return static_cast<UINT32>(Row8(Y)[X]) << 24;
    case GfxPixelFormat::Xrgb8888:
      return Row32(Y)[X] | 0xFF000000;
    default:
      return Row32(Y)[X];
  }
}

GfxColor GfxBitmap::GetColor(INT32 X, INT32 Y) const { return GfxUnpremultiply(GetPixel(X, Y)); }

VOID GfxBitmap::SetPixel(INT32 X, INT32 Y, UINT32 Pixel) {
  if (X < 0 || Y < 0 || X >= mWidth || Y >= mHeight) {
    return;
  }
  if (mFormat == GfxPixelFormat::A8) {
    Row8(Y)[X] = static_cast<UINT8>(Pixel >> 24);
  } else {
    Row32(Y)[X] = Pixel;
  }
}

VOID GfxBitmap::Erase(GfxColor Color) { EraseArea(Color, Bounds()); }

VOID GfxBitmap::EraseArea(GfxColor Color, const GfxIRect& Area) {
  GfxIRect Cut = Area;
  // Cut now lies inside the bitmap, so the row arithmetic below cannot go negative or past the
  // end. An area of {-2, 1, 2, 9} on a 4 x 3 bitmap becomes {0, 1, 2, 3}.
  if (!Cut.Intersect(Bounds())) {
    return;
  }
  cairo_surface_flush(mSurface);
  UINT32 Pixel = GfxPremultiply(Color);
  // The bounds and the row step in locals: stores through the row pointer
  // cannot change them, so the inner loops become plain vector fills.
  const UINTN Width = static_cast<UINTN>(Cut.Right - Cut.Left);
  // In bytes. pixman_fill counts its stride in 32-bit words, and Step / 4 is exact because Create
  // and Wrap only let through rows that are multiples of 4.
  const UINTN Step = mRowBytes;
  UINT8* Row = mPixels + static_cast<UINTN>(Cut.Top) * Step;
  if (mFormat == GfxPixelFormat::A8) {
    const UINT8 Value = static_cast<UINT8>(Pixel >> 24);
    for (INT32 Y = Cut.Top; Y < Cut.Bottom; Y++, Row += Step) {
      __builtin_memset(Row + Cut.Left, Value, Width);
    }
  } else if (!pixman_fill(reinterpret_cast<uint32_t*>(mPixels), static_cast<int>(Step / 4), 32, Cut.Left, Cut.Top,
                          static_cast<int>(Width), Cut.Bottom - Cut.Top, Pixel)) {
    // The drawing library's fill (streaming stores for large areas) when it
    // takes the area, else the same pixel a word at a time.
    for (INT32 Y = Cut.Top; Y < Cut.Bottom; Y++, Row += Step) {
      UINT32* Line = reinterpret_cast<UINT32*>(Row) + Cut.Left;
      for (UINTN X = 0; X < Width; X++) {
        Line[X] = Pixel;
      }
    }
  }
  cairo_surface_mark_dirty(mSurface);
}

// Finds a clear rectangle, not necessarily the largest: the centre row alone fixes the width, and
// the height then grows until a row breaks that span. In a 5 x 5 bitmap whose outermost pixels are
// the only non-zero ones, the centre is (2, 2) and the result is {1, 1, 4, 4}, with right and
// bottom exclusive.
BOOLEAN GfxBitmap::FindClearRect(GfxIRect* Hole) const {
  *Hole = GfxIRect{0, 0, 0, 0};
  if (mFormat != GfxPixelFormat::Argb8888 || IsOpaque() || mWidth <= 0 || mHeight <= 0) {
    return FALSE;
  }
  cairo_surface_flush(mSurface);
  INT32 CentreX = mWidth / 2;
  INT32 CentreY = mHeight / 2;
  const UINT32* Centre = Row32(CentreY);
  if (Centre[CentreX] != 0) {
    return FALSE;
  }
  INT32 Left = CentreX;
  while (Left > 0 && Centre[Left - 1] == 0) {
    Left--;
  }
  INT32 Right = CentreX + 1;
  while (Right < mWidth && Centre[Right] == 0) {
    Right++;
  }
  auto RowClear = [&](INT32 Y) {
    const UINT32* Line = Row32(Y);
    // One non-zero pixel leaves a bit set in the OR, so the row needs a single test at its end.
    UINT32 Any = 0;
    for (INT32 X = Left; X < Right; X++) {
      Any |= Line[X];
    }
    return Any == 0;
  };
  INT32 Top = CentreY;
  while (Top > 0 && RowClear(Top - 1)) {
    Top--;
  }
  INT32 Bottom = CentreY + 1;
  while (Bottom < mHeight && RowClear(Bottom)) {
    Bottom++;
  }
  *Hole = GfxIRect{Left, Top, Right, Bottom};
  return TRUE;
}

BOOLEAN GfxBitmap::AllPixelsOpaque() const {
  if (mFormat == GfxPixelFormat::Xrgb8888) {
    return TRUE;
  }
  if (mFormat != GfxPixelFormat::Argb8888 || mWidth <= 0 || mHeight <= 0) {
    return FALSE;
  }
  cairo_surface_flush(mSurface);
  for (INT32 Y = 0; Y < mHeight; Y++) {
    const UINT32* Line = Row32(Y);
    // The AND keeps an alpha bit only if every pixel of the row has it: one alpha of 0xFE clears
    // bit 24. The test comes once per row, so the scan stops after the row with the offending
    // pixel.
    UINT32 All = 0xFF000000u;
    for (INT32 X = 0; X < mWidth; X++) {
      All &= Line[X];
    }
    if ((All & 0xFF000000u) != 0xFF000000u) {
      return FALSE;
    }
  }
  return TRUE;
}

VOID GfxBitmap::NotifyPixelsChanged() { cairo_surface_mark_dirty(mSurface); }
