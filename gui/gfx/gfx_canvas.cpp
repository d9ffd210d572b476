// The canvas: its state stack over Cairo's, the matrix kept by us (so that a
// matrix without inverse never reaches Cairo), clips, and the drawing calls
// turned into shapes for the renderer.
#include "gui/gfx/gfx_canvas.h"

#include <cairo/cairo.h>
#include <pixman.h>

#include "gui/gfx/gfx_cairo.h"
#include "gui/gfx/gfx_hairline.h"
#include "gui/gfx/gfx_math.h"
#include "gui/gfx/gfx_renderer.h"

namespace {

// Puts flipped edges in order, so {25, 25, 15, 15} becomes {15, 15, 25, 25}. The public calls take
// rectangles in either order, while the rounding, path building and intersection steps further
// down get ordered edges.
GfxRect Sorted(const GfxRect& R) {
  return GfxRect{R.Left < R.Right ? R.Left : R.Right, R.Top < R.Bottom ? R.Top : R.Bottom,
                 R.Left < R.Right ? R.Right : R.Left, R.Top < R.Bottom ? R.Bottom : R.Top};
}

// Whole pixels up to 2^24 in magnitude keep their exact value as float, so pixel boxes of ordinary
// size pass through unchanged.
GfxRect ToRect(const GfxIRect& R) {
  return GfxRect{static_cast<float>(R.Left), static_cast<float>(R.Top), static_cast<float>(R.Right),
                 static_cast<float>(R.Bottom)};
}

}  // namespace

GfxCanvas* GfxCanvas::Create(GfxBitmap* Target) {
  if (Target == nullptr) {
    return nullptr;
  }
  GfxCanvas* Canvas = new GfxCanvas();
  if (Canvas == nullptr) {
    return nullptr;
  }
  Canvas->mCr = cairo_create(Target->Surface());
  if (cairo_status(Canvas->mCr) != CAIRO_STATUS_SUCCESS) {
    delete Canvas;
    return nullptr;
  }
  Canvas->mTarget = Target;
  // The mirrored clip starts as the whole bitmap, in line with a fresh Cairo context that has no
  // clip set yet.
  Canvas->mClip = Target->Bounds();
  return Canvas;
}

// Layers still open are composited by the unwinding before the context goes, so their drawing is
// not lost. The flush comes last, so that code reading the bitmap's memory directly finds
// everything Cairo has drawn.
GfxCanvas::~GfxCanvas() {
  if (mCr != nullptr) {
    RestoreToCount(1);
    cairo_destroy(mCr);
    cairo_surface_flush(mTarget->Surface());
  }
  delete[] mStack;
}

// --- State stack -------------------------------------------------------------

INT32 GfxCanvas::PushState(BOOLEAN Layer, UINT8 Alpha) {
  // Returns the save count from before the push, or -1 when the stack can't grow. In that case
  // neither the stack nor Cairo's state has changed, so no Restore is owed.
  INT32 Before = GetSaveCount();
  if (mDepth == mCapacity) {
    // Capacity goes 16, 32, 64 and so on. The old array is freed only after the new one exists and
    // has been filled.
    UINTN Capacity = mCapacity == 0 ? 16 : mCapacity * 2;
    SavedState* Stack = new SavedState[Capacity];
    if (Stack == nullptr) {
      return -1;
    }
    for (UINTN I = 0; I < mDepth; I++) {
      Stack[I] = mStack[I];
    }
    delete[] mStack;
    mStack = Stack;
    mCapacity = Capacity;
  }
  // Each record is matched by exactly one Cairo push: a group for a layer, a plain save otherwise.
  // cairo_push_group saves the state itself, so a layer needs no cairo_save of its own. Restore
  // reads the Layer flag to choose the matching pop; mixing the two would put Cairo in an error
  // state.
  mStack[mDepth++] = SavedState{mMatrix, mDegenerate, Layer, Alpha, mClip, mClipIsRect};
  if (Layer) {
    mLayers++;
    cairo_push_group(mCr);
  } else {
    cairo_save(mCr);
  }
  return Before;
}

INT32 GfxCanvas::Save() {
  INT32 Before = PushState(FALSE, 255);
  // When the push failed, the current count is returned, so a later RestoreToCount with that value
  // undoes nothing that belongs to the caller.
  return Before < 0 ? GetSaveCount() : Before;
}

