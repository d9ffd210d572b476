// CViewDirectPaint: what a view's listener offers when it can draw straight
// into the paint pass's target instead of into a surface of the view (for a
// view with nothing else to draw: no background, no image, no kept
// contents, no scale). The listener registers it with its view
// (CView::SetDirectPaint); the view takes it only while that listener is
// its listener.
#pragma once

#include "uefi/uefi_base.h"

class GfxCanvas;
struct GfxIRect;

class CViewDirectPaint {
 public:
  // Runs in the render pass in place of the listener's OnDraw: TRUE when
  // what PaintDirect draws is made ready, FALSE when the listener needs a
  // surface this time (OnDraw follows).
  virtual BOOLEAN RenderDirect() = 0;
  // Lays the pixels OnDraw would have put in the surface, moved by (Dx, Dy)
  // device pixels, within Within (device pixels, inside the view) and the
  // canvas's clip.
  virtual VOID PaintDirect(GfxCanvas* Canvas, INT32 Dx, INT32 Dy, const GfxIRect& Within) = 0;
  // Frees what RenderDirect made ready, as a hidden view frees its surface;
  // the next render makes it again.
  virtual VOID ReleaseDirect() = 0;

 protected:
  ~CViewDirectPaint() = default;
};
