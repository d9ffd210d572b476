// Separable box blurs with running sums, on the bytes of one channel at a
// time; three passes per axis approximate a Gaussian.
#include "gui/gfx/gfx_blur.h"

#include "gui/gfx/gfx_math.h"

namespace {

// 3 x sqrt(2 pi) / 4.
constexpr double kBoxFactor = 1.8799712059732503;

struct LineBuffers {
  UINT32* A;
  UINT32* B;
};

// One box pass over Count values of In into Out: the sum of the window
// [i - L, i + R] (no division, so no rounding until the end of the line);
// beyond the ends zero or the end value.
VOID BoxPass(const UINT32* In, UINT32* Out, INT32 Count, UINT32 L, UINT32 R, GfxBlurEdge Edge) {
  auto At = [&](INT64 I) -> UINT64 {
    if (I < 0) {
      return Edge == GfxBlurEdge::Clamp ? In[0] : 0;
    }
    if (I >= Count) {
      return Edge == GfxBlurEdge::Clamp ? In[Count - 1] : 0;
    }
    return In[I];
  };
  UINT64 Sum = 0;
  for (INT64 K = -static_cast<INT64>(L); K <= static_cast<INT64>(R); K++) {
    Sum += At(K);
  }
  for (INT32 I = 0; I < Count; I++) {
    Out[I] = static_cast<UINT32>(Sum);
    Sum += At(static_cast<INT64>(I) + R + 1);
    Sum -= At(static_cast<INT64>(I) - L);
  }
}

// Blurs one line: Count values Stride bytes apart starting at First. The
// passes keep exact window sums (at most 255 x 242^3, below 2^32), divided
// once by the product of the windows, so that a symmetric kernel gives a
// symmetric result.
VOID BlurLine(UINT8* First, UINTN Stride, INT32 Count, const GfxBoxPasses& Passes, GfxBlurEdge Edge,
              LineBuffers Buffers) {
  for (INT32 I = 0; I < Count; I++) {
    Buffers.A[I] = First[static_cast<UINTN>(I) * Stride];
  }
  UINT32* In = Buffers.A;
  UINT32* Out = Buffers.B;
  UINT64 Divisor = 1;
  for (UINT32 P = 0; P < Passes.Count; P++) {
    BoxPass(In, Out, Count, Passes.Left[P], Passes.Right[P], Edge);
    Divisor *= Passes.Left[P] + Passes.Right[P] + 1;
    UINT32* T = In;
    In = Out;
    Out = T;
  }
  for (INT32 I = 0; I < Count; I++) {
    UINT64 V = (In[I] + Divisor / 2) / Divisor;
    First[static_cast<UINTN>(I) * Stride] = static_cast<UINT8>(V > 255 ? 255 : V);
  }
}

// A premultiplied pixel must not have a colour channel above its alpha;
// rounding in separate channels can give one, so cut them back.
VOID FixPremultiplied(GfxBitmap* Bitmap, const GfxIRect& Cut) {
  for (INT32 Y = Cut.Top; Y < Cut.Bottom; Y++) {
    UINT32* Row = Bitmap->Row32(Y);
    for (INT32 X = Cut.Left; X < Cut.Right; X++) {
      UINT32 P = Row[X];
      UINT32 A = P >> 24;
      UINT32 R = (P >> 16) & 0xFF, G = (P >> 8) & 0xFF, B = P & 0xFF;
      R = R > A ? A : R;
      G = G > A ? A : G;
      B = B > A ? A : B;
      Row[X] = (A << 24) | (R << 16) | (G << 8) | B;
    }
  }
}

}  // namespace