INT32 GfxCanvas::SaveLayerAlpha(const GfxRect* Bounds, UINT8 Alpha) {
  INT32 Before = PushState(TRUE, Alpha);
  if (Before < 0) {
    return GetSaveCount();
  }
  // Clipping after the push makes the bounds part of the layer's own state. They limit what is
  // drawn into the layer and vanish with it on Restore.
  if (Bounds != nullptr) {
    ClipRect(*Bounds);
  }
  return Before;
}

VOID GfxCanvas::Restore() {
  // One Restore too many is ignored, so Cairo's save stack is never popped below where the canvas
  // began.
  if (mDepth == 0) {
    return;
  }
  SavedState State = mStack[--mDepth];
  // The pop brings back the state from before the layer and makes the group the source, which is
  // then painted under the outer clip. An alpha of 128 paints at 128 / 255, about 0.5. The inner
  // save and restore undo just the operator: the source was set before that save, so it survives
  // and has to be replaced separately.
  if (State.Layer) {
    mLayers--;
    cairo_pop_group_to_source(mCr);
    cairo_save(mCr);
    cairo_set_operator(mCr, CAIRO_OPERATOR_OVER);
    cairo_paint_with_alpha(mCr, State.LayerAlpha / 255.0);
    cairo_restore(mCr);
    // Let go of the layer's pixels now.
    cairo_set_source_rgba(mCr, 0, 0, 0, 1);
  } else {
    cairo_restore(mCr);
  }
  // Cairo has already returned to its own saved matrix and clip; these mirrors must follow, or
  // DeviceRect and DrawCoverage would decide by the state of the level just left.
  mMatrix = State.Matrix;
  mDegenerate = State.Degenerate;
  mClip = State.Clip;
  mClipIsRect = State.ClipIsRect;
}

VOID GfxCanvas::RestoreToCount(INT32 Count) {
  // Counts below 1 mean the bottom level, and a count at or above the current one does nothing.
  if (Count < 1) {
    Count = 1;
  }
  while (GetSaveCount() > Count) {
    Restore();
  }
}

// --- Matrix ------------------------------------------------------------------

VOID GfxCanvas::SyncMatrix() {
  // Setting a matrix without inverse would put the Cairo context into an error state it never
  // leaves. Cairo therefore keeps the last usable matrix while mDegenerate is set, and code that
  // draws or clips through the matrix must test that flag first, since Cairo's matrix no longer
  // equals mMatrix.
  mDegenerate = !mMatrix.IsInvertible();
  if (!mDegenerate) {
    cairo_matrix_t M = GfxToCairoMatrix(mMatrix);
    cairo_set_matrix(mCr, &M);
  }
}

// FALSE means a non-finite argument, with the current matrix left as it was. A matrix without
// inverse, such as a scale by 0, is accepted and returns TRUE; drawing then does nothing.
BOOLEAN GfxCanvas::ApplyMatrix(const GfxMatrix& Matrix) {
  if (!Matrix.IsFinite()) {
    return FALSE;
  }
  mMatrix = GfxMatrix::Concat(mMatrix, Matrix);
  SyncMatrix();
  return TRUE;
}

BOOLEAN GfxCanvas::Translate(float Dx, float Dy) { return ApplyMatrix(GfxMatrix::Translation(Dx, Dy)); }
BOOLEAN GfxCanvas::Scale(float Sx, float Sy) { return ApplyMatrix(GfxMatrix::Scaling(Sx, Sy)); }
BOOLEAN GfxCanvas::Rotate(float Degrees) { return ApplyMatrix(GfxMatrix::Rotation(Degrees)); }
BOOLEAN GfxCanvas::RotateAbout(float Degrees, float Px, float Py) {
  return ApplyMatrix(GfxMatrix::RotationAbout(Degrees, Px, Py));
}
BOOLEAN GfxCanvas::Concat(const GfxMatrix& Matrix) { return ApplyMatrix(Matrix); }

// Replaces the matrix instead of multiplying it. Besides Restore this is the way out of a
// degenerate state, because a product with a matrix without inverse has no inverse either.
BOOLEAN GfxCanvas::SetMatrix(const GfxMatrix& Matrix) {
  if (!Matrix.IsFinite()) {
    return FALSE;
  }
  mMatrix = Matrix;
  SyncMatrix();
  return TRUE;
}

// --- Clip --------------------------------------------------------------------

