// velk-setupdb: builds the setup database section from a board's
// description, with the engine's own parser over the board's forms (see
// setupdb_cli.h and description_parser.h).
#include <cstdio>
#include <string>
#include <vector>

#include "hosttools/setupdb/engine_tables.h"
#include "hosttools/setupdb/setupdb_cli.h"

namespace {

bool Describe(const setupdb::Description& base, const std::vector<uint8_t>& database,
              const std::vector<std::string>& lists, setupdb::Description* out, std::string* error) {
  setupdb::EngineSession session;
  return session.Load(database, lists, error) && setupdb::DescribeLoadedTables(base, out, error);
}

bool Dump(const std::vector<uint8_t>& database, const std::vector<std::string>& lists, std::string* text,
          std::string* error) {
  setupdb::EngineSession session;
  if (!session.Load(database, lists, error)) return false;
  *text = "# formsets parsed at run time: " + std::to_string(session.ParsedFormsets()) + "\n" +
          setupdb::DumpEngineTables();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string log, out;
  setupdb::FormsBackend forms{Describe, Dump};
  int rc = setupdb::RunSetupDb(args, &log, &forms, &out);
  fputs(out.c_str(), stdout);
  fputs(log.c_str(), stderr);
  return rc;
}
