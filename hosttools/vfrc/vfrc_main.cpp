// velk-vfrc: compiles VFR forms sources into HII forms packages.
#include <cstdio>

#include "hosttools/vfrc/vfrc_cli.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string err;
  int status = vfrc::RunVfrc(args, &err);
  std::fputs(err.c_str(), stderr);
  return status;
}