VOID GfxCanvas::EmptyClip() {
  // The current path is not part of what cairo_save keeps, so the empty rectangle built under the
  // identity matrix survives the restore and is what cairo_clip then uses. This works even while
  // the canvas matrix is degenerate. mClipIsRect can stay as it is, since an empty clip is still a
  // rectangle.
  cairo_save(mCr);
  cairo_identity_matrix(mCr);
  cairo_new_path(mCr);
  cairo_rectangle(mCr, 0, 0, 0, 0);
  cairo_restore(mCr);
  cairo_clip(mCr);
  mClip = GfxIRect{0, 0, 0, 0};
}

// Answers TRUE when the rectangle can be handled as whole pixels: no anti-aliasing, and a matrix
// that keeps rectangles upright. Under the identity, {1.5, 0.4, 3.2, 2.5} gives {2, 0, 3, 3}. A
// thin rectangle may round to nothing, so callers must expect empty Pixels; they also check for
// finite input beforehand.
BOOLEAN GfxCanvas::DeviceRect(const GfxRect& Rect, BOOLEAN AntiAlias, GfxIRect* Pixels) const {
  if (AntiAlias || !mMatrix.PreservesRects()) {
    return FALSE;
  }
  *Pixels = GfxRoundRect(mMatrix.MapRect(Sorted(Rect)));
  return TRUE;
}

