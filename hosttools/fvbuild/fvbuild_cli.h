// The velk-fvbuild command line: options, manifests in, one .fd out.
//   velk-fvbuild [-D VAR=value]... [--depfile FILE] -o OUT.fd MANIFEST...
// Each manifest is one volume; the volumes are written back to back.
#pragma once

#include <string>
#include <vector>

namespace fvbuild {

// Runs the tool over args (without the program name); messages go to *log.
// Returns the process exit code: 0 on success, 1 on a build error, 2 on usage.
int RunFvBuild(const std::vector<std::string>& args, std::string* log);

}  // namespace fvbuild
