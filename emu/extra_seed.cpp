// Extra NVRAM seeds with deletions: see extra_seed.h.
#include "emu/extra_seed.h"

#include <sstream>

#include "emu/runtime/atomic_file.h"
#include "emu/runtime/runtime.h"

namespace emu {

namespace {

constexpr size_t kMaxExtraSeedBytes = 1024 * 1024;

// The line without its comment (a '#' outside quotes) and trailing blanks.
std::string CodePart(const std::string& line) {
  bool quoted = false;
  size_t end = line.size();
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (quoted && c == '\\') {
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == '#' && !quoted) {
      end = i;
      break;
    }
  }
  std::string code = line.substr(0, end);
  while (!code.empty() && (code.back() == ' ' || code.back() == '\t' || code.back() == '\r')) code.pop_back();
  return code;
}

// "NAME GUID delete" becomes "NAME GUID 0 hex:00" for the seed parser, which
// then checks the name and the GUID; true when the line is such a deletion.
bool AsDeletion(const std::string& line, std::string* parsable) {
  static const std::string kWord = "delete";
  std::string code = CodePart(line);
  if (code.size() <= kWord.size() || code.compare(code.size() - kWord.size(), kWord.size(), kWord) != 0) return false;
  char before = code[code.size() - kWord.size() - 1];
  if (before != ' ' && before != '\t') return false;
  *parsable = code.substr(0, code.size() - kWord.size()) + "0 hex:00";
  return true;
}

}  // namespace

bool ParseExtraSeed(const std::string& text, ExtraSeed* out, std::vector<std::string>* errors) {
  // Two texts with the same line numbers: the settings, and the deletions
  // in the form the seed parser reads.
  std::istringstream in(text);
  std::string line, sets, deletes;
  while (std::getline(in, line)) {
    std::string parsable;
    bool deletion = AsDeletion(line, &parsable);
    sets += (deletion ? "" : line) + "\n";
    deletes += (deletion ? parsable : "") + "\n";
  }
  ExtraSeed seed;
  std::vector<std::string> problems;
  ParseVariableSeed(sets, &seed.Sets, &problems);
  ParseVariableSeed(deletes, &seed.Deletes, &problems);
  errors->insert(errors->end(), problems.begin(), problems.end());
  if (!problems.empty()) return false;
  *out = std::move(seed);
  return true;
}

bool ApplyExtraSeedFile(const std::string& path, Runtime& runtime, std::vector<std::string>* errors) {
  Recorder& rec = runtime.GetCore().GetRecorder();
  if (!runtime.FirstPowerOn()) {
    rec.Event("nvram_seed", {{"path", path}, {"applied", false}, {"variables", 0}, {"deleted", 0}});
    return true;
  }
  std::vector<uint8_t> bytes;
  std::string error;
  ExtraSeed seed;
  std::vector<std::string> problems;
  if (ReadWholeFile(path, kMaxExtraSeedBytes, &bytes, &error) != FileReadResult::Ok) problems.push_back(error);
  else ParseExtraSeed(std::string(bytes.begin(), bytes.end()), &seed, &problems);
  // A trial on a copy first, so a refused change leaves the NVRAM as it was.
  VariableStore& store = runtime.Store();
  for (int pass = 0; pass < 2 && problems.empty(); ++pass) {
    VariableStore trial = store.MemoryCopy();
    VariableStore& target = pass == 0 ? trial : store;
    if (pass == 1) store.HoldWrites();
    for (const SeedVariable& v : seed.Deletes) {
      EFI_STATUS s = target.SetVariable(v.Name.c_str(), &v.Guid, 0, 0, nullptr);
      if (s != EFI_SUCCESS && s != EFI_NOT_FOUND)
        problems.push_back("line " + std::to_string(v.Line) + ": " + Utf16ToUtf8(v.Name.c_str()) +
                           " cannot be deleted");
    }
    for (const SeedVariable& v : seed.Sets) {
      EFI_STATUS s = target.SetVariable(v.Name.c_str(), &v.Guid, v.Attributes, v.Data.size(), v.Data.data());
      if (s != EFI_SUCCESS)
        problems.push_back("line " + std::to_string(v.Line) + ": " + Utf16ToUtf8(v.Name.c_str()) + " refused");
    }
    if (pass == 1 && store.ReleaseWrites() != EFI_SUCCESS) problems.push_back(store.LastWriteError());
  }
  for (const std::string& e : problems) rec.Event("nvram_seed_error", {{"path", path}, {"error", e}});
  bool ok = problems.empty();
  rec.Event("nvram_seed", {{"path", path},
                           {"applied", ok},
                           {"variables", (uint64_t)(ok ? seed.Sets.size() : 0)},
                           {"deleted", (uint64_t)(ok ? seed.Deletes.size() : 0)}});
  errors->insert(errors->end(), problems.begin(), problems.end());
  return ok;
}

}  // namespace emu
