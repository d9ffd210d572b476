// GfxBitmap: pixels the drawing adapter draws into and from, in a buffer of
// ours (the boot services pool through operator new, or a caller's buffer
// such as the GOP back buffer), with a Cairo image surface over that buffer.
//
// Formats: Argb8888 (premultiplied, a little-endian 32-bit 0xAARRGGBB per
// pixel, i.e. bytes B, G, R, A: the EFI BLT pixel layout), Xrgb8888 (the same
// layout with the top byte ignored and read as opaque, e.g. a BLT buffer
// whose reserved byte is not kept) and A8 (one alpha byte per pixel).
// Rows of a 32-bit bitmap that we allocate are exactly Width x 4 bytes; A8
// rows are Width rounded up to a multiple of 4 bytes, as Cairo requires.
#pragma once

#include "gui/gfx/gfx_color.h"
#include "gui/gfx/gfx_geometry.h"

typedef struct _cairo_surface cairo_surface_t;
typedef union pixman_image pixman_image_t;

enum class GfxPixelFormat : UINT8 { Argb8888, Xrgb8888, A8 };

// The largest width or height: what Cairo's image surfaces take.
constexpr INT32 kGfxMaxBitmapSide = 32767;

class GfxBitmap {
 public:
  // A bitmap of Width x Height (1..kGfxMaxBitmapSide each) with its own
  // pixel buffer, erased to 0 (transparent). Null for bad arguments or when
  // memory runs out.
  static GfxBitmap* Create(GfxPixelFormat Format, INT32 Width, INT32 Height);
  // A bitmap over Pixels (RowBytes per row, at least MinRowBytes and a
  // multiple of 4; Pixels 4-byte aligned), which stays the caller's and must
  // outlive the bitmap. Null for bad arguments.
  static GfxBitmap* Wrap(GfxPixelFormat Format, INT32 Width, INT32 Height, UINT32 RowBytes, VOID* Pixels);
  // The row length Cairo needs for Width pixels of Format; 0 when Width is
  // out of range.
  static UINT32 MinRowBytes(GfxPixelFormat Format, INT32 Width);

  ~GfxBitmap();
  GfxBitmap(const GfxBitmap&) = delete;
  GfxBitmap& operator=(const GfxBitmap&) = delete;

  GfxPixelFormat Format() const { return mFormat; }
  INT32 Width() const { return mWidth; }
  INT32 Height() const { return mHeight; }
  UINT32 RowBytes() const { return mRowBytes; }
  UINT32 BytesPerPixel() const { return mFormat == GfxPixelFormat::A8 ? 1 : 4; }
  UINTN ByteSize() const { return static_cast<UINTN>(mRowBytes) * static_cast<UINTN>(mHeight); }
  BOOLEAN OwnsPixels() const { return mOwnsPixels; }
  VOID* Pixels() const { return mPixels; }
  GfxIRect Bounds() const { return GfxIRect{0, 0, mWidth, mHeight}; }
  // Row Y (no range check) as 32-bit pixels or bytes.
  // A rectangle of 32-bit pixels that are all zero (transparent), grown
  // from the centre: along the centre row, then up and down while whole
  // rows of that span stay clear. FALSE (Hole empty) when the centre
  // pixel is not clear or the bitmap is not a (non-opaque) Argb8888 one.
  BOOLEAN FindClearRect(GfxIRect* Hole) const;
  // True when every pixel has full alpha (an Xrgb8888 bitmap always has);
  // reads the pixels, stopping at the first that does not.
  BOOLEAN AllPixelsOpaque() const;
  UINT32* Row32(INT32 Y) const { return reinterpret_cast<UINT32*>(mPixels + static_cast<UINTN>(Y) * mRowBytes); }
  UINT8* Row8(INT32 Y) const { return mPixels + static_cast<UINTN>(Y) * mRowBytes; }

  // The premultiplied ARGB pixel at (X, Y): an A8 pixel reads as alpha only,
  // an Xrgb8888 pixel as opaque; 0 outside the bitmap.
  UINT32 GetPixel(INT32 X, INT32 Y) const;
  // The unpremultiplied colour at (X, Y).
  GfxColor GetColor(INT32 X, INT32 Y) const;
  // Stores a premultiplied pixel (its alpha only, for A8); nothing outside.
  VOID SetPixel(INT32 X, INT32 Y, UINT32 Pixel);
  // Every pixel (or those of Area, cut to the bitmap) set to the
  // premultiplied Color.
  VOID Erase(GfxColor Color);
  VOID EraseArea(GfxColor Color, const GfxIRect& Area);

  // What the owner says of the content (as the view tree does for opaque
  // views); no effect on drawing.
  VOID SetOpaque(BOOLEAN Opaque) { mOpaque = Opaque; }
  BOOLEAN IsOpaque() const { return mOpaque || mFormat == GfxPixelFormat::Xrgb8888; }

  // Call after writing pixels other than through a canvas, before the next
  // drawing from or into the bitmap.
  VOID NotifyPixelsChanged();
  // The Cairo surface over the pixels (for the canvas and the shaders).
  cairo_surface_t* Surface() const { return mSurface; }
  // A pixman image over the same pixels, made on first use (for the
  // canvas's blits that need no Cairo state); null when memory runs out.
  pixman_image_t* PixmanImage() const;

 private:
  GfxBitmap() = default;
  static GfxBitmap* Build(GfxPixelFormat Format, INT32 Width, INT32 Height, UINT32 RowBytes, UINT8* Pixels,
                          BOOLEAN Owned);

  GfxPixelFormat mFormat = GfxPixelFormat::Argb8888;
  INT32 mWidth = 0;
  INT32 mHeight = 0;
  UINT32 mRowBytes = 0;
  UINT8* mPixels = nullptr;
  BOOLEAN mOwnsPixels = FALSE;
  BOOLEAN mOpaque = FALSE;
  cairo_surface_t* mSurface = nullptr;
  mutable pixman_image_t* mPixman = nullptr;
};
