// Tests of PNG writing and reading: a text screen written as a PNG and
// probed pixel by pixel after reading it back with libpng.
#include "emu/console/png_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "emu/console/text_screen.h"
#include "emu/font/unifont.h"

namespace emu {
namespace {

// Writes images with WritePng, reads them back with ReadPng and compares single pixels, then
// provokes failures and looks at what they leave behind. The files go to the build directory under
// names holding the process id, so test processes running side by side do not overwrite each
// other's. Each test removes the files it has created.
std::string TempPath(const char* name) {
  return std::string(VELK_BINARY_DIR) + "/png_file_test_" + std::to_string(getpid()) + "_" + name;
}

// The expected pixels come from the font itself, so the test covers the whole way from the text
// screen through the file and back.
TEST(PngFileTest, TextScreenRoundTripsThroughAPng) {
  Framebuffer fb;
  fb.Resize(800, 600);
  TextScreen screen(fb);
  screen.SetGeometry(100, 31);
  screen.SetAttribute(0x1F);  // white on blue
  screen.Output(u"Setup");
  std::string path = TempPath("text.png");
  std::string error;
  ASSERT_TRUE(WritePng(path, fb.Width(), fb.Height(), fb.Pixels(), fb.Width(), &error)) << error;

  uint32_t w = 0, h = 0;
  std::vector<EFI_GRAPHICS_OUTPUT_BLT_PIXEL> px;
  ASSERT_TRUE(ReadPng(path, &w, &h, &px, &error)) << error;
  remove(path.c_str());
  ASSERT_EQ(w, 800u);
  ASSERT_EQ(h, 600u);
  // Every glyph bit of "S" and "p" shows as white or blue.
  for (int cell : {0, 3}) {
    UnifontGlyph g;
    ASSERT_TRUE(GetUnifontGlyph(u"Setup"[cell], &g));
    int lit = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 8; ++x) {
        // The pixel's row is the screen origin plus the glyph's offset in its cell plus y; its
        // column steps 8 pixels per character cell.
        const auto& p = px[(size_t)(screen.OriginY() + TextScreen::kGlyphTop + y) * w + screen.OriginX() + cell * 8 + x];
        // The top bit of a row byte is the leftmost pixel: x = 0 tests bit 7.
        bool on = (g.Rows[y] >> (7 - x)) & 1;
        lit += on;
        if (on) {
          ASSERT_EQ(p.Red, 0xFF);
          ASSERT_EQ(p.Blue, 0xFF);
        } else {
          ASSERT_EQ(p.Red, 0x00);
          ASSERT_EQ(p.Blue, 0x98);
        }
      }
    // Guards against a blank glyph, which would match an empty cell without proving anything.
    EXPECT_GT(lit, 10);
  }
  // Outside the text the screen is black.
  EXPECT_EQ(px[(size_t)500 * w + 700].Blue, 0);
}

// Writes a 3 x 2 window out of a 10-pixel-wide source, starting at row 1, column 2, which is index
// 12.
TEST(PngFileTest, WritesSubRectanglesByStride) {
  std::vector<EFI_GRAPHICS_OUTPUT_BLT_PIXEL> src(10 * 4);
  for (size_t i = 0; i < src.size(); ++i) src[i] = {(uint8_t)i, (uint8_t)(i * 2), (uint8_t)(i * 3), 0};
  std::string path = TempPath("stride.png"), error;
  ASSERT_TRUE(WritePng(path, 3, 2, &src[10 + 2], 10, &error)) << error;
  uint32_t w, h;
  std::vector<EFI_GRAPHICS_OUTPUT_BLT_PIXEL> px;
  ASSERT_TRUE(ReadPng(path, &w, &h, &px, &error)) << error;
  remove(path.c_str());
  ASSERT_EQ(w, 3u);
  ASSERT_EQ(h, 2u);
  // Pixel 0 is source index 12, so blue is 12 and red 12 * 3 = 36. Pixel 5 is the window's second
  // row, third column: 12 + 10 + 2 = 24.
  EXPECT_EQ(px[0].Blue, 12);
  EXPECT_EQ(px[0].Red, 36);
  EXPECT_EQ(px[5].Green, 2 * 24);
}

TEST(PngFileTest, ReportsErrorsAndLeavesNoPartialFile) {
  std::string error;
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL p{};
  EXPECT_FALSE(WritePng("/nonexistent-dir/x.png", 1, 1, &p, 1, &error));
  EXPECT_NE(error.find("cannot create"), std::string::npos);
  // A zero width is refused before the ".part" file is opened, which the access check confirms.
  EXPECT_FALSE(WritePng(TempPath("empty.png"), 0, 1, &p, 1, &error));
  EXPECT_NE(access((TempPath("empty.png") + ".part").c_str(), F_OK), 0);

  std::string junk = TempPath("junk.png");
  FILE* f = fopen(junk.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fputs("definitely not a png file", f);
  fclose(f);
  // Nonzero start values show whether a failed ReadPng writes to its outputs.
  uint32_t w = 7, h = 7;
  std::vector<EFI_GRAPHICS_OUTPUT_BLT_PIXEL> px;
  EXPECT_FALSE(ReadPng(junk, &w, &h, &px, &error));
  EXPECT_EQ(w, 7u);
  EXPECT_TRUE(px.empty());
  remove(junk.c_str());
  EXPECT_FALSE(ReadPng(TempPath("missing.png"), &w, &h, &px, &error));
}

}  // namespace
}  // namespace emu
