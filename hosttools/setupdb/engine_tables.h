// The engine's own loader run on the host: a platform with the board's form
// drivers, a setup database loaded and every formset parsed; the current
// tables read back as a text dump (pointers shown as what they point to)
// and as a database description whose pages are the parsed ones.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "hosttools/setupdb/setup_description.h"

namespace setupdb {

// Loads `database` (the section body, subtype GUID first) in a fresh
// platform whose form drivers publish `formPackageLists` (paths of package
// list files) and runs the engine's formset loader. Only one session may
// exist at a time: the engine's tables are globals.
class EngineSession {
 public:
  EngineSession();
  ~EngineSession();
  EngineSession(const EngineSession&) = delete;
  EngineSession& operator=(const EngineSession&) = delete;

  // False with *error set when a file cannot be read, the database is
  // refused or the loader fails.
  bool Load(const std::vector<uint8_t>& database, const std::vector<std::string>& formPackageLists,
            std::string* error);

  // Formsets the loader parsed at run time ("DynamicPageCount").
  uint64_t ParsedFormsets() const;

 private:
  struct State;
  std::unique_ptr<State> State_;
};

// The loaded tables as text, one line per formset, class, variable, page
// and control. Handles appear as formset numbers and opcode and condition
// addresses as a formset and offset with the opcode's bytes, so that two
// loads of the same forms give the same text.
std::string DumpEngineTables();

// The description `base` with its classes, variables and pages replaced by
// the loaded tables: the parsed formsets' pages with their controls (opcode
// offsets from the forms package, conditions from the opcode), the root
// page's links as links to the root formset's REF slots, every variable and
// class with the package lengths. False with *error set when `base` has
// pages of its own besides the root page or a record cannot be placed.
bool DescribeLoadedTables(const Description& base, Description* out, std::string* error);

}  // namespace setupdb
