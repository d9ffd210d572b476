// Where a VFR construct stands in its source, and the error the compiler
// raises for bad input ("file:line: message").
#pragma once

#include <stdexcept>
#include <string>

namespace vfrc {

struct SourcePos {
  std::string File;
  int Line = 0;

  std::string Text() const { return File + ":" + std::to_string(Line); }
};

class VfrError : public std::runtime_error {
 public:
  VfrError(const SourcePos& pos, const std::string& message)
      : std::runtime_error(pos.Text() + ": " + message) {}
};

}  // namespace vfrc
