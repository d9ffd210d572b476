// Tests of the boundary rules and of the whole check on real objects: the
// bad object is refused with its C++ library, file and printing symbols
// named, the clean object and the driver image pass.
#include "tests/driver_boundary/boundary_check.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace boundary {
namespace {

// Exercises the rules on short allowlist texts and on the project's own allowlist, then runs
// CheckImage over built objects and over an image assembled in memory. Real inputs come through
// ProjectRules and ReadOrFail, which record a test failure yet still return a value, so an
// unreadable input is reported with its own error text. Names then searches the returned
// violations by name and kind. The file paths and the sanitizer setting come from VELK_ macros
// that must be defined when this is compiled.
BoundaryRules ProjectRules(bool sanitize) {
  BoundaryRules rules;
  std::string error;
  EXPECT_TRUE(rules.ReadFile(VELK_DRIVER_ALLOWLIST, &error)) << error;
  // Enabling after the read works because a rule's group is looked up at each query, not while
  // parsing.
  if (sanitize) rules.EnableGroup("sanitize");
  return rules;
}

// One symbol with the rule set to ask (Sanitize picks the one with the group enabled) and the
// verdict expected from it.
struct SymbolCase {
  const char* Name;
  bool Sanitize;
  bool Allowed;
  const char* ReasonPart;  // for refused symbols
};

// The same name can appear twice with different verdicts: __asan_report_load8 passes only with the
// sanitize group, while malloc stays refused even with it.
TEST(BoundaryRulesTest, ProjectAllowlistJudgesSymbols) {
  const SymbolCase cases[] = {
      {"memcpy", false, true, ""},
      {"strlen", false, true, ""},
      {"sqrtf", false, true, ""},
      {"__stack_chk_fail", false, true, ""},
      {"cairo_create", false, true, ""},
      {"inflateInit2_", false, true, ""},
      {"__asan_report_load8", true, true, ""},
      {"__asan_report_load8", false, false, "not on the allowlist"},
      {"__ubsan_handle_add_overflow", true, true, ""},
      {"memalign", false, false, "host heap"},
      {"strdup", false, false, "host heap"},
      {"malloc", true, false, "host heap"},
      {"free", false, false, "host heap"},
      {"fopen", false, false, "operating-system call"},
      {"fopen64", false, false, "operating-system call"},
      {"openat", false, false, "operating-system call"},
      {"clock_gettime", false, false, "time"},
      {"pthread_create", false, false, "threads"},
      {"getenv", false, false, "environment"},
      {"dlopen", false, false, "dynamic loading"},
      {"snprintf", false, false, "printing"},
      {"stdout", false, false, "standard streams"},
      {"abort", false, false, "ending the host process"},
      {"_ZSt4cout", false, false, "C++ standard library"},
      {"_ZNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEE9_M_createERmm", false, false, "C++ standard library"},
      {"_Znwm", true, false, "operator new"},
      {"_ZdlPvm", false, false, "operator delete"},
      {"__cxa_atexit", false, false, "C++ runtime"},
      {"__gxx_personality_v0", false, false, "exception"},
      {"_Unwind_Resume", false, false, "unwinding"},
      {"_ZTVN10__cxxabiv117__class_type_infoE", false, false, "vtable"},
      {"some_unknown_function", true, false, "not on the allowlist"},
  };
  const BoundaryRules plain = ProjectRules(false);
  const BoundaryRules sanitized = ProjectRules(true);
  for (const SymbolCase& c : cases) {
    std::string reason;
    const bool allowed = (c.Sanitize ? sanitized : plain).SymbolAllowed(c.Name, &reason);
    EXPECT_EQ(allowed, c.Allowed) << c.Name;
    // SymbolAllowed writes the reason only when it refuses, so there is nothing to look at for an
    // allowed symbol.
    if (!c.Allowed) {
      EXPECT_NE(reason.find(c.ReasonPart), std::string::npos) << c.Name << ": " << reason;
    }
  }
}

// The allow rule comes first in the text and matches fopen too, so this proves that precedence
// follows the kind of rule and not its place in the file.
TEST(BoundaryRulesTest, ForbidWinsOverAllow) {
  BoundaryRules rules;
  std::string error;
  ASSERT_TRUE(rules.Parse("allow *\nforbid fopen host files\n", &error)) << error;
  std::string reason;
  EXPECT_TRUE(rules.SymbolAllowed("memcpy", &reason));
  EXPECT_FALSE(rules.SymbolAllowed("fopen", &reason));
  // The reason is the whole rest of the line after the pattern, spaces included.
  EXPECT_EQ(reason, "host files");
}

TEST(BoundaryRulesTest, GroupsAndLibraries) {
  BoundaryRules rules;
  std::string error;
  // The second line also shows that a trailing comment and the blanks before it do not become part
  // of the group name.
  ASSERT_TRUE(rules.Parse("needed libc.so.6\nneeded libasan.so.* @sanitize  # runtime\n", &error)) << error;
  EXPECT_TRUE(rules.LibraryAllowed("libc.so.6"));
  // The pattern matches, but its group is still off. The next name is refused because no needed
  // rule matches it.
  EXPECT_FALSE(rules.LibraryAllowed("libasan.so.8"));
  EXPECT_FALSE(rules.LibraryAllowed("libstdc++.so.6"));
  // No second Parse is needed: the stored rule comes into force with the group.
  rules.EnableGroup("sanitize");
  EXPECT_TRUE(rules.LibraryAllowed("libasan.so.8"));
}

TEST(BoundaryRulesTest, MalformedAllowlistsAreRefusedWithTheLine) {
  struct Case {
    const char* Text;
    const char* ErrorPart;
  };
  const Case cases[] = {
      {"allow memcpy\npermit memset\n", "line 2: unknown rule 'permit'"},
      {"allow\n", "line 1: rule without a pattern"},
      {"forbid fopen\n", "line 1: forbid rule without a reason"},
      {"allow memcpy sanitize\n", "line 1: expected one @group"},
      {"allow memcpy @a @b\n", "line 1: expected one @group"},
      {"\n\n# c\nneeded x @\n", "line 4: expected one @group"},
  };
  for (const Case& c : cases) {
    BoundaryRules rules;
    std::string error;
    // Loads a good rule into the same object first, so that the failed parse below has something
    // it could lose.
    ASSERT_TRUE(rules.Parse("allow keep\n", &error)) << error;
    EXPECT_FALSE(rules.Parse(c.Text, &error)) << c.Text;
    EXPECT_NE(error.find(c.ErrorPart), std::string::npos) << c.Text << " -> " << error;
    std::string reason;
    EXPECT_TRUE(rules.SymbolAllowed("keep", &reason)) << "a failed parse must keep the rules it had";
  }
}

// Uses EXPECT because gtest's ASSERT macros return without a value and cannot stand in a function
// that returns one. After a failed read the caller gets an empty image.
ElfImage ReadOrFail(const char* path) {
  ElfImage image;
  std::string error;
  EXPECT_TRUE(ReadElfImage(path, &image, &error)) << error;
  return image;
}

// Both name and kind must match, so a symbol refused as an export does not count as an undefined
// one.
bool Names(const std::vector<Violation>& v, const std::string& name, ViolationKind kind) {
  return std::any_of(v.begin(), v.end(), [&](const Violation& x) { return x.Kind == kind && x.Name == name; });
}

// Default options leave the entry, export and section checks off, so the violations come from the
// symbol and library rules.
TEST(BoundaryCheckTest, BadObjectIsRefusedNamingWhatItReaches) {
  const std::vector<Violation> v =
      CheckImage(ReadOrFail(VELK_BAD_OBJECT), ProjectRules(VELK_BOUNDARY_SANITIZE), CheckOptions{});
  // C library headers can redirect fopen to fopen64 when large-file support is on, so either name
  // is accepted.
  EXPECT_TRUE(Names(v, "fopen", ViolationKind::UndefinedSymbol) || Names(v, "fopen64", ViolationKind::UndefinedSymbol));
  EXPECT_TRUE(Names(v, "printf", ViolationKind::UndefinedSymbol));
  EXPECT_TRUE(Names(v, "fclose", ViolationKind::UndefinedSymbol));
  EXPECT_TRUE(Names(v, "libstdc++.so.6", ViolationKind::NeededLibrary));
  // "_ZNSt" starts the mangled names of members nested in std. Looking for basic_string in the
  // described line also proves that Describe demangles.
  const bool stringSymbol = std::any_of(v.begin(), v.end(), [](const Violation& x) {
    return x.Name.compare(0, 5, "_ZNSt") == 0 && Describe(x).find("basic_string") != std::string::npos &&
           x.Reason.find("C++ standard library") != std::string::npos;
  });
  EXPECT_TRUE(stringSymbol) << "no std::string symbol refused";
  for (const Violation& x : v) {
    // The line format tested below is the one for undefined symbols.
    if (x.Kind != ViolationKind::UndefinedSymbol) continue;
    const std::string line = Describe(x);
    const std::string head = "undefined symbol " + x.Name;
    ASSERT_EQ(line.rfind(head, 0), 0u) << line;
    // After the raw name comes either the colon before the reason or a space before further text.
    // For fopen, a line that named fopen64 would have '6' here and fail.
    EXPECT_TRUE(line[head.size()] == ':' || line[head.size()] == ' ') << line;
    EXPECT_NE(line.find(x.Reason), std::string::npos) << line;
  }
}

TEST(BoundaryCheckTest, CleanObjectPasses) {
  CheckOptions options;
  options.Entry = "_ModuleEntryPoint";
  options.Exports = {"_ModuleEntryPoint"};
  options.NonAlloc = {".hii"};
  const ElfImage image = ReadOrFail(VELK_CLEAN_OBJECT);
  const std::vector<Violation> v = CheckImage(image, ProjectRules(VELK_BOUNDARY_SANITIZE), options);
  // Reports each violation as a failure of its own, so one run shows them all.
  for (const Violation& x : v) ADD_FAILURE() << Describe(x);
  // Guards against an empty success: an object without undefined symbols would pass the symbol
  // rules without testing them.
  auto uses = [&](const char* name) {
    return std::any_of(image.DynamicSymbols.begin(), image.DynamicSymbols.end(),
                       [&](const ElfSymbol& s) { return s.Name == name && !s.Defined; });
  };
  EXPECT_TRUE(uses("memcpy") && uses("strlen")) << "the clean object should exercise allowed symbols";
}

// Applies the same options as the clean object to the driver image itself, so a second exported
// symbol or a loaded .hii section fails here.
TEST(BoundaryCheckTest, DriverImagePassesWithItsEntryAsTheOnlyExport) {
  CheckOptions options;
  options.Entry = "_ModuleEntryPoint";
  options.Exports = {"_ModuleEntryPoint"};
  options.NonAlloc = {".hii"};
  const std::vector<Violation> v =
      CheckImage(ReadOrFail(VELK_DRIVER_IMAGE), ProjectRules(VELK_BOUNDARY_SANITIZE), options);
  for (const Violation& x : v) ADD_FAILURE() << Describe(x);
}

// The image is built by hand so that each rule is broken exactly once. Its symbols are all defined
// and it needs no library, so the empty BoundaryRules has nothing to refuse.
TEST(BoundaryCheckTest, EntryExportAndSectionRulesBite) {
  ElfImage image;
  // Differs from the symbol's value 0x1040 below, which gives the Entry violation.
  image.Entry = 0x1000;
  // The three flags are Defined, Weak and Local. Hidden is local, so it does not count as an
  // export although no pattern covers it.
  image.DynamicSymbols = {{"_ModuleEntryPoint", 0x1040, true, false, false},
                          {"Helper", 0x1100, true, false, false},
                          {"Hidden", 0x1200, true, false, true}};
  image.Sections = {{".hii", 1, 0x2 /* SHF_ALLOC */, 16}, {".text", 1, 0x6, 32}};
  CheckOptions options;
  options.Entry = "_ModuleEntryPoint";
  options.Exports = {"_Module*"};
  options.NonAlloc = {".hii"};
  const std::vector<Violation> v = CheckImage(image, BoundaryRules(), options);
  EXPECT_TRUE(Names(v, "_ModuleEntryPoint", ViolationKind::Entry));
  EXPECT_TRUE(Names(v, "Helper", ViolationKind::Export));
  EXPECT_FALSE(Names(v, "Hidden", ViolationKind::Export));
  EXPECT_TRUE(Names(v, ".hii", ViolationKind::Section));
  // The exact count shows that .text, which is loaded but not listed in NonAlloc, adds nothing.
  EXPECT_EQ(v.size(), 3u);

  // With the entry address matching and the section no longer loaded, only the Helper export
  // remains.
  image.Entry = 0x1040;
  image.Sections[0].Flags = 0;
  const std::vector<Violation> fixed = CheckImage(image, BoundaryRules(), options);
  EXPECT_EQ(fixed.size(), 1u);
  EXPECT_TRUE(Names(fixed, "Helper", ViolationKind::Export));

  // An entry name that no symbol carries is a violation too, reported under the name asked for.
  options.Entry = "Missing";
  EXPECT_TRUE(Names(CheckImage(image, BoundaryRules(), options), "Missing", ViolationKind::Entry));
}

}  // namespace
}  // namespace boundary
