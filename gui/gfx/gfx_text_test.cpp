// Typefaces from memory, the glyph caches per face and size with their
// purge and eviction, the font library's shut-down, and text runs drawn at a
// point with the paint's alignment.
#include "gui/gfx/gfx_text.h"

#include "gui/gfx/gfx_bitmap.h"
#include "gui/gfx/gfx_canvas.h"
#include "gui/gfx/gfx_font_library.h"
#include "gui/gfx/gfx_glyph_cache.h"
#include "gui/gfx/gfx_glyph_mask.h"
#include "gui/gfx/gfx_glyph_run.h"
#include "gui/runtime/text/testing/text_test_support.h"

namespace {

using texttest::TextFixture;
using texttest::Wide;

using GfxTypefaceTest = TextFixture;

TEST_F(GfxTypefaceTest, RefusesWhatIsNoFont) {
  std::vector<uint8_t> Garbage(4096, 0x5A);
  EXPECT_EQ(GfxTypeface::CreateFromMemory(nullptr, 100), nullptr);
  EXPECT_EQ(GfxTypeface::CreateFromMemory(Garbage.data(), 0), nullptr);
  EXPECT_EQ(GfxTypeface::CreateFromMemory(Garbage.data(), Garbage.size()), nullptr);
  // A font cut short is refused too (FreeType checks its tables).
  EXPECT_EQ(GfxTypeface::CreateFromMemory(gBuiltinFontData, 64), nullptr);
  EXPECT_EQ(GfxTypeface::LiveCount(), 1u) << "only the fixture's";
}

TEST_F(GfxTypefaceTest, KeepsItsOwnCopyOfTheFontFile) {
  std::vector<uint8_t> Bytes(gBuiltinFontData, gBuiltinFontData + gBuiltinFontSize);
  GfxTypeface* Face = GfxTypeface::CreateFromMemory(Bytes.data(), Bytes.size());
  ASSERT_NE(Face, nullptr);
  std::fill(Bytes.begin(), Bytes.end(), 0);
  Bytes.clear();
  Bytes.shrink_to_fit();
  GfxTextPaint Other(Paint);
  Other.SetTypeface(Face);
  EXPECT_EQ(Measure(u"still readable", &Other), Measure(u"still readable"));
  EXPECT_NE(Face->Serial(), Paint.Typeface()->Serial());
  Other.Reset();
  Face->Release();
}

TEST_F(GfxTypefaceTest, MetricsPutTheAscentAboveTheBaseline) {
  GfxFontMetrics M;
  Paint.GetFontMetrics(&M);
  EXPECT_LT(M.Ascent, -10);
  EXPECT_GT(M.Ascent, -30);
  EXPECT_GT(M.Descent, 2);
  EXPECT_GE(M.Leading, 0);
  GfxTextPaint NoFace;
  NoFace.GetFontMetrics(&M);
  EXPECT_EQ(M.Ascent, 0);
  EXPECT_FALSE(Paint.Typeface()->SelectSize(0));
  EXPECT_FALSE(Paint.Typeface()->SelectSize(1e9f));
}

TEST_F(GfxTypefaceTest, TheLibraryStaysWhileATypefaceLives) {
  EXPECT_FALSE(GfxShutdownFontLibrary());
  EXPECT_GT(Measure(u"x"), 0) << "still usable";
}

using GlyphCacheTest = TextFixture;

TEST_F(GlyphCacheTest, OneCachePerFaceAndSize) {
  GfxGlyphCache* A = GfxGlyphCache::Acquire(Paint.Typeface(), 20);
  GfxGlyphCache* B = GfxGlyphCache::Acquire(Paint.Typeface(), 20);
  GfxGlyphCache* C = GfxGlyphCache::Acquire(Paint.Typeface(), 21);
  ASSERT_NE(A, nullptr);
  EXPECT_EQ(A, B);
  EXPECT_NE(A, C);
  EXPECT_EQ(GfxGlyphCache::Acquire(nullptr, 20), nullptr);
  EXPECT_EQ(GfxGlyphCache::Acquire(Paint.Typeface(), -1), nullptr);
  GfxGlyphMetrics M20, M21;
  ASSERT_TRUE(A->GetMetrics(u'W', &M20));
  ASSERT_TRUE(C->GetMetrics(u'W', &M21));
  EXPECT_GT(M20.GlyphIndex, 0u);
  EXPECT_EQ(M20.GlyphIndex, M21.GlyphIndex);
  EXPECT_LE(M20.Advance, M21.Advance);
  EXPECT_EQ(A->GlyphCount(), 1u);
  ASSERT_TRUE(A->GetMetrics(u'W', &M20));
  EXPECT_EQ(A->GlyphCount(), 1u) << "the second lookup is a hit";
  EXPECT_FALSE(A->GetMetrics(0x110000, &M20));
  A->Release();
  B->Release();
  C->Release();
}

TEST_F(GlyphCacheTest, PurgeFreesIdleCachesAndEmptiesHeldOnes) {
  GfxGlyphCache* Held = GfxGlyphCache::Acquire(Paint.Typeface(), 30);
  ASSERT_NE(Held, nullptr);
  GfxGlyphMetrics M;
  ASSERT_TRUE(Held->GetMetrics(u'a', &M));
  EXPECT_GT(Measure(u"idle cache"), 0);  // a cache at size 20, given back
  EXPECT_EQ(GfxGlyphCache::CacheCount(), 2u);
  GfxGlyphCache::Purge();
  EXPECT_EQ(GfxGlyphCache::CacheCount(), 1u);
  EXPECT_EQ(Held->GlyphCount(), 0u);
  GfxGlyphMetrics Again;
  ASSERT_TRUE(Held->GetMetrics(u'a', &Again));
  EXPECT_EQ(Again.Advance, M.Advance);
  Held->Release();
}

TEST_F(GlyphCacheTest, ReleasingATypefaceDropsItsCaches) {
  GfxTypeface* Face = GfxTypeface::CreateFromMemory(gBuiltinFontData, gBuiltinFontSize);
  ASSERT_NE(Face, nullptr);
  GfxGlyphCache* Cache = GfxGlyphCache::Acquire(Face, 16);
  ASSERT_NE(Cache, nullptr);
  Cache->Release();
  UINTN Before = GfxGlyphCache::CacheCount();
  Face->Release();
  EXPECT_EQ(GfxGlyphCache::CacheCount(), Before - 1);
}

TEST_F(GlyphCacheTest, EvictsTheLeastRecentlyUsedIdleCache) {
  GfxGlyphCache* First = GfxGlyphCache::Acquire(Paint.Typeface(), 8);
  ASSERT_NE(First, nullptr);
  First->Release();
  for (UINTN I = 0; I < GfxGlyphCache::kMaxCaches + 4; I++) {
    GfxGlyphCache* C = GfxGlyphCache::Acquire(Paint.Typeface(), 9.0f + static_cast<float>(I));
    ASSERT_NE(C, nullptr);
    C->Release();
  }
  EXPECT_EQ(GfxGlyphCache::CacheCount(), GfxGlyphCache::kMaxCaches);
}

class GfxDrawTextTest : public TextFixture {
 protected:
  void SetUp() override {
    TextFixture::SetUp();
    Bitmap = GfxBitmap::Create(GfxPixelFormat::Argb8888, 300, 60);
    ASSERT_NE(Bitmap, nullptr);
    Canvas = GfxCanvas::Create(Bitmap);
    ASSERT_NE(Canvas, nullptr);
  }
  void TearDown() override {
    delete Canvas;
    delete Bitmap;
    TextFixture::TearDown();
  }
  // Leftmost and rightmost columns with ink; -1 when there is none.
  std::pair<int, int> InkColumns() const {
    int Left = -1, Right = -1;
    for (INT32 X = 0; X < Bitmap->Width(); X++)
      for (INT32 Y = 0; Y < Bitmap->Height(); Y++)
        if (Bitmap->GetPixel(X, Y) != 0) {
          if (Left < 0) Left = X;
          Right = X;
          break;
        }
    return {Left, Right};
  }
  GfxBitmap* Bitmap = nullptr;
  GfxCanvas* Canvas = nullptr;
};

TEST_F(GfxDrawTextTest, DrawsWithinTheMeasuredWidth) {
  std::u16string Text = u"Measured";
  ASSERT_EQ(GfxDrawText(Canvas, Wide(Text), Text.size(), 10, 40, Paint), EFI_SUCCESS);
  auto [Left, Right] = InkColumns();
  INT32 W = Measure(Text);
  EXPECT_GE(Left, 10);
  EXPECT_LE(Left, 13);
  EXPECT_GE(Right, 10 + W - 4);
  EXPECT_LE(Right, 10 + W + 1);
}

TEST_F(GfxDrawTextTest, AlignmentPlacesTheRunAroundItsPoint) {
  std::u16string Text = u"HHH";
  INT32 W = Measure(Text);
  struct Case {
    GfxTextAlign Align;
    int WantLeft;
  } Cases[] = {{GfxTextAlign::Left, 150}, {GfxTextAlign::Center, 150 - W / 2}, {GfxTextAlign::Right, 150 - W}};
  for (const Case& C : Cases) {
    Bitmap->Erase(kGfxColorTransparent);
    Paint.SetTextAlign(C.Align);
    ASSERT_EQ(GfxDrawText(Canvas, Wide(Text), Text.size(), 150, 40, Paint), EFI_SUCCESS);
    EXPECT_NEAR(InkColumns().first, C.WantLeft, 3) << static_cast<int>(C.Align);
  }
}

// A plain colour fill is drawn from the glyph cache's coverage masks; a
// paint that fills the same (stroke-and-fill with a hairline pen) still
// fills the outlines. One glyph comes out the same either way (one step of
// rounding in the compositing at most) at whole and fractional origins, on
// a clear and an opaque ground and through a moved canvas. (In a run the
// drawing library's scan converter samples a pixel row more coarsely when
// another glyph's slanted edges cross it, so a run of outlines can differ
// from the masks by a few steps along such rows.)
TEST_F(GfxDrawTextTest, GlyphMasksDrawWhatTheOutlinesFill) {
  struct Case {
    float X;
    float Y;
    float Dx;  // canvas translation
    GfxColor Ground;
    GfxColor Ink;
  } Cases[] = {
      {10, 40, 0, kGfxColorTransparent, 0xFF000000},   {10.5f, 40, 0, 0xFFFFFFFF, 0xFF102030},
      {10.25f, 40.75f, 0, 0xFFFFFFFF, 0xFF000000},     {7, 38.5f, 3.125f, kGfxColorTransparent, 0xFFE0E0E0},
      {12.75f, 41.25f, -1.5f, 0xFF203040, 0x80FFFFFF},
  };
  GfxBitmap* Outlines = GfxBitmap::Create(GfxPixelFormat::Argb8888, Bitmap->Width(), Bitmap->Height());
  ASSERT_NE(Outlines, nullptr);
  GfxCanvas* OutlineCanvas = GfxCanvas::Create(Outlines);
  ASSERT_NE(OutlineCanvas, nullptr);
  for (const Case& C : Cases) {
    for (const std::u16string Text : {u"H", u"X", u"g", u"@"}) {
      SCOPED_TRACE(C.X);
      Bitmap->Erase(C.Ground);
      Outlines->Erase(C.Ground);
      GfxTextPaint Plain(Paint);
      Plain.SetColor(C.Ink);
      Plain.Paint().SetAntiAlias(TRUE);
      GfxTextPaint Hairline(Plain);
      Hairline.Paint().SetStyle(GfxPaintStyle::StrokeAndFill);
      Hairline.Paint().SetStrokeWidth(0);
      ASSERT_TRUE(GfxGlyphRun::DrawsFromMasks(Canvas, Plain.Paint()));
      ASSERT_FALSE(GfxGlyphRun::DrawsFromMasks(OutlineCanvas, Hairline.Paint()));
      Canvas->ResetMatrix();
      OutlineCanvas->ResetMatrix();
      Canvas->Translate(C.Dx, 0);
      OutlineCanvas->Translate(C.Dx, 0);
      ASSERT_EQ(GfxDrawText(Canvas, Wide(Text), Text.size(), C.X, C.Y, Plain), EFI_SUCCESS);
      ASSERT_EQ(GfxDrawText(OutlineCanvas, Wide(Text), Text.size(), C.X, C.Y, Hairline), EFI_SUCCESS);
      int Ink = 0, Differ = 0, Largest = 0;
      for (INT32 Y = 0; Y < Bitmap->Height(); Y++) {
        for (INT32 X = 0; X < Bitmap->Width(); X++) {
          UINT32 A = Bitmap->GetPixel(X, Y), B = Outlines->GetPixel(X, Y);
          Ink += B != Outlines->GetPixel(0, 0) ? 1 : 0;
          for (int Shift = 0; Shift < 32; Shift += 8) {
            int D = std::abs(static_cast<int>((A >> Shift) & 0xFF) - static_cast<int>((B >> Shift) & 0xFF));
            Largest = std::max(Largest, D);
            Differ += D != 0 && Shift == 0 ? 1 : 0;
          }
        }
      }
      EXPECT_GT(Ink, 30) << "the glyph was drawn";
      EXPECT_LE(Largest, 1);
      EXPECT_LE(Differ, Ink / 4);
    }
  }
  Paint.Reset();
  delete OutlineCanvas;
  delete Outlines;
}

// A mask is made once per glyph and fraction of a pixel, kept while the
// cache lives, and given back by a purge; a glyph keeps only its latest
// masks.
TEST_F(GlyphCacheTest, MasksAreKeptPerFractionAndGoWithThePurge) {
  GfxGlyphCache* Cache = GfxGlyphCache::Acquire(Paint.Typeface(), 20);
  ASSERT_NE(Cache, nullptr);
  const GfxGlyphMask* Whole = Cache->GetMask('H', 0, 0);
  ASSERT_NE(Whole, nullptr);
  ASSERT_NE(Whole->Coverage, nullptr);
  EXPECT_EQ(Cache->GetMask('H', 0, 0), Whole);
  const GfxGlyphMask* Half = Cache->GetMask('H', 128, 0);
  ASSERT_NE(Half, nullptr);
  EXPECT_NE(Half, Whole);
  EXPECT_EQ(Half->FractionX, 128);
  EXPECT_EQ(Cache->GetMask('H', 0, 0), Whole) << "both fractions kept";
  const GfxGlyphMask* Space = Cache->GetMask(' ', 0, 0);
  ASSERT_NE(Space, nullptr);
  EXPECT_EQ(Space->Coverage, nullptr) << "a glyph without contours covers nothing";
  // More fractions than a glyph keeps: the least recent go, the list stays
  // bounded and every mask asked for is whole.
  for (UINT8 F = 1; F <= GfxGlyphCache::kMaxMasksPerGlyph + 4; F++) {
    const GfxGlyphMask* M = Cache->GetMask('H', F, F);
    ASSERT_NE(M, nullptr);
    EXPECT_EQ(M->FractionY, F);
  }
  UINTN Kept = 0;
  for (const GfxGlyphMask* M = Cache->GetMask('H', 1, 1); M != nullptr; M = M->Next) Kept++;
  EXPECT_EQ(Kept, GfxGlyphCache::kMaxMasksPerGlyph);
  Cache->Release();
  GfxGlyphCache::Purge();
  EXPECT_EQ(GfxGlyphCache::CacheCount(), 0u);
}

TEST_F(GfxDrawTextTest, NothingToDrawIsNoError) {
  std::u16string Text = u"x";
  GfxTextPaint NoFace;
  EXPECT_EQ(GfxDrawText(Canvas, Wide(Text), 1, 10, 40, NoFace), EFI_SUCCESS);
  EXPECT_EQ(GfxDrawText(Canvas, Wide(Text), 0, 10, 40, Paint), EFI_SUCCESS);
  EXPECT_EQ(InkColumns().first, -1);
  EXPECT_EQ(GfxDrawText(nullptr, Wide(Text), 1, 10, 40, Paint), EFI_INVALID_PARAMETER);
  EXPECT_EQ(GfxDrawText(Canvas, nullptr, 1, 10, 40, Paint), EFI_INVALID_PARAMETER);
}

}  // namespace

