// GfxCanvasGuard: saves a canvas's state when constructed and restores it
// (to the count before that save) when it goes out of scope.
#pragma once

#include "gui/gfx/gfx_canvas.h"

class GfxCanvasGuard {
 public:
  explicit GfxCanvasGuard(GfxCanvas* Canvas) : mCanvas(Canvas), mCount(Canvas != nullptr ? Canvas->Save() : 0) {}
  ~GfxCanvasGuard() {
    if (mCanvas != nullptr) {
      mCanvas->RestoreToCount(mCount);
    }
  }
  GfxCanvasGuard(const GfxCanvasGuard&) = delete;
  GfxCanvasGuard& operator=(const GfxCanvasGuard&) = delete;

 private:
  GfxCanvas* mCanvas;
  INT32 mCount;
};
