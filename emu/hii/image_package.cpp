// Image packages: IIBT block walking, decoding to BLT pixels, and the
// canonical serialization used after NewImage/SetImage.
#include "emu/hii/image_package.h"

#include "emu/hii/byte_io.h"

namespace emu::hii {

namespace {

// Turns image package bytes into a table of entries and back, where image id N is Entries_[N - 1].
// Parse loads the palettes before the blocks, since palette blocks are checked against the palette
// count, and BlockSize bounds each block before it is stored. Decode relies on those checks: it
// resolves duplicates through Find and reads the stored bytes without testing bounds again. Append
// and Replace store new pixels as 24-bit blocks, and Serialize writes the table out with the
// palettes last.
constexpr size_t kMaxIds = 0xFFFF;

// Bytes of bitmap data for a palette block of the given type.
uint64_t PaletteBitmapBytes(uint8_t type, uint64_t w, uint64_t h) {
  // Each row is padded to a whole byte: a 1-bit image 10 pixels wide and 2 high takes (10 + 7) / 8
  // = 2 bytes a row, 4 in total.
  switch (type) {
    case EFI_HII_IIBT_IMAGE_1BIT:
    case EFI_HII_IIBT_IMAGE_1BIT_TRANS: return ((w + 7) / 8) * h;
    case EFI_HII_IIBT_IMAGE_4BIT:
    case EFI_HII_IIBT_IMAGE_4BIT_TRANS: return ((w + 1) / 2) * h;
    default: return w * h;
  }
}

// Relies on the palette types having consecutive values, from 1-bit to 8-bit transparent.
bool IsPaletteBlock(uint8_t t) { return t >= EFI_HII_IIBT_IMAGE_1BIT && t <= EFI_HII_IIBT_IMAGE_8BIT_TRANS; }

// Size of the block at p (bounded by left), 0 when it does not fit.
size_t BlockSize(const uint8_t* p, size_t left) {
  // Needs at least one byte at p, which the loop in ParseBlocks guarantees.
  uint8_t t = p[0];
  uint64_t n = 0;
  if (IsPaletteBlock(t)) {
    if (left < 6) return 0;
    n = 6 + PaletteBitmapBytes(t, Rd16(p + 2), Rd16(p + 4));
  } else if (t == EFI_HII_IIBT_IMAGE_24BIT || t == EFI_HII_IIBT_IMAGE_24BIT_TRANS) {
    if (left < 5) return 0;
    // Computed in 64 bits because 65535 x 65535 x 3 does not fit in 32; a wrapped size could pass
    // the final comparison.
    n = 5 + (uint64_t)Rd16(p + 1) * Rd16(p + 3) * 3;
  } else if (t == EFI_HII_IIBT_IMAGE_JPEG || t == EFI_HII_IIBT_IMAGE_PNG) {
    if (left < 5) return 0;
    n = 5 + (uint64_t)Rd32(p + 1);
  } else if (t == EFI_HII_IIBT_DUPLICATE || t == EFI_HII_IIBT_SKIP2) {
    n = 3;
  } else if (t == EFI_HII_IIBT_SKIP1) {
    n = 2;
  } else if (t == EFI_HII_IIBT_EXT1 || t == EFI_HII_IIBT_EXT2 || t == EFI_HII_IIBT_EXT4) {
    size_t hdr = t == EFI_HII_IIBT_EXT1 ? 3 : t == EFI_HII_IIBT_EXT2 ? 4 : 6;
    if (left < hdr) return 0;
    n = t == EFI_HII_IIBT_EXT1 ? p[2] : t == EFI_HII_IIBT_EXT2 ? Rd16(p + 2) : Rd32(p + 2);
    // An extension's length includes its own header, so a smaller value would make the walk resume
    // inside that header.
    if (n < hdr) return 0;
  } else {
    return 0;
  }
  // For duplicates and skips this is the only bounds check, and it comes before ParseBlocks reads
  // their operands.
  return n <= left ? (size_t)n : 0;
}

}  // namespace

EFI_STATUS ImagePackage::Parse(const uint8_t* pkg, size_t size, ImagePackage* out) {
  if (!pkg || size < sizeof(EFI_HII_IMAGE_PACKAGE_HDR)) return EFI_INVALID_PARAMETER;
  // The 24-bit length in the header must equal size exactly; trailing bytes are refused too.
  if (Rd24(pkg) != size || pkg[3] != EFI_HII_PACKAGE_IMAGES) return EFI_INVALID_PARAMETER;
  uint32_t imageOffset = Rd32(pkg + 4);
  uint32_t paletteOffset = Rd32(pkg + 8);
  // Everything is built in a local object, so *out keeps its old value when parsing fails.
  ImagePackage p;
  if (paletteOffset != 0) {
    if (paletteOffset < sizeof(EFI_HII_IMAGE_PACKAGE_HDR) || paletteOffset >= size) return EFI_INVALID_PARAMETER;
    EFI_STATUS s = p.ParsePalettes(pkg + paletteOffset, size - paletteOffset);
    if (EFI_ERROR(s)) return s;
  }
  // An offset of zero means there are no blocks; the package then parses successfully with no
  // images.
  if (imageOffset != 0) {
    if (imageOffset < sizeof(EFI_HII_IMAGE_PACKAGE_HDR) || imageOffset >= size) return EFI_INVALID_PARAMETER;
    // Blocks end at the palette information when it follows them.
    size_t end = paletteOffset > imageOffset ? paletteOffset : size;
    EFI_STATUS s = p.ParseBlocks(pkg + imageOffset, end - imageOffset);
    if (EFI_ERROR(s)) return s;
  }
  *out = std::move(p);
  return EFI_SUCCESS;
}

EFI_STATUS ImagePackage::ParsePalettes(const uint8_t* p, size_t size) {
  if (size < 2) return EFI_INVALID_PARAMETER;
  size_t count = Rd16(p), at = 2;
  for (size_t i = 0; i < count; ++i) {
    // at never exceeds size, so the subtraction cannot wrap.
    if (size - at < 2) return EFI_INVALID_PARAMETER;
    size_t bytes = Rd16(p + at);
    at += 2;
    if (size - at < bytes) return EFI_INVALID_PARAMETER;
    // Leftover bytes that do not make a full colour are dropped, but at still moves past them: a
    // 7-byte palette yields 2 colours and the next one starts after all 7 bytes.
    std::vector<EFI_HII_RGB_PIXEL> colours(bytes / 3);
    for (size_t c = 0; c < colours.size(); ++c) colours[c] = {p[at + 3 * c], p[at + 3 * c + 1], p[at + 3 * c + 2]};
    Palettes_.push_back(std::move(colours));
    at += bytes;
  }
  return EFI_SUCCESS;
}

EFI_STATUS ImagePackage::ParseBlocks(const uint8_t* p, size_t size) {
  size_t at = 0;
  while (at < size) {
    uint8_t t = p[at];
    if (t == EFI_HII_IIBT_END) return EFI_SUCCESS;
    size_t n = BlockSize(p + at, size - at);
    if (n == 0) return EFI_INVALID_PARAMETER;
    Entry e;
    if (t == EFI_HII_IIBT_SKIP1 || t == EFI_HII_IIBT_SKIP2) {
      size_t skip = t == EFI_HII_IIBT_SKIP1 ? p[at + 1] : Rd16(p + at + 1);
      // Ids are 16 bits wide, so the table may not grow beyond 65535 entries; the sum is tested
      // before resizing.
      if (Entries_.size() + skip > kMaxIds) return EFI_INVALID_PARAMETER;
      // The added entries default to Missing, which keeps later images at their proper ids.
      Entries_.resize(Entries_.size() + skip);
    } else if (t != EFI_HII_IIBT_EXT1 && t != EFI_HII_IIBT_EXT2 && t != EFI_HII_IIBT_EXT4) {
      // Palette numbers start at 1. Checking them here lets Decode index Palettes_ directly.
      if (IsPaletteBlock(t) && (p[at + 1] == 0 || p[at + 1] > Palettes_.size())) return EFI_INVALID_PARAMETER;
      if (t == EFI_HII_IIBT_DUPLICATE) {
        e.K = Entry::Kind::Duplicate;
        // The target is not checked here, so it may be a later id; Find resolves it on use.
        e.DupOf = Rd16(p + at + 1);
      } else {
        e.K = Entry::Kind::Block;
        e.Raw.assign(p + at, p + at + n);
      }
      if (Entries_.size() >= kMaxIds) return EFI_INVALID_PARAMETER;
      Entries_.push_back(std::move(e));
    }
    at += n;
  }
  // The blocks ran out before an END was seen.
  return EFI_INVALID_PARAMETER;
}

const ImagePackage::Entry* ImagePackage::Find(EFI_IMAGE_ID id) const {
  // The hop limit ends cycles, such as an image that duplicates itself; those count as not found.
  for (int hop = 0; hop < 64; ++hop) {
    if (id == 0 || id > Entries_.size()) return nullptr;
    const Entry& e = Entries_[id - 1];
    if (e.K != Entry::Kind::Duplicate) return e.K == Entry::Kind::Block ? &e : nullptr;
    id = e.DupOf;
  }
  return nullptr;
}

EFI_STATUS ImagePackage::Decode(EFI_IMAGE_ID id, DecodedImage* out) const {
  const Entry* e = Find(id);
  if (!e) return EFI_NOT_FOUND;
  const uint8_t* b = e->Raw.data();
  uint8_t t = b[0];
  if (t == EFI_HII_IIBT_IMAGE_JPEG || t == EFI_HII_IIBT_IMAGE_PNG) return EFI_UNSUPPORTED;
  DecodedImage img;
  if (t == EFI_HII_IIBT_IMAGE_24BIT || t == EFI_HII_IIBT_IMAGE_24BIT_TRANS) {
    img.Width = Rd16(b + 1);
    img.Height = Rd16(b + 3);
    img.Flags = t == EFI_HII_IIBT_IMAGE_24BIT_TRANS ? 1 : 0;
    img.Pixels.resize((size_t)img.Width * img.Height);
    for (size_t i = 0; i < img.Pixels.size(); ++i) img.Pixels[i] = {b[5 + 3 * i], b[6 + 3 * i], b[7 + 3 * i], 0};
    *out = std::move(img);
    return EFI_SUCCESS;
  }
  const std::vector<EFI_HII_RGB_PIXEL>& pal = Palettes_[b[1] - 1];
  img.Width = Rd16(b + 2);
  img.Height = Rd16(b + 4);
  bool trans = t == EFI_HII_IIBT_IMAGE_1BIT_TRANS || t == EFI_HII_IIBT_IMAGE_4BIT_TRANS ||
               t == EFI_HII_IIBT_IMAGE_8BIT_TRANS;
  img.Flags = trans ? 1 : 0;
  // Depends on the numeric order of the block types: 1-bit, then 4-bit, then 8-bit, each followed
  // by its transparent form.
  int bits = (t <= EFI_HII_IIBT_IMAGE_1BIT_TRANS) ? 1 : (t <= EFI_HII_IIBT_IMAGE_4BIT_TRANS) ? 4 : 8;
  // Must agree with PaletteBitmapBytes, which sized the block: 3 pixels at 4 bits give (12 + 7) /
  // 8 = 2 bytes in both.
  size_t rowBytes = ((size_t)img.Width * bits + 7) / 8;
  img.Pixels.resize((size_t)img.Width * img.Height);
  for (size_t y = 0; y < img.Height; ++y) {
    const uint8_t* row = b + 6 + y * rowBytes;
    for (size_t x = 0; x < img.Width; ++x) {
      size_t bit = x * bits;
      // The leftmost pixel is in the high bits. For 4-bit data 0x12, x = 0 shifts by 4 and gives
      // 1, and x = 1 shifts by 0 and gives 2.
      unsigned index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
      EFI_GRAPHICS_OUTPUT_BLT_PIXEL px = {0, 0, 0, 0};
      // Index 0 of a transparent block becomes black whatever the palette holds, and so does an
      // index past the end of the palette.
      if (!(trans && index == 0) && index < pal.size()) px = {pal[index].b, pal[index].g, pal[index].r, 0};
      img.Pixels[y * img.Width + x] = px;
    }
  }
  *out = std::move(img);
  return EFI_SUCCESS;
}

std::vector<uint8_t> ImagePackage::Encode24(const DecodedImage& image) {
  // The pixel count must be Width x Height, since Decode derives the number of bytes to read from
  // those two fields.
  std::vector<uint8_t> b;
  Put8(b, (image.Flags & 1) ? EFI_HII_IIBT_IMAGE_24BIT_TRANS : EFI_HII_IIBT_IMAGE_24BIT);
  Put16(b, image.Width);
  Put16(b, image.Height);
  for (const EFI_GRAPHICS_OUTPUT_BLT_PIXEL& px : image.Pixels) {
    b.push_back(px.Blue);
    b.push_back(px.Green);
    b.push_back(px.Red);
  }
  return b;
}

bool ImagePackage::Append(const DecodedImage& image, EFI_IMAGE_ID* id) {
  if (Entries_.size() >= kMaxIds) return false;
  Entry e;
  e.K = Entry::Kind::Block;
  e.Raw = Encode24(image);
  Entries_.push_back(std::move(e));
  *id = (EFI_IMAGE_ID)Entries_.size();
  return true;
}

EFI_STATUS ImagePackage::Replace(EFI_IMAGE_ID id, const DecodedImage& image) {
  // Ids left out by a skip cannot be filled this way.
  if (id == 0 || id > Entries_.size() || Entries_[id - 1].K == Entry::Kind::Missing) return EFI_NOT_FOUND;
  Entry& e = Entries_[id - 1];
  // A duplicate becomes a block of its own and its former source is untouched, while duplicates
  // that point at this id show the new image.
  e.K = Entry::Kind::Block;
  e.Raw = Encode24(image);
  return EFI_SUCCESS;
}

bool ImagePackage::Serialize(std::vector<uint8_t>* out) const {
  std::vector<uint8_t> b;
  Put32(b, 0);
  Put32(b, sizeof(EFI_HII_IMAGE_PACKAGE_HDR));
  // The palette offset stays zero unless palettes are written below.
  Put32(b, 0);
  size_t i = 0;
  while (i < Entries_.size()) {
    const Entry& e = Entries_[i];
    if (e.K == Entry::Kind::Missing) {
      // Neighbouring missing ids are merged into one skip block: a run of 5 uses SKIP1, a run of
      // 300 needs SKIP2. Runs are capped at what SKIP2 can hold.
      size_t run = 0;
      while (i + run < Entries_.size() && Entries_[i + run].K == Entry::Kind::Missing && run < 0xFFFF) ++run;
      if (run <= 0xFF) {
        Put8(b, EFI_HII_IIBT_SKIP1);
        Put8(b, (uint8_t)run);
      } else {
        Put8(b, EFI_HII_IIBT_SKIP2);
        Put16(b, (uint16_t)run);
      }
      i += run;
      continue;
    }
    if (e.K == Entry::Kind::Duplicate) {
      Put8(b, EFI_HII_IIBT_DUPLICATE);
      Put16(b, e.DupOf);
    } else {
      b.insert(b.end(), e.Raw.begin(), e.Raw.end());
    }
    ++i;
  }
  Put8(b, EFI_HII_IIBT_END);
  if (!Palettes_.empty()) {
    // The palettes follow END, and the offset is taken just before their count is written.
    Patch32(b, 8, (uint32_t)b.size());
    Put16(b, (uint16_t)Palettes_.size());
    for (const auto& pal : Palettes_) {
      Put16(b, (uint16_t)(pal.size() * 3));
      for (const EFI_HII_RGB_PIXEL& c : pal) {
        b.push_back(c.b);
        b.push_back(c.g);
        b.push_back(c.r);
      }
    }
  }
  // The header stores the length in 24 bits; a larger package is refused before *out is changed.
  if (b.size() > EFI_HII_PACKAGE_MAX_LENGTH) return false;
  PatchPackageHeader(b, 0, (uint32_t)b.size(), EFI_HII_PACKAGE_IMAGES);
  *out = std::move(b);
  return true;
}

}  // namespace emu::hii
