// Glyph runs: placing, and drawing from coverage masks or outlines.
#include "gui/gfx/gfx_glyph_run.h"

#include <emmintrin.h>

#include "engine/core/pool_memory.h"
#include "gui/gfx/gfx_bitmap.h"
#include "gui/gfx/gfx_canvas.h"
#include "gui/gfx/gfx_glyph_cache.h"
#include "gui/gfx/gfx_glyph_mask.h"
#include "gui/gfx/gfx_math.h"

namespace {

// Device coordinates beyond this are drawn as outlines.
constexpr double kMaxMaskCoordinate = 1.0e6;

// A mask placed for the run: its top-left device pixel.
struct PlacedMask {
  // Borrowed from the glyph cache: the run reads it while adding up coverage and does not free it.
  const GfxGlyphMask* Mask;
  INT32 X;
  INT32 Y;
};

// Position (device pixels) split into its pixel and 1/256 of a pixel, as
// the drawing library rounds every point.
VOID SplitPosition(double Position, INT32* Pixel, UINT8* Fraction) {
  // Rounding can carry into the next pixel, so pixel and fraction are joined in one fixed-point
  // value before being split. 10.999 gives 10 * 256 + 256 = 2816, which is pixel 11, fraction 0.
  // Taking the floor first keeps negatives right: -0.25 gives -256 + 192 = -64, which is pixel -1,
  // fraction 192.
  INT64 Fixed = static_cast<INT64>(GfxFloorToInt(Position)) * 256 +
                static_cast<INT64>((Position - GfxFloorToInt(Position)) * 256.0 + 0.5);
  *Pixel = static_cast<INT32>(Fixed >> 8);
  *Fraction = static_cast<UINT8>(Fixed & 0xFF);
}

// Adds the coverage of Mask, its corner at (X, Y) of Run's pixels, to Run,
// saturating at full coverage; the parts outside Run are left out.
VOID AddCoverage(GfxBitmap* Run, const GfxBitmap& Mask, INT32 X, INT32 Y) {
  // These ranges are in mask coordinates. With X = -3, a mask 16 wide and a run 10 wide, columns 3
  // to 12 are read and land on run columns 0 to 9. A mask wholly outside gives an empty range and
  // the loops do nothing.
  INT32 FromX = GfxMaxInt(0, -X);
  INT32 FromY = GfxMaxInt(0, -Y);
  INT32 ToX = GfxMinInt(Mask.Width(), Run->Width() - X);
  INT32 ToY = GfxMinInt(Mask.Height(), Run->Height() - Y);
  for (INT32 Row = FromY; Row < ToY; Row++) {
    const UINT8* Source = Mask.Row8(Row);
    // Shifted by X so that one Column indexes both rows; for a negative X the first index used is
    // -X, which is run column 0.
    UINT8* Target = Run->Row8(Row + Y) + X;
    INT32 Column = FromX;
    // Rendered masks are a multiple of 16 wide, so this loop covers an uncut row completely; the
    // scalar loop below finishes rows cut by the run's edge, with the same saturation (200 + 100
    // gives 255).
    for (; Column + 16 <= ToX; Column += 16) {
      __m128i Sum = _mm_adds_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Target + Column)),
                                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(Source + Column)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(Target + Column), Sum);
    }
    for (; Column < ToX; Column++) {
      UINT32 Sum = static_cast<UINT32>(Target[Column]) + Source[Column];
      Target[Column] = static_cast<UINT8>(Sum > 255 ? 255 : Sum);
    }
  }
}

}  // namespace

GfxGlyphRun::~GfxGlyphRun() { PoolFree(mPlaces); }

