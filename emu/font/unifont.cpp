// The built-in Unifont: the blob compiled in by unifont_blob.cpp, opened on
// first use.
#include "emu/font/unifont.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "emu/font/font_blob.h"

// Serves glyphs from the font blob linked into the program, whose size is the distance between
// these two symbols. The first lookup opens and checks it, and a bad blob ends the process.
extern "C" const uint8_t gVelkUnifontBlob[];
extern "C" const uint8_t gVelkUnifontBlobEnd[];

namespace emu {

static const FontBlob& BuiltInFont() {
  // Initialised once, even with several threads; the returned copy shares the blob's memory.
  static const FontBlob font = [] {
    FontBlob f;
    std::string error;
    if (!f.Open(gVelkUnifontBlob, (size_t)(gVelkUnifontBlobEnd - gVelkUnifontBlob), &error)) {
      fprintf(stderr, "emu_font: built-in font unusable: %s\n", error.c_str());
      abort();
    }
    return f;
  }();
  return font;
}

bool GetUnifontGlyph(uint32_t codePoint, UnifontGlyph* glyph) {
  if (!glyph) return false;
  UnifontGlyph g;
  if (!BuiltInFont().Find(codePoint, &g)) return false;
  *glyph = g;
  return true;
}

}  // namespace emu
