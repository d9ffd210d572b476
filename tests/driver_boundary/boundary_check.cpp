// Applying the boundary rules to a driver image.
#include "tests/driver_boundary/boundary_check.h"

#include <cxxabi.h>
#include <elf.h>
#include <fnmatch.h>

#include <cstdlib>
#include <memory>

namespace boundary {
namespace {

void CheckUndefined(const ElfImage& image, const BoundaryRules& rules, std::vector<Violation>* out) {
  for (const ElfSymbol& sym : image.DynamicSymbols) {
    std::string reason;
    // Defined symbols are not imports, and an ELF symbol table starts with a nameless undefined
    // entry, so both are passed over. The rules are asked last and fill in the reason used below.
    if (sym.Defined || sym.Name.empty() || rules.SymbolAllowed(sym.Name, &reason)) continue;
    out->push_back({ViolationKind::UndefinedSymbol, sym.Name, reason});
  }
}

void CheckNeeded(const ElfImage& image, const BoundaryRules& rules, std::vector<Violation>* out) {
  for (const std::string& lib : image.Needed) {
    if (!rules.LibraryAllowed(lib)) out->push_back({ViolationKind::NeededLibrary, lib, "library not on the allowlist"});
  }
}

// Looks through the dynamic symbols, then the static ones. The first defined symbol of that name
// decides, so there is at most one violation.
void CheckEntry(const ElfImage& image, const std::string& entry, std::vector<Violation>* out) {
  for (const auto* table : {&image.DynamicSymbols, &image.StaticSymbols}) {
    for (const ElfSymbol& sym : *table) {
      if (sym.Name != entry || !sym.Defined) continue;
      // An ELF entry of 0 means that the image has none, so a symbol whose value is 0 must not
      // count as a match.
      if (sym.Value == image.Entry && image.Entry != 0) return;
      out->push_back({ViolationKind::Entry, entry, "the ELF entry point is not this function"});
      return;
    }
  }
  // Reached when neither table defines the name; a symbol that is merely referenced does not
  // count.
  out->push_back({ViolationKind::Entry, entry, "the image does not define its entry point"});
}

void CheckExports(const ElfImage& image, const std::vector<std::string>& exports, std::vector<Violation>* out) {
  for (const ElfSymbol& sym : image.DynamicSymbols) {
    if (!sym.Defined || sym.Local || sym.Name.empty()) continue;
    bool listed = false;
    for (const std::string& pattern : exports) {
      // The exports are shell patterns, not plain names: "Bad*" would admit BadObjectRun.
      listed = listed || fnmatch(pattern.c_str(), sym.Name.c_str(), 0) == 0;
    }
    if (!listed) out->push_back({ViolationKind::Export, sym.Name, "exported but not an entry of the image"});
  }
}

void CheckSections(const ElfImage& image, const std::vector<std::string>& nonAlloc, std::vector<Violation>* out) {
  for (const ElfSection& sec : image.Sections) {
    for (const std::string& name : nonAlloc) {
      // SHF_ALLOC marks a section that occupies memory at run time. A listed section that the
      // image lacks is no violation.
      if (sec.Name == name && (sec.Flags & SHF_ALLOC) != 0) {
        out->push_back({ViolationKind::Section, name, "section is loaded into memory; it must be data only"});
      }
    }
  }
}

const char* KindText(ViolationKind kind) {
  switch (kind) {
    case ViolationKind::UndefinedSymbol: return "undefined symbol";
    case ViolationKind::NeededLibrary: return "needed library";
    case ViolationKind::Entry: return "entry point";
    case ViolationKind::Export: return "exported symbol";
    case ViolationKind::Section: return "section";
  }
  // The switch has no default, so a compiler can warn when a new ViolationKind lacks its text;
  // only a value outside the enumeration gets here.
  return "?";
}

}  // namespace

// Violations come out grouped in the order of the calls, and an empty result means that no rule
// was broken. An empty Entry or Exports switches its check off: no export patterns means exports
// go unchecked, not that none are allowed.
std::vector<Violation> CheckImage(const ElfImage& image, const BoundaryRules& rules, const CheckOptions& options) {
  std::vector<Violation> out;
  CheckUndefined(image, rules, &out);
  CheckNeeded(image, rules, &out);
  if (!options.Entry.empty()) CheckEntry(image, options.Entry, &out);
  if (!options.Exports.empty()) CheckExports(image, options.Exports, &out);
  CheckSections(image, options.NonAlloc, &out);
  return out;
}

std::string Describe(const Violation& v) {
  std::string text = std::string(KindText(v.Kind)) + " " + v.Name;
  // C++ names mangled under the Itanium ABI start with _Z. For example, _Z3foov is shown as
  // "_Z3foov (foo())", while a C name such as fopen stays as it is.
  if (v.Name.compare(0, 2, "_Z") == 0) {
    int status = 0;
    // The demangler returns a buffer from malloc, so it has to be released with free and not
    // delete.
    std::unique_ptr<char, void (*)(void*)> plain(abi::__cxa_demangle(v.Name.c_str(), nullptr, nullptr, &status),
                                                 std::free);
    // A name that cannot be demangled is still reported, in its raw form alone.
    if (status == 0 && plain) text += " (" + std::string(plain.get()) + ")";
  }
  return text + ": " + v.Reason;
}

}  // namespace boundary