BOOLEAN GfxGlyphRun::Add(UINT32 CodePoint, float X, float Y) {
  if (mCount == mCapacity) {
    UINTN Capacity = mCapacity == 0 ? 32 : mCapacity * 2;
    // Capacity goes 32, 64, 128 and so on. The members change only once the larger block exists,
    // so a failed Add leaves the count and capacity as they were.
    VOID* Bigger = ReallocateCopy(mPlaces, mCapacity * sizeof(Place), Capacity * sizeof(Place));
    if (Bigger == nullptr) {
      return FALSE;
    }
    mPlaces = static_cast<Place*>(Bigger);
    mCapacity = Capacity;
  }
  mPlaces[mCount++] = Place{CodePoint, X, Y};
  return TRUE;
}

// A mask holds nothing but anti-aliased fill coverage, and DrawMasks hands on only the paint's
// colour, so a shader, filter, stroke or other transfer mode would be lost on that route.
BOOLEAN GfxGlyphRun::PaintTakesMasks(const GfxPaint& Paint) {
  return Paint.Style() == GfxPaintStyle::Fill && Paint.IsAntiAlias() && Paint.Shader() == nullptr &&
         Paint.ColorFilter() == nullptr && Paint.MaskFilter() == nullptr &&
         Paint.TransferMode() == GfxTransferMode::SrcOver;
}

BOOLEAN GfxGlyphRun::DrawsFromMasks(const GfxCanvas* Canvas, const GfxPaint& Paint) {
  if (Canvas == nullptr || !PaintTakesMasks(Paint)) {
    return FALSE;
  }
  const GfxMatrix& M = Canvas->GetTotalMatrix();
  // Masks are filled at the cache's own text size, so any scale or skew rules them out. A
  // fractional translation is fine, since it goes into each glyph's fraction.
  return M.Sx == 1 && M.Sy == 1 && M.Kx == 0 && M.Ky == 0 && GfxIsFinite(M.Tx) && GfxIsFinite(M.Ty);
}

