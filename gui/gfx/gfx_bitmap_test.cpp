// Bitmaps: sizes and row lengths, pixel access, erasing, and wrapping a
// buffer laid out as EFI BLT pixels.
#include "gui/gfx/gfx_bitmap.h"

#include <gtest/gtest.h>

#include <vector>

#include "gui/gfx/gfx_canvas.h"
#include "gui/gfx/testing/gfx_test_support.h"

namespace {

// Checks bitmaps through their public calls, comparing stored pixels with values worked out by
// hand. Tables drive the size and opacity tests, where each row names its input and the expected
// answer. The wrapping tests keep the buffer in a vector and look into it directly, which shows
// that drawing and SetPixel reach the caller's memory and not a copy.
struct SizeCase {
  GfxPixelFormat Format;
  INT32 Width;
  INT32 Height;
  BOOLEAN Valid;
  UINT32 RowBytes;
};

TEST(GfxBitmapTest, CreateChecksSizesAndLaysRowsOut) {
  // The A8 rows cover both sides of the rounding: 5 pixels take 8 bytes and 8 pixels take 8 as
  // well. RowBytes of a refused case is not looked at.
  const SizeCase kCases[] = {
      {GfxPixelFormat::Argb8888, 1, 1, TRUE, 4},
      {GfxPixelFormat::Argb8888, 1023, 3, TRUE, 1023 * 4},
      {GfxPixelFormat::Xrgb8888, 7, 2, TRUE, 28},
      {GfxPixelFormat::A8, 5, 2, TRUE, 8},
      {GfxPixelFormat::A8, 8, 2, TRUE, 8},
      {GfxPixelFormat::Argb8888, 0, 5, FALSE, 0},
      {GfxPixelFormat::Argb8888, 5, 0, FALSE, 0},
      {GfxPixelFormat::Argb8888, -3, 5, FALSE, 0},
      {GfxPixelFormat::Argb8888, kGfxMaxBitmapSide + 1, 1, FALSE, 0},
      {static_cast<GfxPixelFormat>(9), 4, 4, FALSE, 0},
  };
  for (const SizeCase& C : kCases) {
    GfxBitmapPtr B(GfxBitmap::Create(C.Format, C.Width, C.Height));
    ASSERT_EQ(B != nullptr, C.Valid != 0) << C.Width << "x" << C.Height;
    if (B == nullptr) {
      continue;
    }
    EXPECT_EQ(B->RowBytes(), C.RowBytes);
    EXPECT_EQ(B->RowBytes(), GfxBitmap::MinRowBytes(C.Format, C.Width));
    EXPECT_TRUE(B->OwnsPixels());
    EXPECT_EQ(B->ByteSize(), static_cast<UINTN>(C.RowBytes) * C.Height);
    for (INT32 Y = 0; Y < C.Height; Y++) {
      // A stride of 97 samples 11 columns of the 1023-pixel row, from 0 to 970, and column 0 of
      // the narrow ones.
      for (INT32 X = 0; X < C.Width; X += 97) {
        ASSERT_EQ(B->GetPixel(X, Y), C.Format == GfxPixelFormat::Xrgb8888 ? 0xFF000000u : 0u);
      }
    }
  }
}

TEST(GfxBitmapTest, PixelsArePremultipliedAndClippedToTheBitmap) {
  GfxBitmapPtr B(GfxBitmap::Create(GfxPixelFormat::Argb8888, 4, 3));
  // Alpha 0x80 halves the channels: FF becomes 80 and 80 becomes 40. GetColor undoes this,
  // rounding 127.5 up to 80.
  B->Erase(0x80FF8000);
  EXPECT_EQ(GfxHex(B->GetPixel(3, 2)), "80804000");
  EXPECT_EQ(GfxHex(B->GetColor(3, 2)), "80FF8000");
  // The area is cut to {0, 1, 2, 3}. The next checks take two pixels inside it, then one just
  // right of it and one just above.
  B->EraseArea(0xFF00FF00, GfxIRect{-2, 1, 2, 9});
  EXPECT_EQ(B->GetPixel(0, 1), 0xFF00FF00u);
  EXPECT_EQ(B->GetPixel(1, 2), 0xFF00FF00u);
  EXPECT_EQ(GfxHex(B->GetPixel(2, 1)), "80804000");
  EXPECT_EQ(GfxHex(B->GetPixel(0, 0)), "80804000");
  B->SetPixel(-1, 0, 0xFFFFFFFF);
  // Rows are 16 bytes without padding, so an unchecked x of 4 would hit pixel (0, 1). The read
  // below must likewise give 0 and not the green stored there.
  B->SetPixel(4, 0, 0xFFFFFFFF);
  EXPECT_EQ(B->GetPixel(4, 0), 0u);
  EXPECT_EQ(B->GetPixel(0, -1), 0u);
  // An A8 bitmap keeps alpha only.
  GfxBitmapPtr M(GfxBitmap::Create(GfxPixelFormat::A8, 3, 1));
  M->Erase(0x7F123456);
  EXPECT_EQ(GfxHex(M->GetPixel(2, 0)), "7F000000");
  EXPECT_EQ(static_cast<const UINT8*>(M->Pixels())[1], 0x7F);
}

TEST(GfxBitmapTest, AllPixelsOpaqueFindsAnyPixelBelowFullAlpha) {
  struct Case {
    const char* What;
    GfxPixelFormat Format;
    UINT32 Fill;
    // In the 37 x 5 bitmap (36, 4) is the very last pixel, so that case fails only if the scan
    // runs to the end.
    INT32 X, Y;  // one pixel set to Spot (X < 0: none)
    UINT32 Spot;
    BOOLEAN Want;
  } Cases[] = {
      {"opaque", GfxPixelFormat::Argb8888, 0xFF102030, -1, 0, 0, TRUE},
      {"the last pixel at 254", GfxPixelFormat::Argb8888, 0xFF102030, 36, 4, 0xFE102030, FALSE},
      {"the first pixel clear", GfxPixelFormat::Argb8888, 0xFF102030, 0, 0, 0, FALSE},
      {"one half-transparent pixel mid-row", GfxPixelFormat::Argb8888, 0xFFFFFFFF, 17, 2, 0x80FFFFFF, FALSE},
      {"translucent", GfxPixelFormat::Argb8888, 0xC0FFFFFF, -1, 0, 0, FALSE},
      {"clear", GfxPixelFormat::Argb8888, 0, -1, 0, 0, FALSE},
      {"no alpha kept", GfxPixelFormat::Xrgb8888, 0, -1, 0, 0, TRUE},
      {"an alpha mask", GfxPixelFormat::A8, 0xFF000000, -1, 0, 0, FALSE},
  };
  for (const Case& C : Cases) {
    GfxBitmapPtr B(GfxBitmap::Create(C.Format, 37, 5));
    ASSERT_NE(B, nullptr);
    // Fill is an unpremultiplied colour, while Spot goes in afterwards as a raw pixel.
    B->Erase(C.Fill);
    if (C.X >= 0) {
      B->SetPixel(C.X, C.Y, C.Spot);
    }
    EXPECT_EQ(B->AllPixelsOpaque(), C.Want) << C.What;
  }
}

// The trip starts from a premultiplied pixel because low alphas merge colours: at alpha 1 a
// channel can only be 0 or 1. What must hold is that the pixel survives, not the first colour.
// Alpha 0 keeps no colour at all and is checked apart, after the loops.
TEST(GfxBitmapTest, UnpremultiplyRoundTripsEveryPremultipliedPixel) {
  for (UINT32 A = 1; A < 256; A++) {
    for (UINT32 C = 0; C < 256; C++) {
      UINT32 Pixel = GfxPremultiply(GfxColorArgb(A, C, 255 - C, C / 2));
      ASSERT_EQ(GfxPremultiply(GfxUnpremultiply(Pixel)), Pixel) << A << " " << C;
    }
  }
  EXPECT_EQ(GfxUnpremultiply(0x00FFFFFF), 0u);
}

TEST(GfxBitmapTest, WrapsABltBufferInItsByteOrder) {
  // EFI BLT pixels: blue, green, red, reserved in memory.
  std::vector<UINT8> Buffer(4 * 6 * 3, 0);
  GfxBitmapPtr B(GfxBitmap::Wrap(GfxPixelFormat::Argb8888, 6, 3, 24, Buffer.data()));
  ASSERT_NE(B, nullptr);
  EXPECT_FALSE(B->OwnsPixels());
  GfxCanvasPtr C(GfxCanvas::Create(B.get()));
  GfxPaint P;
  P.SetColor(0xFFFF8040);
  ASSERT_EQ(C->DrawRect(GfxRect{1, 1, 2, 2}, P), EFI_SUCCESS);
  // The canvas is gone before the bytes are read straight from the vector.
  C.reset();
  // Pixel (1, 1) starts at byte 28: one row of 24 and one pixel of 4.
  const UINT8* Pixel = &Buffer[1 * 24 + 1 * 4];
  EXPECT_EQ(Pixel[0], 0x40);  // blue
  EXPECT_EQ(Pixel[1], 0x80);  // green
  EXPECT_EQ(Pixel[2], 0xFF);  // red
  EXPECT_EQ(Pixel[3], 0xFF);
  EXPECT_EQ(Buffer[0], 0);
  // Xrgb8888 reads the reserved byte as opaque, whatever it holds.
  Buffer[0] = 0x11;
  // A second bitmap over the same memory: bytes 11 00 00 00 read as blue 0x11, with the alpha
  // filled in.
  GfxBitmapPtr X(GfxBitmap::Wrap(GfxPixelFormat::Xrgb8888, 6, 3, 24, Buffer.data()));
  ASSERT_NE(X, nullptr);
  EXPECT_EQ(GfxHex(X->GetPixel(0, 0)), "FF000011");
  EXPECT_TRUE(X->IsOpaque());
}

TEST(GfxBitmapTest, WrapRefusesBadLayouts) {
  // Words rather than bytes, so the buffer is 4-byte aligned and each refusal comes from the one
  // bad argument.
  std::vector<UINT32> Buffer(64, 0);
  EXPECT_EQ(GfxBitmap::Wrap(GfxPixelFormat::Argb8888, 4, 4, 12, Buffer.data()), nullptr);  // row too short
  EXPECT_EQ(GfxBitmap::Wrap(GfxPixelFormat::Argb8888, 4, 4, 18, Buffer.data()), nullptr);  // not 4-aligned
  EXPECT_EQ(GfxBitmap::Wrap(GfxPixelFormat::Argb8888, 4, 4, 16, nullptr), nullptr);
  EXPECT_EQ(GfxBitmap::Wrap(GfxPixelFormat::A8, 5, 4, 5, Buffer.data()), nullptr);
  EXPECT_EQ(GfxBitmap::Wrap(GfxPixelFormat::Argb8888, 0, 4, 16, Buffer.data()), nullptr);
  // The size and the row length of 8 are valid for this call, which leaves the address as the only
  // reason to refuse.
  auto* Odd = reinterpret_cast<UINT8*>(Buffer.data()) + 1;
  EXPECT_EQ(GfxBitmap::Wrap(GfxPixelFormat::Argb8888, 2, 2, 8, Odd), nullptr);
  // Longer rows than needed are fine: a sub-rectangle of a wider buffer.
  GfxBitmapPtr Wide(GfxBitmap::Wrap(GfxPixelFormat::Argb8888, 2, 4, 16, Buffer.data()));
  ASSERT_NE(Wide, nullptr);
  Wide->SetPixel(1, 1, 0xFF123456);
  // Row 1 starts 16 bytes in and x = 1 adds 4, so byte 20 is word 5.
  EXPECT_EQ(Buffer[5], 0xFF123456u);
}

}  // namespace
