// The command line of velk-vfrc, apart from main() so tests can run it.
#pragma once

#include <string>
#include <vector>

namespace vfrc {

// Runs velk-vfrc with args (program name excluded); messages go to *err.
// Returns the exit status: 0 done, 1 bad input, 2 bad usage.
int RunVfrc(const std::vector<std::string>& args, std::string* err);

extern const char kVfrcUsage[];

}  // namespace vfrc
