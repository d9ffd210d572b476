// Parsing and applying the allowlist of the driver boundary check.
#include "tests/driver_boundary/boundary_rules.h"

#include <fnmatch.h>

#include <fstream>
#include <sstream>

namespace boundary {

// Turns allowlist text into a list of rules and answers queries against it. ReadFile loads a file
// and hands its text to Parse, which builds a new list and replaces the stored one only when every
// line is valid. SymbolAllowed and LibraryAllowed both go through Matches, which skips rules of
// another kind or of a group not enabled.
bool BoundaryRules::Parse(const std::string& text, std::string* error) {
  std::vector<Rule> rules;
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    const size_t hash = line.find('#');
    // Comments go before the line is split, so neither a pattern nor a reason can contain '#'.
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string kind;
    if (!(words >> kind)) continue;
    Rule rule;
    rule.Line = number;
    const std::string where = "line " + std::to_string(number) + ": ";
    if (kind == "allow") {
      rule.Kind = RuleKind::Allow;
    } else if (kind == "needed") {
      rule.Kind = RuleKind::Needed;
    } else if (kind == "forbid") {
      rule.Kind = RuleKind::Forbid;
    } else {
      *error = where + "unknown rule '" + kind + "'";
      return false;
    }
    if (!(words >> rule.Pattern)) {
      *error = where + "rule without a pattern";
      return false;
    }
    std::string rest;
    // Skips the blanks after the pattern and takes the remainder whole, since a reason may have
    // several words. With nothing left, rest stays empty.
    std::getline(words >> std::ws, rest);
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t' || rest.back() == '\r')) rest.pop_back();
    if (rule.Kind == RuleKind::Forbid) {
      if (rest.empty()) {
        *error = where + "forbid rule without a reason";
        return false;
      }
      rule.Reason = rest;
    } else if (!rest.empty()) {
      // Requires '@', at least one character after it and no blank, so "@a @b" is refused rather
      // than read as one group.
      if (rest[0] != '@' || rest.size() < 2 || rest.find_first_of(" \t") != std::string::npos) {
        *error = where + "expected one @group after the pattern, found '" + rest + "'";
        return false;
      }
      rule.Group = rest.substr(1);
    }
    rules.push_back(rule);
  }
  Rules_ = std::move(rules);
  return true;
}

bool BoundaryRules::ReadFile(const std::string& path, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = "cannot open " + path;
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  if (!Parse(text.str(), error)) {
    *error = path + ": " + *error;
    return false;
  }
  return true;
}

// Asks the group set at query time, so EnableGroup may come before or after Parse.
bool BoundaryRules::InForce(const Rule& rule) const {
  return rule.Group.empty() || Groups_.count(rule.Group) != 0;
}

// Stops at the first match in file order. With flags 0, '*' in a pattern also matches '/' and a
// leading dot.
bool BoundaryRules::Matches(RuleKind kind, const std::string& name, const Rule** found) const {
  for (const Rule& rule : Rules_) {
    if (rule.Kind == kind && InForce(rule) && fnmatch(rule.Pattern.c_str(), name.c_str(), 0) == 0) {
      *found = &rule;
      return true;
    }
  }
  return false;
}

// Forbid rules are searched first: with "allow *" present, the other order would let every
// forbidden name through.
bool BoundaryRules::SymbolAllowed(const std::string& name, std::string* reason) const {
  const Rule* rule = nullptr;
  if (Matches(RuleKind::Forbid, name, &rule)) {
    *reason = rule->Reason;
    return false;
  }
  if (Matches(RuleKind::Allow, name, &rule)) return true;
  *reason = "not on the allowlist";
  return false;
}

bool BoundaryRules::LibraryAllowed(const std::string& name) const {
  const Rule* rule = nullptr;
  return Matches(RuleKind::Needed, name, &rule);
}

}  // namespace boundary
