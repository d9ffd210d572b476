// The replay program of a fuzz target in a build without libFuzzer: runs
// the target once over every file named on the command line and every file
// of every folder named there (in name order), so that `make test` checks
// the seeds and the inputs that once crashed. A folder that does not exist
// is passed over; no input at all is an error.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  size_t inputs = 0;
  for (int i = 1; i < argc; i++) {
    std::error_code ec;
    std::vector<std::string> files;
    if (std::filesystem::is_directory(argv[i], ec)) {
      for (const auto& entry : std::filesystem::directory_iterator(argv[i], ec))
        if (entry.is_regular_file()) files.push_back(entry.path().string());
      std::sort(files.begin(), files.end());
    } else if (std::filesystem::is_regular_file(argv[i], ec)) {
      files.push_back(argv[i]);
    }
    for (const std::string& file : files) {
      std::vector<uint8_t> bytes = fuzz::ReadFile(file);
      LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
      inputs++;
    }
  }
  std::printf("%zu input(s) replayed\n", inputs);
  if (inputs == 0) {
    std::fprintf(stderr, "no inputs: the seed corpus was not built\n");
    return 1;
  }
  return 0;
}
