// From UNI definitions to HII string packages, a package list and the C++
// header of string ids.
//
// Ids: strings with #id keep theirs; the others take the lowest free ids
// from 1 up, in source order. Ids nobody takes are SIBT_SKIP blocks.
// Languages: one string package per #langdef, in #langdef order. A string
// without a text in some language takes the text of the first language in
// #langdef order that has one (the base language, usually en-US), or the
// empty string when it has none at all. The package header's LanguageName
// is the id of the string named STR_LANGUAGE_NAME when the sources define
// one; otherwise the printable name from #langdef is one more string, at the
// id after the highest one, and LanguageName points at it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hosttools/unic/uni_source.h"
#include "uefi/uefi_base.h"

namespace unic {

struct StringIdAssignment {
  std::string Name;
  uint16_t Id;
};

class StringPackageBuilder {
 public:
  // False with *error when ids collide or a language is used but not defined.
  bool Build(const UniDocument& doc, std::string* error);

  const std::vector<StringIdAssignment>& Ids() const { return Ids_; }
  // One string package (header included) per language.
  const std::vector<std::vector<uint8_t>>& Packages() const { return Packages_; }
  // The packages one after the other.
  std::vector<uint8_t> ConcatenatedPackages() const;
  // A package list: header with guid, the packages, an END package.
  std::vector<uint8_t> PackageList(const EFI_GUID& guid) const;
  // `constexpr EFI_STRING_ID NAME = 0x0003;` for each string.
  std::string Header(const std::string& comment) const;

 private:
  bool AssignIds(const UniDocument& doc, std::vector<uint16_t>* ids, std::string* error);
  std::vector<uint8_t> Package(const UniDocument& doc, size_t lang, const std::vector<uint16_t>& ids) const;

  std::vector<StringIdAssignment> Ids_;
  std::vector<std::vector<uint8_t>> Packages_;
};

// "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX"; false when malformed.
bool ParseGuid(const std::string& text, EFI_GUID* guid);

}  // namespace unic
