// String package encoding for velk-unic.
#include "hosttools/unic/string_package_builder.h"

#include <cstdio>
#include <cstring>

namespace unic {

namespace {

// Turns a parsed UNI document into binary HII string packages, a package list and a C++ header of
// ids. Build checks the languages, has AssignIds settle one id table shared by all languages, then
// calls Package once per language. It stores the results only when every step has passed, so a
// failed Build leaves the previous results in place. ConcatenatedPackages, PackageList and Header
// just format what Build stored and have nothing to show before it succeeds.
constexpr uint8_t kTypeStrings = 0x04, kTypeEnd = 0xDF;
constexpr uint8_t kSibtEnd = 0x00, kSibtUcs2 = 0x14, kSibtSkip2 = 0x21, kSibtSkip1 = 0x22;
constexpr size_t kFixedHeader = 46;  // string package header before Language
constexpr size_t kMaxPackage = 0xFFFFFF;

// Low byte first, whatever the host's byte order: 0x1234 is appended as 34 12. Put32 builds on it,
// low half first.
void Put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back((uint8_t)v);
  b.push_back((uint8_t)(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, (uint16_t)v);
  Put16(b, (uint16_t)(v >> 16));
}
void PutText(std::vector<uint8_t>& b, const std::u16string& s) {
  b.push_back(kSibtUcs2);
  for (char16_t c : s) Put16(b, (uint16_t)c);
  Put16(b, 0);
}
// Skips n ids that have no string. A gap of 14 becomes 22 0E, a gap of 300 becomes 21 2C 01, and 0
// writes nothing, so callers need no test of their own.
void PutSkip(std::vector<uint8_t>& b, size_t n) {
  while (n > 0) {
    size_t run = n > 0xFFFF ? 0xFFFF : n;
    if (run <= 0xFF) {
      b.push_back(kSibtSkip1);
      b.push_back((uint8_t)run);
    } else {
      b.push_back(kSibtSkip2);
      Put16(b, (uint16_t)run);
    }
    n -= run;
  }
}

// The pointer leads into the document, which must outlive it. An explicit empty text is found like
// any other; only a missing one gives nullptr and lets the caller fall back.
const std::u16string* TextIn(const UniString& s, const std::string& lang) {
  for (const UniText& t : s.Texts)
    if (t.Language == lang) return &t.Text;
  return nullptr;
}

}  // namespace

bool ParseGuid(const std::string& t, EFI_GUID* guid) {
  // The length is tested first, so the four dash positions exist when they are read.
  if (t.size() != 36 || t[8] != '-' || t[13] != '-' || t[18] != '-' || t[23] != '-') return false;
  std::string hex;
  for (size_t i = 0; i < t.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23) continue;
    // The cast matters: isxdigit is undefined for negative char values.
    if (!isxdigit((unsigned char)t[i])) return false;
    hex.push_back(t[i]);
  }
  // Offsets count hex digits with the dashes removed. All 32 digits were checked above, so stoul
  // has no reason to throw.
  auto field = [&](size_t at, size_t digits) { return (uint32_t)std::stoul(hex.substr(at, digits), nullptr, 16); };
  guid->Data1 = field(0, 8);
  guid->Data2 = (uint16_t)field(8, 4);
  guid->Data3 = (uint16_t)field(12, 4);
  for (int i = 0; i < 8; ++i) guid->Data4[i] = (uint8_t)field(16 + 2 * i, 2);
  return true;
}

// Two passes, because a fixed id may appear after a string that needs an automatic one. With 1, 3,
// 4, 6 and 22 fixed, three automatic strings get 2, 5 and 7.
bool StringPackageBuilder::AssignIds(const UniDocument& doc, std::vector<uint16_t>* ids, std::string* error) {
  // Indexed directly by id, so FixedId must not exceed 0xFFFF; the parser's #id check ensures
  // that.
  std::vector<const UniString*> owner(0x10000, nullptr);
  ids->assign(doc.Strings.size(), 0);
  for (size_t i = 0; i < doc.Strings.size(); ++i) {
    const UniString& s = doc.Strings[i];
    if (!s.FixedId) continue;
    if (owner[s.FixedId]) {
      *error = s.Where + ": id " + std::to_string(s.FixedId) + " of " + s.Name + " is taken by " +
               owner[s.FixedId]->Name + " (" + owner[s.FixedId]->Where + ")";
      return false;
    }
    owner[s.FixedId] = &s;
    (*ids)[i] = (uint16_t)s.FixedId;
  }
  // Only moves forward: no id is released during the pass, so the ids already passed stay taken.
  size_t next = 1;
  for (size_t i = 0; i < doc.Strings.size(); ++i) {
    // 0 marks a string without an id yet, as 0 is not handed out.
    if ((*ids)[i]) continue;
    while (next <= 0xFFFF && owner[next]) ++next;
    if (next > 0xFFFE) {  // one id stays for the language name
      *error = doc.Strings[i].Where + ": no string id left";
      return false;
    }
    owner[next] = &doc.Strings[i];
    (*ids)[i] = (uint16_t)next;
  }
  return true;
}