namespace {

// The font file cut short and with bytes of its table directory and tables
// changed: refused, or measured and drawn within its own bytes.
TEST_F(GfxTypefaceTest, CutAndChangedFontFilesStayWithinTheirBytes) {
  std::vector<std::vector<uint8_t>> Files;
  for (uint32_t Part = 1; Part < 16; Part++)
    Files.emplace_back(gBuiltinFontData, gBuiltinFontData + (uint64_t)gBuiltinFontSize * Part / 16);
  uint32_t State = 99;
  for (int Round = 0; Round < 24; Round++) {
    std::vector<uint8_t> Bytes(gBuiltinFontData, gBuiltinFontData + gBuiltinFontSize);
    for (int Change = 0; Change < 8; Change++) {
      State = State * 1103515245u + 12345u;
      size_t At = (State >> 8) % (Round % 2 == 0 ? 512 : Bytes.size());
      Bytes[At] = (uint8_t)(State >> 20);
    }
    Files.push_back(Bytes);
  }
  GfxBitmap* Bitmap = GfxBitmap::Create(GfxPixelFormat::Argb8888, 64, 32);
  ASSERT_NE(Bitmap, nullptr);
  GfxCanvas* Canvas = GfxCanvas::Create(Bitmap);
  ASSERT_NE(Canvas, nullptr);
  for (const std::vector<uint8_t>& File : Files) {
    GfxTypeface* Face = GfxTypeface::CreateFromMemory(File.data(), File.size());
    if (Face == nullptr) continue;
    GfxTextPaint Other(Paint);
    Other.SetTypeface(Face);
    std::u16string Text = u"Wg\u00E9\u4E2D\xD83D\xDE00";
    EXPECT_GE(Measure(Text, &Other), 0);
    GfxDrawText(Canvas, Wide(Text), Text.size(), 2, 20, Other);
    Other.Reset();
    Face->Release();
  }
  delete Canvas;
  delete Bitmap;
  EXPECT_EQ(GfxTypeface::LiveCount(), 1u) << "only the fixture's";
}

}  // namespace
