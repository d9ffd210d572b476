// HII strings over the database's string packages.
#include "emu/hii/string_service.h"

#include <cstring>

namespace emu::hii {

namespace {

constexpr size_t kMaxCallerChars = 1u << 20;  // longest string accepted from a caller

// The NUL must be among the first kMaxCallerChars units, so the longest string accepted is one
// character shorter than that. *out is untouched on failure.
bool ReadCallerString(const CHAR16* s, std::u16string* out) {
  for (size_t i = 0; i < kMaxCallerChars; ++i) {
    if (s[i] == 0) {
      out->assign(s, s + i);
      return true;
    }
  }
  return false;
}

// With the NUL inside 256 bytes, a language can have at most 255 characters.
bool ReadCallerAscii(const CHAR8* s, std::string* out) {
  for (size_t i = 0; i < 256; ++i) {
    if (s[i] == 0) {
      out->assign(s, s + i);
      return true;
    }
  }
  return false;
}

}  // namespace

// Only ASCII letters are folded, so the result does not depend on the locale: "en-us" equals
// "en-US". Whole strings are compared, so "en" does not match "en-US".
bool LanguageEquals(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = (char)(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = (char)(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Primary languages of all packages are tried before any secondary one. With "en-US;fr" first and
// "fr" second, "fr" finds the second package. The result indexes list.Packages, which also holds
// packages of other types, and the package found is sure to have Strings.
int StringService::FindPackage(const PackageList& list, const std::string& language, bool primaryOnly) {
  for (size_t i = 0; i < list.Packages.size(); ++i) {
    const auto& s = list.Packages[i].Strings;
    if (s && LanguageEquals(s->Primary(), language)) return (int)i;
  }
  if (primaryOnly) return -1;
  for (size_t i = 0; i < list.Packages.size(); ++i) {
    const auto& s = list.Packages[i].Strings;
    if (!s) continue;
    for (const std::string& l : s->Secondaries())
      if (LanguageEquals(l, language)) return (int)i;
  }
  return -1;
}

// A new string takes one id across the whole list, so every string package is brought to the same
// count. With counts of 10 and 7, the text becomes id 11 in its own language and id 11 is a skip
// in the other. When the language is new and named, its name follows as id 12. A failure leaves
// the list and *id unchanged.
EFI_STATUS StringService::NewString(EFI_HII_HANDLE handle, EFI_STRING_ID* id, const CHAR8* language,
                                    const CHAR16* languageName, const CHAR16* text, const EFI_FONT_INFO* font) {
  if (!id || !language || !text) return EFI_INVALID_PARAMETER;
  std::string lang;
  std::u16string str, name, fontName;
  if (!ReadCallerAscii(language, &lang) || lang.empty() || !ReadCallerString(text, &str)) return EFI_INVALID_PARAMETER;
  if (languageName && !ReadCallerString(languageName, &name)) return EFI_INVALID_PARAMETER;
  if (font && !ReadCallerString(font->FontName, &fontName)) return EFI_INVALID_PARAMETER;
  PackageListRecord* r = Db_.Find(handle);
  if (!handle || !r) return EFI_NOT_FOUND;

  // Work on copies of the string packages; commit when all re-encode.
  std::vector<HiiPackage> pkgs = r->List.Packages;
  // Only a primary match counts here: a language that is merely some package's secondary gets a
  // package of its own.
  int target = FindPackage(r->List, lang, true);
  bool created = target < 0;
  if (created) {
    HiiPackage p;
    p.Strings = std::make_shared<StringPackage>(StringPackage::Make(lang, 0));
    pkgs.push_back(p);
    target = (int)pkgs.size() - 1;
  }
  size_t count = 0;
  for (HiiPackage& p : pkgs) {
    if (!p.Strings) continue;
    // Copying the package vector copied only the shared pointers. Without this deep copy the edits
    // below would reach the live packages even when a later step fails.
    p.Strings = std::make_shared<StringPackage>(*p.Strings);
    if (p.Strings->Count() > count) count = p.Strings->Count();
  }
  EFI_STRING_ID newId = 0;
  // The name is stored only with a package created here; for an existing language it is read but
  // not used.
  bool withName = created && languageName;
  // This check is what lets the ExtendTo() and Append() calls below go without testing their
  // results. At a count of 65534 one more string fits, but a string and a name do not.
  if (count + (withName ? 2 : 1) > 0xFFFF) return EFI_OUT_OF_RESOURCES;
  for (size_t i = 0; i < pkgs.size(); ++i) {
    StringPackage* s = pkgs[i].Strings.get();
    if (!s) continue;
    // The target must be padded first. Otherwise a package shorter than the others would give the
    // text an id they already use.
    s->ExtendTo(count);
    if ((int)i != target) {
      s->ExtendTo(count + (withName ? 2 : 1));
      continue;
    }
    int fontId = font ? s->FindOrAddFont(font->FontSize, font->FontStyle, fontName) : -1;
    if (font && fontId < 0) return EFI_OUT_OF_RESOURCES;
    s->Append(str, fontId, &newId);
    if (withName) {
      EFI_STRING_ID nameId = 0;
      s->Append(name, -1, &nameId);
      s->SetLanguageName(nameId);
    }
  }
  // Every string package is encoded again because each may have gained ids. This also gives a
  // created package its first Bytes, which Type() and Header() read.
  for (HiiPackage& p : pkgs)
    if (p.Strings && !p.Strings->Serialize(&p.Bytes)) return EFI_OUT_OF_RESOURCES;
  r->List.Packages = std::move(pkgs);
  *id = newId;
  return EFI_SUCCESS;
}

// *size is in bytes and counts the NUL: "abc" needs 8. Calling with *size 0 and a null buffer asks
// for the size. When the buffer is too small only *size is written, not *font.
EFI_STATUS StringService::GetString(const CHAR8* language, EFI_HII_HANDLE handle, EFI_STRING_ID id, CHAR16* buffer,
                                    UINTN* size, const StringFontRecord** font) {
  if (!language || !size || (*size > 0 && !buffer)) return EFI_INVALID_PARAMETER;
  std::string lang;
  if (!ReadCallerAscii(language, &lang)) return EFI_INVALID_PARAMETER;
  PackageListRecord* r = Db_.Find(handle);
  if (!handle || !r) return EFI_NOT_FOUND;
  int index = FindPackage(r->List, lang, false);
  if (index < 0) return EFI_INVALID_LANGUAGE;
  std::u16string text;
  const StringFontRecord* f = nullptr;
  EFI_STATUS s = r->List.Packages[index].Strings->Get(id, &text, &f);
  if (EFI_ERROR(s)) return s;
  UINTN need = (text.size() + 1) * sizeof(CHAR16);
  if (*size < need) {
    *size = need;
    return EFI_BUFFER_TOO_SMALL;
  }
  std::memcpy(buffer, text.c_str(), need);
  *size = need;
  // The font points into the list's current StringPackage. NewString() and SetString() replace
  // that object, so the pointer should not be kept across them.
  if (font) *font = f;
  return EFI_SUCCESS;
}

// The language may match a secondary one, and then the package that lists it is changed. An
// unknown language gives EFI_NOT_FOUND here, where GetString() gives EFI_INVALID_LANGUAGE. A null
// font leaves the string without one.
EFI_STATUS StringService::SetString(EFI_HII_HANDLE handle, EFI_STRING_ID id, const CHAR8* language,
                                    const CHAR16* text, const EFI_FONT_INFO* font) {
  if (!language || !text) return EFI_INVALID_PARAMETER;
  std::string lang;
  std::u16string str, fontName;
  if (!ReadCallerAscii(language, &lang) || !ReadCallerString(text, &str)) return EFI_INVALID_PARAMETER;
  if (font && !ReadCallerString(font->FontName, &fontName)) return EFI_INVALID_PARAMETER;
  PackageListRecord* r = Db_.Find(handle);
  if (!handle || !r) return EFI_NOT_FOUND;
  int index = FindPackage(r->List, lang, false);
  if (index < 0) return EFI_NOT_FOUND;
  HiiPackage& p = r->List.Packages[index];
  // The font may be added before Set() refuses the id, so the work is done on a copy that is
  // dropped on failure. Strings and Bytes are replaced together once encoding has succeeded, which
  // keeps them in step.
  StringPackage copy = *p.Strings;
  int fontId = font ? copy.FindOrAddFont(font->FontSize, font->FontStyle, fontName) : -1;
  if (font && fontId < 0) return EFI_OUT_OF_RESOURCES;
  EFI_STATUS s = copy.Set(id, str, fontId);
  if (EFI_ERROR(s)) return s;
  std::vector<uint8_t> bytes;
  if (!copy.Serialize(&bytes)) return EFI_OUT_OF_RESOURCES;
  p.Strings = std::make_shared<StringPackage>(std::move(copy));
  p.Bytes = std::move(bytes);
  return EFI_SUCCESS;
}

// The size includes the NUL, so "en-US;fr-FR" needs 12 bytes and an empty list 1. Nothing is
// copied when the buffer is too small.
EFI_STATUS StringService::CopyAscii(const std::string& s, CHAR8* buffer, UINTN* size) {
  UINTN need = s.size() + 1;
  if (*size < need) {
    *size = need;
    return EFI_BUFFER_TOO_SMALL;
  }
  std::memcpy(buffer, s.c_str(), need);
  *size = need;
  return EFI_SUCCESS;
}

EFI_STATUS StringService::GetLanguages(EFI_HII_HANDLE handle, CHAR8* buffer, UINTN* size) {
  if (!size || (*size > 0 && !buffer)) return EFI_INVALID_PARAMETER;
  PackageListRecord* r = Db_.Find(handle);
  if (!handle || !r) return EFI_NOT_FOUND;
  std::string out;
  std::vector<std::string> seen;
  for (const HiiPackage& p : r->List.Packages) {
    if (!p.Strings) continue;
    std::string l = p.Strings->Primary();
    bool dup = false;
    // Packages whose primary languages differ only in case count as one language, listed in the
    // spelling of the first.
    for (const std::string& s : seen) dup |= LanguageEquals(s, l);
    if (dup) continue;
    seen.push_back(l);
    if (!out.empty()) out += ";";
    out += l;
  }
  return CopyAscii(out, buffer, size);
}

EFI_STATUS StringService::GetSecondaryLanguages(EFI_HII_HANDLE handle, const CHAR8* primary, CHAR8* buffer,
                                                UINTN* size) {
  if (!primary || !size || (*size > 0 && !buffer)) return EFI_INVALID_PARAMETER;
  std::string lang;
  if (!ReadCallerAscii(primary, &lang)) return EFI_INVALID_PARAMETER;
  PackageListRecord* r = Db_.Find(handle);
  if (!handle || !r) return EFI_NOT_FOUND;
  // The argument must be a primary language. If several packages share it, only the first one's
  // secondaries are returned; a package with none gives an empty string.
  int index = FindPackage(r->List, lang, true);
  if (index < 0) return EFI_INVALID_LANGUAGE;
  std::string out;
  for (const std::string& l : r->List.Packages[index].Strings->Secondaries()) {
    if (!out.empty()) out += ";";
    out += l;
  }
  return CopyAscii(out, buffer, size);
}

EFI_STATUS StringService::Text(EFI_HII_HANDLE handle, EFI_STRING_ID id, const CHAR8* language,
                               std::u16string* text) {
  PackageListRecord* r = Db_.Find(handle);
  if (!handle || !r) return EFI_NOT_FOUND;
  int index = -1;
  if (language) {
    std::string lang;
    if (!ReadCallerAscii(language, &lang)) return EFI_INVALID_PARAMETER;
    index = FindPackage(r->List, lang, false);
  } else {
    // Without a language the first string package in list order is used, whatever its language. A
    // list with no string package ends in EFI_INVALID_LANGUAGE, as an unmatched language does.
    for (size_t i = 0; i < r->List.Packages.size() && index < 0; ++i)
      if (r->List.Packages[i].Strings) index = (int)i;
  }
  if (index < 0) return EFI_INVALID_LANGUAGE;
  return r->List.Packages[index].Strings->Get(id, text, nullptr);
}

}  // namespace emu::hii
