// GfxCanvas: draws into a GfxBitmap through Cairo. A state stack of matrix
// and clip (Save/Restore, layers composed back with an alpha), the matrix
// operations, clips to rectangles and paths (not anti-aliased unless asked),
// and the drawing calls, each taking the paint it draws with.
//
// Pixel rules where Cairo's would differ: a non-anti-aliased rectangle (fill,
// clip, bitmap destination) under a matrix that keeps rectangles covers the
// pixels between its rounded edges; hairlines (stroke width 0) are one pixel
// wide (see gfx_hairline.h). A matrix without inverse makes drawing a no-op
// until it is restored or replaced.
#pragma once

#include "gui/gfx/gfx_bitmap.h"
#include "gui/gfx/gfx_paint.h"
#include "gui/gfx/gfx_path.h"

typedef struct _cairo cairo_t;

// DrawPoints: each point alone, pairs of points as lines, or all of them
// as one open polyline.
enum class GfxPointMode : UINT8 { Points, Lines, Polygon };

class GfxCanvas {
 public:
  // A canvas drawing into Target, which must outlive it. Null for a null
  // target or when memory runs out.
  static GfxCanvas* Create(GfxBitmap* Target);
  ~GfxCanvas();
  GfxCanvas(const GfxCanvas&) = delete;
  GfxCanvas& operator=(const GfxCanvas&) = delete;

  GfxBitmap* Target() const { return mTarget; }

  // --- State stack. The count is 1 with nothing saved. -------------------
  // Saves matrix and clip; returns the count before the save (what
  // RestoreToCount takes to undo it).
  INT32 Save();
  // As Save, and what is drawn until the matching Restore goes to a layer
  // (cut to Bounds, in user space, when given), composed back with Alpha.
  INT32 SaveLayerAlpha(const GfxRect* Bounds, UINT8 Alpha);
  // Undoes the last Save or SaveLayerAlpha; nothing when nothing is saved.
  VOID Restore();
  VOID RestoreToCount(INT32 Count);
  INT32 GetSaveCount() const { return static_cast<INT32>(mDepth) + 1; }

  // --- Matrix. Each applies before the current matrix (in user space).
  // FALSE (and nothing changed) for values that are not finite. ------------
  BOOLEAN Translate(float Dx, float Dy);
  BOOLEAN Scale(float Sx, float Sy);
  // Clockwise on the screen; multiples of 90 degrees map pixels exactly.
  BOOLEAN Rotate(float Degrees);
  BOOLEAN RotateAbout(float Degrees, float Px, float Py);
  BOOLEAN Concat(const GfxMatrix& Matrix);
  BOOLEAN SetMatrix(const GfxMatrix& Matrix);
  VOID ResetMatrix() { SetMatrix(GfxMatrix::Identity()); }
  const GfxMatrix& GetTotalMatrix() const { return mMatrix; }

  // --- Clip: intersected with the current one. Each returns TRUE when the
  // clip is not empty afterwards. A bad rectangle or path empties it. -------
  BOOLEAN ClipRect(const GfxRect& Rect, BOOLEAN AntiAlias = FALSE);
  BOOLEAN ClipPath(const GfxPath& Path, BOOLEAN AntiAlias = FALSE);
  // The clip's bounds in device pixels; FALSE when the clip is empty.
  BOOLEAN GetDeviceClipBounds(GfxIRect* Bounds) const;
  // The clip when it is exactly one rectangle of whole device pixels (an
  // empty clip: an empty one); FALSE when it is anything else (a path, an
  // anti-aliased or partial-pixel edge, several pieces).
  BOOLEAN GetDeviceClipRect(GfxIRect* Rect) const;
  // The same mapped back into user space; FALSE when empty or the matrix
  // has no inverse.
  BOOLEAN GetLocalClipBounds(GfxRect* Bounds) const;
  BOOLEAN IsClipEmpty() const;
  // TRUE when nothing of Rect (user space) can show through the clip.
  BOOLEAN QuickReject(const GfxRect& Rect) const;

