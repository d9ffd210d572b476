// velk-fvbuild: builds a firmware image (.fd) of firmware volumes from
// manifests. The manifest language is described in manifest_parser.h.
#include <cstdio>
#include <string>
#include <vector>

#include "hosttools/fvbuild/fvbuild_cli.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string log;
  int rc = fvbuild::RunFvBuild(args, &log);
  fputs(log.c_str(), stderr);
  return rc;
}
