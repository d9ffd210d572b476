// GfxShader: where a paint takes its colours from instead of its single
// colour. A colour, a gradient (linear, radial, two-point radial - between
// two circles - and sweep around a centre) with colour stops at positions,
// or a bitmap with tile modes. Each has a local matrix mapping the shader's
// own space into the space of the canvas it is drawn in.
#pragma once

#include "gui/gfx/gfx_bitmap.h"
#include "gui/gfx/gfx_ref_counted.h"

typedef struct _cairo_pattern cairo_pattern_t;

// Beyond the gradient's ends or the bitmap's edges: the end colour or edge
// pixel repeats (Clamp), the whole repeats (Repeat), or it repeats mirrored.
enum class GfxTileMode : UINT8 { Clamp, Repeat, Mirror };

enum class GfxShaderKind : UINT8 { Color, Linear, Radial, TwoPointRadial, Sweep, Bitmap };

// Most colour stops a gradient takes.
constexpr UINT32 kGfxMaxGradientStops = 256;

class GfxShader : public GfxRefCounted<GfxShader> {
 public:
  static GfxShader* CreateColor(GfxColor Color);
  // Gradients: Count colours (1..kGfxMaxGradientStops; one colour makes a
  // colour shader) at Positions (null: evenly spread from 0 to 1; otherwise
  // non-decreasing values in 0..1). Null for bad arguments: no colours, a
  // bad position, coincident end points, a radius not above 0, a coordinate
  // or radius that is not finite, a tile mode out of range.
  static GfxShader* CreateLinear(GfxPoint Start, GfxPoint End, const GfxColor* Colors, const float* Positions,
                                 UINT32 Count, GfxTileMode Mode);
  static GfxShader* CreateRadial(GfxPoint Center, float Radius, const GfxColor* Colors, const float* Positions,
                                 UINT32 Count, GfxTileMode Mode);
  // From the circle (Start, StartRadius) at position 0 to (End, EndRadius)
  // at 1; StartRadius may be 0, EndRadius must be above 0.
  static GfxShader* CreateTwoPointRadial(GfxPoint Start, float StartRadius, GfxPoint End, float EndRadius,
                                         const GfxColor* Colors, const float* Positions, UINT32 Count,
                                         GfxTileMode Mode);
  // Position 0 at three o'clock, growing clockwise round to 1.
  static GfxShader* CreateSweep(GfxPoint Center, const GfxColor* Colors, const float* Positions, UINT32 Count);
  // The bitmap must outlive the shader. Both tile modes must be equal
  // (Cairo repeats both axes alike); null otherwise.
  static GfxShader* CreateBitmap(const GfxBitmap* Bitmap, GfxTileMode TileX, GfxTileMode TileY);

  GfxShaderKind Kind() const { return mKind; }
  const GfxMatrix& LocalMatrix() const { return mLocal; }
  // FALSE (and the matrix kept) for a matrix without inverse.
  BOOLEAN SetLocalMatrix(const GfxMatrix& Matrix);
  const GfxBitmap* Bitmap() const { return mBitmap; }

  // The unpremultiplied colour of the gradient at position T (before the
  // tile mode: cut to 0..1); the colour of a colour shader.
  GfxColor ColorAt(float T) const;
  // True when the paint's alpha can go into the shader's colours; a bitmap
  // shader needs it applied while composing.
  BOOLEAN TakesAlpha() const { return mKind != GfxShaderKind::Bitmap; }
  // A Cairo pattern in the shader's space (the local matrix inverted as the
  // pattern matrix), the colours' alpha times Alpha / 255 when TakesAlpha;
  // null for a sweep (RenderSweep) or when Cairo runs out of memory.
  cairo_pattern_t* CreatePattern(UINT8 Alpha, BOOLEAN Filter) const;
  // Fills Target (32-bit, its pixel (0,0) at device position Origin) with
  // the sweep seen through UserToDevice (the canvas matrix), alpha times
  // Alpha / 255. Sampled at pixel centres.
  EFI_STATUS RenderSweep(GfxBitmap* Target, INT32 OriginX, INT32 OriginY, const GfxMatrix& UserToDevice,
                         UINT8 Alpha) const;

 private:
  friend class GfxRefCounted<GfxShader>;
  GfxShader() = default;
  ~GfxShader();
  static GfxShader* CreateGradient(GfxShaderKind Kind, const GfxColor* Colors, const float* Positions,
                                   UINT32 Count, GfxTileMode Mode);
  VOID AddStops(cairo_pattern_t* Pattern, UINT8 Alpha) const;

  GfxShaderKind mKind = GfxShaderKind::Color;
  GfxColor mColor = 0;
  GfxTileMode mTile = GfxTileMode::Clamp;
  GfxMatrix mLocal = GfxMatrix::Identity();
  // Gradient geometry: points and radii.
  GfxPoint mStart = {0, 0};
  GfxPoint mEnd = {0, 0};
  float mStartRadius = 0;
  float mEndRadius = 0;
  UINT32 mCount = 0;
  GfxColor* mColors = nullptr;
  float* mPositions = nullptr;
  const GfxBitmap* mBitmap = nullptr;
};
