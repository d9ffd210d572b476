// velk-vfrc's options: sources, include directories and the output files.
#include "hosttools/vfrc/vfrc_cli.h"

#include <fstream>

#include "hosttools/unic/string_package_builder.h"
#include "hosttools/vfrc/vfr_compiler.h"

namespace vfrc {

const char kVfrcUsage[] =
    "usage: velk-vfrc [options] SOURCE.vfr... [STRINGS.uni...]\n"
    "  --package-list FILE   a package list: the forms packages, the string packages, END\n"
    "  --guid GUID           the package list GUID, XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX\n"
    "  --forms FILE          the forms packages, one per formset, one after the other\n"
    "  --ifr FILE            the bare IFR bytes of one formset (see --formset)\n"
    "  --formset N           which formset --ifr writes, counted from 0 (default 0)\n"
    "  --header FILE         a C++ header of question, store and default store ids\n"
    "  --strings-header FILE a C++ header of the string ids\n"
    "  -I DIR                a directory searched for #include files\n"
    "  --uni FILE            a UNI source (files ending in .uni are taken as such anyway)\n";

namespace {

// A path that cannot be opened leaves the stream failed, so the write does nothing and the result
// is false. Binary mode keeps newline bytes as they are on hosts that would translate them.
bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), (std::streamsize)bytes.size());
  return (bool)f;
}

std::string Str(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

// The size test comes first because the subtraction would wrap for a text shorter than the tail.
bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

// Usage errors are settled before a source is read, and nothing is written until the compile has
// succeeded, so bad input leaves existing output files untouched.
int RunVfrc(const std::vector<std::string>& args, std::string* err) {
  std::string listOut, guidText, formsOut, ifrOut, headerOut, stringsHeaderOut;
  size_t formSet = 0;
  std::vector<std::string> vfrFiles, uniFiles, includes;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the argument after the option and moves i onto it, so the loop does not read it again
    // as an option or file. The reference a still names the option for the error message.
    auto value = [&](std::string* dst) {
      if (i + 1 >= args.size()) return false;
      *dst = args[++i];
      return true;
    };
    std::string v;
    bool ok = true;
    if (a == "--package-list") ok = value(&listOut);
    else if (a == "--guid") ok = value(&guidText);
    else if (a == "--forms") ok = value(&formsOut);
    else if (a == "--ifr") ok = value(&ifrOut);
    else if (a == "--header") ok = value(&headerOut);
    else if (a == "--strings-header") ok = value(&stringsHeaderOut);
    else if (a == "-I") ok = value(&v) && (includes.push_back(v), true);
    else if (a == "--uni") ok = value(&v) && (uniFiles.push_back(v), true);
    else if (a == "--formset") {
      // At most eight digits and nothing else, so stoul can neither throw nor overflow: 99999999
      // is the largest number that gets through.
      ok = value(&v) && !v.empty() && v.find_first_not_of("0123456789") == std::string::npos && v.size() < 9;
      if (ok) formSet = std::stoul(v);
    } else if (a == "--help" || a == "-h") {
      *err += kVfrcUsage;
      // Help ends the run at once with status 0; arguments after it are not looked at.
      return 0;
    } else if (!a.empty() && a[0] == '-') ok = false;
    else if (EndsWith(a, ".uni")) uniFiles.push_back(a);
    else vfrFiles.push_back(a);
    if (!ok) {
      *err += "velk-vfrc: bad argument " + a + "\n" + kVfrcUsage;
      return 2;
    }
  }
  // A package list needs its GUID, while --guid without --package-list is accepted and not used.
  if (vfrFiles.empty() || (!listOut.empty() && guidText.empty())) {
    *err += kVfrcUsage;
    return 2;
  }
  EFI_GUID guid = {};
  if (!listOut.empty() && !unic::ParseGuid(guidText, &guid)) {
    *err += "velk-vfrc: bad GUID " + guidText + "\n";
    return 2;
  }
  std::vector<SourceText> vfr, uni;
  for (auto* list : {&vfrFiles, &uniFiles}) {
    for (const std::string& f : *list) {
      SourceText s{f, ""};
      if (!ReadTextFile(f, &s.Text)) {
        *err += "velk-vfrc: cannot read " + f + "\n";
        return 1;
      }
      (list == &vfrFiles ? vfr : uni).push_back(std::move(s));
    }
  }
  VfrCompiler c;
  for (const std::string& d : includes) c.AddIncludeDir(d);
  if (!c.Compile(vfr, uni)) {
    *err += c.Error() + "\n";
    return 1;
  }
  // The number of formsets is known only after compiling. With two formsets, 0 and 1 pass and 2 is
  // refused; without --ifr the number is not checked.
  if (!ifrOut.empty() && formSet >= c.FormSets().size()) {
    *err += "velk-vfrc: --formset " + std::to_string(formSet) + " but the sources have " +
            std::to_string(c.FormSets().size()) + " formsets\n";
    return 1;
  }
  std::string names;
  // Keeps the part after the last slash. Without a slash find_last_of gives npos, and npos + 1
  // wraps to 0, which keeps the whole name.
  for (const std::string& f : vfrFiles) names += " " + f.substr(f.find_last_of('/') + 1);
  // The &= lets the remaining outputs be tried after one fails, so a status of 1 can leave some
  // files written.
  bool ok = true;
  if (!listOut.empty()) ok &= WriteFile(listOut, Str(c.PackageList(guid)));
  if (!formsOut.empty()) {
    std::string all;
    for (size_t i = 0; i < c.FormSets().size(); ++i) all += Str(c.FormsPackage(i));
    ok &= WriteFile(formsOut, all);
  }
  if (!ifrOut.empty()) ok &= WriteFile(ifrOut, Str(c.FormSets()[formSet].Ifr));
  if (!headerOut.empty()) ok &= WriteFile(headerOut, c.IdHeader("Question, store and default store ids of" + names + "."));
  if (!stringsHeaderOut.empty()) ok &= WriteFile(stringsHeaderOut, c.Strings().Header("String ids of the forms of" + names + "."));
  if (!ok) {
    *err += "velk-vfrc: cannot write an output file\n";
    return 1;
  }
  return 0;
}

}  // namespace vfrc
