// Shaders: validation of the gradient stops, their colours at a position,
// Cairo patterns for the kinds Cairo has, and the sweep gradient rendered
// pixel by pixel (Cairo has no sweep).
#include "gui/gfx/gfx_shader.h"

#include "gui/gfx/gfx_cairo.h"
#include "gui/gfx/gfx_math.h"

namespace {

// Builds shaders from checked geometry and stops, and turns them into something Cairo can paint
// with. The gradient factories check their own points and radii, then share CreateGradient for the
// stops and fill in the geometry afterwards. When drawing, CreatePattern serves the kinds Cairo
// knows, while a sweep goes through RenderSweep, which samples ColorAt into a table and looks up a
// colour per pixel. In both, the local matrix is inverted, because drawing asks which shader point
// lies under a given position.
BOOLEAN FinitePoint(GfxPoint P) { return GfxIsFinite(P.X) && GfxIsFinite(P.Y); }

cairo_extend_t CairoExtend(GfxTileMode Mode) {
  switch (Mode) {
    case GfxTileMode::Repeat:
      return CAIRO_EXTEND_REPEAT;
    case GfxTileMode::Mirror:
      return CAIRO_EXTEND_REFLECT;
    default:
      return CAIRO_EXTEND_PAD;
  }
}

UINT32 Lerp(UINT32 A, UINT32 B, float T) {
  float V = static_cast<float>(A) + (static_cast<float>(B) - static_cast<float>(A)) * T;
  return static_cast<UINT32>(V + 0.5f);
}

// Entries of the colour table of a sweep.
constexpr UINT32 kSweepTable = 1024;

}  // namespace

// Frees the stop arrays only. A bitmap shader stores a plain pointer, so its bitmap must outlive
// it.
GfxShader::~GfxShader() {
  delete[] mColors;
  delete[] mPositions;
}

GfxShader* GfxShader::CreateColor(GfxColor Color) {
  GfxShader* Shader = new GfxShader();
  if (Shader != nullptr) {
    Shader->mKind = GfxShaderKind::Color;
    Shader->mColor = Color;
  }
  return Shader;
}

// Returns null for bad input or lack of memory. Positions must lie in 0 to 1 and never decrease;
// equal neighbours are allowed and make a hard edge.
GfxShader* GfxShader::CreateGradient(GfxShaderKind Kind, const GfxColor* Colors, const float* Positions,
                                     UINT32 Count, GfxTileMode Mode) {
  if (Colors == nullptr || Count == 0 || Count > kGfxMaxGradientStops || static_cast<UINT32>(Mode) > 2) {
    return nullptr;
  }
  if (Positions != nullptr) {
    for (UINT32 I = 0; I < Count; I++) {
      if (!GfxIsFinite(Positions[I]) || Positions[I] < 0 || Positions[I] > 1 ||
          (I > 0 && Positions[I] < Positions[I - 1])) {
        return nullptr;
      }
    }
  }
  if (Count == 1) {
    // One stop is a plain colour. The calling factory still writes its geometry into this shader,
    // which has no effect because the kind is Color.
    return CreateColor(Colors[0]);
  }
  GfxShader* Shader = new GfxShader();
  if (Shader == nullptr) {
    return nullptr;
  }
  Shader->mColors = new GfxColor[Count];
  Shader->mPositions = new float[Count];
  if (Shader->mColors == nullptr || Shader->mPositions == nullptr) {
    // The new object has a single reference, so this deletes it, and the destructor frees
    // whichever array was allocated.
    Shader->Release();
    return nullptr;
  }
  for (UINT32 I = 0; I < Count; I++) {
    Shader->mColors[I] = Colors[I];
    // Without positions the stops are spread evenly: five stops sit at 0, 0.25, 0.5, 0.75 and 1.
    // Count is at least 2 here, so the divisor is not zero.
    Shader->mPositions[I] = Positions != nullptr ? Positions[I] : static_cast<float>(I) / (Count - 1);
  }
  Shader->mKind = Kind;
  Shader->mCount = Count;
  Shader->mTile = Mode;
  return Shader;
}

GfxShader* GfxShader::CreateLinear(GfxPoint Start, GfxPoint End, const GfxColor* Colors, const float* Positions,
                                   UINT32 Count, GfxTileMode Mode) {
  // Coinciding points give the gradient no direction, so they are refused.
  if (!FinitePoint(Start) || !FinitePoint(End) || (Start.X == End.X && Start.Y == End.Y)) {
    return nullptr;
  }
  GfxShader* Shader = CreateGradient(GfxShaderKind::Linear, Colors, Positions, Count, Mode);
  if (Shader != nullptr) {
    Shader->mStart = Start;
    Shader->mEnd = End;
  }
  return Shader;
}

