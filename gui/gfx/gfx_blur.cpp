// Separable box blurs with running sums, on the bytes of one channel at a
// time; three passes per axis approximate a Gaussian.
#include "gui/gfx/gfx_blur.h"

#include "gui/gfx/gfx_math.h"

namespace {

// 3 x sqrt(2 pi) / 4.
constexpr double kBoxFactor = 1.8799712059732503;

// The reach of all passes on either side: how far a line is padded.
UINT32 PadFor(const GfxBoxPasses& Passes) {
  UINT32 Pad = 0;
  for (UINT32 P = 0; P < Passes.Count; P++) {
    Pad += Passes.Left[P] > Passes.Right[P] ? Passes.Left[P] : Passes.Right[P];
  }
  return Pad;
}

// One box pass over Lines interleaved lines (value i of line k at
// [i x Lines + k]): Out[i] = the sum of In[i - L .. i + R] for i in [First,
// Last); the caller keeps the windows inside the arrays. Sums only (no
// division, so no rounding until the end).
VOID BoxPass(const UINT32* __restrict In, UINT32* __restrict Out, UINT32 Lines, UINT32 First, UINT32 Last,
             UINT32 L, UINT32 R, UINT32* __restrict Sums) {
  // The true sums stay below 2^32; wrapping in between cancels out.
  for (UINT32 K = 0; K < Lines; K++) {
    Sums[K] = 0;
  }
  for (UINT32 J = First - L; J <= First + R; J++) {
    const UINT32* From = In + static_cast<UINTN>(J) * Lines;
    for (UINT32 K = 0; K < Lines; K++) {
      Sums[K] += From[K];
    }
  }
  for (UINT32 I = First; I < Last; I++) {
    UINT32* To = Out + static_cast<UINTN>(I) * Lines;
    const UINT32* Enter = In + static_cast<UINTN>(I + R + 1) * Lines;
    const UINT32* Leave = In + static_cast<UINTN>(I - L) * Lines;
    for (UINT32 K = 0; K < Lines; K++) {
      To[K] = Sums[K];
      Sums[K] += Enter[K] - Leave[K];
    }
  }
}

// Blurs Lines interleaved lines of Count values held from position Pad
// (Pad = PadFor(Passes)) of Block, leaving the results there; Scratch is as
// large as Block, Sums has Lines entries. The lines are padded by the
// passes' reach with zeros or their end values; the passes keep exact window
// sums (at most 255 x 242^3, below 2^32), divided once by the product of the
// windows, so that a symmetric kernel gives a symmetric result.
VOID BlurBlock(UINT32* Block, UINT32* Scratch, UINT32* Sums, UINT32 Lines, UINT32 Count,
               const GfxBoxPasses& Passes, GfxBlurEdge Edge) {
  UINT32 Pad = PadFor(Passes);
  UINT32 N = Count + 2 * Pad + 1;
  const UINT32* Head = Block + static_cast<UINTN>(Pad) * Lines;
  const UINT32* Tail = Block + static_cast<UINTN>(Pad + Count - 1) * Lines;
  BOOLEAN Clamp = Edge == GfxBlurEdge::Clamp;
  for (UINT32 I = 0; I < Pad; I++) {
    for (UINT32 K = 0; K < Lines; K++) {
      Block[static_cast<UINTN>(I) * Lines + K] = Clamp ? Head[K] : 0;
    }
  }
  for (UINT32 I = Pad + Count; I < N; I++) {
    for (UINT32 K = 0; K < Lines; K++) {
      Block[static_cast<UINTN>(I) * Lines + K] = Clamp ? Tail[K] : 0;
    }
  }
  UINT32* In = Block;
  UINT32* Out = Scratch;
  // Each pass leaves fewer valid values at the ends; the middle Count stay.
  UINT32 Lo = 0;
  UINT32 Hi = N - 1;
  UINT64 Divisor = 1;
  for (UINT32 P = 0; P < Passes.Count; P++) {
    Lo += Passes.Left[P];
    Hi -= Passes.Right[P];
    BoxPass(In, Out, Lines, Lo, Hi, Passes.Left[P], Passes.Right[P], Sums);
    Divisor *= Passes.Left[P] + Passes.Right[P] + 1;
    UINT32* T = In;
    In = Out;
    Out = T;
  }
  // (V + Divisor / 2) / Divisor by a multiplication: exact for V below 2^32
  // and a divisor below 2^24 (at least 2 when there are passes).
  UINT64 Reciprocal = ~UINT64(0) / Divisor + 1;
  for (UINTN I = static_cast<UINTN>(Pad) * Lines; I < static_cast<UINTN>(Pad + Count) * Lines; I++) {
    UINT64 V = static_cast<UINT64>((static_cast<unsigned __int128>(In[I] + Divisor / 2) * Reciprocal) >> 64);
    Block[I] = static_cast<UINT32>(V > 255 ? 255 : V);
  }
}

// Pixels per block of columns: one cache line of 32-bit pixels.
constexpr INT32 kColumnBlock = 16;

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
  UINT32 Pad = PadFor(Passes);
  UINTN Longest = static_cast<UINTN>(GfxMaxInt(Cut.Width(), Cut.Height())) + 2 * Pad + 1;
  UINT32 Bytes = Bitmap->BytesPerPixel();
  // Xrgb8888 has no alpha to blur; A8 one channel; Argb8888 four.
  UINT32 Channels = Bitmap->Format() == GfxPixelFormat::Xrgb8888 ? 3 : Bytes;
  UINT32 Lines = static_cast<UINT32>(kColumnBlock) * Channels;
  UINTN BlockSize = Longest * Lines;
  UINT32* Memory = new UINT32[BlockSize * 2 + Lines];
  if (Memory == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  UINT32* Scratch = Memory + BlockSize;
  UINT32* Sums = Scratch + BlockSize;
  // Rows: the channels of a row as interleaved lines.
  for (INT32 Y = Cut.Top; Y < Cut.Bottom; Y++) {
    UINT8* Row = Bitmap->Row8(Y) + static_cast<UINTN>(Cut.Left) * Bytes;
    for (INT32 X = 0; X < Cut.Width(); X++) {
      for (UINT32 C = 0; C < Channels; C++) {
        Memory[static_cast<UINTN>(Pad + X) * Channels + C] = Row[static_cast<UINTN>(X) * Bytes + C];
      }
    }
    BlurBlock(Memory, Scratch, Sums, Channels, static_cast<UINT32>(Cut.Width()), Passes, Edge);
    for (INT32 X = 0; X < Cut.Width(); X++) {
      for (UINT32 C = 0; C < Channels; C++) {
        Row[static_cast<UINTN>(X) * Bytes + C] = static_cast<UINT8>(Memory[static_cast<UINTN>(Pad + X) * Channels + C]);
      }
    }
  }
  // Columns: the channels of a block of columns as interleaved lines.
  for (INT32 X0 = Cut.Left; X0 < Cut.Right; X0 += kColumnBlock) {
    UINT32 Width = static_cast<UINT32>(GfxMinInt(kColumnBlock, Cut.Right - X0));
    UINT32 Used = Width * Channels;
    for (INT32 Y = 0; Y < Cut.Height(); Y++) {
      const UINT8* Row = Bitmap->Row8(Cut.Top + Y) + static_cast<UINTN>(X0) * Bytes;
      UINT32* To = Memory + static_cast<UINTN>(Pad + Y) * Used;
      for (UINT32 X = 0; X < Width; X++) {
        for (UINT32 C = 0; C < Channels; C++) {
          To[X * Channels + C] = Row[static_cast<UINTN>(X) * Bytes + C];
        }
      }
    }
    BlurBlock(Memory, Scratch, Sums, Used, static_cast<UINT32>(Cut.Height()), Passes, Edge);
    for (INT32 Y = 0; Y < Cut.Height(); Y++) {
      UINT8* Row = Bitmap->Row8(Cut.Top + Y) + static_cast<UINTN>(X0) * Bytes;
      const UINT32* From = Memory + static_cast<UINTN>(Pad + Y) * Used;
      for (UINT32 X = 0; X < Width; X++) {
        for (UINT32 C = 0; C < Channels; C++) {
          Row[static_cast<UINTN>(X) * Bytes + C] = static_cast<UINT8>(From[X * Channels + C]);
        }
      }
    }
  }
  delete[] Memory;
  if (Bitmap->Format() == GfxPixelFormat::Argb8888) {
    FixPremultiplied(Bitmap, Cut);
  }
  Bitmap->NotifyPixelsChanged();
  return EFI_SUCCESS;
}