GfxBoxPasses GfxBlur::PassesForSigma(float Sigma) {
  GfxBoxPasses Passes{};
  if (!(Sigma > 0) || !GfxIsFinite(Sigma)) {
    return Passes;
  }
  if (Sigma > kGfxMaxBlurSigma) {
    Sigma = kGfxMaxBlurSigma;
  }
  UINT32 D = static_cast<UINT32>(GfxFloor(Sigma * kBoxFactor + 0.5));
  if (D <= 1) {
    return Passes;
  }
  Passes.Count = 3;
  if (D % 2 == 1) {
    for (int I = 0; I < 3; I++) {
      Passes.Left[I] = Passes.Right[I] = D / 2;
    }
  } else {
    Passes.Left[0] = D / 2;
    Passes.Right[0] = D / 2 - 1;
    Passes.Left[1] = D / 2 - 1;
    Passes.Right[1] = D / 2;
    Passes.Left[2] = Passes.Right[2] = D / 2;
  }
  return Passes;
}

INT32 GfxBlur::Spread(float Sigma) {
  GfxBoxPasses Passes = PassesForSigma(Sigma);
  UINT32 Reach = 0;
  for (UINT32 I = 0; I < Passes.Count; I++) {
    Reach += Passes.Left[I] > Passes.Right[I] ? Passes.Left[I] : Passes.Right[I];
  }
  return static_cast<INT32>(Reach);
}

EFI_STATUS GfxBlur::Gaussian(GfxBitmap* Bitmap, const GfxIRect* Area, float Sigma, GfxBlurEdge Edge) {
  if (Bitmap == nullptr || !GfxIsFinite(Sigma) || Sigma < 0) {
    return EFI_INVALID_PARAMETER;
  }
  return Run(Bitmap, Area, PassesForSigma(Sigma), Edge);
}

EFI_STATUS GfxBlur::Box(GfxBitmap* Bitmap, const GfxIRect* Area, UINT32 Radius, UINT32 Passes, GfxBlurEdge Edge) {
  // Three windows of 2 x 120 + 1 keep the sums below 2^32.
  if (Bitmap == nullptr || Passes > 3 || Radius > 120) {
    return EFI_INVALID_PARAMETER;
  }
  GfxBoxPasses Boxes{};
  Boxes.Count = Radius == 0 ? 0 : Passes;
  for (UINT32 I = 0; I < Boxes.Count; I++) {
    Boxes.Left[I] = Boxes.Right[I] = Radius;
  }
  return Run(Bitmap, Area, Boxes, Edge);
}

EFI_STATUS GfxBlur::Run(GfxBitmap* Bitmap, const GfxIRect* Area, const GfxBoxPasses& Passes, GfxBlurEdge Edge) {
  GfxIRect Cut = Area != nullptr ? *Area : Bitmap->Bounds();
  if (Passes.Count == 0 || !Cut.Intersect(Bitmap->Bounds())) {
    return EFI_SUCCESS;
  }
  INT32 Longest = GfxMaxInt(Cut.Width(), Cut.Height());
  UINT32* Memory = new UINT32[static_cast<UINTN>(Longest) * 2];
  if (Memory == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  LineBuffers Buffers{Memory, Memory + Longest};
  UINT32 Bytes = Bitmap->BytesPerPixel();
  // Xrgb8888 has no alpha to blur; A8 one channel; Argb8888 four.
  UINT32 Channels = Bitmap->Format() == GfxPixelFormat::Xrgb8888 ? 3 : Bytes;
  for (INT32 Y = Cut.Top; Y < Cut.Bottom; Y++) {
    UINT8* Row = Bitmap->Row8(Y) + static_cast<UINTN>(Cut.Left) * Bytes;
    for (UINT32 C = 0; C < Channels; C++) {
      BlurLine(Row + C, Bytes, Cut.Width(), Passes, Edge, Buffers);
    }
  }
  for (INT32 X = Cut.Left; X < Cut.Right; X++) {
    UINT8* Column = Bitmap->Row8(Cut.Top) + static_cast<UINTN>(X) * Bytes;
    for (UINT32 C = 0; C < Channels; C++) {
      BlurLine(Column + C, Bitmap->RowBytes(), Cut.Height(), Passes, Edge, Buffers);
    }
  }
  delete[] Memory;
  if (Bitmap->Format() == GfxPixelFormat::Argb8888) {
    FixPremultiplied(Bitmap, Cut);
  }
  Bitmap->NotifyPixelsChanged();
  return EFI_SUCCESS;
}
