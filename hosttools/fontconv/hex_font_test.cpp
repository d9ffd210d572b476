// Tests of the .hex parser and the blob it builds, read back by FontBlob.
#include "hosttools/fontconv/hex_font.h"

#include <gtest/gtest.h>

#include "emu/font/font_blob.h"

namespace fontconv {
namespace {

// Feeds small .hex texts made from one narrow and one wide glyph through the parser and checks the
// glyphs, the exact error texts and the finished blob. The blob test takes the whole path, from
// text through ParseHexFont and BuildFontBlob to lookups in emu::FontBlob, so it also checks that
// writer and reader agree on the layout.
const char kNarrowA[] = "0041:0000000018242442427E424242420000";
const char kWideZhong[] = "4E2D:01000100010001003FF8210821082108210821083FF821080100010001000100";

TEST(HexFontTest, ParsesNarrowAndWideAndSortsAndSkipsUpperPlanes) {
  // One text covers several rules: the higher code point comes first to force a sort, then a CRLF
  // ending, a blank line and a valid glyph outside plane 0.
  std::string text = std::string(kWideZhong) + "\n" + kNarrowA + "\r\n\n1F600:" + std::string(32, '0') + "\n";
  std::vector<HexGlyph> glyphs;
  std::string error;
  ASSERT_TRUE(ParseHexFont(text, &glyphs, &error)) << error;
  ASSERT_EQ(glyphs.size(), 2u);
  EXPECT_EQ(glyphs[0].CodePoint, 0x41u);
  EXPECT_EQ(glyphs[0].Width, 8);
  ASSERT_EQ(glyphs[0].Rows.size(), 16u);
  EXPECT_EQ(glyphs[0].Rows[4], 0x18);
  EXPECT_EQ(glyphs[0].Rows[9], 0x7E);
  EXPECT_EQ(glyphs[1].CodePoint, 0x4E2Du);
  EXPECT_EQ(glyphs[1].Width, 16);
  ASSERT_EQ(glyphs[1].Rows.size(), 32u);
  // A wide row is two bytes, so bytes 8 and 9 are the left and right halves of row 4.
  EXPECT_EQ(glyphs[1].Rows[8], 0x3F);
  EXPECT_EQ(glyphs[1].Rows[9], 0xF8);
}

TEST(HexFontTest, RejectsMalformedLinesWithTheLineNumber) {
  struct Case {
    std::string Text;
    std::string Expect;
  } cases[] = {
      {std::string(kNarrowA) + "\nnot a glyph\n", "line 2: expected CODEPOINT:BITMAP"},
      {"00G1:" + std::string(32, '0'), "line 1: code point is not hexadecimal"},
      {"0041:" + std::string(31, '0'), "line 1: bitmap must have 32 or 64 hex digits"},
      {"0041:" + std::string(31, '0') + "x", "line 1: bitmap is not hexadecimal"},
      {"110000:" + std::string(32, '0'), "line 1: code point beyond Unicode"},
      {std::string(kNarrowA) + "\n" + kNarrowA, "code point 0041 appears twice"},
      {"", "no glyph of plane 0"},
  };
  for (const Case& c : cases) {
    std::vector<HexGlyph> glyphs;
    std::string error;
    EXPECT_FALSE(ParseHexFont(c.Text, &glyphs, &error)) << c.Text;
    EXPECT_EQ(error, c.Expect) << c.Text;
    // The output vector is assigned only on success, so a failed parse leaves it as it was.
    EXPECT_TRUE(glyphs.empty());
  }
}

TEST(HexFontTest, BlobRoundTripsThroughFontBlob) {
  std::vector<HexGlyph> glyphs;
  std::string error;
  ASSERT_TRUE(ParseHexFont(std::string(kNarrowA) + "\n" + kWideZhong + "\n", &glyphs, &error)) << error;
  std::vector<uint8_t> blob = BuildFontBlob(glyphs);
  emu::FontBlob font;
  ASSERT_TRUE(font.Open(blob.data(), blob.size(), &error)) << error;
  EXPECT_EQ(font.GlyphCount(), 2u);
  emu::UnifontGlyph g;
  ASSERT_TRUE(font.Find(0x4E2D, &g));
  EXPECT_EQ(g.Width, 16);
  EXPECT_EQ(g.Rows[8], 0x3F);
  ASSERT_TRUE(font.Find(0x41, &g));
  EXPECT_EQ(g.Width, 8);
  EXPECT_EQ(g.Rows[9], 0x7E);
  EXPECT_FALSE(font.Find(0x42, &g));
  // Cut to 16 bits, 0x10041 would become 0x41, which is present; the lookup has to compare the
  // full value.
  EXPECT_FALSE(font.Find(0x10041, &g));
}

}  // namespace
}  // namespace fontconv
