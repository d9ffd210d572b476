// The forms compiler as a library: VFR sources and the UNI sources of their
// strings in, the forms packages (one per form set), a package list with the
// string packages and a C++ header of ids out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hosttools/unic/string_package_builder.h"
#include "hosttools/vfrc/vfr_lexer.h"
#include "hosttools/vfrc/vfr_parser.h"

namespace vfrc {

struct SourceText {
  std::string Name;  // for diagnostics and #include lookups
  std::string Text;
};

class VfrCompiler {
 public:
  // Reads `#include` files; the default reads the file system.
  void SetFileReader(FileReader reader) { Reader_ = std::move(reader); }
  void AddIncludeDir(const std::string& dir) { IncludeDirs_.push_back(dir); }

  // Compiles; false with Error() ("file:line: message") at the first fault.
  bool Compile(const std::vector<SourceText>& vfr, const std::vector<SourceText>& uni);

  const std::string& Error() const { return Error_; }
  const std::vector<FormSetOutput>& FormSets() const { return FormSets_; }
  // A forms package: its header (length, type 0x02) and the IFR of form set i.
  std::vector<uint8_t> FormsPackage(size_t i) const;
  // A package list: header with guid, the forms packages, the string
  // packages, END.
  std::vector<uint8_t> PackageList(const EFI_GUID& guid) const;
  // constexpr ids of the named questions, the variable and default stores.
  std::string IdHeader(const std::string& comment) const;
  const unic::StringPackageBuilder& Strings() const { return Strings_; }
  bool HaveStrings() const { return HaveStrings_; }

 private:
  FileReader Reader_;
  std::vector<std::string> IncludeDirs_;
  std::string Error_;
  std::vector<FormSetOutput> FormSets_;
  std::vector<FormSetNames> Names_;
  unic::StringPackageBuilder Strings_;
  bool HaveStrings_ = false;
};

// Reads a whole file; false when it cannot.
bool ReadTextFile(const std::string& path, std::string* text);

}  // namespace vfrc