EFI_STATUS GfxGlyphRun::Draw(GfxCanvas* Canvas, GfxGlyphCache* Cache, const GfxPaint& Paint) const {
  if (Canvas == nullptr || Cache == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (mCount == 0) {
    return EFI_SUCCESS;
  }
  return DrawsFromMasks(Canvas, Paint) ? DrawMasks(Canvas, Cache, Paint) : DrawOutlines(Canvas, Cache, Paint);
}

EFI_STATUS GfxGlyphRun::DrawOutlines(GfxCanvas* Canvas, GfxGlyphCache* Cache, const GfxPaint& Paint) const {
  GfxPath Path;
  for (UINTN I = 0; I < mCount; I++) {
    // A failure returns before DrawPath, so no part of the run appears. All glyphs share one path,
    // so the paint is applied once to the run as a whole.
    if (!Cache->AppendOutline(mPlaces[I].CodePoint, mPlaces[I].X, mPlaces[I].Y, &Path)) {
      return EFI_OUT_OF_RESOURCES;
    }
  }
  return Path.IsEmpty() ? EFI_SUCCESS : Canvas->DrawPath(Path, Paint);
}

EFI_STATUS GfxGlyphRun::DrawMasks(GfxCanvas* Canvas, GfxGlyphCache* Cache, const GfxPaint& Paint) const {
  GfxIRect Clip;
  if (!Canvas->GetDeviceClipBounds(&Clip)) {
    return EFI_SUCCESS;
  }
  const GfxMatrix& M = Canvas->GetTotalMatrix();
  GfxBitmap* Run = nullptr;
  INT32 Left = 0;
  INT32 Top = 0;
  EFI_STATUS Status = BuildMask(Cache, M.Tx, M.Ty, Clip, &Run, &Left, &Top);
  if (Status == EFI_UNSUPPORTED) {
    // A glyph the cache cannot give, or a place too far out: the outlines
    // say what happens.
    return DrawOutlines(Canvas, Cache, Paint);
  }
  // A null Run with a success status means that no coverage falls inside the clip.
  if (EFI_ERROR(Status) || Run == nullptr) {
    return Status;
  }
  Status = Canvas->DrawCoverage(*Run, Left, Top, Paint.Color());
  delete Run;
  return Status;
}

// Works in two passes: the first fetches the masks and unites their boxes, the second adds them
// into a bitmap of just the visible size. *Left and *Top are written only together with a non-null
// *Mask.
EFI_STATUS GfxGlyphRun::BuildMask(GfxGlyphCache* Cache, double Dx, double Dy, const GfxIRect& Bounds,
                                  GfxBitmap** Mask, INT32* Left, INT32* Top) const {
  if (Cache == nullptr || Mask == nullptr || Left == nullptr || Top == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *Mask = nullptr;
  if (mCount == 0) {
    return EFI_SUCCESS;
  }
  PlacedMask* Placed = static_cast<PlacedMask*>(PoolAlloc(mCount * sizeof(PlacedMask)));
  if (Placed == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  UINTN Used = 0;
  GfxIRect Box = {0, 0, 0, 0};
  for (UINTN I = 0; I < mCount; I++) {
    double X = static_cast<double>(mPlaces[I].X) + Dx;
    double Y = static_cast<double>(mPlaces[I].Y) + Dy;
    // Written as a negated range test so that NaN fails it too; the bound also keeps the pixel
    // positions well within INT32.
    if (!(X > -kMaxMaskCoordinate && X < kMaxMaskCoordinate && Y > -kMaxMaskCoordinate && Y < kMaxMaskCoordinate)) {
      PoolFree(Placed);
      return EFI_UNSUPPORTED;
    }
    INT32 PixelX, PixelY;
    UINT8 FractionX, FractionY;
    SplitPosition(X, &PixelX, &FractionX);
    SplitPosition(Y, &PixelY, &FractionY);
    const GfxGlyphMask* Glyph = Cache->GetMask(mPlaces[I].CodePoint, FractionX, FractionY);
    if (Glyph == nullptr) {
      PoolFree(Placed);
      return EFI_UNSUPPORTED;
    }
    // A space takes no slot and must not widen the box.
    if (Glyph->Coverage == nullptr) {
      continue;
    }
    PlacedMask P = {Glyph, PixelX + Glyph->Left, PixelY + Glyph->Top};
    GfxIRect Area = GfxIRect::MakeXywh(P.X, P.Y, Glyph->Coverage->Width(), Glyph->Coverage->Height());
    // The first area replaces the initial zero box; uniting with that would stretch a run starting
    // at pixel 100 back to 0.
    Box = Used == 0 ? Area
                    : GfxIRect{GfxMinInt(Box.Left, Area.Left), GfxMinInt(Box.Top, Area.Top),
                               GfxMaxInt(Box.Right, Area.Right), GfxMaxInt(Box.Bottom, Area.Bottom)};
    Placed[Used++] = P;
  }
  EFI_STATUS Status = EFI_SUCCESS;
  // Intersect cuts Box itself, so the bitmap has the visible size only: a box from 90 to 122
  // against bounds ending at 100 gives a run 10 wide.
  if (Used > 0 && Box.Intersect(Bounds)) {
    GfxBitmap* Run = GfxBitmap::Create(GfxPixelFormat::A8, Box.Width(), Box.Height());
    if (Run == nullptr) {
      Status = EFI_OUT_OF_RESOURCES;
    } else {
      for (UINTN I = 0; I < Used; I++) {
        // The offset is negative for a glyph that starts left of or above the cut box; AddCoverage
        // skips that part.
        AddCoverage(Run, *Placed[I].Mask->Coverage, Placed[I].X - Box.Left, Placed[I].Y - Box.Top);
      }
      // The pixels were written directly through Row8, so the bitmap is told before it is handed
      // out.
      Run->NotifyPixelsChanged();
      *Mask = Run;
      *Left = Box.Left;
      *Top = Box.Top;
    }
  }
  PoolFree(Placed);
  return Status;
}
