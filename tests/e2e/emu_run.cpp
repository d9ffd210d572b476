// Child-process runs of velk-emu: see emu_run.h.
#include "tests/e2e/emu_run.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "emu/runtime/nvram_image.h"
#include "gtest/gtest.h"

namespace e2e {

// Keeps the record's order, so element 0 is the earliest such event of the run.
std::vector<std::string> EmuRun::Events(const std::string& event) const {
  std::vector<std::string> out;
  for (const std::string& l : Record)
    if (JsonField(l, "event") == event) out.push_back(l);
  return out;
}

// The process id keeps test processes running side by side apart. Within one process the same name
// gives the same folder, emptied again on each call.
std::string MakeScratchDir(const std::string& name) {
  const char* base = getenv("TMPDIR");
  // A TMPDIR that is set but empty counts as unset and gives /tmp.
  std::string root = std::string(base && *base ? base : "/tmp") + "/velk-e2e";
  mkdir(root.c_str(), 0755);
  std::string dir = root + "/" + name + "-" + std::to_string(getpid());
  std::string cmd = "rm -rf '" + dir + "'";
  if (system(cmd.c_str()) != 0) return dir;
  mkdir(dir.c_str(), 0755);
  return dir;
}

// Makes one shell word of any text. A single quote cannot be escaped inside single quotes, so each
// one closes the quoting, adds an escaped quote and opens it again: a'b becomes 'a'\''b'.
static std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

EmuRun RunEmu(const std::string& dir, const std::string& script, const std::vector<std::string>& args) {
  EmuRun run;
  run.Dir = dir;
  // A run stopped inside the graphical setup leaves the drawing libraries'
  // heap memory behind: see drawing_libraries.supp.
  std::string cmd = "LSAN_OPTIONS=suppressions=" + Quote(std::string(VELK_SOURCE_DIR) + "/tests/e2e/drawing_libraries.supp") +
                    ":print_suppressions=0 " + Quote(VELK_EMU) + " --board " + Quote(VELK_REFERENCE_BOARD) +
                    " --headless --virtual-clock --out " + Quote(dir) + " --record " + Quote(dir + "/record.jsonl");
  bool hasNvram = false;
  // Only the exact words count, so an option and its value must be separate elements of args.
  for (const std::string& a : args) hasNvram |= a == "--nvram" || a == "--no-nvram";
  if (!hasNvram) cmd += " --nvram " + Quote(dir + "/nvram.vars");
  if (!script.empty()) {
    std::string path = dir + "/script.txt";
    std::ofstream(path) << script;
    cmd += " --script " + Quote(path);
  }
  // The caller's args come after the defaults, so a test's own --board follows the reference board
  // on the command line.
  for (const std::string& a : args) cmd += " " + Quote(a);
  // popen reads only stdout; this sends stderr down the same pipe, so Output holds both.
  cmd += " 2>&1";
  // A run may reuse a folder to keep its NVRAM. Without this, a child that ends before writing a
  // record would hand back the lines of the run before.
  remove((dir + "/record.jsonl").c_str());
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return run;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) run.Output.append(buf, n);
  // The pipe has been read to its end by now, so the child cannot be stuck writing to a full pipe
  // while pclose waits for it.
  int status = pclose(p);
  // -1 stands for a shell that did not exit normally, the same value ExitCode holds when popen
  // fails.
  run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream rec(dir + "/record.jsonl");
  for (std::string line; std::getline(rec, line);) run.Record.push_back(line);
  return run;
}

