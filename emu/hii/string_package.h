// A string package decoded: its language header, the text (or skip, or
// duplicate) of every string id its SIBT blocks cover, and its fonts.
// Parsing checks every block against the package bounds; serializing
// writes the canonical block form (one block per id, skips for runs).
#pragma once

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

  const std::string& Language() const { return Language_; }
  std::string Primary() const;
  std::vector<std::string> Secondaries() const;
  EFI_STRING_ID LanguageName() const { return LanguageName_; }
  void SetLanguageName(EFI_STRING_ID id) { LanguageName_ = id; }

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

  const StringFontRecord* Font(int id) const;
  // The font id of a (size, style, name) font, added when new; -1 when all
  // 256 font ids are taken.
  int FindOrAddFont(uint16_t size, EFI_HII_FONT_STYLE style, const std::u16string& name);

 private:
  EFI_STATUS ParseBlocks(const uint8_t* p, size_t size);
  void SerializeBlocks(std::vector<uint8_t>& out) const;

  std::string Language_;
  EFI_STRING_ID LanguageName_ = 0;
  uint16_t Window_[16] = {};
  std::vector<StringEntry> Entries_;
  std::vector<StringFontRecord> Fonts_;
};

// The SCSU subset the platform decodes: single-byte mode without tags
// (ASCII and, through the initial window at 0x80, Latin-1). False when the
// bytes use anything else.
bool DecodeScsu(const std::vector<uint8_t>& bytes, std::u16string* out);

}  // namespace emu::hii
