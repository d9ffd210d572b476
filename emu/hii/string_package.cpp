// String packages: SIBT block walking and canonical serialization.
#include "emu/hii/string_package.h"

#include <cstring>

#include "emu/hii/byte_io.h"

namespace emu::hii {

namespace {

// String ids are 16-bit and start at 1, so ids 1..0xFFFF are all a package can hold. Parsing,
// Append() and ExtendTo() each check this limit before they add entries.
constexpr size_t kMaxIds = 0xFFFF;
// Nothing stops duplicates from forming a loop, such as id 1 naming 2 and 2 naming 1. Get() gives
// up after this many hops instead of following them forever.
constexpr int kMaxDuplicateHops = 64;

// Reads a NUL-terminated byte string inside [p, end).
bool ReadBytes(const uint8_t* p, const uint8_t* end, std::vector<uint8_t>* out, size_t* consumed) {
  // The search stops at end, so a string without its NUL fails instead of running into whatever
  // follows the package. An empty range fails too.
  const void* nul = std::memchr(p, 0, (size_t)(end - p));
  if (!nul) return false;
  size_t n = (size_t)((const uint8_t*)nul - p);
  out->assign(p, p + n);
  *consumed = n + 1;
  return true;
}

// Empty parts are dropped: "en-US;;fr;" gives "en-US" and "fr". A trailing semicolon leaves start
// equal to the size, and one more pass adds nothing and ends the loop.
std::vector<std::string> SplitSemicolons(const std::string& s) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= s.size()) {
    size_t semi = s.find(';', start);
    if (semi == std::string::npos) semi = s.size();
    if (semi > start) out.push_back(s.substr(start, semi - start));
    start = semi + 1;
  }
  return out;
}

}  // namespace

// Each accepted byte becomes the code unit of the same value, so 0xE9 gives U+00E9. *out is
// written only on success, which lets ParseBlocks() keep the raw bytes when this fails.
bool DecodeScsu(const std::vector<uint8_t>& bytes, std::u16string* out) {
  std::u16string s;
  for (uint8_t b : bytes) {
    bool passThrough = b == 0x09 || b == 0x0A || b == 0x0D || b >= 0x20;
    if (!passThrough) return false;  // a tag: window changes, quotes, Unicode mode
    s.push_back((char16_t)b);        // 0x80..0xFF: the initial window sits at U+0080
  }
  *out = std::move(s);
  return true;
}

StringPackage StringPackage::Make(const std::string& language, EFI_STRING_ID languageName) {
  StringPackage p;
  p.Language_ = language;
  p.LanguageName_ = languageName;
  return p;
}

// Everything is read into a local package that is moved to *out at the end, so a failure leaves
// *out as it was. The stated length must equal size exactly, and the smallest header still has
// room for the NUL of the language.
EFI_STATUS StringPackage::Parse(const uint8_t* pkg, size_t size, StringPackage* out) {
  if (!pkg || size < EFI_HII_STRING_PACKAGE_FIXED_SIZE + 1) return EFI_INVALID_PARAMETER;
  if (Rd24(pkg) != size || pkg[3] != EFI_HII_PACKAGE_STRINGS) return EFI_INVALID_PARAMETER;
  uint32_t hdrSize = Rd32(pkg + 4);
  uint32_t infoOffset = Rd32(pkg + 8);
  if (hdrSize < EFI_HII_STRING_PACKAGE_FIXED_SIZE + 1 || hdrSize > size) return EFI_INVALID_PARAMETER;
  // The blocks may start after a gap behind the header but never inside it. At least one byte must
  // remain for them, since even an empty package needs an END block.
  if (infoOffset < hdrSize || infoOffset >= size) return EFI_INVALID_PARAMETER;
  const uint8_t* lang = pkg + EFI_HII_STRING_PACKAGE_FIXED_SIZE;
  // The language must end within the stated header size. A NUL found later would belong to the
  // string blocks.
  const void* nul = std::memchr(lang, 0, hdrSize - EFI_HII_STRING_PACKAGE_FIXED_SIZE);
  if (!nul) return EFI_INVALID_PARAMETER;

  StringPackage p;
  p.Language_.assign((const char*)lang, (const char*)nul);
  if (p.Language_.empty()) return EFI_INVALID_PARAMETER;
  // The window values are kept only so that Serialize() can write them back. DecodeScsu() does not
  // consult them.
  for (int i = 0; i < 16; ++i) p.Window_[i] = Rd16(pkg + 12 + 2 * i);
  p.LanguageName_ = Rd16(pkg + 44);
  EFI_STATUS s = p.ParseBlocks(pkg + infoOffset, size - infoOffset);
  if (EFI_ERROR(s)) return s;
  *out = std::move(p);
  return EFI_SUCCESS;
}

