// The command line of velk-setupdb:
//   velk-setupdb [--without-subtype-guid] [--no-engine-check] -o OUT DESCRIPTION
// reads DESCRIPTION (grammar in description_parser.h) and writes the setup
// database to OUT: by default the body of a freeform subtype-GUID section
// (the subtype GUID first); --without-subtype-guid leaves the GUID out for
// a manifest FREEFORM statement that adds it. The engine's fixed variable
// indices are checked unless --no-engine-check is given.
#pragma once

#include <string>
#include <vector>

namespace setupdb {

// Runs the tool; returns the exit code, messages appended to *log.
int RunSetupDb(const std::vector<std::string>& args, std::string* log);

}  // namespace setupdb