  // --- Drawing. EFI_SUCCESS also when nothing is visible;
  // EFI_INVALID_PARAMETER for values that are not finite or a count without
  // points; EFI_OUT_OF_RESOURCES when working memory runs out. ---------------
  // The whole clip with Color and Mode; Clear is DrawColor with Src.
  EFI_STATUS DrawColor(GfxColor Color, GfxTransferMode Mode = GfxTransferMode::SrcOver);
  EFI_STATUS Clear(GfxColor Color) { return DrawColor(Color, GfxTransferMode::Src); }
  // The whole clip with Paint.
  EFI_STATUS DrawPaint(const GfxPaint& Paint);
  EFI_STATUS DrawRect(const GfxRect& Rect, const GfxPaint& Paint);
  EFI_STATUS DrawRoundRect(const GfxRect& Rect, float Rx, float Ry, const GfxPaint& Paint);
  EFI_STATUS DrawOval(const GfxRect& Oval, const GfxPaint& Paint);
  EFI_STATUS DrawCircle(float Cx, float Cy, float Radius, const GfxPaint& Paint);
  // Lines and points are always stroked, whatever the paint's style.
  EFI_STATUS DrawLine(float X0, float Y0, float X1, float Y1, const GfxPaint& Paint);
  EFI_STATUS DrawPath(const GfxPath& Path, const GfxPaint& Paint);
  // Color laid through the coverage of the A8 bitmap Mask (SrcOver), its
  // top-left pixel at (Left, Top) of the target, under the clip (and
  // within the device rectangle Within when given) whatever the matrix
  // says. Blended straight into the target's pixels while the clip is a
  // device rectangle and no layer is open, through Cairo otherwise (the
  // same pixels either way).
  EFI_STATUS DrawCoverage(const GfxBitmap& Mask, INT32 Left, INT32 Top, GfxColor Color,
                          const GfxIRect* Within = nullptr);
  EFI_STATUS DrawPoints(GfxPointMode Mode, UINTN Count, const GfxPoint* Points, const GfxPaint& Paint);
  // Bitmaps are drawn filled whatever the paint's style; a null paint is
  // the default one. Only the paint's alpha is taken from its colour,
  // except for an A8 bitmap, which is drawn as coverage of the paint's
  // colour or shader.
  EFI_STATUS DrawBitmap(const GfxBitmap& Bitmap, float Left, float Top, const GfxPaint* Paint);
  // Source (null: all of the bitmap; cut to it) stretched to Dest.
  EFI_STATUS DrawBitmapRect(const GfxBitmap& Bitmap, const GfxIRect* Source, const GfxRect& Dest,
                            const GfxPaint* Paint);

 private:
  struct SavedState {
    GfxMatrix Matrix;
    BOOLEAN Degenerate;
    BOOLEAN Layer;
    UINT8 LayerAlpha;
    GfxIRect Clip;
    BOOLEAN ClipIsRect;
  };

  GfxCanvas() = default;
  INT32 PushState(BOOLEAN Layer, UINT8 Alpha);
  BOOLEAN ApplyMatrix(const GfxMatrix& Matrix);
  VOID EmptyClip();
  VOID SyncMatrix();
  // Fills and strokes Path (user space) as Paint's style says (always
  // stroked when ForceStroke). DeviceFill: the path's exact device pixels
  // for a plain fill; HairRect: the rounded device rectangle Path is, for
  // its hairline frame.
  EFI_STATUS DrawGeometry(const GfxPath& Path, const GfxPath* DeviceFill, const GfxIRect* HairRect,
                          const GfxPaint& Paint, BOOLEAN ForceStroke);
  EFI_STATUS DrawHairlines(const GfxPath& Path, const GfxIRect* HairRect, const GfxPaint& Paint);
  EFI_STATUS DrawHairPoints(UINTN Count, const GfxPoint* Points, const GfxPaint& Paint);
  // The device pixels of Rect when it is drawn without anti-aliasing under
  // a matrix keeping rectangles; FALSE otherwise.
  BOOLEAN DeviceRect(const GfxRect& Rect, BOOLEAN AntiAlias, GfxIRect* Pixels) const;

  GfxBitmap* mTarget = nullptr;
  cairo_t* mCr = nullptr;
  GfxMatrix mMatrix = GfxMatrix::Identity();
  BOOLEAN mDegenerate = FALSE;
  // The clip in device pixels while it is a plain rectangle (whole pixels,
  // made of rectangles clipped without anti-aliasing under matrices that
  // keep them); mClipIsRect FALSE once another shape has cut it.
  GfxIRect mClip = {0, 0, 0, 0};
  BOOLEAN mClipIsRect = TRUE;
  UINTN mLayers = 0;  // open layers (SaveLayerAlpha)
  SavedState* mStack = nullptr;
  UINTN mDepth = 0;
  UINTN mCapacity = 0;
};
