// velk-unic: compiles UNI string sources into HII string packages, a
// package list for an image's ".hii" section and a header of string ids.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hosttools/unic/string_package_builder.h"
#include "hosttools/unic/uni_source.h"

namespace {

// Command line front end: reads the options, parses the sources into one document, builds the
// packages and writes the requested outputs. Sources are parsed in argument order, which therefore
// decides the language order and the automatic ids. Output starts only after the whole build has
// succeeded, so bad input leaves existing output files alone. The exit code is 2 for a bad command
// line, 1 for a failed read, parse, build or write, and 0 otherwise.
const char kUsage[] =
    "usage: velk-unic [--strings FILE] [--header FILE] [--package-list FILE --guid GUID] SOURCE.uni...\n"
    "  --strings FILE       the string packages, one per #langdef, one after the other\n"
    "  --header FILE        a C++ header: constexpr EFI_STRING_ID STR_NAME = 0x0001; ...\n"
    "  --package-list FILE  a package list (header with GUID, the string packages, END)\n"
    "  --guid GUID          the package list GUID, XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX\n";

bool ReadFile(const std::string& path, std::vector<uint8_t>* out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  out->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return !f.bad();
}

bool WriteFile(const std::string& path, const void* data, size_t size) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  // Writing to a stream that failed to open leaves it failed, so the returned state covers the
  // open as well.
  f.write((const char*)data, (std::streamsize)size);
  return (bool)f;
}

}  // namespace

int main(int argc, char** argv) {
  std::string stringsOut, headerOut, listOut, guidText;
  std::vector<std::string> sources;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Advances i past the operand, so the loop does not take it for a source. False when the
    // option is the last argument.
    auto value = [&](std::string* dst) {
      if (i + 1 >= argc) return false;
      *dst = argv[++i];
      return true;
    };
    bool ok = true;
    if (a == "--strings") ok = value(&stringsOut);
    else if (a == "--header") ok = value(&headerOut);
    else if (a == "--package-list") ok = value(&listOut);
    else if (a == "--guid") ok = value(&guidText);
    else if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      // Help wins over anything that follows it; later arguments are not examined.
      return 0;
    } else if (!a.empty() && a[0] == '-') ok = false;
    else sources.push_back(a);
    if (!ok) {
      std::fprintf(stderr, "velk-unic: bad argument %s\n%s", a.c_str(), kUsage);
      return 2;
    }
  }
  // A package list needs a GUID, but a GUID without a list is accepted and not even parsed.
  if (sources.empty() || (!listOut.empty() && guidText.empty())) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  EFI_GUID guid = {};
  if (!listOut.empty() && !unic::ParseGuid(guidText, &guid)) {
    std::fprintf(stderr, "velk-unic: bad GUID %s\n", guidText.c_str());
    return 2;
  }
  // Shared by all sources, so ids and names are unique over the whole run.
  unic::UniDocument doc;
  for (const std::string& s : sources) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!ReadFile(s, &bytes)) {
      std::fprintf(stderr, "velk-unic: cannot read %s\n", s.c_str());
      return 1;
    }
    if (!unic::ParseUni(bytes, s, &doc, &error)) {
      std::fprintf(stderr, "velk-unic: %s\n", error.c_str());
      return 1;
    }
  }
  unic::StringPackageBuilder builder;
  std::string error;
  if (!builder.Build(doc, &error)) {
    std::fprintf(stderr, "velk-unic: %s\n", error.c_str());
    return 1;
  }
  // A failed write does not stop the others: each requested output is tried, and one failure is
  // enough for exit code 1.
  bool ok = true;
  if (!stringsOut.empty()) {
    std::vector<uint8_t> b = builder.ConcatenatedPackages();
    ok &= WriteFile(stringsOut, b.data(), b.size());
  }
  if (!listOut.empty()) {
    std::vector<uint8_t> b = builder.PackageList(guid);
    ok &= WriteFile(listOut, b.data(), b.size());
  }
  if (!headerOut.empty()) {
    std::string comment = "String ids of";
    // Keeps the file name only: "forms/a.uni" gives "a.uni". Without a slash, npos + 1 wraps to 0
    // and the whole name is kept.
    for (const std::string& s : sources) comment += " " + s.substr(s.find_last_of('/') + 1);
    comment += ".";
    std::string h = builder.Header(comment);
    ok &= WriteFile(headerOut, h.data(), h.size());
  }
  if (!ok) {
    std::fprintf(stderr, "velk-unic: cannot write an output file\n");
    return 1;
  }
  return 0;
}
