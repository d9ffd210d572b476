// Command-line handling of velk-fvbuild: parse options, build every
// manifest's volume, write the image (and a depfile for the build system).
#include "hosttools/fvbuild/fvbuild_cli.h"

#include <cstdio>
#include <fstream>
#include <map>

#include "hosttools/fvbuild/fv_builder.h"
#include "hosttools/fvbuild/manifest_parser.h"

namespace fvbuild {
namespace {

// Turns the argument list into options and manifest paths, builds each manifest's volume in the
// order given, and joins them in memory. Nothing is written until every volume has been built, so
// a failing manifest leaves an existing image alone. One parser serves the whole run, which lets
// its list of inputs cover all manifests when the depfile is written last.
constexpr const char* kUsage =
    "usage: velk-fvbuild [-D VAR=value]... [--depfile FILE] -o OUT.fd MANIFEST...\n";

// Writes through a temporary file so a failed write leaves no partial image.
bool WriteFile(const std::string& path, const std::string& data) {
  // The temporary name lies beside the target, so the rename stays within one directory.
  std::string tmp = path + ".tmp";
  {
    // The inner scope closes the stream, flushing its buffer, before the file is renamed.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(data.data(), (std::streamsize)data.size());
    if (!out) {
      std::remove(tmp.c_str());
      return false;
    }
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

std::string EscapeForDepfile(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == ' ' || c == '#' || c == '\\') out += '\\';
    if (c == '$') out += '$';
    out += c;
  }
  return out;
}

}  // namespace

int RunFvBuild(const std::vector<std::string>& args, std::string* log) {
  std::map<std::string, std::string> defines;
  std::string output, depfile;
  std::vector<std::string> manifests;
  for (size_t i = 0; i < args.size(); i++) {
    const std::string& a = args[i];
    bool hasValue = i + 1 < args.size();
    if ((a == "-D" || a == "-o" || a == "--depfile") && !hasValue) {
      *log += "velk-fvbuild: " + a + " needs a value\n" + kUsage;
      return 2;
    }
    // Accepts both "-D VAR=x" and "-DVAR=x". The check above has already ensured that a separate
    // value exists.
    if (a == "-D" || (a.size() > 2 && a.compare(0, 2, "-D") == 0)) {
      std::string def = a == "-D" ? args[++i] : a.substr(2);
      size_t eq = def.find('=');
      if (eq == std::string::npos || eq == 0) {
        *log += "velk-fvbuild: -D takes VAR=value, not \"" + def + "\"\n";
        return 2;
      }
      // Splits at the first '=', so "A=b=c" sets A to "b=c" and "A=" sets it to empty. A repeated
      // variable takes the last value.
      defines[def.substr(0, eq)] = def.substr(eq + 1);
    } else if (a == "-o") {
      output = args[++i];
    } else if (a == "--depfile") {
      depfile = args[++i];
    } else if (!a.empty() && a[0] == '-') {
      *log += "velk-fvbuild: unknown option " + a + "\n" + kUsage;
      return 2;
    } else {
      manifests.push_back(a);
    }
  }
  if (output.empty() || manifests.empty()) {
    *log += kUsage;
    return 2;
  }
  ManifestParser parser(defines);
  std::string image, error;
  for (const std::string& m : manifests) {
    VolumeSpec spec;
    std::vector<uint8_t> fv;
    if (!parser.ParseFile(m, &spec, &error) || !FvBuilder::Build(spec, &fv, &error)) {
      *log += "velk-fvbuild: " + error + "\n";
      return 1;
    }
    // Volumes follow each other without padding, so each offset is the sum of the sizes before it.
    image.append(fv.begin(), fv.end());
  }
  if (!WriteFile(output, image)) {
    *log += "velk-fvbuild: cannot write " + output + "\n";
    return 1;
  }
  if (!depfile.empty()) {
    std::string deps = EscapeForDepfile(output) + ":";
    // Each input goes on its own continuation line.
    for (const std::string& in : parser.Inputs()) deps += " \\\n  " + EscapeForDepfile(in);
    deps += "\n";
    if (!WriteFile(depfile, deps)) {
      *log += "velk-fvbuild: cannot write " + depfile + "\n";
      return 1;
    }
  }
  return 0;
}

}  // namespace fvbuild