GfxShader* GfxShader::CreateRadial(GfxPoint Center, float Radius, const GfxColor* Colors, const float* Positions,
                                   UINT32 Count, GfxTileMode Mode) {
  if (!FinitePoint(Center) || !GfxIsFinite(Radius) || !(Radius > 0)) {
    return nullptr;
  }
  GfxShader* Shader = CreateGradient(GfxShaderKind::Radial, Colors, Positions, Count, Mode);
  if (Shader != nullptr) {
    // A plain radial gradient is stored as two circles with one centre, so CreatePattern can treat
    // both radial kinds alike.
    Shader->mStart = Shader->mEnd = Center;
    Shader->mEndRadius = Radius;
  }
  return Shader;
}

GfxShader* GfxShader::CreateTwoPointRadial(GfxPoint Start, float StartRadius, GfxPoint End, float EndRadius,
                                           const GfxColor* Colors, const float* Positions, UINT32 Count,
                                           GfxTileMode Mode) {
  // The start circle may shrink to a point, but the end radius must be above zero.
  if (!FinitePoint(Start) || !FinitePoint(End) || !GfxIsFinite(StartRadius) || !GfxIsFinite(EndRadius) ||
      StartRadius < 0 || !(EndRadius > 0)) {
    return nullptr;
  }
  GfxShader* Shader = CreateGradient(GfxShaderKind::TwoPointRadial, Colors, Positions, Count, Mode);
  if (Shader != nullptr) {
    Shader->mStart = Start;
    Shader->mEnd = End;
    Shader->mStartRadius = StartRadius;
    Shader->mEndRadius = EndRadius;
  }
  return Shader;
}

GfxShader* GfxShader::CreateSweep(GfxPoint Center, const GfxColor* Colors, const float* Positions, UINT32 Count) {
  if (!FinitePoint(Center)) {
    return nullptr;
  }
  GfxShader* Shader = CreateGradient(GfxShaderKind::Sweep, Colors, Positions, Count, GfxTileMode::Clamp);
  if (Shader != nullptr) {
    Shader->mStart = Shader->mEnd = Center;
  }
  return Shader;
}

GfxShader* GfxShader::CreateBitmap(const GfxBitmap* Bitmap, GfxTileMode TileX, GfxTileMode TileY) {
  // A Cairo pattern has one extend mode for both axes, so differing tile modes cannot be expressed
  // and are refused.
  if (Bitmap == nullptr || TileX != TileY || static_cast<UINT32>(TileX) > 2) {
    return nullptr;
  }
  GfxShader* Shader = new GfxShader();
  if (Shader != nullptr) {
    Shader->mKind = GfxShaderKind::Bitmap;
    Shader->mBitmap = Bitmap;
    Shader->mTile = TileX;
  }
  return Shader;
}

BOOLEAN GfxShader::SetLocalMatrix(const GfxMatrix& Matrix) {
  // Refusing singular matrices keeps the previous one and lets CreatePattern and RenderSweep
  // invert mLocal.
  if (!Matrix.IsInvertible()) {
    return FALSE;
  }
  mLocal = Matrix;
  return TRUE;
}

GfxColor GfxShader::ColorAt(float T) const {
  if (mCount == 0) {
    return mColor;
  }
  // Negated so that a NaN position also yields the first colour instead of reaching the search
  // below.
  if (!(T > mPositions[0])) {
    return mColors[0];
  }
  if (T >= mPositions[mCount - 1]) {
    return mColors[mCount - 1];
  }
  UINT32 I = 1;
  while (I < mCount - 1 && T >= mPositions[I]) {
    I++;
  }
  float Span = mPositions[I] - mPositions[I - 1];
  float F = Span > 0 ? (T - mPositions[I - 1]) / Span : 1.0f;
  GfxColor A = mColors[I - 1];
  GfxColor B = mColors[I];
  return GfxColorArgb(Lerp(GfxColorA(A), GfxColorA(B), F), Lerp(GfxColorR(A), GfxColorR(B), F),
                      Lerp(GfxColorG(A), GfxColorG(B), F), Lerp(GfxColorB(A), GfxColorB(B), F));
}

// Cairo expects stop colours that are not premultiplied, in 0 to 1, so the paint's alpha scales
// the alpha channel alone.
VOID GfxShader::AddStops(cairo_pattern_t* Pattern, UINT8 Alpha) const {
  for (UINT32 I = 0; I < mCount; I++) {
    GfxColor C = mColors[I];
    cairo_pattern_add_color_stop_rgba(Pattern, mPositions[I], GfxColorR(C) / 255.0, GfxColorG(C) / 255.0,
                                      GfxColorB(C) / 255.0, GfxMulDiv255(GfxColorA(C), Alpha) / 255.0);
  }
}

