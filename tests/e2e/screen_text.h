// Reading the texts of a setup screenshot: a text the test expects is
// drawn here with the frame's Latin font (FreeType, the hinting the
// driver's glyph cache uses) and compared with the ink of a rectangle of
// the screenshot, column by column. Good enough to tell the labels of a
// row of buttons apart, not to read unknown text.
#pragma once

#include <string>

#include "tests/e2e/setup_screen.h"

namespace e2e {

// How alike the text drawn in the rectangle (X, Y, W x H) of the 1024 x
// 768 layout is to `text` drawn at `pixelSize` (scaled as the layout is):
// the normalised correlation, 0 to 1, of their ink per column once both
// are trimmed to their ink; 0 when either has no ink, the font cannot be
// read, or the widths differ by more than a tenth.
double TextLikeness(const Image& image, int X, int Y, int W, int H, const std::string& text, int pixelSize);

}  // namespace e2e
