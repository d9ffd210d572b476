// The description of a board the emulator starts: a small "key = value"
// text file (boards/<name>/board.conf) naming its firmware image, NVRAM
// seed, display modes and devices. Paths are relative to the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace emu {

struct DisplayMode {
  uint32_t Width = 0;
  uint32_t Height = 0;
};

struct BoardDescription {
  std::string Name = "reference";
  std::string FirmwareImage;  // .fd
  std::string NvramSeed;      // seed applied at the first power-on
  std::vector<std::string> FormPackages;  // package lists of the board's form drivers
  std::vector<DisplayMode> DisplayModes;
  DisplayMode StartMode{1024, 768};
  uint64_t TscHz = 3000000000ULL;
  uint32_t BootMode = 0;  // HOB hand-off boot mode
};

// Parses `text` (the contents of a board.conf in directory `dir`). Unknown
// keys and malformed lines are errors: false, with `error` naming the line.
bool ParseBoardDescription(const std::string& text, const std::string& dir, BoardDescription* out,
                           std::string* error);
bool LoadBoardDescription(const std::string& path, BoardDescription* out, std::string* error);

}  // namespace emu
