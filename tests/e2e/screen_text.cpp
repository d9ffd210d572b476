// Texts of a setup screenshot: see screen_text.h.
#include "tests/e2e/screen_text.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <vector>

namespace e2e {

namespace {

// The ink of each column: how far the column's pixels stand above the
// darkest of the rectangle (the face the text is drawn on).
std::vector<double> ColumnInk(const Image& image, int X0, int Y0, int X1, int Y1) {
  auto level = [](uint32_t p) { return std::max({p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF}); };
  uint32_t face = 255;
  for (int y = Y0; y < Y1; y++)
    for (int x = X0; x < X1; x++) face = std::min(face, level(image.At(x, y)));
  std::vector<double> ink(size_t(std::max(0, X1 - X0)), 0.0);
  for (int y = Y0; y < Y1; y++)
    for (int x = X0; x < X1; x++) {
      int above = int(level(image.At(x, y))) - int(face);
      if (above > 24) ink[size_t(x - X0)] += above / 255.0;
    }
  return ink;
}

// The ink of each column of `text` drawn at `pixels` from `shift` (in 64ths
// of a pixel: a centred text starts between two pixels), one pixel column
// per entry; empty when the font cannot be read.
std::vector<double> DrawnInk(const std::string& text, double pixels, int shift) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return {};
  FT_Face face = nullptr;
  std::vector<double> ink;
  if (FT_New_Face(library, VELK_LATIN_FONT, 0, &face) == 0 &&
      FT_Set_Char_Size(face, 0, FT_F26Dot6(std::lround(pixels * 64)), 72, 72) == 0) {
    double pen = 0;
    long previousRsb = 0;
    for (unsigned char c : text) {
      if (FT_Load_Char(face, c, FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP) != 0) continue;
      const FT_GlyphSlot g = face->glyph;
      FT_Outline_Translate(&g->outline, shift, 0);
      if (FT_Render_Glyph(g, FT_RENDER_MODE_LIGHT) != 0) continue;
      // The hinter's side-bearing changes, rounded as the driver's text
      // runs step between two glyphs.
      const long step = g->lsb_delta - previousRsb + 32;
      pen += step >= 0 ? step / 64 : -((-step + 63) / 64);
      previousRsb = g->rsb_delta;
      const int left = int(std::lround(pen)) + g->bitmap_left;
      for (unsigned row = 0; row < g->bitmap.rows; row++)
        for (unsigned col = 0; col < g->bitmap.width; col++) {
          const int x = left + int(col);
          if (x < 0) continue;
          if (size_t(x) >= ink.size()) ink.resize(size_t(x) + 1, 0.0);
          ink[size_t(x)] += g->bitmap.buffer[row * g->bitmap.pitch + col] / 255.0;
        }
      pen += g->advance.x / 64.0;
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return ink;
}

// The columns from the first to the last with ink.
std::vector<double> Trimmed(const std::vector<double>& ink) {
  const double least = 0.3;
  size_t first = 0, last = ink.size();
  while (first < ink.size() && ink[first] < least) first++;
  while (last > first && ink[last - 1] < least) last--;
  return std::vector<double>(ink.begin() + long(first), ink.begin() + long(last));
}

// The normalised correlation of two ink profiles resampled to the wider
// width; 0 when their widths differ by more than a tenth.
double Correlation(const std::vector<double>& shown, const std::vector<double>& drawn) {
  if (shown.empty() || drawn.empty()) return 0;
  const double wider = double(std::max(shown.size(), drawn.size()));
  if (std::fabs(double(shown.size()) - double(drawn.size())) > wider / 10 + 1) return 0;
  auto at = [wider](const std::vector<double>& v, size_t i) {
    const double pos = (double(i) + 0.5) * double(v.size()) / wider - 0.5;
    const size_t a = std::min(v.size() - 1, size_t(std::max(0.0, std::floor(pos))));
    const size_t b = std::min(v.size() - 1, a + 1);
    const double t = std::clamp(pos - double(a), 0.0, 1.0);
    return v[a] * (1 - t) + v[b] * t;
  };
  const size_t n = size_t(wider);
  double ms = 0, md = 0;
  for (size_t i = 0; i < n; i++) {
    ms += at(shown, i);
    md += at(drawn, i);
  }
  ms /= double(n);
  md /= double(n);
  double cross = 0, ss = 0, dd = 0;
  for (size_t i = 0; i < n; i++) {
    const double s = at(shown, i) - ms, d = at(drawn, i) - md;
    cross += s * d;
    ss += s * s;
    dd += d * d;
  }
  return ss > 0 && dd > 0 ? std::max(0.0, cross / std::sqrt(ss * dd)) : 0;
}

}  // namespace

double TextLikeness(const Image& image, int X, int Y, int W, int H, const std::string& text, int pixelSize) {
  const double sx = image.Width / 1024.0, sy = image.Height / 768.0;
  const std::vector<double> shown =
      Trimmed(ColumnInk(image, int(X * sx), int(Y * sy), std::min(image.Width, int((X + W) * sx)),
                        std::min(image.Height, int((Y + H) * sy))));
  double best = 0;
  for (int shift = 0; shift < 64; shift += 16)
    best = std::max(best, Correlation(shown, Trimmed(DrawnInk(text, pixelSize * std::min(sx, sy), shift))));
  return best;
}

}  // namespace e2e