// Blocks carry no ids: each string, duplicate or skipped id takes the next place in Entries_, so
// id n is Entries_[n - 1]. Font blocks take no id. Parsing succeeds at the first END block,
// whatever bytes follow it. A failure can leave entries already added, so the caller must then
// discard the package.
EFI_STATUS StringPackage::ParseBlocks(const uint8_t* p, size_t size) {
  const uint8_t* end = p + size;
  auto addText = [&](StringEntry e) {
    if (Entries_.size() >= kMaxIds) return false;
    Entries_.push_back(std::move(e));
    return true;
  };
  auto addScsu = [&](const uint8_t* at, int font, size_t* used) {
    StringEntry e;
    if (!ReadBytes(at, end, &e.Raw, used)) return false;
    e.FontId = font;
    // Decoded text drops its raw bytes and is later written as UCS-2. Text that cannot be decoded
    // keeps them, so it can be serialized unchanged.
    if (DecodeScsu(e.Raw, &e.Text)) {
      e.K = StringEntry::Kind::Text;
      e.Raw.clear();
    } else {
      e.K = StringEntry::Kind::RawScsu;
    }
    return addText(std::move(e));
  };
  auto addUcs2 = [&](const uint8_t* at, int font, size_t* used) {
    StringEntry e;
    if (!ReadUcs2(at, (size_t)(end - at), &e.Text, used)) return false;
    e.K = StringEntry::Kind::Text;
    e.FontId = font;
    return addText(std::move(e));
  };

  while (p < end) {
    uint8_t type = *p;
    size_t left = (size_t)(end - p);
    if (type == EFI_HII_SIBT_END) return EFI_SUCCESS;
    bool scsu = type >= EFI_HII_SIBT_STRING_SCSU && type <= EFI_HII_SIBT_STRINGS_SCSU_FONT;
    bool ucs2 = type >= EFI_HII_SIBT_STRING_UCS2 && type <= EFI_HII_SIBT_STRINGS_UCS2_FONT;
    if (scsu || ucs2) {
      uint8_t base = scsu ? EFI_HII_SIBT_STRING_SCSU : EFI_HII_SIBT_STRING_UCS2;
      // In both families the offset from the base type is a pair of flags: bit 0 adds a font id
      // byte, bit 1 a 16-bit string count. For offset 3 the header is 1 + 1 + 2 = 4 bytes, with
      // the font at p[1] and the count at p + 2, which is p + hdr - 2.
      bool hasFont = ((type - base) & 1) != 0;
      bool many = ((type - base) & 2) != 0;
      size_t hdr = 1 + (hasFont ? 1 : 0) + (many ? 2 : 0);
      if (left < hdr) return EFI_INVALID_PARAMETER;
      int font = hasFont ? p[1] : -1;
      size_t count = many ? Rd16(p + hdr - 2) : 1;
      const uint8_t* at = p + hdr;
      for (size_t i = 0; i < count; ++i) {
        size_t used = 0;
        bool ok = scsu ? addScsu(at, font, &used) : addUcs2(at, font, &used);
        if (!ok) return EFI_INVALID_PARAMETER;
        at += used;
      }
      p = at;
      continue;
    }
    switch (type) {
      case EFI_HII_SIBT_DUPLICATE: {
        if (left < 3) return EFI_INVALID_PARAMETER;
        StringEntry e;
        e.K = StringEntry::Kind::Duplicate;
        // The target is not checked here because it may be an id that a later block defines. Get()
        // resolves it on lookup.
        e.DupOf = Rd16(p + 1);
        if (!addText(std::move(e))) return EFI_INVALID_PARAMETER;
        p += 3;
        break;
      }
      case EFI_HII_SIBT_SKIP1:
      case EFI_HII_SIBT_SKIP2: {
        size_t len = type == EFI_HII_SIBT_SKIP1 ? 2 : 3;
        if (left < len) return EFI_INVALID_PARAMETER;
        size_t n = type == EFI_HII_SIBT_SKIP1 ? p[1] : Rd16(p + 1);
        if (Entries_.size() + n > kMaxIds) return EFI_INVALID_PARAMETER;
        // New entries start as Kind::Missing, which is how a skipped id is represented. A skip of
        // 0 adds none.
        Entries_.resize(Entries_.size() + n);
        p += len;
        break;
      }
      case EFI_HII_SIBT_EXT1:
      case EFI_HII_SIBT_EXT2:
      case EFI_HII_SIBT_EXT4: {
        size_t hdr = type == EFI_HII_SIBT_EXT1 ? 3 : type == EFI_HII_SIBT_EXT2 ? 4 : 6;
        if (left < hdr) return EFI_INVALID_PARAMETER;
        size_t len = type == EFI_HII_SIBT_EXT1 ? p[2] : type == EFI_HII_SIBT_EXT2 ? Rd16(p + 2) : Rd32(p + 2);
        // The length counts the block's own header. Refusing a smaller one also guarantees that p
        // moves forward, since a length of 0 would repeat this block forever.
        if (len < hdr || len > left) return EFI_INVALID_PARAMETER;
        if (p[1] == EFI_HII_SIBT_FONT) {
          if (type != EFI_HII_SIBT_EXT2 || len < sizeof(EFI_HII_SIBT_FONT_BLOCK) + 1) return EFI_INVALID_PARAMETER;
          StringFontRecord f;
          f.Id = p[4];
          f.Size = Rd16(p + 5);
          f.Style = Rd32(p + 7);
          size_t used = 0;
          if (!ReadUcs2(p + 11, len - 11, &f.Name, &used)) return EFI_INVALID_PARAMETER;
          Fonts_.push_back(std::move(f));
        }
        // Extension blocks other than fonts are stepped over by their length and not kept, so
        // Serialize() does not write them.
        p += len;
        break;
      }
      default:
        return EFI_INVALID_PARAMETER;
    }
  }
  return EFI_INVALID_PARAMETER;  // ran off the end without an END block
}

