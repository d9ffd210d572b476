// driver-boundary-check: the command line of the driver boundary check.
// Exit status: 0 clean, 1 violations (each printed with its reason), 2 usage
// or unreadable input.
//
//   driver-boundary-check --allowlist FILE [--group NAME]... [--entry SYMBOL]
//                         [--export PATTERN]... [--nonalloc SECTION]... IMAGE
#include <cstdio>
#include <string>
#include <vector>

#include "tests/driver_boundary/boundary_check.h"

namespace {

// Parses the command line, loads the allowlist and the image, runs CheckImage and prints one line
// per violation followed by a summary. Usage and input errors go to stderr with status 2, while
// the report goes to stdout, so a caller can tell a failed check from one that never ran.
int Usage(const char* why) {
  std::fprintf(stderr,
               "driver-boundary-check: %s\n"
               "usage: driver-boundary-check --allowlist FILE [--group NAME]... [--entry SYMBOL]\n"
               "                             [--export PATTERN]... [--nonalloc SECTION]... IMAGE\n",
               why);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string allowlist;
  std::string imagePath;
  std::vector<std::string> groups;
  boundary::CheckOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option given last has no value, fails its own branch and ends up as "unknown or
    // incomplete". A value is taken as it stands, even when it begins with dashes.
    const bool hasValue = i + 1 < argc;
    if (arg == "--allowlist" && hasValue) {
      allowlist = argv[++i];
    } else if (arg == "--group" && hasValue) {
      groups.push_back(argv[++i]);
    } else if (arg == "--entry" && hasValue) {
      options.Entry = argv[++i];
    } else if (arg == "--export" && hasValue) {
      options.Exports.push_back(argv[++i]);
    } else if (arg == "--nonalloc" && hasValue) {
      options.NonAlloc.push_back(argv[++i]);
    } else if (arg.compare(0, 2, "--") == 0) {
      return Usage(("unknown or incomplete option " + arg).c_str());
    } else if (imagePath.empty()) {
      imagePath = arg;
    } else {
      return Usage("more than one image");
    }
  }
  if (allowlist.empty() || imagePath.empty()) return Usage("an allowlist and an image are required");

  std::string error;
  boundary::BoundaryRules rules;
  boundary::ElfImage image;
  // Stops at the first failure, so error holds the message of the input that failed and the image
  // is not read after a bad allowlist.
  if (!rules.ReadFile(allowlist, &error) || !boundary::ReadElfImage(imagePath, &image, &error)) {
    std::fprintf(stderr, "driver-boundary-check: %s\n", error.c_str());
    return 2;
  }
  // Needed before CheckImage, since rules of a group that is not enabled do not count.
  for (const std::string& g : groups) rules.EnableGroup(g);

  const std::vector<boundary::Violation> violations = boundary::CheckImage(image, rules, options);
  size_t undefined = 0;
  // Counts allowed and refused symbols alike. The number serves the summary alone and does not
  // affect the verdict.
  for (const boundary::ElfSymbol& s : image.DynamicSymbols) undefined += (!s.Defined && !s.Name.empty()) ? 1 : 0;
  for (const boundary::Violation& v : violations) {
    std::printf("%s: %s\n", imagePath.c_str(), boundary::Describe(v).c_str());
  }
  std::printf("%s: %zu undefined symbols, %zu needed libraries examined: %s\n", imagePath.c_str(), undefined,
              image.Needed.size(), violations.empty() ? "clean" : "VIOLATIONS");
  return violations.empty() ? 0 : 1;
}
