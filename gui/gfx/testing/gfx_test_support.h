// Host-side helpers of the drawing adapter's tests: bitmaps and canvases
// that free themselves, pixel formatting for failure messages and area
// probes.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "gui/gfx/gfx_bitmap.h"
#include "gui/gfx/gfx_canvas.h"

struct GfxBitmapDeleter {
  void operator()(GfxBitmap* B) const { delete B; }
};
struct GfxCanvasDeleter {
  void operator()(GfxCanvas* C) const { delete C; }
};
using GfxBitmapPtr = std::unique_ptr<GfxBitmap, GfxBitmapDeleter>;
using GfxCanvasPtr = std::unique_ptr<GfxCanvas, GfxCanvasDeleter>;

template <typename T>
struct GfxRefDeleter {
  void operator()(const T* P) const {
    if (P != nullptr) {
      P->Release();
    }
  }
};
template <typename T>
using GfxRef = std::unique_ptr<const T, GfxRefDeleter<T>>;

inline std::string GfxHex(UINT32 V) {
  char Text[16];
  std::snprintf(Text, sizeof(Text), "%08X", V);
  return Text;
}

// A bitmap of W x H with a canvas over it, erased to Background.
class GfxSurfaceFixture : public ::testing::Test {
 protected:
  void Make(INT32 W, INT32 H, GfxColor Background = 0, GfxPixelFormat Format = GfxPixelFormat::Argb8888) {
    mCanvas.reset();
    mBitmap.reset(GfxBitmap::Create(Format, W, H));
    ASSERT_NE(mBitmap, nullptr);
    mBitmap->Erase(Background);
    mBackground = mBitmap->GetPixel(0, 0);
    mCanvas.reset(GfxCanvas::Create(mBitmap.get()));
    ASSERT_NE(mCanvas, nullptr);
  }
  void SetUp() override { Make(20, 20); }

  UINT32 Px(INT32 X, INT32 Y) const { return mBitmap->GetPixel(X, Y); }

  // Every pixel inside Area equals Inside, every other one Outside; the
  // first mismatch is reported.
  ::testing::AssertionResult AreaIs(const GfxIRect& Area, UINT32 Inside, UINT32 Outside) const {
    for (INT32 Y = 0; Y < mBitmap->Height(); Y++) {
      for (INT32 X = 0; X < mBitmap->Width(); X++) {
        UINT32 Want = Area.Contains(X, Y) ? Inside : Outside;
        if (Px(X, Y) != Want) {
          return ::testing::AssertionFailure() << "pixel (" << X << "," << Y << ") is " << GfxHex(Px(X, Y))
                                               << ", expected " << GfxHex(Want) << "\n"
                                               << Picture();
        }
      }
    }
    return ::testing::AssertionSuccess();
  }

  INT32 Count(UINT32 Value) const {
    INT32 N = 0;
    for (INT32 Y = 0; Y < mBitmap->Height(); Y++) {
      for (INT32 X = 0; X < mBitmap->Width(); X++) {
        N += Px(X, Y) == Value ? 1 : 0;
      }
    }
    return N;
  }

  // '.' for the background, '#' for other opaque pixels, '+' for the rest.
  std::string Picture() const {
    std::string Text;
    for (INT32 Y = 0; Y < mBitmap->Height(); Y++) {
      for (INT32 X = 0; X < mBitmap->Width(); X++) {
        UINT32 P = Px(X, Y);
        Text += P == mBackground ? '.' : ((P >> 24) == 255 ? '#' : '+');
      }
      Text += '\n';
    }
    return Text;
  }

  GfxBitmapPtr mBitmap;
  GfxCanvasPtr mCanvas;
  UINT32 mBackground = 0;
};