bool StringPackage::Serialize(std::vector<uint8_t>* out) const {
  std::vector<uint8_t> b;
  Put32(b, 0);
  // The fixed part is 46 bytes, so "en-US" gives 46 + 5 + 1 = 52. The value is written twice, as
  // the header size and as the offset of the blocks, because the blocks follow the header
  // directly.
  uint32_t hdrSize = EFI_HII_STRING_PACKAGE_FIXED_SIZE + (uint32_t)Language_.size() + 1;
  Put32(b, hdrSize);
  Put32(b, hdrSize);
  for (uint16_t w : Window_) Put16(b, w);
  Put16(b, LanguageName_);
  b.insert(b.end(), Language_.begin(), Language_.end());
  b.push_back(0);
  SerializeBlocks(b);
  if (b.size() > EFI_HII_PACKAGE_MAX_LENGTH) return false;
  // The length is known only now, so the first four bytes were reserved as zero and are filled in
  // here. The check above must come first because the header has just 24 bits for the length.
  PatchPackageHeader(b, 0, (uint32_t)b.size(), EFI_HII_PACKAGE_STRINGS);
  *out = std::move(b);
  return true;
}

// Fonts come first, then one block per id in id order, because position alone gives a string its
// id. Skipped ids must therefore be written too, or every later string would move to a lower id.
void StringPackage::SerializeBlocks(std::vector<uint8_t>& b) const {
  for (const StringFontRecord& f : Fonts_) {
    // Eleven bytes precede the name, which takes two bytes per character and two for its NUL:
    // "serif" gives 11 + 2 * 6 = 23.
    size_t len = 11 + 2 * (f.Name.size() + 1);
    Put8(b, EFI_HII_SIBT_EXT2);
    Put8(b, EFI_HII_SIBT_FONT);
    Put16(b, (uint16_t)len);
    Put8(b, f.Id);
    Put16(b, f.Size);
    Put32(b, f.Style);
    PutUcs2(b, f.Name);
  }
  size_t i = 0;
  while (i < Entries_.size()) {
    const StringEntry& e = Entries_[i];
    if (e.K == StringEntry::Kind::Missing) {
      size_t run = 0;
      while (i + run < Entries_.size() && Entries_[i + run].K == StringEntry::Kind::Missing && run < 0xFFFF) ++run;
      // A run of 255 still fits the two-byte block, while 256 needs the three-byte one. Adjacent
      // skips that were parsed separately come out as one run.
      if (run <= 0xFF) {
        Put8(b, EFI_HII_SIBT_SKIP1);
        Put8(b, (uint8_t)run);
      } else {
        Put8(b, EFI_HII_SIBT_SKIP2);
        Put16(b, (uint16_t)run);
      }
      i += run;
      continue;
    }
    if (e.K == StringEntry::Kind::Duplicate) {
      Put8(b, EFI_HII_SIBT_DUPLICATE);
      Put16(b, e.DupOf);
    } else if (e.K == StringEntry::Kind::RawScsu) {
      Put8(b, e.FontId >= 0 ? EFI_HII_SIBT_STRING_SCSU_FONT : EFI_HII_SIBT_STRING_SCSU);
      if (e.FontId >= 0) Put8(b, (uint8_t)e.FontId);
      b.insert(b.end(), e.Raw.begin(), e.Raw.end());
      b.push_back(0);
    } else {
      Put8(b, e.FontId >= 0 ? EFI_HII_SIBT_STRING_UCS2_FONT : EFI_HII_SIBT_STRING_UCS2);
      if (e.FontId >= 0) Put8(b, (uint8_t)e.FontId);
      PutUcs2(b, e.Text);
    }
    ++i;
  }
  Put8(b, EFI_HII_SIBT_END);
}

