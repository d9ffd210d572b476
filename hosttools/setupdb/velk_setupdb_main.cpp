// velk-setupdb: builds the setup database section from a board's
// description (see setupdb_cli.h and description_parser.h).
#include <cstdio>
#include <string>
#include <vector>

#include "hosttools/setupdb/setupdb_cli.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string log;
  int rc = setupdb::RunSetupDb(args, &log);
  fputs(log.c_str(), stderr);
  return rc;
}