std::string BoardWith(const std::string& dir, const std::vector<std::string>& replace) {
  std::ifstream in(VELK_REFERENCE_BOARD);
  std::ostringstream out;
  std::vector<bool> used(replace.size(), false);
  for (std::string line; std::getline(in, line);) {
    bool replaced = false;
    for (size_t i = 0; i < replace.size(); i++) {
      // The key is the text before the first space: "driver_health = repair" gives
      // "driver_health".
      std::string key = replace[i].substr(0, replace[i].find(' '));
      // The space is part of the comparison, so a key does not match a longer one that begins with
      // it.
      if (line.compare(0, key.size() + 1, key + " ") == 0) {
        out << replace[i] << "\n";
        // No break here: entries that share a key are all written in place of the line, in their
        // order in replace.
        used[i] = replaced = true;
      }
    }
    if (!replaced) out << line << "\n";
  }
  for (size_t i = 0; i < replace.size(); i++)
    if (!used[i]) out << replace[i] << "\n";
  std::string path = dir + "/board.conf";
  std::ofstream(path) << out.str();
  return path;
}

// Returns the first variable of that name; *data is left untouched when the result is false.
bool StoredVariable(const EmuRun& run, const std::u16string& name, std::vector<uint8_t>* data) {
  std::ifstream f(run.Dir + "/nvram.vars", std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  emu::NvramImage image;
  std::string error;
  if (emu::ParseNvramImage(bytes.data(), bytes.size(), &image, &error) != EFI_SUCCESS) return false;
  for (const emu::StoredVariable& v : image.Variables)
    if (v.Name == name) {
      *data = v.Data;
      return true;
    }
  return false;
}

std::string BoardSeedLine(const std::string& name) {
  std::ifstream f(std::string(VELK_SOURCE_DIR) + "/boards/reference/nvram_seed.txt");
  // The space after the name keeps "Setup" from matching "SetupHWMFeatures".
  for (std::string line; std::getline(f, line);)
    if (line.compare(0, name.size() + 1, name + " ") == 0) return line + "\n";
  // ADD_FAILURE does not end the test, so the caller goes on with an empty line.
  ADD_FAILURE() << "no " << name << " in the board's seed";
  return "";
}

std::string HexText(const std::vector<uint8_t>& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// The 673 bytes become 1346 digits; {646, 1} puts "01" at digits 1292 and 1293. Offsets outside
// the variable are ignored, so its size never changes.
std::string SetupSeedLine(const std::map<int, uint8_t>& bytes) {
  std::vector<uint8_t> setup(673, 0);
  for (const auto& b : bytes)
    if (b.first >= 0 && size_t(b.first) < setup.size()) setup[size_t(b.first)] = b.second;
  return "Setup EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9 NV|BS|RT hex:" + HexText(setup) + "\n";
}

std::string EngineStateSeedLine() {
  return "VIRERIDivev C811FA38-42C8-4579-A9BB-60E94EDDFB34 NV|BS hex:" + HexText(std::vector<uint8_t>(81, 0)) + "\n";
}

std::string JsonField(const std::string& line, const std::string& key) {
  // With the quotes and colon in the needle, "name" does not match inside "filename"; a space
  // before the colon would prevent a match.
  std::string needle = "\"" + key + "\":";
  size_t at = line.find(needle);
  if (at == std::string::npos) return "";
  at += needle.size();
  if (at < line.size() && line[at] == '"') {
    std::string out;
    for (size_t i = at + 1; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) {
        char e = line[++i];
        // After a backslash, n and t become newline and tab; any other character stands for
        // itself, which covers \" and \\.
        out += e == 'n' ? '\n' : e == 't' ? '\t' : e;
      } else if (line[i] == '"') {
        return out;
      } else {
        out += line[i];
      }
    }
    // Reached when the line ends before the closing quote; what was read so far is returned.
    return out;
  }
  // A raw value runs to the next comma or brace: {"size":673,"attributes":7} gives "673" for size.
  size_t end = line.find_first_of(",}", at);
  return line.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// JsonField returns "" for an absent key, so an empty value also selects lines without that field.
std::vector<std::string> EventsWith(const EmuRun& run, const std::string& event, const std::string& key,
                                    const std::string& value) {
  std::vector<std::string> out;
  for (const std::string& l : run.Events(event))
    if (JsonField(l, key) == value) out.push_back(l);
  return out;
}

}  // namespace e2e
