// The command line of velk-setupdb (see setupdb_cli.h).
#include "hosttools/setupdb/setupdb_cli.h"

#include <fstream>
#include <sstream>

#include "hosttools/setupdb/database_writer.h"
#include "hosttools/setupdb/description_parser.h"

namespace setupdb {

int RunSetupDb(const std::vector<std::string>& args, std::string* log) {
  std::string output, input;
  WriteOptions opt;
  bool engineCheck = true;
  for (size_t i = 0; i < args.size(); i++) {
    const std::string& a = args[i];
    if (a == "-o" && i + 1 < args.size()) {
      output = args[++i];
    } else if (a == "--without-subtype-guid") {
      opt.WithSubtypeGuid = false;
    } else if (a == "--no-engine-check") {
      engineCheck = false;
    } else if (!a.empty() && a[0] != '-' && input.empty()) {
      input = a;
    } else {
      *log += "velk-setupdb: unexpected argument '" + a + "'\n";
      return 2;
    }
  }
  if (output.empty() || input.empty()) {
    *log += "usage: velk-setupdb [--without-subtype-guid] [--no-engine-check] -o OUT DESCRIPTION\n";
    return 2;
  }
  std::ifstream in(input, std::ios::binary);
  if (!in) {
    *log += "velk-setupdb: cannot read " + input + "\n";
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  Description d;
  std::string error;
  if (!ParseDescription(text.str(), &d, &error) || (engineCheck && !CheckEngineVariables(d, &error))) {
    *log += input + ": " + error + "\n";
    return 1;
  }
  std::vector<uint8_t> bytes;
  if (!WriteDatabase(d, opt, &bytes, &error)) {
    *log += input + ": " + error + "\n";
    return 1;
  }
  std::string temp = output + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      *log += "velk-setupdb: cannot write " + temp + "\n";
      return 1;
    }
  }
  if (std::rename(temp.c_str(), output.c_str()) != 0) {
    *log += "velk-setupdb: cannot replace " + output + "\n";
    std::remove(temp.c_str());
    return 1;
  }
  return 0;
}

}  // namespace setupdb
