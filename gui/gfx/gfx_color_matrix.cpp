// The colour matrix: construction of the common matrices and its per-pixel
// application with premultiplication handled.
#include "gui/gfx/gfx_color_matrix.h"

#include "gui/gfx/gfx_math.h"

namespace {

// Runs 4 x 5 colour matrices over premultiplied pixels. ApplyToBitmap cuts the area and walks its
// rows, ApplyToPixels takes a row and reuses the last result, and ApplyToPixel unpremultiplies,
// multiplies, clamps and premultiplies again. The clamp rounds to nearest, and its negated
// comparison sends NaN to 0 before the integer cast.
UINT32 ClampChannel(float V) {
  if (!(V > 0.0f)) {
    return 0;
  }
  if (V >= 255.0f) {
    return 255;
  }
  return static_cast<UINT32>(V + 0.5f);
}

}  // namespace

GfxColorMatrix GfxColorMatrix::Identity() { return Scale(1, 1, 1, 1); }

// Row r, column c sits at r * 5 + c, so the diagonal is 0, 6, 12 and 18.
GfxColorMatrix GfxColorMatrix::Scale(float R, float G, float B, float A) {
  GfxColorMatrix M{};
  M.Values[0] = R;
  M.Values[6] = G;
  M.Values[12] = B;
  M.Values[18] = A;
  return M;
}

GfxColorMatrix GfxColorMatrix::Saturation(float S) {
  constexpr float kR = 0.213f, kG = 0.715f, kB = 0.072f;
  GfxColorMatrix M{};
  float Rest = 1.0f - S;
  for (int Row = 0; Row < 3; Row++) {
    M.Values[Row * 5 + 0] = kR * Rest;
    M.Values[Row * 5 + 1] = kG * Rest;
    M.Values[Row * 5 + 2] = kB * Rest;
    // Added to the weight already stored. The weights sum to 1, so each row sums to Rest + S = 1
    // and greys keep their value; at S 0.5 red's own factor is 0.1065 + 0.5 = 0.6065.
    M.Values[Row * 5 + Row] += S;
  }
  M.Values[18] = 1.0f;
  return M;
}

GfxColorMatrix GfxColorMatrix::FromValues(const float Values[20]) {
  GfxColorMatrix M{};
  for (int I = 0; I < 20; I++) {
    M.Values[I] = Values[I];
  }
  return M;
}

GfxColorMatrix GfxColorMatrix::Concat(const GfxColorMatrix& A, const GfxColorMatrix& B) {
  GfxColorMatrix M{};
  for (int Row = 0; Row < 4; Row++) {
    for (int Col = 0; Col < 5; Col++) {
      // Both matrices act as if they had a fifth row 0 0 0 0 1, so A's offset enters column 4
      // only.
      float Sum = Col == 4 ? A.Values[Row * 5 + 4] : 0.0f;
      for (int K = 0; K < 4; K++) {
        Sum += A.Values[Row * 5 + K] * B.Values[K * 5 + Col];
      }
      M.Values[Row * 5 + Col] = Sum;
    }
  }
  return M;
}

BOOLEAN GfxColorMatrix::IsIdentity() const {
  for (int I = 0; I < 20; I++) {
    float Expected = (I % 6 == 0 && I < 19) ? 1.0f : 0.0f;
    if (Values[I] != Expected) {
      return FALSE;
    }
  }
  return TRUE;
}

BOOLEAN GfxColorMatrix::IsFinite() const {
  for (int I = 0; I < 20; I++) {
    if (!GfxIsFinite(Values[I])) {
      return FALSE;
    }
  }
  return TRUE;
}

UINT32 GfxColorMatrix::ApplyToPixel(UINT32 Pixel) const {
  GfxColor C = GfxUnpremultiply(Pixel);
  float In[4] = {static_cast<float>(GfxColorR(C)), static_cast<float>(GfxColorG(C)),
                 static_cast<float>(GfxColorB(C)), static_cast<float>(GfxColorA(C))};
  UINT32 Out[4];
  for (int Row = 0; Row < 4; Row++) {
    const float* M = Values + Row * 5;
    Out[Row] = ClampChannel(M[0] * In[0] + M[1] * In[1] + M[2] * In[2] + M[3] * In[3] + M[4]);
  }
  return GfxPremultiply(GfxColorArgb(Out[3], Out[0], Out[1], Out[2]));
}

VOID GfxColorMatrix::ApplyToPixels(UINT32* Pixels, UINTN Count) const {
  if (IsIdentity()) {
    return;
  }
  // Runs of equal pixels (flat areas) cost one transformation.
  UINT32 LastIn = 0;
  // The memo starts with a real result for 0: an alpha offset can turn even a transparent pixel
  // visible.
  UINT32 LastOut = ApplyToPixel(0);
  for (UINTN I = 0; I < Count; I++) {
    if (Pixels[I] != LastIn) {
      LastIn = Pixels[I];
      LastOut = ApplyToPixel(LastIn);
    }
    Pixels[I] = LastOut;
  }
}

EFI_STATUS GfxColorMatrix::ApplyToBitmap(GfxBitmap* Bitmap, const GfxIRect* Area) const {
  if (Bitmap == nullptr || Bitmap->Format() == GfxPixelFormat::A8) {
    return EFI_INVALID_PARAMETER;
  }
  GfxIRect Cut = Area != nullptr ? *Area : Bitmap->Bounds();
  if (!Cut.Intersect(Bitmap->Bounds())) {
    return EFI_SUCCESS;
  }
  for (INT32 Y = Cut.Top; Y < Cut.Bottom; Y++) {
    UINT32* Row = Bitmap->Row32(Y) + Cut.Left;
    if (Bitmap->Format() == GfxPixelFormat::Xrgb8888) {
      for (INT32 X = 0; X < Cut.Width(); X++) {
        // GfxUnpremultiply reads the top byte as alpha, and a 0 there would lose the colour.
        Row[X] |= 0xFF000000;
      }
    }
    ApplyToPixels(Row, static_cast<UINTN>(Cut.Width()));
  }
  Bitmap->NotifyPixelsChanged();
  return EFI_SUCCESS;
}
