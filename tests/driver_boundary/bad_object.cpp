// A shared object that breaks every rule of the driver boundary: the C++
// library (std::string), host files (fopen) and host printing (printf).
// The boundary tests check that the checker refuses it and names them.
#include <cstdio>
#include <string>

extern "C" __attribute__((visibility("default"))) int BadObjectRun(const char* path) {
  std::string name(path);
  name += ".log";
  std::FILE* file = std::fopen(name.c_str(), "r");
  if (file == nullptr) {
    return -1;
  }
  std::printf("opened %s (%zu bytes of name)\n", name.c_str(), name.size());
  std::fclose(file);
  return 0;
}
