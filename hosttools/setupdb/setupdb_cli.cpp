// The command line of velk-setupdb (see setupdb_cli.h).
#include "hosttools/setupdb/setupdb_cli.h"

#include <cstring>
#include <fstream>
#include <sstream>

#include "hosttools/setupdb/database_writer.h"
#include "hosttools/setupdb/description_parser.h"

namespace setupdb {
namespace {

// Turns a command line into one of two runs: writing a setup database from a description, or
// printing the engine's tables for a description or a database. RunSetupDb parses the arguments
// into Options, reads the input and branches on Dump. The writing path parses the description,
// optionally lets the backend replace it with one that holds parsed pages, and then writes the
// result. The engine is reached only through FormsBackend, so the tool also works without it as
// long as neither forms nor a dump is asked for. Messages collect in *log; the exit code is 2 for
// bad arguments, 1 for a failed run and 0 for success.
struct Options {
  std::string Output, Input;
  WriteOptions Write;
  bool EngineCheck = true;
  bool Dump = false;
  std::vector<std::string> Forms;
};

constexpr const char* kUsage =
    "usage: velk-setupdb [--without-subtype-guid] [--no-engine-check] -o OUT DESCRIPTION [--forms LIST]...\n"
    "       velk-setupdb --dump DESCRIPTION|DATABASE [--forms LIST]...\n";

bool ParseArgs(const std::vector<std::string>& args, Options* o, std::string* log) {
  for (size_t i = 0; i < args.size(); i++) {
    const std::string& a = args[i];
    // An option that takes a value matches only if another argument follows. A trailing -o or
    // --forms therefore ends up in the last branch as an unexpected argument.
    if (a == "-o" && i + 1 < args.size()) {
      o->Output = args[++i];
    } else if (a == "--forms" && i + 1 < args.size()) {
      o->Forms.push_back(args[++i]);
    } else if (a == "--without-subtype-guid") {
      o->Write.WithSubtypeGuid = false;
    } else if (a == "--no-engine-check") {
      o->EngineCheck = false;
    } else if (a == "--dump") {
      o->Dump = true;
    } else if (!a.empty() && a[0] != '-' && o->Input.empty()) {
      // Only the first bare argument becomes the input; a second one is rejected.
      o->Input = a;
    } else {
      *log += "velk-setupdb: unexpected argument '" + a + "'\n";
      return false;
    }
  }
  // Exactly one of an output file and --dump has to be given, together with an input.
  if (o->Input.empty() || (o->Output.empty() && !o->Dump) || (!o->Output.empty() && o->Dump)) {
    *log += kUsage;
    return false;
  }
  return true;
}

bool ReadFile(const std::string& path, std::string* text, std::string* log) {
  // Binary mode matters because the input may be a database, whose bytes must not be translated.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *log += "velk-setupdb: cannot read " + path + "\n";
    return false;
  }
  std::stringstream s;
  s << in.rdbuf();
  *text = s.str();
  return true;
}

bool WriteFileAtomically(const std::string& output, const std::vector<uint8_t>& bytes, std::string* log) {
  // The temporary file sits beside the output, so the rename stays within one directory.
  std::string temp = output + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Checked once after the write, which also catches a file that could not be opened, since
    // writing to such a stream fails too.
    if (!out) {
      *log += "velk-setupdb: cannot write " + temp + "\n";
      return false;
    }
  }
  // The stream was closed at the end of the block above, so its buffer has been flushed before the
  // file takes its final name.
  if (std::rename(temp.c_str(), output.c_str()) != 0) {
    *log += "velk-setupdb: cannot replace " + output + "\n";
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

// A database file as the engine reads it (the subtype GUID first): a
// section body as is, one written for a FREEFORM statement with the GUID
// put in front. False for anything else (a description).
bool AsDatabase(const std::string& file, std::vector<uint8_t>* db) {
  const uint8_t* guid = reinterpret_cast<const uint8_t*>(&kDatabaseSubtypeGuid);
  if (file.size() >= 16 && memcmp(file.data(), guid, 16) == 0) {
    db->assign(file.begin(), file.end());
    return true;
  }
  // The comparison covers 8 bytes, the seven letters and the NUL after them, so a text that merely
  // begins with these letters is not taken for a database.
  if (file.size() >= 8 && memcmp(file.data(), "VELKSDB", 8) == 0) {
    db->assign(guid, guid + 16);
    db->insert(db->end(), file.begin(), file.end());
    return true;
  }
  return false;
}

bool BuildDescription(const Options& o, const std::string& text, Description* d, std::string* log) {
  std::string error;
  // The variable check runs only on a description that parsed, and either failure leaves its
  // reason in the same error text.
  if (!ParseDescription(text, d, &error) || (o.EngineCheck && !CheckEngineVariables(*d, &error))) {
    *log += o.Input + ": " + error + "\n";
    return false;
  }
  return true;
}

int RunDump(const Options& o, const std::string& text, const FormsBackend* forms, std::string* log,
            std::string* out) {
  // Both a null backend and one with an empty Dump function count as a build without the engine.
  if (forms == nullptr || !forms->Dump) {
    *log += "velk-setupdb: this build cannot run the engine (--dump)\n";
    return 1;
  }
  std::vector<uint8_t> db;
  std::string error;
  if (!AsDatabase(text, &db)) {
    Description d;
    if (!BuildDescription(o, text, &d, log)) return 1;
    // Default options are used in place of o.Write, because the engine expects the subtype GUID
    // first whatever the command line says about the output.
    if (!WriteDatabase(d, WriteOptions{}, &db, &error)) {
      *log += o.Input + ": " + error + "\n";
      return 1;
    }
  }
  std::string dump;
  if (!forms->Dump(db, o.Forms, &dump, &error)) {
    *log += "velk-setupdb: " + error + "\n";
    return 1;
  }
  if (out != nullptr) *out += dump;
  return 0;
}

}  // namespace

int RunSetupDb(const std::vector<std::string>& args, std::string* log, const FormsBackend* forms, std::string* out) {
  Options o;
  if (!ParseArgs(args, &o, log)) return 2;
  std::string text;
  if (!ReadFile(o.Input, &text, log)) return 1;
  // The dump branches off before the description is parsed, since its input may be a binary
  // database.
  if (o.Dump) return RunDump(o, text, forms, log, out);
  Description d;
  if (!BuildDescription(o, text, &d, log)) return 1;
  std::string error;
  if (!o.Forms.empty()) {
    if (forms == nullptr || !forms->Describe) {
      *log += "velk-setupdb: this build cannot parse forms (--forms)\n";
      return 1;
    }
    std::vector<uint8_t> base;
    Description parsed;
    // The engine needs a database to load before it can parse forms, so one is first built from
    // the description alone. If that fails, Describe is not called.
    if (!WriteDatabase(d, WriteOptions{}, &base, &error) || !forms->Describe(d, base, o.Forms, &parsed, &error)) {
      *log += o.Input + ": " + error + "\n";
      return 1;
    }
    d = std::move(parsed);
  }
  std::vector<uint8_t> bytes;
  // This is the one place where --without-subtype-guid takes effect.
  if (!WriteDatabase(d, o.Write, &bytes, &error)) {
    *log += o.Input + ": " + error + "\n";
    return 1;
  }
  return WriteFileAtomically(o.Output, bytes, log) ? 0 : 1;
}

}  // namespace setupdb
