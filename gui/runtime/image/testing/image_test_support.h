// Encoded images for the image decoding tests, made when the tests run:
// PNG files written by libpng from pixels given in code, BMP files laid
// out byte by byte, JPEG files written by cjpeg (libjpeg-turbo), and the
// corruptions the tests need (a PNG whose header claims another size).
#pragma once

#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/post/testing/image_tools.h"

namespace imagetest {

using Bytes = std::vector<uint8_t>;

// Straight (not premultiplied) RGBA pixels, rows top first.
struct Rgba {
  uint8_t R, G, B, A;
};

// A PNG of Width x Height pixels in the given libpng format
// (PNG_FORMAT_RGBA, PNG_FORMAT_RGB, PNG_FORMAT_GRAY, ... optionally with
// PNG_FORMAT_FLAG_LINEAR for 16-bit samples), converted from Pixels.
inline Bytes MakePng(uint32_t Width, uint32_t Height, const std::vector<Rgba>& Pixels,
                     png_uint_32 Format = PNG_FORMAT_RGBA) {
  png_image Image{};
  Image.version = PNG_IMAGE_VERSION;
  Image.width = Width;
  Image.height = Height;
  Image.format = PNG_FORMAT_RGBA;
  // Convert through libpng's own reader of the RGBA buffer: write RGBA,
  // read it back in Format, then write that.
  png_alloc_size_t Size = 0;
  if (!png_image_write_to_memory(&Image, nullptr, &Size, 0, Pixels.data(), 0, nullptr)) return {};
  Bytes Rgba8(Size);
  if (!png_image_write_to_memory(&Image, Rgba8.data(), &Size, 0, Pixels.data(), 0, nullptr)) return {};
  Rgba8.resize(Size);
  if (Format == PNG_FORMAT_RGBA) return Rgba8;
  png_image In{};
  In.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&In, Rgba8.data(), Rgba8.size())) return {};
  In.format = Format;
  std::vector<uint8_t> Converted(PNG_IMAGE_SIZE(In));
  if (!png_image_finish_read(&In, nullptr, Converted.data(), 0, nullptr)) return {};
  png_image Out{};
  Out.version = PNG_IMAGE_VERSION;
  Out.width = Width;
  Out.height = Height;
  Out.format = Format;
  Size = 0;
  if (!png_image_write_to_memory(&Out, nullptr, &Size, 0, Converted.data(), 0, nullptr)) return {};
  Bytes Result(Size);
  if (!png_image_write_to_memory(&Out, Result.data(), &Size, 0, Converted.data(), 0, nullptr)) return {};
  Result.resize(Size);
  return Result;
}

// A Width x Height PNG of one colour.
inline Bytes SolidPng(uint32_t Width, uint32_t Height, Rgba Colour) {
  return MakePng(Width, Height, std::vector<Rgba>((size_t)Width * Height, Colour));
}

// The file with the width and height of its IHDR chunk replaced (CRC
// rewritten, so that only the size is wrong).
inline Bytes WithPngSize(Bytes Png, uint32_t Width, uint32_t Height) {
  if (Png.size() < 33) return Png;
  for (int I = 0; I < 4; I++) {
    Png[16 + I] = (uint8_t)(Width >> (24 - 8 * I));
    Png[20 + I] = (uint8_t)(Height >> (24 - 8 * I));
  }
  uint32_t Crc = (uint32_t)crc32(0, Png.data() + 12, 17);
  for (int I = 0; I < 4; I++) Png[29 + I] = (uint8_t)(Crc >> (24 - 8 * I));
  return Png;
}

inline void PutLe(Bytes& B, size_t At, uint32_t Value, int Count) {
  for (int I = 0; I < Count; I++) B[At + I] = (uint8_t)(Value >> (8 * I));
}

// A bottom-up 24-bit BMP of Pixels (alpha ignored).
inline Bytes MakeBmp24(uint32_t Width, uint32_t Height, const std::vector<Rgba>& Pixels) {
  uint32_t RowBytes = (Width * 3 + 3) & ~3u;
  Bytes B(54 + (size_t)RowBytes * Height, 0);
  B[0] = 'B';
  B[1] = 'M';
  PutLe(B, 2, (uint32_t)B.size(), 4);
  PutLe(B, 10, 54, 4);
  PutLe(B, 14, 40, 4);
  PutLe(B, 18, Width, 4);
  PutLe(B, 22, Height, 4);
  PutLe(B, 26, 1, 2);
  PutLe(B, 28, 24, 2);
  for (uint32_t Y = 0; Y < Height; Y++) {
    uint8_t* Row = B.data() + 54 + (size_t)(Height - 1 - Y) * RowBytes;
    for (uint32_t X = 0; X < Width; X++) {
      const Rgba& P = Pixels[(size_t)Y * Width + X];
      Row[X * 3] = P.B;
      Row[X * 3 + 1] = P.G;
      Row[X * 3 + 2] = P.R;
    }
  }
  return B;
}

// A JPEG that cjpeg writes from the deterministic picture of
// decoder_testdata, with cjpeg's Options; empty when cjpeg is missing.
inline Bytes MakeJpeg(int Width, int Height, const std::string& Options,
                      decoder_testdata::RgbImage* Source = nullptr) {
  std::string Cjpeg = decoder_testdata::FindJpegTool("cjpeg");
  decoder_testdata::TempDir Dir;
  if (Cjpeg.empty() || !Dir.Ok()) return {};
  decoder_testdata::RgbImage Picture = decoder_testdata::MakePicture(Width, Height, 7);
  if (Source != nullptr) *Source = Picture;
  std::string In = Dir.File("in.ppm");
  std::string Out = Dir.File("out.jpg");
  if (!decoder_testdata::WritePpm(In, Picture) ||
      !decoder_testdata::Run(Cjpeg + " -baseline -quality 95 " + Options + " -outfile '" + Out + "' '" + In + "'"))
    return {};
  return decoder_testdata::ReadFile(Out);
}

}  // namespace imagetest
