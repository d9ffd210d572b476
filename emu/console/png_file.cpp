// PNG writing and reading with libpng: see png_file.h.
#include "emu/console/png_file.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace emu {

namespace {

// Converts between BGRX pixels and PNG files through libpng. WritePng packs the pixels into RGB
// rows, has EncodePng write them to a ".part" file and renames that over the target once it is
// closed. ReadPng brings the input to four bytes per pixel, then swaps it into BGRX. libpng errors
// arrive in PngError, which saves the message and jumps back to the setjmp of the running call,
// where the libpng structs are freed.
struct FileCloser {
  void operator()(FILE* f) const {
    if (f) fclose(f);
  }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// libpng requires that an error handler does not return. The error pointer is the std::string
// handed to the create call.
void PngError(png_structp png, png_const_charp msg) {
  std::string* err = (std::string*)png_get_error_ptr(png);
  if (err) *err = msg;
  png_longjmp(png, 1);
}

// Replaces libpng's default handler, which would print warnings to stderr.
void PngWarning(png_structp, png_const_charp) {}

// The libpng part of writing: returns false on any libpng error.
bool EncodePng(FILE* f, uint32_t width, uint32_t height, const std::vector<png_bytep>& rows, std::string* msg) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, msg, PngError, PngWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  // A libpng error further down comes back here as a nonzero setjmp and takes the cleanup path. No
  // object with a destructor is created below this line, so the jump skips none.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // A low zlib level, trading some file size for speed.
  png_set_compression_level(png, 3);
  // One filter for every row (screens are flat areas and edges): trying all
  // five per row costs more than the compression it buys.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_write_info(png, info);
  png_write_image(png, const_cast<png_bytepp>(rows.data()));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool WritePng(const std::string& path, uint32_t width, uint32_t height, const EFI_GRAPHICS_OUTPUT_BLT_PIXEL* pixels,
              size_t stridePixels, std::string* error) {
  std::string msg;
  auto fail = [&](const std::string& why) {
    if (error) *error = path + ": " + why;
    return false;
  };
  // Checked before the temporary file is opened, so bad arguments leave nothing on disk. A stride
  // below the width would make rows overlap.
  if (width == 0 || height == 0 || !pixels || stridePixels < width) return fail("no image to write");
  // The cast makes the product size_t: 40000 x 40000 x 3 is 4.8 billion, which would wrap in 32
  // bits.
  std::vector<uint8_t> rgb((size_t)width * height * 3);
  std::vector<png_bytep> rows(height);
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* out = &rgb[(size_t)y * width * 3];
    rows[y] = out;
    const EFI_GRAPHICS_OUTPUT_BLT_PIXEL* in = pixels + (size_t)y * stridePixels;
    for (uint32_t x = 0; x < width; ++x) {
      out[x * 3 + 0] = in[x].Red;
      out[x * 3 + 1] = in[x].Green;
      out[x * 3 + 2] = in[x].Blue;
    }
  }
  // Kept next to the target so that the rename stays within one directory.
  std::string tmp = path + ".part";
  FilePtr f(fopen(tmp.c_str(), "wb"));
  if (!f) return fail("cannot create file");
  bool ok = EncodePng(f.get(), width, height, rows, &msg);
  // Released from FilePtr so the result of fclose can be seen: buffered data may fail to reach the
  // disk only at this point. The file must also be closed before the rename.
  FILE* raw = f.release();
  if (fclose(raw) != 0) ok = false;
  if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
    remove(tmp.c_str());
    // msg is empty when libpng had no complaint and the close or the rename failed.
    return fail(msg.empty() ? "cannot write file" : msg);
  }
  return true;
}

bool ReadPng(const std::string& path, uint32_t* width, uint32_t* height,
             std::vector<EFI_GRAPHICS_OUTPUT_BLT_PIXEL>* pixels, std::string* error) {
  std::string msg;
  auto fail = [&](const std::string& why) {
    if (error) *error = path + ": " + why;
    return false;
  };
  FilePtr f(fopen(path.c_str(), "rb"));
  if (!f) return fail("cannot open file");
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &msg, PngError, PngWarning);
  if (!png) return fail("out of memory");
  png_infop info = png_create_info_struct(png);
  // Declared ahead of the setjmp, since a jump back past objects created after it would skip their
  // destructors.
  std::vector<uint8_t> rgba;
  std::vector<png_bytep> rows;
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return fail(msg.empty() ? "not a PNG" : msg);
  }
  png_init_io(png, f.get());
  // Must come before png_read_info, which checks the header's dimensions against these limits.
  png_set_user_limits(png, 16384, 16384);
  png_read_info(png, info);
  // These four calls bring the color types to 8-bit RGBA: palette and low-depth gray are expanded,
  // 16-bit samples cut to 8, gray tripled to RGB, and a fourth byte added where there is no alpha.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_read_update_info(png, info);
  uint32_t w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  // The buffer below is sized for four bytes per pixel, so any other row size must stop here.
  // png_error does not return; it jumps to the setjmp above.
  if (png_get_rowbytes(png, info) != (size_t)w * 4) png_error(png, "unexpected row layout");
  rgba.resize((size_t)w * h * 4);
  rows.resize(h);
  for (uint32_t y = 0; y < h; ++y) rows[y] = &rgba[(size_t)y * w * 4];
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::vector<EFI_GRAPHICS_OUTPUT_BLT_PIXEL> out((size_t)w * h);
  // Swaps RGBA to blue, green, red and drops the alpha. The caller's outputs are assigned only
  // after this, so a failed read leaves them unchanged.
  for (size_t i = 0; i < out.size(); ++i) out[i] = {rgba[i * 4 + 2], rgba[i * 4 + 1], rgba[i * 4 + 0], 0};
  *width = w;
  *height = h;
  *pixels = std::move(out);
  return true;
}

}  // namespace emu
