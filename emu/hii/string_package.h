// A string package decoded: its language header, the text (or skip, or
// duplicate) of every string id its SIBT blocks cover, and its fonts.
// Parsing checks every block against the package bounds; serializing
// writes the canonical block form (one block per id, skips for runs).
// The length of that form is kept up to date by every change, so that a
// writer can refuse a change that would pass a package's 24-bit length
// without encoding the package: the Growth... functions say what a change
// would add (the changes themselves do not check it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "uefi/hii/hii_string_package.h"

namespace emu::hii {

struct StringFontRecord {
  uint8_t Id = 0;
  uint16_t Size = 0;
  EFI_HII_FONT_STYLE Style = EFI_HII_FONT_STYLE_NORMAL;
  std::u16string Name;
};

struct StringEntry {
  enum class Kind : uint8_t { Missing, Text, Duplicate, RawScsu };
  Kind K = Kind::Missing;
  std::u16string Text;        // Text
  int FontId = -1;            // Text, RawScsu: font identifier or -1
  EFI_STRING_ID DupOf = 0;    // Duplicate
  std::vector<uint8_t> Raw;   // RawScsu: the undecodable SCSU bytes (no NUL)
};

class StringPackage {
 public:
  // Parses the package of `size` bytes at pkg (header included).
  // @retval EFI_SUCCESS            *out holds the package.
  // @retval EFI_INVALID_PARAMETER  A header field or block overruns the package, a block type is
  //                                unknown, there is no END block or ids pass 0xFFFF.
  static EFI_STATUS Parse(const uint8_t* pkg, size_t size, StringPackage* out);
  // An empty package for `language` ("primary;secondary;...").
  static StringPackage Make(const std::string& language, EFI_STRING_ID languageName);

  // The package bytes; false when they would not fit a package's 24-bit length.
  bool Serialize(std::vector<uint8_t>* out) const;
  // The length Serialize() writes, without writing it.
  size_t EncodedSize() const { return EncodedSize_; }
  // Counts the changes: a holder of the encoding knows it is out of date.
  uint64_t Version() const { return Version_; }

  const std::string& Language() const { return Language_; }
  std::string Primary() const;
  std::vector<std::string> Secondaries() const;
  EFI_STRING_ID LanguageName() const { return LanguageName_; }
  void SetLanguageName(EFI_STRING_ID id) {
    LanguageName_ = id;
    ++Version_;
  }

  // Ids 1..Count() are covered by the package's blocks (skips included).
  size_t Count() const { return Entries_.size(); }
  const StringEntry* Entry(EFI_STRING_ID id) const;

  // The text of `id`, duplicates followed; *font is null when the string
  // names no font.
  // @retval EFI_NOT_FOUND    No string has this id in the package.
  // @retval EFI_UNSUPPORTED  The string is SCSU text outside the decoded subset.
  EFI_STATUS Get(EFI_STRING_ID id, std::u16string* text, const StringFontRecord** font) const;
  // Replaces the string `id` (1..Count()) by text. EFI_NOT_FOUND past Count().
  EFI_STATUS Set(EFI_STRING_ID id, const std::u16string& text, int fontId);
  // Adds text as id Count()+1; false when the id space is full.
  bool Append(const std::u16string& text, int fontId, EFI_STRING_ID* id);
  // Covers ids up to `count` with skips; false past 0xFFFF.
  bool ExtendTo(size_t count);

  // What EncodedSize() gains by Set(id, a text of `chars` characters) (id
  // in 1..Count()), by Append() of one, and by ExtendTo(count). A text
  // that fills a skipped id splits the skip around it.
  ptrdiff_t GrowthOfSet(EFI_STRING_ID id, size_t chars, bool withFont) const;
  static size_t GrowthOfAppend(size_t chars, bool withFont) { return TextBytes(chars, withFont); }
  size_t GrowthOfExtendTo(size_t count) const;

  const StringFontRecord* Font(int id) const;
  // The font id of a (size, style, name) font, -1 when the package has none.
  int FindFont(uint16_t size, EFI_HII_FONT_STYLE style, const std::u16string& name) const;
  // What FindOrAddFont() adds: 0 for a font the package has, else its
  // font block; false when the font is new and cannot be added (all 256
  // font ids taken, or a name too long for a block).
  bool GrowthOfFont(uint16_t size, EFI_HII_FONT_STYLE style, const std::u16string& name, size_t* growth) const;
  // The font id of a (size, style, name) font, added when new; -1 when it
  // cannot be added (see GrowthOfFont).
  int FindOrAddFont(uint16_t size, EFI_HII_FONT_STYLE style, const std::u16string& name);

 private:
  EFI_STATUS ParseBlocks(const uint8_t* p, size_t size);
  void SerializeBlocks(std::vector<uint8_t>& out) const;

  // Block bytes of a text of `chars` characters, of an entry (0 for a
  // skipped id: skips are counted by runs), of a skip run of `ids` ids and
  // of a font block.
  static size_t TextBytes(size_t chars, bool withFont) { return 1 + (withFont ? 1 : 0) + 2 * (chars + 1); }
  static size_t EntryBytes(const StringEntry& e);
  static size_t SkipBytes(size_t ids) { return ids == 0 ? 0 : ids <= 0xFF ? 2 : 3; }
  static size_t FontBytes(const std::u16string& name) { return 11 + 2 * (name.size() + 1); }
  // Skipped ids next to index i (0-based) going down (step -1) or up, counted
  // up to 256: a skip block's length only tells 0, 1..255 and more apart.
  size_t SkipsBeside(size_t i, int step) const;
  // An id no font block of the package has, -1 when all 256 are taken.
  int FreeFontId() const;
  // The whole encoded length, counted once when a package is parsed or made.
  size_t CountEncodedSize() const;

  std::string Language_;
  EFI_STRING_ID LanguageName_ = 0;
  uint16_t Window_[16] = {};
  std::vector<StringEntry> Entries_;
  std::vector<StringFontRecord> Fonts_;
  size_t EncodedSize_ = 0;
  uint64_t Version_ = 0;
};

// The SCSU subset the platform decodes: single-byte mode without tags
// (ASCII and, through the initial window at 0x80, Latin-1). False when the
// bytes use anything else.
bool DecodeScsu(const std::vector<uint8_t>& bytes, std::u16string* out);

}  // namespace emu::hii
