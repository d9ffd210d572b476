// Tests of image packages: every bitmap block kind with palettes, skips and
// duplicates, PNG/JPEG refused for decoding, and malformed packages.
#include "emu/hii/image_package.h"

#include <gtest/gtest.h>

#include <cstring>

#include "emu/hii/hii_test_util.h"

namespace emu::hii {
namespace {

using namespace test;

// An image package: header, blocks (END added), then the palettes.
Bytes ImagePackageBytes(const Bytes& blocks, const std::vector<std::vector<EFI_HII_RGB_PIXEL>>& palettes) {
  // The 12 bytes are the package header, the image offset, set to 12 so the blocks follow
  // directly, and the palette offset, which stays 0 without palettes.
  Bytes b(12);
  Patch32(b, 4, 12);
  b.insert(b.end(), blocks.begin(), blocks.end());
  b.push_back(EFI_HII_IIBT_END);
  if (!palettes.empty()) {
    Patch32(b, 8, (uint32_t)b.size());
    Put16(b, (uint16_t)palettes.size());
    for (const auto& p : palettes) {
      Put16(b, (uint16_t)(p.size() * 3));
      for (const auto& c : p) b.insert(b.end(), {c.b, c.g, c.r});
    }
  }
  PatchPackageHeader(b, 0, (uint32_t)b.size(), EFI_HII_PACKAGE_IMAGES);
  return b;
}

Bytes PaletteBlock(uint8_t type, uint8_t palette, uint16_t w, uint16_t h, const Bytes& data) {
  // The data is not checked against w and h, so callers supply the row padding themselves. The
  // palette number counts from 1.
  Bytes b{type, palette};
  Put16(b, w);
  Put16(b, h);
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// Colours are in blue, green, red order: index 1 is blue, 2 green and 3 red, while index 4 has a
// different value in each channel so that swapped channels show up.
const std::vector<EFI_HII_RGB_PIXEL> kPalette = {{0, 0, 0}, {0xFF, 0, 0}, {0, 0xFF, 0}, {0, 0, 0xFF}, {1, 2, 3}};

TEST(ImagePackage, DecodesEveryBitmapKind) {
  Bytes blocks = Cat({
      PaletteBlock(EFI_HII_IIBT_IMAGE_1BIT, 1, 10, 2, {0xA0, 0x40, 0x01, 0x80}),  // rows padded to 2 bytes
      PaletteBlock(EFI_HII_IIBT_IMAGE_4BIT_TRANS, 1, 3, 1, {0x12, 0x00}),          // 3 nibbles, padded
      PaletteBlock(EFI_HII_IIBT_IMAGE_8BIT, 2, 2, 1, {4, 3}),
      Skip1(2),
      Bytes{EFI_HII_IIBT_IMAGE_24BIT, 1, 0, 1, 0, 9, 8, 7},
      Duplicate(1),
      Bytes{EFI_HII_IIBT_IMAGE_PNG, 3, 0, 0, 0, 0x89, 'P', 'N'},
      Bytes{EFI_HII_IIBT_EXT1, 0x77, 3},  // an extension: skipped, no id
      Bytes{EFI_HII_IIBT_IMAGE_JPEG, 1, 0, 0, 0, 0xFF},
  });
  // The first palette has only two colours: index 0 black, 1 blue.
  Bytes pkg = ImagePackageBytes(blocks, {{kPalette[0], kPalette[1]}, kPalette});
  ImagePackage p;
  ASSERT_EQ(ImagePackage::Parse(pkg.data(), pkg.size(), &p), EFI_SUCCESS);
  // Three palette bitmaps, two skipped ids, the 24-bit image, the duplicate, the PNG and the JPEG
  // make nine; the extension adds none.
  EXPECT_EQ(p.Count(), 9u);
  DecodedImage img;
  ASSERT_EQ(p.Decode(1, &img), EFI_SUCCESS);
  ASSERT_EQ(img.Width, 10);
  ASSERT_EQ(img.Height, 2);
  std::string bits;
  // Palette 1 maps bit 1 to blue and bit 0 to black, so the blue channel gives back the source
  // bits.
  for (const auto& px : img.Pixels) bits += px.Blue == 0xFF ? '1' : '0';
  // Row one is 0xA0 0x40, or 10100000 01 with six padding bits ignored; row two is 0x01 0x80, or
  // 00000001 10. Unpadded rows would shift the second half.
  EXPECT_EQ(bits, "1010000001" "0000000110");
  ASSERT_EQ(p.Decode(2, &img), EFI_SUCCESS);
  EXPECT_EQ(img.Flags, 1u) << "a _TRANS block is transparent";
  // The data 0x12 0x00 holds the indices 1, 2 and 0, then one padding nibble.
  ASSERT_EQ(img.Pixels.size(), 3u);
  EXPECT_EQ(img.Pixels[0].Blue, 0xFF);   // index 1
  EXPECT_EQ(img.Pixels[1].Green, 0) << "index 2 is past the two-colour palette: black";
  EXPECT_EQ(img.Pixels[2].Blue, 0) << "index 0 of a transparent block";
  ASSERT_EQ(p.Decode(3, &img), EFI_SUCCESS);
  EXPECT_EQ(img.Pixels[0].Blue, 1);  // second palette, index 4
  EXPECT_EQ(img.Pixels[0].Red, 3);
  EXPECT_EQ(img.Pixels[1].Red, 0xFF);  // index 3
  // Ids 4 and 5 come from Skip1(2): they count towards the total but have no image.
  EXPECT_EQ(p.Decode(4, &img), EFI_NOT_FOUND);
  EXPECT_EQ(p.Decode(5, &img), EFI_NOT_FOUND);
  ASSERT_EQ(p.Decode(6, &img), EFI_SUCCESS);
  EXPECT_EQ(img.Pixels[0].Blue, 9);
  EXPECT_EQ(img.Pixels[0].Red, 7);
  ASSERT_EQ(p.Decode(7, &img), EFI_SUCCESS) << "a duplicate of image 1";
  EXPECT_EQ(img.Width, 10);
  EXPECT_EQ(p.Decode(8, &img), EFI_UNSUPPORTED);
  EXPECT_EQ(p.Decode(9, &img), EFI_UNSUPPORTED);
  // One past the last id, and below it the reserved id 0: both ends of the range are refused.
  EXPECT_EQ(p.Decode(10, &img), EFI_NOT_FOUND);
  EXPECT_EQ(p.Decode(0, &img), EFI_NOT_FOUND);

  // Re-encoding keeps every image.
  std::vector<uint8_t> again;
  ASSERT_TRUE(p.Serialize(&again));
  ImagePackage q;
  ASSERT_EQ(ImagePackage::Parse(again.data(), again.size(), &q), EFI_SUCCESS);
  // The dropped extension had no id, so the numbering must match on both sides. Statuses are
  // compared as well, which covers the skipped ids and the two undecodable images.
  for (EFI_IMAGE_ID id = 1; id <= 9; ++id) {
    DecodedImage a, b;
    EFI_STATUS sa = p.Decode(id, &a), sb = q.Decode(id, &b);
    EXPECT_EQ(sa, sb) << id;
    if (sa == EFI_SUCCESS) {
      EXPECT_EQ(a.Pixels.size(), b.Pixels.size()) << id;
      // A pixel is 4 bytes, so the comparison includes the reserved byte, which Decode sets to 0.
      EXPECT_EQ(std::memcmp(a.Pixels.data(), b.Pixels.data(), a.Pixels.size() * 4), 0) << id;
    }
  }
}

TEST(ImagePackage, RefusesMalformedPackages) {
  // The builder gives every case a correct package length, so each refusal comes from the block
  // checks and not from the header. The 100 x 100 bitmap, for one, claims 5 + 30000 bytes but
  // brings 3 of data.
  struct Case {
    const char* What;
    Bytes Pkg;
  } cases[] = {
      {"bitmap past the package", ImagePackageBytes(Bytes{EFI_HII_IIBT_IMAGE_24BIT, 100, 0, 100, 0, 1, 2, 3}, {})},
      {"palette index 0", ImagePackageBytes(PaletteBlock(EFI_HII_IIBT_IMAGE_8BIT, 0, 1, 1, {0}), {kPalette})},
      {"missing palette", ImagePackageBytes(PaletteBlock(EFI_HII_IIBT_IMAGE_8BIT, 2, 1, 1, {0}), {kPalette})},
      {"PNG size past the package", ImagePackageBytes(Bytes{EFI_HII_IIBT_IMAGE_PNG, 0xFF, 0xFF, 0, 0, 1}, {})},
      {"unknown block", ImagePackageBytes(Bytes{0x5A}, {})},
      {"extension shorter than its header", ImagePackageBytes(Bytes{EFI_HII_IIBT_EXT2, 1, 2, 0}, {})},
      {"ids past 0xFFFF", ImagePackageBytes(Cat({Skip2(0xFFFF), Bytes{EFI_HII_IIBT_SKIP1, 1}}), {})},
  };
  for (const Case& c : cases) {
    ImagePackage p;
    EXPECT_EQ(ImagePackage::Parse(c.Pkg.data(), c.Pkg.size(), &p), EFI_INVALID_PARAMETER) << c.What;
  }
  Bytes noEnd = ImagePackageBytes({}, {});
  noEnd.pop_back();
  // The length is patched again so that it matches the shortened package; otherwise the length
  // check would refuse it. At 12 bytes, the image offset of 12 no longer lies inside the package.
  PatchPackageHeader(noEnd, 0, (uint32_t)noEnd.size(), EFI_HII_PACKAGE_IMAGES);
  ImagePackage p;
  EXPECT_EQ(ImagePackage::Parse(noEnd.data(), noEnd.size(), &p), EFI_INVALID_PARAMETER) << "no END";
  Bytes badPalette = ImagePackageBytes({}, {kPalette});
  // The last palette is 15 bytes of colour after a 2-byte size, so this is the low byte of that
  // size. It changes from 15 to 64 with only 15 bytes left.
  badPalette[badPalette.size() - 15 - 2] = 0x40;  // a palette size past the package
  EXPECT_EQ(ImagePackage::Parse(badPalette.data(), badPalette.size(), &p), EFI_INVALID_PARAMETER);
  Bytes badOffset = ImagePackageBytes({}, {});
  // The package is 13 bytes long, so offset 4096 is far outside it.
  Patch32(badOffset, 4, 0x1000);
  EXPECT_EQ(ImagePackage::Parse(badOffset.data(), badOffset.size(), &p), EFI_INVALID_PARAMETER);
}

}  // namespace
}  // namespace emu::hii
