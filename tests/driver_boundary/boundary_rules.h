// The rules of the driver boundary check, read from an allowlist file, and
// their verdict on symbols and libraries.
//
// Allowlist lines:
//   allow  PATTERN [@GROUP]   an undefined dynamic symbol the image may have
//   needed PATTERN [@GROUP]   a library the image may name in DT_NEEDED
//   forbid PATTERN REASON...  a family that is never allowed, with the reason
// PATTERN is a shell glob. A rule with @GROUP counts only when that group is
// enabled (e.g. @sanitize in a sanitized build). `#` starts a comment.
// Anything no allow rule names is refused; forbid rules win over allow
// rules and give the reason in the report.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace boundary {

enum class RuleKind { Allow, Needed, Forbid };

struct Rule {
  RuleKind Kind = RuleKind::Allow;
  std::string Pattern;
  std::string Group;   // empty: always in force
  std::string Reason;  // forbid rules
  int Line = 0;
};

class BoundaryRules {
 public:
  // Parses the allowlist text. On failure returns false with the line and
  // the fault in *Error.
  bool Parse(const std::string& text, std::string* error);
  bool ReadFile(const std::string& path, std::string* error);

  // The groups whose rules count (e.g. "sanitize").
  void EnableGroup(const std::string& group) { Groups_.insert(group); }

  // For an undefined symbol: true when allowed; otherwise *reason says why.
  bool SymbolAllowed(const std::string& name, std::string* reason) const;
  // For a DT_NEEDED entry.
  bool LibraryAllowed(const std::string& name) const;

  const std::vector<Rule>& Rules() const { return Rules_; }

 private:
  bool InForce(const Rule& rule) const;
  bool Matches(RuleKind kind, const std::string& name, const Rule** rule) const;

  std::vector<Rule> Rules_;
  std::set<std::string> Groups_;
};

}  // namespace boundary
