// Runs velk-emu as a child process for the end-to-end tests: headless, on
// the virtual clock, in a scratch folder of its own, and hands back its
// record (one JSON object a line) and what it printed.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace e2e {

struct EmuRun {
  int ExitCode = -1;
  std::string Output;               // stdout and stderr
  std::vector<std::string> Record;  // the lines of --record
  std::string Dir;                  // the scratch folder (screenshots, NVRAM)

  // Record lines whose "event" is `event`.
  std::vector<std::string> Events(const std::string& event) const;
};

// Record lines of `event` whose field `key` is `value`.
std::vector<std::string> EventsWith(const EmuRun& run, const std::string& event, const std::string& key,
                                    const std::string& value);

// A fresh scratch folder under the test's temporary directory.
std::string MakeScratchDir(const std::string& name);

// Runs velk-emu with `script` (may be empty: no --script) and extra args in
// folder `dir` (NVRAM at dir/nvram.vars unless args say otherwise).
EmuRun RunEmu(const std::string& dir, const std::string& script, const std::vector<std::string>& args = {});

// The reference board's description with `replace` lines put in place of
// the lines of the same keys (and appended when the board has none),
// written as dir/board.conf; its path.
std::string BoardWith(const std::string& dir, const std::vector<std::string>& replace);

// The value of variable `name` in the NVRAM file the run left (any GUID);
// false when it is not there or the file cannot be read.
bool StoredVariable(const EmuRun& run, const std::u16string& name, std::vector<uint8_t>* data);

// The reference board seed's line of variable `name` (its first word), with
// its newline; empty (and a test failure) when the seed has none.
std::string BoardSeedLine(const std::string& name);

// Bytes as hexadecimal text, two digits a byte (a seed's "hex:" value).
std::string HexText(const std::vector<uint8_t>& bytes);

// A seed line of the board's "Setup" variable (673 bytes): zeros but for
// `bytes` (offset, value).
std::string SetupSeedLine(const std::map<int, uint8_t>& bytes);

// A seed line of the engine's own variable ("VIRERIDivev", 81 bytes of
// zeros: no password, no engine flag). A board seeded with it is past its
// first boot: no first-boot step stores the setup variables or calls the
// form drivers before a setup session.
std::string EngineStateSeedLine();

// "Setup" byte 646 = 1: pages change without their slide. On the virtual
// clock the GUI loop runs about one pass a millisecond of platform time and
// a slide draws a frame in each, so a run that opens many pages spares the
// frames of every slide.
constexpr int kSetupInstantPages = 646;

// The value of "key" in a flat JSON object line: the string without quotes,
// or the raw number/literal; empty when absent.
std::string JsonField(const std::string& line, const std::string& key);

}  // namespace e2e
