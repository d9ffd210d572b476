// Tests of the built-in font lookup and of the checks FontBlob makes on a
// blob before it trusts it.
#include "emu/font/unifont.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "emu/font/font_blob.h"
#include "emu/font/font_blob_format.h"

namespace emu {
namespace {

TEST(UnifontTest, LatinCapitalAIsNarrowWithItsBar) {
  UnifontGlyph g{};
  ASSERT_TRUE(GetUnifontGlyph('A', &g));
  EXPECT_EQ(g.Width, 8);
  // Unifont's A: apex 0x18 at row 4, the bar 0x7E at row 9.
  EXPECT_EQ(g.Rows[4], 0x18);
  EXPECT_EQ(g.Rows[9], 0x7E);
  EXPECT_EQ(g.Rows[0], 0x00);
}

TEST(UnifontTest, CjkIdeographIsWide) {
  UnifontGlyph g{};
  ASSERT_TRUE(GetUnifontGlyph(0x4E2D, &g));  // the ideograph "middle"
  EXPECT_EQ(g.Width, 16);
  // Its vertical stroke sits in the left byte's lowest bit on every row.
  for (int r = 0; r < 16; ++r) EXPECT_EQ(g.Rows[r * 2] & 0x01, 0x01) << "row " << r;
  EXPECT_EQ(g.Rows[8], 0x3F);
  EXPECT_EQ(g.Rows[9], 0xF8);
}

TEST(UnifontTest, BoxDrawingAndReplacementCharacterArePresent) {
  UnifontGlyph g{};
  ASSERT_TRUE(GetUnifontGlyph(0x2500, &g));
  EXPECT_EQ(g.Width, 8);
  EXPECT_EQ(g.Rows[7], 0xFF);
  ASSERT_TRUE(GetUnifontGlyph(0xFFFD, &g));
}

TEST(UnifontTest, MissingCodePointsAreReported) {
  UnifontGlyph g{nullptr, 0};
  for (uint32_t cp : {0xD800u, 0xE000u, 0xFFFFu, 0x1F600u, 0x110000u}) {
    EXPECT_FALSE(GetUnifontGlyph(cp, &g)) << std::hex << cp;
    EXPECT_EQ(g.Rows, nullptr);
  }
  EXPECT_FALSE(GetUnifontGlyph('A', nullptr));
}

// A blob of two narrow glyphs (U+0020, U+0041) built field by field.
std::vector<uint8_t> TwoGlyphBlob() {
  std::vector<uint8_t> b(sizeof(FontBlobHeader) + 4 + 12 + 32, 0);
  FontBlobHeader h;
  memcpy(h.Magic, kFontBlobMagic, 8);
  h.GlyphCount = 2;
  h.BitmapBytes = 32;
  memcpy(b.data(), &h, sizeof h);
  uint16_t cps[2] = {0x20, 0x41};
  memcpy(b.data() + 16, cps, 4);
  uint32_t offs[3] = {0, 16, 32};
  memcpy(b.data() + 20, offs, 12);
  b[32 + 16 + 9] = 0x7E;
  return b;
}

TEST(FontBlobTest, OpensAWellFormedBlob) {
  std::vector<uint8_t> b = TwoGlyphBlob();
  FontBlob f;
  std::string error;
  ASSERT_TRUE(f.Open(b.data(), b.size(), &error)) << error;
  UnifontGlyph g;
  ASSERT_TRUE(f.Find(0x41, &g));
  EXPECT_EQ(g.Rows[9], 0x7E);
  EXPECT_FALSE(f.Find(0x40, &g));
  EXPECT_FALSE(f.Find(0x42, &g));
}

TEST(FontBlobTest, RejectsCorruptBlobs) {
  struct Case {
    const char* Name;
    size_t Offset;  // byte to overwrite
    uint8_t Value;
    int SizeDelta;
  } cases[] = {
      {"magic", 0, 'X', 0},
      {"zero glyphs", 8, 0, 0},
      {"bitmap size", 12, 33, 0},
      {"code points out of order", 18, 0x10, 0},
      {"first offset not zero", 20, 1, 0},
      {"glyph of a bad size", 24, 20, 0},
      {"truncated", 0, 'V', -1},
      {"trailing bytes", 0, 'V', 4},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> b = TwoGlyphBlob();
    b[c.Offset] = c.Value;
    b.resize(b.size() + c.SizeDelta);
    FontBlob f;
    std::string error;
    EXPECT_FALSE(f.Open(b.data(), b.size(), &error)) << c.Name;
    EXPECT_FALSE(error.empty()) << c.Name;
    EXPECT_FALSE(f.IsOpen()) << c.Name;
  }
  FontBlob f;
  EXPECT_FALSE(f.Open(nullptr, 0));
}

}  // namespace
}  // namespace emu
