// velk-fontconv HEXFILE BLOBFILE: converts GNU Unifont's plane 0 into the
// font blob compiled into emu_font.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "hosttools/fontconv/hex_font.h"

// Reads the whole .hex text into memory, has it parsed and built into a blob, and writes that to a
// .tmp file beside the target. Only the final rename gives it the real name, so a failed write
// leaves no partial blob there. A wrong argument count exits with 2, other failures with 1.
int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: velk-fontconv UNIFONT.hex OUT.bin\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    fprintf(stderr, "velk-fontconv: cannot read %s\n", argv[1]);
    return 1;
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::vector<fontconv::HexGlyph> glyphs;
  std::string error;
  if (!fontconv::ParseHexFont(text.str(), &glyphs, &error)) {
    fprintf(stderr, "velk-fontconv: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  std::vector<uint8_t> blob = fontconv::BuildFontBlob(glyphs);
  std::string tmp = std::string(argv[2]) + ".tmp";
  FILE* f = fopen(tmp.c_str(), "wb");
  // fclose belongs to the check because buffered bytes may reach the disk only then.
  if (!f || fwrite(blob.data(), 1, blob.size(), f) != blob.size() || fclose(f) != 0) {
    fprintf(stderr, "velk-fontconv: cannot write %s\n", tmp.c_str());
    if (f) remove(tmp.c_str());
    return 1;
  }
  if (rename(tmp.c_str(), argv[2]) != 0) {
    fprintf(stderr, "velk-fontconv: cannot rename %s to %s\n", tmp.c_str(), argv[2]);
    remove(tmp.c_str());
    return 1;
  }
  return 0;
}
