// UNI string sources as velk-unic reads them, and their parser.
//
//   #langdef en-US "English"            a language and its printable name
//   #string STR_NAME                    a string, its id given by the compiler
//     #language en-US "text"            its text in a language; quoted pieces
//     #language fr-FR "te" "xte"        that follow one another join up
//   #string STR_FIXED #id 22 ...        a string at a fixed id (decimal or 0x hex)
//   // comment                          to the end of the line, outside quotes
//
// Escapes inside quotes: \n (U+000A), \r (U+000D), \t (U+0009), \\ , \",
// \' , \wide (U+FFF1), \narrow (U+FFF0) and \nbr (U+FFF2), the wide,
// narrow and non-breaking marks of HII strings.
// Files are UTF-8 (with or without a BOM) or UTF-16 with a BOM; characters
// beyond U+FFFF are refused, as HII strings are UCS-2.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace unic {

struct UniLanguage {
  std::string Tag;
  std::u16string Name;
};

struct UniText {
  std::string Language;
  std::u16string Text;
};

struct UniString {
  std::string Name;
  uint32_t FixedId = 0;  // 0: the compiler assigns one
  std::vector<UniText> Texts;
  std::string Where;  // file:line of the #string
};

struct UniDocument {
  std::vector<UniLanguage> Languages;  // in #langdef order over all files
  std::vector<UniString> Strings;      // in source order over all files
};

// Decodes a file's bytes to UTF-16 text; false with *error on bad encoding.
bool DecodeSource(const std::vector<uint8_t>& bytes, std::u16string* text, std::string* error);

// Adds the definitions of one file to doc; false with "file:line: why" in *error.
bool ParseUni(const std::vector<uint8_t>& bytes, const std::string& fileName, UniDocument* doc, std::string* error);

}  // namespace unic
