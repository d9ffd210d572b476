// Rendering and freeing glyph coverage masks: the outline, moved to its
// fraction of a pixel and to the mask's corner, filled through Cairo as
// GfxRenderer fills a text path, its coverage kept in an A8 bitmap.
#include "gui/gfx/gfx_glyph_mask.h"

#include <cairo.h>

#include "gui/gfx/gfx_bitmap.h"
#include "gui/gfx/gfx_math.h"

BOOLEAN GfxAppendGlyphOutline(const UINT8* Verbs, UINT32 VerbCount, const GfxPoint* Points, UINT32 PointCount, float Dx,
                              float Dy, GfxPath* Path) {
  UINT32 Used = 0;
  for (UINT32 V = 0; V < VerbCount; V++) {
    const GfxPoint* P = Points + Used;
    BOOLEAN Ok = TRUE;
    switch (static_cast<GfxPathVerb>(Verbs[V])) {
      case GfxPathVerb::Move:
        Ok = Used + 1 <= PointCount && Path->MoveTo(P[0].X + Dx, P[0].Y + Dy);
        Used += 1;
        break;
      case GfxPathVerb::Line:
        Ok = Used + 1 <= PointCount && Path->LineTo(P[0].X + Dx, P[0].Y + Dy);
        Used += 1;
        break;
      case GfxPathVerb::Quad:
        Ok = Used + 2 <= PointCount && Path->QuadTo(P[0].X + Dx, P[0].Y + Dy, P[1].X + Dx, P[1].Y + Dy);
        Used += 2;
        break;
      case GfxPathVerb::Cubic:
        Ok = Used + 3 <= PointCount &&
             Path->CubicTo(P[0].X + Dx, P[0].Y + Dy, P[1].X + Dx, P[1].Y + Dy, P[2].X + Dx, P[2].Y + Dy);
        Used += 3;
        break;
      case GfxPathVerb::Close:
        Ok = Path->Close();
        break;
    }
    if (!Ok) {
      return FALSE;
    }
  }
  return TRUE;
}

GfxGlyphMask* GfxGlyphMaskRender(const UINT8* Verbs, UINT32 VerbCount, const GfxPoint* Points, UINT32 PointCount,
                                 UINT8 FractionX, UINT8 FractionY) {
  GfxGlyphMask* Mask = new GfxGlyphMask();
  if (Mask == nullptr) {
    return nullptr;
  }
  *Mask = GfxGlyphMask{FractionX, FractionY, 0, 0, nullptr, nullptr};
  if (VerbCount == 0 || PointCount == 0) {
    return Mask;
  }
  float Fx = static_cast<float>(FractionX) / 256.0f;
  float Fy = static_cast<float>(FractionY) / 256.0f;
  // The outline lies inside the hull of its points; one pixel more on every
  // side for the anti-aliased edge.
  float MinX = Points[0].X, MaxX = Points[0].X, MinY = Points[0].Y, MaxY = Points[0].Y;
  for (UINT32 I = 1; I < PointCount; I++) {
    MinX = GfxMin(MinX, Points[I].X);
    MaxX = GfxMax(MaxX, Points[I].X);
    MinY = GfxMin(MinY, Points[I].Y);
    MaxY = GfxMax(MaxY, Points[I].Y);
  }
  if (!GfxIsFinite(MinX) || !GfxIsFinite(MaxX) || !GfxIsFinite(MinY) || !GfxIsFinite(MaxY) || MaxX - MinX > 4096 ||
      MaxY - MinY > 4096) {
    GfxGlyphMaskFreeList(Mask);
    return nullptr;
  }
  INT32 Left = GfxFloorToInt(MinX + Fx) - 1;
  INT32 Top = GfxFloorToInt(MinY + Fy) - 1;
  INT32 Right = GfxFloorToInt(MaxX + Fx) + 2;
  INT32 Bottom = GfxFloorToInt(MaxY + Fy) + 2;
  // Filled into an ARGB bitmap, as a canvas fills a text path (an A8 target
  // would take another rasterizer of the library), then its alpha kept.
  GfxPath Path;
  // Whole 16-pixel columns (the right ones empty), so that a run adds the
  // mask up 16 pixels at a time.
  INT32 Width = (Right - Left + 15) & ~15;
  INT32 Height = Bottom - Top;
  GfxBitmap* Colour = GfxBitmap::Create(GfxPixelFormat::Argb8888, Width, Height);
  GfxBitmap* Coverage = GfxBitmap::Create(GfxPixelFormat::A8, Width, Height);
  if (Colour == nullptr || Coverage == nullptr ||
      !GfxAppendGlyphOutline(Verbs, VerbCount, Points, PointCount, Fx - static_cast<float>(Left),
                             Fy - static_cast<float>(Top), &Path)) {
    delete Colour;
    delete Coverage;
    GfxGlyphMaskFreeList(Mask);
    return nullptr;
  }
  cairo_t* Cr = cairo_create(Colour->Surface());
  cairo_set_antialias(Cr, CAIRO_ANTIALIAS_DEFAULT);
  cairo_set_source_rgba(Cr, 1, 1, 1, 1);
  Path.AppendTo(Cr);
  cairo_set_fill_rule(Cr, CAIRO_FILL_RULE_WINDING);
  cairo_fill(Cr);
  BOOLEAN Ok = cairo_status(Cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(Cr);
  cairo_surface_flush(Colour->Surface());
  for (INT32 Y = 0; Ok && Y < Height; Y++) {
    const UINT32* From = Colour->Row32(Y);
    UINT8* To = Coverage->Row8(Y);
    for (INT32 X = 0; X < Width; X++) {
      To[X] = static_cast<UINT8>(From[X] >> 24);
    }
  }
  delete Colour;
  Coverage->NotifyPixelsChanged();
  if (!Ok) {
    delete Coverage;
    GfxGlyphMaskFreeList(Mask);
    return nullptr;
  }
  Mask->Left = Left;
  Mask->Top = Top;
  Mask->Coverage = Coverage;
  return Mask;
}

VOID GfxGlyphMaskFreeList(GfxGlyphMask* Mask) {
  while (Mask != nullptr) {
    GfxGlyphMask* Next = Mask->Next;
    delete Mask->Coverage;
    delete Mask;
    Mask = Next;
  }
}