std::string StringPackage::Primary() const {
  std::vector<std::string> all = SplitSemicolons(Language_);
  return all.empty() ? std::string() : all[0];
}

std::vector<std::string> StringPackage::Secondaries() const {
  std::vector<std::string> all = SplitSemicolons(Language_);
  if (!all.empty()) all.erase(all.begin());
  return all;
}

// The pointer leads into Entries_, so a call that adds entries can invalidate it.
const StringEntry* StringPackage::Entry(EFI_STRING_ID id) const {
  if (id == 0 || id > Entries_.size()) return nullptr;
  return &Entries_[id - 1];
}

EFI_STATUS StringPackage::Get(EFI_STRING_ID id, std::u16string* text, const StringFontRecord** font) const {
  const StringEntry* e = Entry(id);
  // A target of 0 or past Count() makes e null and ends the walk. An entry that is still a
  // duplicate after the last hop is reported as not found, like a skipped id.
  for (int hop = 0; e && e->K == StringEntry::Kind::Duplicate && hop < kMaxDuplicateHops; ++hop) e = Entry(e->DupOf);
  if (!e || e->K == StringEntry::Kind::Missing || e->K == StringEntry::Kind::Duplicate) return EFI_NOT_FOUND;
  if (e->K == StringEntry::Kind::RawScsu) return EFI_UNSUPPORTED;
  *text = e->Text;
  // The font is that of the entry finally reached, not of the duplicate that led there. It is null
  // as well when no font record has the entry's id.
  if (font) *font = Font(e->FontId);
  return EFI_SUCCESS;
}

EFI_STATUS StringPackage::Set(EFI_STRING_ID id, const std::u16string& text, int fontId) {
  if (id == 0 || id > Entries_.size()) return EFI_NOT_FOUND;
  StringEntry& e = Entries_[id - 1];
  // The reset clears any raw bytes or duplicate target of the old entry. A skipped id may be
  // filled this way, and duplicates that name this id will return the new text.
  e = StringEntry();
  e.K = StringEntry::Kind::Text;
  e.Text = text;
  e.FontId = fontId;
  return EFI_SUCCESS;
}

bool StringPackage::Append(const std::u16string& text, int fontId, EFI_STRING_ID* id) {
  if (Entries_.size() >= kMaxIds) return false;
  StringEntry e;
  e.K = StringEntry::Kind::Text;
  e.Text = text;
  e.FontId = fontId;
  Entries_.push_back(std::move(e));
  *id = (EFI_STRING_ID)Entries_.size();
  return true;
}

// It never shrinks the package: a count at or below Count() succeeds and changes nothing.
bool StringPackage::ExtendTo(size_t count) {
  if (count > kMaxIds) return false;
  if (count > Entries_.size()) Entries_.resize(count);
  return true;
}

const StringFontRecord* StringPackage::Font(int id) const {
  if (id < 0) return nullptr;
  // Parsing does not refuse repeated font ids, so the first record with the id wins.
  for (const StringFontRecord& f : Fonts_)
    if (f.Id == id) return &f;
  return nullptr;
}

// One pass both looks for an equal font and marks the ids in use, and a new font then gets the
// lowest free id. With ids 0 and 2 taken it gets 1. Adding a record can invalidate pointers that
// Font() returned earlier.
int StringPackage::FindOrAddFont(uint16_t size, EFI_HII_FONT_STYLE style, const std::u16string& name) {
  bool used[256] = {};
  for (const StringFontRecord& f : Fonts_) {
    if (f.Size == size && f.Style == style && f.Name == name) return f.Id;
    used[f.Id] = true;
  }
  for (int id = 0; id < 256; ++id) {
    if (used[id]) continue;
    StringFontRecord f;
    f.Id = (uint8_t)id;
    f.Size = size;
    f.Style = style;
    f.Name = name;
    Fonts_.push_back(std::move(f));
    return id;
  }
  return -1;
}

}  // namespace emu::hii
