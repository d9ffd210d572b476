// The command line of velk-setupdb:
//   velk-setupdb [--without-subtype-guid] [--no-engine-check] -o OUT DESCRIPTION [--forms LIST]...
// reads DESCRIPTION (grammar in description_parser.h) and writes the setup
// database to OUT: by default the body of a freeform subtype-GUID section
// (the subtype GUID first); --without-subtype-guid leaves the GUID out for
// a manifest FREEFORM statement that adds it. The engine's fixed variable
// indices are checked unless --no-engine-check is given. With --forms the
// engine's own parser runs over the package-list files and their formsets'
// pages are stored in the database, pre-parsed.
//   velk-setupdb --dump INPUT [--forms LIST]...
// prints the engine's tables after its formset loader ran over INPUT (a
// database file, which may hold pre-parsed pages, or a description, built
// without them so that every formset is parsed) and the package lists.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "hosttools/setupdb/setup_description.h"

namespace setupdb {

// What the tool asks of the engine (engine_tables.h in the tool itself;
// missing in builds without the driver code).
struct FormsBackend {
  // The description `base` with the pages the engine parses from `lists`
  // over `database`.
  std::function<bool(const Description& base, const std::vector<uint8_t>& database,
                     const std::vector<std::string>& lists, Description* out, std::string* error)>
      Describe;
  // The engine's tables loaded from `database` and `lists`, as text.
  std::function<bool(const std::vector<uint8_t>& database, const std::vector<std::string>& lists, std::string* text,
                     std::string* error)>
      Dump;
};

// Runs the tool; returns the exit code, messages appended to *log and what
// goes to standard output to *out (optional).
int RunSetupDb(const std::vector<std::string>& args, std::string* log, const FormsBackend* forms = nullptr,
               std::string* out = nullptr);

}  // namespace setupdb