std::vector<uint8_t> StringPackageBuilder::Package(const UniDocument& doc, size_t lang,
                                                   const std::vector<uint16_t>& ids) const {
  std::vector<const std::u16string*> byId(0x10000, nullptr);
  static const std::u16string kEmpty;
  size_t maxId = 0, named = 0;
  for (size_t i = 0; i < doc.Strings.size(); ++i) {
    // A named value of 0 means the sources define no such string.
    if (doc.Strings[i].Name == "STR_LANGUAGE_NAME") named = ids[i];
    const UniString& s = doc.Strings[i];
    const std::u16string* text = TextIn(s, doc.Languages[lang].Tag);
    for (size_t l = 0; !text && l < doc.Languages.size(); ++l) text = TextIn(s, doc.Languages[l].Tag);
    // A string without any text still gets a block of its own, so its id resolves to an empty text
    // rather than to a skipped id.
    byId[ids[i]] = text ? text : &kEmpty;
    if (ids[i] > maxId) maxId = ids[i];
  }
  const UniLanguage& L = doc.Languages[lang];
  uint16_t nameId = (uint16_t)(named ? named : maxId + 1);
  std::vector<uint8_t> b;
  // Holds the place of the length and type, which are filled in once the size is known.
  Put32(b, 0);
  // Counts the tag and its terminator: "en-US" gives 46 + 5 + 1 = 52. It is written twice, as the
  // header size and as the offset of the string blocks, which start right behind the header.
  uint32_t hdr = (uint32_t)(kFixedHeader + L.Tag.size() + 1);
  Put32(b, hdr);
  Put32(b, hdr);
  for (int i = 0; i < 16; ++i) Put16(b, 0);
  Put16(b, nameId);
  b.insert(b.end(), L.Tag.begin(), L.Tag.end());
  b.push_back(0);
  size_t gap = 0;
  // Blocks carry no ids; a reader counts them from 1. The gap must therefore be written before the
  // next text. maxId itself has a string, so no gap is pending after the loop and the language
  // name lands on maxId + 1.
  for (size_t id = 1; id <= maxId; ++id) {
    if (!byId[id]) {
      ++gap;
      continue;
    }
    PutSkip(b, gap);
    gap = 0;
    PutText(b, *byId[id]);
  }
  if (!named) PutText(b, L.Name);
  b.push_back(kSibtEnd);
  uint32_t len = (uint32_t)b.size();
  // The length has 24 bits and shares its 32-bit word with the type in the top byte. Build
  // compares the full vector size with kMaxPackage, since a larger one would be cut off here.
  b[0] = (uint8_t)len;
  b[1] = (uint8_t)(len >> 8);
  b[2] = (uint8_t)(len >> 16);
  b[3] = kTypeStrings;
  return b;
}

bool StringPackageBuilder::Build(const UniDocument& doc, std::string* error) {
  if (doc.Languages.empty()) {
    *error = "no #langdef: the sources define no language";
    return false;
  }
  for (const UniString& s : doc.Strings) {
    for (const UniText& t : s.Texts) {
      bool defined = false;
      for (const UniLanguage& l : doc.Languages) defined |= l.Tag == t.Language;
      if (!defined) {
        *error = s.Where + ": language " + t.Language + " of " + s.Name + " has no #langdef";
        return false;
      }
    }
  }
  std::vector<uint16_t> ids;
  if (!AssignIds(doc, &ids, error)) return false;
  std::vector<std::vector<uint8_t>> packages;
  for (size_t l = 0; l < doc.Languages.size(); ++l) {
    packages.push_back(Package(doc, l, ids));
    if (packages.back().size() > kMaxPackage) {
      *error = "the " + doc.Languages[l].Tag + " string package passes the 16 MiB package limit";
      return false;
    }
  }
  // Nothing can be refused from here on, so the old results may be replaced.
  Ids_.clear();
  for (size_t i = 0; i < doc.Strings.size(); ++i) Ids_.push_back({doc.Strings[i].Name, ids[i]});
  Packages_ = std::move(packages);
  return true;
}

std::vector<uint8_t> StringPackageBuilder::ConcatenatedPackages() const {
  std::vector<uint8_t> out;
  for (const auto& p : Packages_) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::vector<uint8_t> StringPackageBuilder::PackageList(const EFI_GUID& guid) const {
  std::vector<uint8_t> out(16);
  std::memcpy(out.data(), &guid, 16);
  // The total length at offset 16 is patched in below, when the END package is in place, because
  // it covers the whole list.
  Put32(out, 0);
  std::vector<uint8_t> body = ConcatenatedPackages();
  out.insert(out.end(), body.begin(), body.end());
  // The END package is a bare header: a 24-bit length of 4, then the type.
  out.insert(out.end(), {4, 0, 0, kTypeEnd});
  uint32_t len = (uint32_t)out.size();
  std::memcpy(out.data() + 16, &len, 4);
  return out;
}

std::string StringPackageBuilder::Header(const std::string& comment) const {
  std::string h = "// " + comment + "\n// Generated by velk-unic: edit the UNI sources instead.\n";
  h += "#pragma once\n\n#include \"uefi/hii/hii_types.h\"\n\n";
  for (const StringIdAssignment& a : Ids_) {
    char line[160];
    std::snprintf(line, sizeof line, "constexpr EFI_STRING_ID %s = 0x%04X;\n", a.Name.c_str(), a.Id);
    h += line;
  }
  return h;
}

}  // namespace unic