// The clip can only shrink, as cairo_clip intersects with what is there; Restore is how it grows
// again. The result tells whether anything is left to draw on. A degenerate matrix or a non-finite
// rectangle empties the clip.
BOOLEAN GfxCanvas::ClipRect(const GfxRect& Rect, BOOLEAN AntiAlias) {
  if (mDegenerate || !Rect.IsFinite()) {
    EmptyClip();
    return FALSE;
  }
  GfxIRect Pixels;
  cairo_new_path(mCr);
  if (DeviceRect(Rect, AntiAlias, &Pixels)) {
    // The pixels are in device space already, so they are added under the identity. Cairo stores
    // path points in device space, which lets SyncMatrix put the matrix back before the clip is
    // applied without moving them.
    cairo_identity_matrix(mCr);
    cairo_rectangle(mCr, Pixels.Left, Pixels.Top, GfxMaxInt(Pixels.Width(), 0), GfxMaxInt(Pixels.Height(), 0));
    SyncMatrix();
    if (!mClip.Intersect(Pixels)) {
      mClip = GfxIRect{0, 0, 0, 0};
    }
  } else {
    // From here on mClip is only an outer limit and no longer the clip itself. DrawCoverage must
    // not use it until a Restore brings back a level where the flag was still set.
    mClipIsRect = FALSE;
    GfxRect R = Sorted(Rect);
    cairo_rectangle(mCr, R.Left, R.Top, R.Width(), R.Height());
  }
  cairo_set_antialias(mCr, AntiAlias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  cairo_set_fill_rule(mCr, CAIRO_FILL_RULE_WINDING);
  cairo_clip(mCr);
  return !IsClipEmpty();
}

BOOLEAN GfxCanvas::ClipPath(const GfxPath& Path, BOOLEAN AntiAlias) {
  if (mDegenerate || !Path.IsValid()) {
    EmptyClip();
    return FALSE;
  }
  // Even a path that happens to be a rectangle ends the exact tracking, as its shape is not
  // examined.
  mClipIsRect = FALSE;
  Path.AppendTo(mCr);
  cairo_set_antialias(mCr, AntiAlias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  cairo_set_fill_rule(mCr, Path.FillType() == GfxFillType::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD
                                                                   : CAIRO_FILL_RULE_WINDING);
  cairo_clip(mCr);
  return !IsClipEmpty();
}

// FALSE covers both a null Bounds and a clip with nothing in it, and leaves Bounds unwritten.
// IsClipEmpty and the drawing calls rely on that second meaning.
BOOLEAN GfxCanvas::GetDeviceClipBounds(GfxIRect* Bounds) const {
  GfxRenderer Renderer(mCr, mMatrix);
  GfxIRect Clip;
  if (Bounds == nullptr || !Renderer.DeviceClip(&Clip)) {
    return FALSE;
  }
  *Bounds = Clip;
  return TRUE;
}

// Succeeds only if the clip is a single rectangle on whole pixels, or empty; unlike
// GetDeviceClipBounds, an empty clip is a success with a zero rectangle. Cairo reports the list in
// user space, hence the identity matrix during the copy.
BOOLEAN GfxCanvas::GetDeviceClipRect(GfxIRect* Rect) const {
  if (Rect == nullptr || mDegenerate) {
    return FALSE;
  }
  cairo_save(mCr);
  cairo_identity_matrix(mCr);
  cairo_rectangle_list_t* List = cairo_copy_clip_rectangle_list(mCr);
  cairo_restore(mCr);
  BOOLEAN Ok = List != nullptr && List->status == CAIRO_STATUS_SUCCESS && List->num_rectangles <= 1;
  if (Ok && List->num_rectangles == 0) {
    *Rect = GfxIRect{0, 0, 0, 0};
  } else if (Ok) {
    const cairo_rectangle_t& R = List->rectangles[0];
    double Right = R.x + R.width;
    double Bottom = R.y + R.height;
    // An edge is whole when it survives the trip through INT32: 10.0 does, 10.5 comes back as 10
    // and fails.
    Ok = R.x == static_cast<double>(static_cast<INT32>(R.x)) && R.y == static_cast<double>(static_cast<INT32>(R.y)) &&
         Right == static_cast<double>(static_cast<INT32>(Right)) &&
         Bottom == static_cast<double>(static_cast<INT32>(Bottom));
    if (Ok) {
      *Rect = GfxIRect{static_cast<INT32>(R.x), static_cast<INT32>(R.y), static_cast<INT32>(Right),
                       static_cast<INT32>(Bottom)};
    }
  }
  cairo_rectangle_list_destroy(List);
  return Ok;
}

// The device clip taken back through the inverse matrix: under a scale of 2, a clip of 0 to 40 is
// reported as 0 to 20.
BOOLEAN GfxCanvas::GetLocalClipBounds(GfxRect* Bounds) const {
  GfxIRect Clip;
  GfxMatrix Inverse;
  if (Bounds == nullptr || mDegenerate || !GetDeviceClipBounds(&Clip) || !mMatrix.Invert(&Inverse)) {
    return FALSE;
  }
  *Bounds = Inverse.MapRect(ToRect(Clip));
  return TRUE;
}

BOOLEAN GfxCanvas::IsClipEmpty() const {
  GfxIRect Clip;
  return !GetDeviceClipBounds(&Clip);
}

// TRUE means drawing can be skipped. Only the bare rectangle is tested, so a caller must first
// widen it by whatever a stroke or a blur adds outside.
BOOLEAN GfxCanvas::QuickReject(const GfxRect& Rect) const {
  GfxIRect Clip;
  if (mDegenerate || !Rect.IsFinite() || !GetDeviceClipBounds(&Clip)) {
    return TRUE;
  }
  return !mMatrix.MapRect(Sorted(Rect)).Intersects(ToRect(Clip));
}

// --- Drawing -----------------------------------------------------------------

EFI_STATUS GfxCanvas::DrawColor(GfxColor Color, GfxTransferMode Mode) {
  GfxPaint Paint;
  Paint.SetColor(Color);
  Paint.SetTransferMode(Mode);
  return DrawPaint(Paint);
}

EFI_STATUS GfxCanvas::DrawPaint(const GfxPaint& Paint) {
  GfxIRect Clip;
  if (mDegenerate || !GetDeviceClipBounds(&Clip)) {
    return EFI_SUCCESS;
  }
  // The clip's bounds are filled as a device-space box, so the matrix has no say in the area
  // covered; Cairo's clip trims it to the real shape.
  GfxPath Area;
  Area.AddRect(ToRect(Clip));
  GfxRenderer Renderer(mCr, mMatrix);
  // The flags after the path say, in order: already in device space, fill, stroke, hairline.
  return Renderer.Draw(GfxShape{&Area, TRUE, TRUE, FALSE, FALSE}, Paint, nullptr);
}

// Turns a one-pixel outline into boxes that are filled in device space. HairRect, when given,
// holds the rectangle's rounded pixels, so the frame follows the same rounding as a fill of that
// rectangle.
EFI_STATUS GfxCanvas::DrawHairlines(const GfxPath& Path, const GfxIRect* HairRect, const GfxPaint& Paint) {
  GfxIRect Clip;
  if (!GetDeviceClipBounds(&Clip)) {
    return EFI_SUCCESS;
  }
  GfxPath Boxes;
  BOOLEAN Ok = TRUE;
  if (HairRect != nullptr) {
    Ok = GfxHairline::AddRectFrame(&Boxes, *HairRect, Clip);
  } else {
    // Flattened in device space: appended through the matrix, read back
    // through none.
    cairo_save(mCr);
    Path.AppendTo(mCr);
    cairo_identity_matrix(mCr);
    cairo_path_t* Flat = cairo_copy_path_flat(mCr);
    // cairo_restore does not bring back the earlier path, so without this the outline would linger
    // and join the next shape.
    cairo_new_path(mCr);
    cairo_restore(mCr);
    // On failure Cairo returns a path object carrying an error status, not null, so it can be read
    // here and must still be destroyed.
    Ok = Flat->status == CAIRO_STATUS_SUCCESS && GfxHairline::AddFlatPath(&Boxes, Flat, Clip);
    cairo_path_destroy(Flat);
  }
  if (!Ok) {
    return EFI_OUT_OF_RESOURCES;
  }
  GfxRenderer Renderer(mCr, mMatrix);
  return Renderer.Draw(GfxShape{&Boxes, TRUE, TRUE, FALSE, FALSE}, Paint, nullptr);
}

// The shared end of the shape calls, which picks hairline boxes, a stroke or a fill. Path is in
// local space; DeviceFill and HairRect are its pixel-rounded forms, present only when DeviceRect
// succeeded. ForceStroke is for lines, which have no inside to fill.
EFI_STATUS GfxCanvas::DrawGeometry(const GfxPath& Path, const GfxPath* DeviceFill, const GfxIRect* HairRect,
                                   const GfxPaint& Paint, BOOLEAN ForceStroke) {
  if (!Path.IsValid()) {
    return EFI_OUT_OF_RESOURCES;
  }
  if (mDegenerate) {
    return EFI_SUCCESS;
  }
  GfxPaintStyle Style = ForceStroke ? GfxPaintStyle::Stroke : Paint.Style();
  BOOLEAN Hairline = Paint.StrokeWidth() == 0;
  BOOLEAN Fill = Style != GfxPaintStyle::Stroke;
  // A hairline adds nothing to a fill.
  BOOLEAN Stroke = Style != GfxPaintStyle::Fill && !(Hairline && Fill);
  GfxRenderer Renderer(mCr, mMatrix);
  if (Stroke && Hairline && !Paint.IsAntiAlias()) {
    return DrawHairlines(Path, HairRect, Paint);
  }
  if (Stroke) {
    // The local path is used even if DeviceFill exists: the stroke has to go through the matrix,
    // and the rounded box serves pure fills only.
    return Renderer.Draw(GfxShape{&Path, FALSE, Fill, TRUE, Hairline}, Paint, nullptr);
  }
  if (DeviceFill != nullptr) {
    return Renderer.Draw(GfxShape{DeviceFill, TRUE, TRUE, FALSE, FALSE}, Paint, nullptr);
  }
  return Renderer.Draw(GfxShape{&Path, FALSE, TRUE, FALSE, FALSE}, Paint, nullptr);
}

EFI_STATUS GfxCanvas::DrawRect(const GfxRect& Rect, const GfxPaint& Paint) {
  if (!Rect.IsFinite()) {
    return EFI_INVALID_PARAMETER;
  }
  GfxPath Path;
  Path.AddRect(Sorted(Rect));
  GfxIRect Pixels;
  if (!DeviceRect(Rect, Paint.IsAntiAlias(), &Pixels)) {
    return DrawGeometry(Path, nullptr, nullptr, Paint, FALSE);
  }
  GfxPath Exact;
  // A rectangle rounded to nothing, such as one from 1.6 to 2.4 across, leaves Exact without a
  // box. Pixels is still passed on for a hairline frame.
  if (!Pixels.IsEmpty()) {
    Exact.AddRect(ToRect(Pixels));
  }
  return DrawGeometry(Path, &Exact, &Pixels, Paint, FALSE);
}

EFI_STATUS GfxCanvas::DrawRoundRect(const GfxRect& Rect, float Rx, float Ry, const GfxPaint& Paint) {
  if (!Rect.IsFinite() || !GfxIsFinite(Rx) || !GfxIsFinite(Ry)) {
    return EFI_INVALID_PARAMETER;
  }
  // Without a real corner this takes DrawRect's route, including its pixel rounding. NaN has been
  // refused above, as it would slip past this comparison.
  if (Rx <= 0 || Ry <= 0) {
    return DrawRect(Rect, Paint);
  }
  GfxPath Path;
  Path.AddRoundRect(Sorted(Rect), Rx, Ry);
  return DrawGeometry(Path, nullptr, nullptr, Paint, FALSE);
}

EFI_STATUS GfxCanvas::DrawOval(const GfxRect& Oval, const GfxPaint& Paint) {
  if (!Oval.IsFinite()) {
    return EFI_INVALID_PARAMETER;
  }
  GfxPath Path;
  Path.AddOval(Sorted(Oval));
  return DrawGeometry(Path, nullptr, nullptr, Paint, FALSE);
}

EFI_STATUS GfxCanvas::DrawCircle(float Cx, float Cy, float Radius, const GfxPaint& Paint) {
  if (!GfxIsFinite(Cx) || !GfxIsFinite(Cy) || !GfxIsFinite(Radius)) {
    return EFI_INVALID_PARAMETER;
  }
  // Needed before DrawOval, which sorts its edges: a radius of -5 would otherwise come out as a
  // circle of radius 5.
  if (Radius <= 0) {
    return EFI_SUCCESS;
  }
  return DrawOval(GfxRect{Cx - Radius, Cy - Radius, Cx + Radius, Cy + Radius}, Paint);
}

EFI_STATUS GfxCanvas::DrawLine(float X0, float Y0, float X1, float Y1, const GfxPaint& Paint) {
  GfxPath Path;
  if (!Path.MoveTo(X0, Y0) || !Path.LineTo(X1, Y1)) {
    return EFI_INVALID_PARAMETER;
  }
  return DrawGeometry(Path, nullptr, nullptr, Paint, TRUE);
}

EFI_STATUS GfxCanvas::DrawPath(const GfxPath& Path, const GfxPaint& Paint) {
  return DrawGeometry(Path, nullptr, nullptr, Paint, FALSE);
}

// Left and Top are device pixels; the matrix moves nothing and matters only when degenerate. There
// are two routes: straight into the bitmap through pixman, or through Cairo when the clip or an
// open layer requires it.
EFI_STATUS GfxCanvas::DrawCoverage(const GfxBitmap& Mask, INT32 Left, INT32 Top, GfxColor Color,
                                   const GfxIRect* Within) {
  if (Mask.Format() != GfxPixelFormat::A8) {
    return EFI_INVALID_PARAMETER;
  }
  if (mDegenerate) {
    return EFI_SUCCESS;
  }
  // The mask's place, in 64 bits: Left and Top may be anywhere.
  INT64 Right = static_cast<INT64>(Left) + Mask.Width();
  INT64 Bottom = static_cast<INT64>(Top) + Mask.Height();
  // An open layer draws into Cairo's group, not into mTarget, and a clip that isn't a plain
  // rectangle is known to Cairo alone. Either one rules out writing to the bitmap directly.
  if (mClipIsRect && mLayers == 0) {
    GfxIRect Area = mClip;
    if ((Within != nullptr && !Area.Intersect(*Within)) || !Area.Intersect(mTarget->Bounds())) {
      return EFI_SUCCESS;
    }
    // Intersects the mask with Area. A mask 10 wide at Left = -4, over an area of 0 to 40, gives L
    // = 0 and R = 6, and is read from its column 4. The results lie within Area, so they fit INT32
    // again.
    INT32 L = static_cast<INT32>(Left > Area.Left ? Left : Area.Left);
    INT32 T = static_cast<INT32>(Top > Area.Top ? Top : Area.Top);
    INT32 R = static_cast<INT32>(Right < Area.Right ? Right : Area.Right);
    INT32 B = static_cast<INT32>(Bottom < Area.Bottom ? Bottom : Area.Bottom);
    if (R <= L || B <= T) {
      return EFI_SUCCESS;
    }
    pixman_image_t* Target = mTarget->PixmanImage();
    pixman_image_t* Coverage = Mask.PixmanImage();
    UINT32 Pixel = GfxPremultiply(Color);
    // 16 bits a channel whose top byte is the premultiplied one, as Cairo
    // hands its solid sources over.
    pixman_color_t Solid = {static_cast<uint16_t>(GfxColorR(Pixel) * 257), static_cast<uint16_t>(GfxColorG(Pixel) * 257),
                            static_cast<uint16_t>(GfxColorB(Pixel) * 257),
                            static_cast<uint16_t>(GfxColorA(Pixel) * 257)};
    // The fill is made only if both images exist, so the one null test below covers all three and
    // leaves nothing to release.
    pixman_image_t* Source = Target != nullptr && Coverage != nullptr ? pixman_image_create_solid_fill(&Solid) : nullptr;
    if (Source == nullptr) {
      return EFI_OUT_OF_RESOURCES;
    }
    // Cairo requires this pair around direct writes: the flush finishes its pending drawing first,
    // and the dirty mark afterwards makes it drop what it may have cached of these pixels.
    cairo_surface_flush(mTarget->Surface());
    pixman_image_composite32(PIXMAN_OP_OVER, Source, Coverage, Target, 0, 0, L - Left, T - Top, L, T, R - L, B - T);
    pixman_image_unref(Source);
    cairo_surface_mark_dirty_rectangle(mTarget->Surface(), L, T, R - L, B - T);
    return EFI_SUCCESS;
  }
  cairo_save(mCr);
  cairo_identity_matrix(mCr);
  if (Within != nullptr) {
    cairo_new_path(mCr);
    cairo_rectangle(mCr, Within->Left, Within->Top, GfxMaxInt(Within->Width(), 0), GfxMaxInt(Within->Height(), 0));
    cairo_set_antialias(mCr, CAIRO_ANTIALIAS_NONE);
    cairo_clip(mCr);
  }
  GfxSetSourcePixel(mCr, GfxPremultiply(Color));
  cairo_set_operator(mCr, CAIRO_OPERATOR_OVER);
  cairo_mask_surface(mCr, Mask.Surface(), Left, Top);
  // A Cairo context keeps its first error, so a failure from an earlier call is reported here too.
  EFI_STATUS Status = cairo_status(mCr) == CAIRO_STATUS_SUCCESS ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
  cairo_restore(mCr);
  return Status;
}

EFI_STATUS GfxCanvas::DrawHairPoints(UINTN Count, const GfxPoint* Points, const GfxPaint& Paint) {
  GfxIRect Clip;
  if (!GetDeviceClipBounds(&Clip)) {
    return EFI_SUCCESS;
  }
  GfxPath Boxes;
  for (UINTN I = 0; I < Count; I++) {
    double X;
    double Y;
    // Each point lights the pixel that contains it: 3.7 falls in pixel 3, and -0.2 in pixel -1,
    // which flooring gets right where a cast would give 0. Points outside the clip add no box.
    mMatrix.Map(Points[I].X, Points[I].Y, &X, &Y);
    GfxIRect Pixel = GfxIRect::MakeXywh(GfxFloorToInt(X), GfxFloorToInt(Y), 1, 1);
    if (Pixel.Intersect(Clip) && !Boxes.AddRect(ToRect(Pixel))) {
      return EFI_OUT_OF_RESOURCES;
    }
  }
  GfxRenderer Renderer(mCr, mMatrix);
  return Renderer.Draw(GfxShape{&Boxes, TRUE, TRUE, FALSE, FALSE}, Paint, nullptr);
}

EFI_STATUS GfxCanvas::DrawPoints(GfxPointMode Mode, UINTN Count, const GfxPoint* Points, const GfxPaint& Paint) {
  if (Count == 0) {
    return EFI_SUCCESS;
  }
  if (Points == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // All points are checked before anything is drawn, so one bad point refuses the whole call and
  // leaves no partial drawing.
  for (UINTN I = 0; I < Count; I++) {
    if (!GfxIsFinite(Points[I].X) || !GfxIsFinite(Points[I].Y)) {
      return EFI_INVALID_PARAMETER;
    }
  }
  if (mDegenerate) {
    return EFI_SUCCESS;
  }
  GfxPath Path;
  switch (Mode) {
    case GfxPointMode::Polygon:
      Path.AddPolygon(Points, Count, FALSE);
      return DrawGeometry(Path, nullptr, nullptr, Paint, TRUE);
    case GfxPointMode::Lines:
      // Points are taken in pairs; with 5 of them, 0-1 and 2-3 are drawn and the last is left
      // over.
      for (UINTN I = 0; I + 1 < Count; I += 2) {
        Path.MoveTo(Points[I].X, Points[I].Y);
        Path.LineTo(Points[I + 1].X, Points[I + 1].Y);
      }
      return DrawGeometry(Path, nullptr, nullptr, Paint, TRUE);
    case GfxPointMode::Points:
      break;
    default:
      return EFI_INVALID_PARAMETER;
  }
  float Width = Paint.StrokeWidth();
  if (Width == 0 && !Paint.IsAntiAlias()) {
    return DrawHairPoints(Count, Points, Paint);
  }
  // A point is a square of the stroke width (a circle with round caps); a
  // hairline point one pixel.
  float Half = (Width == 0 ? 1.0f : Width) * 0.5f;
  for (UINTN I = 0; I < Count; I++) {
    GfxRect Dot{Points[I].X - Half, Points[I].Y - Half, Points[I].X + Half, Points[I].Y + Half};
    if (Paint.StrokeCap() == GfxStrokeCap::Round) {
      Path.AddOval(Dot);
    } else {
      Path.AddRect(Dot);
    }
  }
  // The dots already cover the stroke's area, so they must be filled whatever the caller's style;
  // the copy keeps the caller's paint as it was.
  GfxPaint Filled(Paint);
  Filled.SetStyle(GfxPaintStyle::Fill);
  return DrawGeometry(Path, nullptr, nullptr, Filled, FALSE);
}

EFI_STATUS GfxCanvas::DrawBitmap(const GfxBitmap& Bitmap, float Left, float Top, const GfxPaint* Paint) {
  GfxRect Dest = GfxRect::MakeXywh(Left, Top, static_cast<float>(Bitmap.Width()), static_cast<float>(Bitmap.Height()));
  return DrawBitmapRect(Bitmap, nullptr, Dest, Paint);
}

EFI_STATUS GfxCanvas::DrawBitmapRect(const GfxBitmap& Bitmap, const GfxIRect* Source, const GfxRect& Dest,
                                     const GfxPaint* Paint) {
  if (!Dest.IsFinite()) {
    return EFI_INVALID_PARAMETER;
  }
  // Sub is the part of the source that exists in the bitmap. It bounds the image handed to the
  // renderer, while the scale below still comes from the full source.
  GfxIRect Sub = Source != nullptr ? *Source : Bitmap.Bounds();
  if (mDegenerate || Dest.IsEmpty() || !Sub.Intersect(Bitmap.Bounds())) {
    return EFI_SUCCESS;
  }
  GfxPaint Filled = Paint != nullptr ? *Paint : GfxPaint();
  Filled.SetStyle(GfxPaintStyle::Fill);
  // Source pixels as given (before the cut) map onto Dest.
  GfxIRect From = Source != nullptr ? *Source : Bitmap.Bounds();
  // Source pixels per unit of Dest, which is known to be non-empty here. The matrix leads from
  // Dest back to the source: with source 0 to 20 and Dest 10 to 50, Sx is 0.5 and the offset -5,
  // so x = 30 reads column 10.
  double Sx = From.Width() / static_cast<double>(Dest.Width());
  double Sy = From.Height() / static_cast<double>(Dest.Height());
  GfxImageSource Image{&Bitmap, GfxMatrix{Sx, 0, From.Left - Dest.Left * Sx, 0, Sy, From.Top - Dest.Top * Sy}, Sub};
  // A source reaching beyond the bitmap draws only the part inside it.
  GfxRect To = Dest;
  if (Sub.Left != From.Left || Sub.Top != From.Top || Sub.Right != From.Right || Sub.Bottom != From.Bottom) {
    // With source -10 to 10 and Dest 0 to 40, Sx is 0.5 and Sub starts at 0, so To runs from 20 to
    // 40. The scale stays the same and the missing half remains undrawn.
    To = GfxRect{static_cast<float>(Dest.Left + (Sub.Left - From.Left) / Sx),
                 static_cast<float>(Dest.Top + (Sub.Top - From.Top) / Sy),
                 static_cast<float>(Dest.Left + (Sub.Right - From.Left) / Sx),
                 static_cast<float>(Dest.Top + (Sub.Bottom - From.Top) / Sy)};
  }
  GfxPath Path;
  GfxIRect Pixels;
  // Only the outline is rounded to pixels; the image matrix still follows the unrounded Dest.
  if (DeviceRect(To, Filled.IsAntiAlias(), &Pixels)) {
    if (Pixels.IsEmpty()) {
      return EFI_SUCCESS;
    }
    Path.AddRect(ToRect(Pixels));
  } else {
    Path.AddRect(To);
  }
  GfxRenderer Renderer(mCr, mMatrix);
  // Must be the same test as in DeviceRect, since it tells the renderer whether Path holds device
  // pixels or local coordinates.
  BOOLEAN Device = !Filled.IsAntiAlias() && mMatrix.PreservesRects();
  return Renderer.Draw(GfxShape{&Path, Device, TRUE, FALSE, FALSE}, Filled, &Image);
}
