// The driver boundary check: everything a driver image reaches outside
// itself must be on the allowlist, its entry point must be the named
// function, and only the named symbols may leave it.
#pragma once

#include <string>
#include <vector>

#include "tests/driver_boundary/boundary_rules.h"
#include "tests/driver_boundary/elf_image.h"

namespace boundary {

struct CheckOptions {
  std::string Entry;                   // e_entry must be this symbol; empty: not checked
  std::vector<std::string> Exports;    // patterns of the defined dynamic symbols allowed; empty: not checked
  std::vector<std::string> NonAlloc;   // sections that, when present, must not be loaded
};

enum class ViolationKind { UndefinedSymbol, NeededLibrary, Entry, Export, Section };

struct Violation {
  ViolationKind Kind = ViolationKind::UndefinedSymbol;
  std::string Name;    // the symbol, library or section
  std::string Reason;
};

std::vector<Violation> CheckImage(const ElfImage& image, const BoundaryRules& rules, const CheckOptions& options);

// One line for the report: kind, name (demangled too when it is C++), reason.
std::string Describe(const Violation& violation);

}  // namespace boundary