cairo_pattern_t* GfxShader::CreatePattern(UINT8 Alpha, BOOLEAN Filter) const {
  cairo_pattern_t* Pattern = nullptr;
  switch (mKind) {
    case GfxShaderKind::Color:
      Pattern = GfxCreatePixelPattern(GfxPremultiply(GfxColorWithAlpha(mColor, GfxMulDiv255(GfxColorA(mColor), Alpha))));
      break;
    case GfxShaderKind::Linear:
      Pattern = cairo_pattern_create_linear(mStart.X, mStart.Y, mEnd.X, mEnd.Y);
      break;
    case GfxShaderKind::Radial:
    case GfxShaderKind::TwoPointRadial:
      Pattern = cairo_pattern_create_radial(mStart.X, mStart.Y, mStartRadius, mEnd.X, mEnd.Y, mEndRadius);
      break;
    case GfxShaderKind::Bitmap:
      Pattern = cairo_pattern_create_for_surface(mBitmap->Surface());
      cairo_pattern_set_filter(Pattern, Filter ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_NEAREST);
      break;
    case GfxShaderKind::Sweep:
      // Cairo has no such pattern; SetSource handles sweeps before it would get here.
      return nullptr;
  }
  if (cairo_pattern_status(Pattern) != CAIRO_STATUS_SUCCESS) {
    cairo_pattern_destroy(Pattern);
    return nullptr;
  }
  if (mKind != GfxShaderKind::Color) {
    cairo_pattern_set_extend(Pattern, CairoExtend(mTile));
  }
  if (mCount > 0) {
    AddStops(Pattern, Alpha);
  }
  GfxMatrix Inverse;
  // Cairo wants user space to pattern space, while mLocal goes from the shader to user space. With
  // a local scale of 2, user x = 10 must read shader x = 5.
  if (mLocal.Invert(&Inverse)) {
    cairo_matrix_t M = GfxToCairoMatrix(Inverse);
    cairo_pattern_set_matrix(Pattern, &M);
  }
  return Pattern;
}

// Fills all of Target, whose first pixel is device pixel (OriginX, OriginY). The paint's alpha is
// built into the result, so it must not be applied again when Target is drawn.
EFI_STATUS GfxShader::RenderSweep(GfxBitmap* Target, INT32 OriginX, INT32 OriginY, const GfxMatrix& UserToDevice,
                                  UINT8 Alpha) const {
  if (mKind != GfxShaderKind::Sweep || Target == nullptr || Target->Format() == GfxPixelFormat::A8) {
    return EFI_INVALID_PARAMETER;
  }
  GfxMatrix DeviceToShader;
  if (!GfxMatrix::Concat(UserToDevice, mLocal).Invert(&DeviceToShader)) {
    return EFI_INVALID_PARAMETER;
  }
  UINT32* Table = new UINT32[kSweepTable];
  if (Table == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  // The table holds premultiplied colours for evenly spaced positions from 0 to 1, sparing the
  // stop search and blending for each pixel.
  for (UINT32 I = 0; I < kSweepTable; I++) {
    GfxColor C = ColorAt(static_cast<float>(I) / (kSweepTable - 1));
    Table[I] = GfxPremultiply(GfxColorWithAlpha(C, GfxMulDiv255(GfxColorA(C), Alpha)));
  }
  for (INT32 Y = 0; Y < Target->Height(); Y++) {
    UINT32* Row = Target->Row32(Y);
    for (INT32 X = 0; X < Target->Width(); X++) {
      double Sx;
      double Sy;
      // The added 0.5 samples at the pixel's centre.
      DeviceToShader.Map(OriginX + X + 0.5, OriginY + Y + 0.5, &Sx, &Sy);
      double Angle = GfxAtan2(Sy - mStart.Y, Sx - mStart.X);
      // The arctangent gives negative angles for half of the circle; adding a full turn makes the
      // range run from 0 up to one turn, starting at the positive x axis.
      if (Angle < 0) {
        Angle += 2 * kGfxPi;
      }
      double T = Angle / (2 * kGfxPi);
      // A quarter turn gives T = 0.25 and 255.75 + 0.5, so entry 256. The limit on the next line
      // keeps the index within the table.
      UINT32 Index = static_cast<UINT32>(T * (kSweepTable - 1) + 0.5);
      Row[X] = Table[Index < kSweepTable ? Index : kSweepTable - 1];
    }
  }
  delete[] Table;
  // The rows were written directly, so the bitmap has to be told before Cairo reads it.
  Target->NotifyPixelsChanged();
  return EFI_SUCCESS;
}
