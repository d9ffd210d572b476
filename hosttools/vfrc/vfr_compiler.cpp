// The forms compiler: strings through the UNI compiler's library, the VFR
// sources through the lexer and parser, and the packages they make.
#include "hosttools/vfrc/vfr_compiler.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "uefi/hii/hii_package.h"

namespace vfrc {

// Turns UNI strings and VFR text into IFR form sets, then lays these out as binary packages and a
// header of ids. Compile does the work and keeps the results in members; FormsPackage, PackageList
// and IdHeader only read them, so Compile must have succeeded first. Strings are built before the
// VFR is parsed, because the parser gets the map from string name to id.
bool ReadTextFile(const std::string& path, std::string* text) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  text->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return !f.bad();
}

bool VfrCompiler::Compile(const std::vector<SourceText>& vfr, const std::vector<SourceText>& uni) {
  // Dropping the results of an earlier run first lets one object compile several times.
  Error_.clear();
  FormSets_.clear();
  Names_.clear();
  Strings_ = unic::StringPackageBuilder();
  HaveStrings_ = !uni.empty();
  std::map<std::string, uint16_t> strings;
  if (HaveStrings_) {
    unic::UniDocument doc;
    for (const SourceText& s : uni) {
      std::vector<uint8_t> bytes(s.Text.begin(), s.Text.end());
      if (!unic::ParseUni(bytes, s.Name, &doc, &Error_)) return false;
    }
    if (!Strings_.Build(doc, &Error_)) return false;
    for (const unic::StringIdAssignment& a : Strings_.Ids()) strings[a.Name] = a.Id;
  }
  try {
    VfrLexer lexer(Reader_ ? Reader_ : FileReader(ReadTextFile));
    for (const std::string& d : IncludeDirs_) lexer.AddIncludeDir(d);
    // All sources go through one lexer into one token vector, so the parser reads them as a single
    // program.
    std::vector<Token> tokens;
    SourcePos last;
    for (const SourceText& s : vfr) {
      lexer.Tokenize(s.Text, s.Name, &tokens);
      last = SourcePos{s.Name, (int)std::count(s.Text.begin(), s.Text.end(), '\n') + 1};
    }
    tokens.push_back(VfrLexer::EndToken(last));
    VfrTypeTable types;
    VfrParser parser(std::move(tokens), &types, &strings);
    parser.Parse();
    FormSets_ = parser.FormSets();
    Names_ = parser.Names();
  } catch (const VfrError& e) {
    Error_ = e.what();
    FormSets_.clear();
    return false;
  } catch (const std::exception& e) {
    Error_ = std::string("internal error: ") + e.what();
    FormSets_.clear();
    return false;
  }
  for (size_t i = 0; i < FormSets_.size(); ++i) {
    // The header counts towards the limit. FormsPackage stores the length in three bytes, so an
    // oversized form set has to be stopped here.
    if (FormSets_[i].Ifr.size() + sizeof(EFI_HII_PACKAGE_HEADER) > EFI_HII_PACKAGE_MAX_LENGTH) {
      Error_ = FormSets_[i].Pos.Text() + ": the forms package is larger than a package can be";
      FormSets_.clear();
      return false;
    }
  }
  return true;
}

std::vector<uint8_t> VfrCompiler::FormsPackage(size_t i) const {
  std::vector<uint8_t> out;
  if (i >= FormSets_.size()) return out;
  const std::vector<uint8_t>& ifr = FormSets_[i].Ifr;
  // 300 bytes of IFR give 304, or 0x130, stored as 30 01 00 and followed by the type byte.
  uint32_t length = (uint32_t)(ifr.size() + 4);
  out = {(uint8_t)length, (uint8_t)(length >> 8), (uint8_t)(length >> 16), EFI_HII_PACKAGE_FORMS};
  out.insert(out.end(), ifr.begin(), ifr.end());
  return out;
}

std::vector<uint8_t> VfrCompiler::PackageList(const EFI_GUID& guid) const {
  std::vector<uint8_t> packages;
  for (size_t i = 0; i < FormSets_.size(); ++i) {
    std::vector<uint8_t> p = FormsPackage(i);
    packages.insert(packages.end(), p.begin(), p.end());
  }
  if (HaveStrings_) {
    std::vector<uint8_t> s = Strings_.ConcatenatedPackages();
    packages.insert(packages.end(), s.begin(), s.end());
  }
  // The END package is a bare header, so its length is 4.
  const uint8_t end[4] = {4, 0, 0, EFI_HII_PACKAGE_END};
  packages.insert(packages.end(), end, end + 4);
  std::vector<uint8_t> out(sizeof(EFI_HII_PACKAGE_LIST_HEADER));
  std::memcpy(out.data(), &guid, sizeof guid);
  uint32_t length = (uint32_t)(out.size() + packages.size());
  // The length follows the 16 GUID bytes, low byte first, and covers the list header and the END
  // package as well.
  for (int b = 0; b < 4; ++b) out[16 + b] = (uint8_t)(length >> (8 * b));
  out.insert(out.end(), packages.begin(), packages.end());
  return out;
}

std::string VfrCompiler::IdHeader(const std::string& comment) const {
  std::string h = "// " + comment + "\n// Written by velk-vfrc.\n#pragma once\n\n#include \"uefi/hii/hii_types.h\"\n\n";
  std::map<std::string, uint16_t> seen;
  auto emit = [&](const char* type, const std::string& prefix, const NamedId& n, size_t formSet) {
    std::string name = prefix + n.Name;
    auto it = seen.find(name);
    // The same name with the same id is written once. With another id it gets the form set's
    // index: A as 1 in form set 0 and as 3 in form set 1 gives QUESTION_ID_A and
    // QUESTION_ID_A_FORMSET1.
    if (it != seen.end()) {
      if (it->second == n.Id) return;
      name += "_FORMSET" + std::to_string(formSet);
    }
    seen[name] = n.Id;
    char v[16];
    std::snprintf(v, sizeof v, "0x%04X", n.Id);
    h += std::string("constexpr ") + type + " " + name + " = " + v + ";\n";
  };
  for (size_t i = 0; i < Names_.size(); ++i) {
    for (const NamedId& n : Names_[i].Questions) emit("EFI_QUESTION_ID", "QUESTION_ID_", n, i);
    for (const NamedId& n : Names_[i].VarStores) emit("EFI_VARSTORE_ID", "VARSTORE_ID_", n, i);
    for (const NamedId& n : Names_[i].DefaultStores) emit("EFI_DEFAULT_ID", "DEFAULTSTORE_ID_", n, i);
  }
  return h;
}

}  // namespace vfrc
