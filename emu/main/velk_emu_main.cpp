// velk-emu: runs a board on the host platform. With no arguments it boots
// the reference board: in a window when a display is available, otherwise
// headless with a screenshot at the end of every boot.
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "emu/platform.h"

#ifndef VELK_DEFAULT_BOARD
// Turns the command line into a PlatformConfig, runs the platform and prints how the last boot
// ended. The order of steps matters: options are read first, the board file then fills BoardDesc,
// command-line overrides replace parts of it, and the default NVRAM path is built from the board's
// name. The configuration must be complete before Platform is constructed from it. The exit code
// is 1 for a fatal end, 2 for a bad command line or board, and 0 otherwise.
#define VELK_DEFAULT_BOARD ""
#endif
#ifndef VELK_DEFAULT_STATE_DIR
#define VELK_DEFAULT_STATE_DIR "."
#endif

static void Usage() {
  // The %s in the --nvram line is filled with the state directory passed last.
  fprintf(stderr,
          "usage: velk-emu [options]\n"
          "  --board FILE        board description (default: the reference board)\n"
          "  --fd FILE           firmware image, instead of the board's\n"
          "  --nvram FILE        NVRAM store (default: %s/<board>.vars)\n"
          "  --fresh             start from a fresh NVRAM (the board's seed)\n"
          "  --seed FILE         when the NVRAM is created, apply FILE after the board's seed\n"
          "                      (nvram_seed.txt format, plus `NAME GUID delete` lines)\n"
          "  --no-board-seed     start from a fresh NVRAM without the board's seed\n"
          "  --no-nvram          keep variables (and drive images) in memory only\n"
          "  --script FILE       scripted input (keys, pointer, waits, screenshots, stop)\n"
          "  --post-popups FILE  popups the board shows through the POST manager while POST\n"
          "                      runs (grammar at the top of emu/board_post_popups.h)\n"
          "  --record FILE       append a JSON line for every platform event\n"
          "  --headless          no window; screenshots to --out\n"
          "  --window            an SDL window (fails without a display)\n"
          "  --virtual-clock     deterministic platform time (tests)\n"
          "  --out DIR           where screenshots go (default .)\n"
          "  --log               print status codes to stderr\n"
          "  --max-boots N       stop after N boots (default 16)\n"
          "  --send-form NAME    form driver NAME calls SendForm for its forms before the POST\n"
          "                      (\"none\": three package lists without forms); repeatable\n"
          "  --boot-mode N       the hand-off boot mode (e.g. 0x12 flash update)\n",
          VELK_DEFAULT_STATE_DIR);
}

int main(int argc, char** argv) {
  emu::PlatformConfig cfg;
  std::string boardPath = VELK_DEFAULT_BOARD, fdPath, nvram, bootMode;
  bool fresh = false, noNvram = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the next argument whatever it looks like, so "--out --log" makes "--log" the
    // directory. ++i moves the outer loop past it, and a missing value ends the program with 2.
    auto value = [&](std::string* out) {
      if (i + 1 >= argc) {
        fprintf(stderr, "velk-emu: %s needs a value\n", a.c_str());
        exit(2);
      }
      *out = argv[++i];
    };
    std::string v;
    // Numbers are read with base 0, so 16 and 0x10 mean the same, and text that is not a number
    // gives 0. --no-board-seed also sets fresh, as an existing store could already hold seeded
    // variables.
    if (a == "--board") value(&boardPath);
    else if (a == "--fd") value(&fdPath);
    else if (a == "--nvram") value(&nvram);
    else if (a == "--fresh") fresh = true;
    else if (a == "--seed") value(&cfg.ExtraSeedPath);
    else if (a == "--no-board-seed") { cfg.NoBoardSeed = true; fresh = true; }
    else if (a == "--no-nvram") noNvram = true;
    else if (a == "--script") value(&cfg.ScriptPath);
    else if (a == "--post-popups") value(&cfg.PostPopupsPath);
    else if (a == "--record") value(&cfg.RecordPath);
    else if (a == "--headless") cfg.Display = emu::DisplayKind::Headless;
    else if (a == "--window") cfg.Display = emu::DisplayKind::Window;
    else if (a == "--virtual-clock") cfg.ClockKind = emu::ClockMode::Virtual;
    else if (a == "--out") value(&cfg.OutputDir);
    else if (a == "--log") cfg.LogStatusCodes = true;
    else if (a == "--max-boots") { value(&v); cfg.MaxBoots = (unsigned)strtoul(v.c_str(), nullptr, 0); }
    else if (a == "--send-form") { value(&v); cfg.SendFormAtBoot.push_back(v); }
    else if (a == "--boot-mode") value(&bootMode);
    else if (a == "--help" || a == "-h") { Usage(); return 0; }
    else { fprintf(stderr, "velk-emu: unknown option %s\n", a.c_str()); Usage(); return 2; }
  }

  std::string error;
  if (boardPath.empty() || !emu::LoadBoardDescription(boardPath, &cfg.BoardDesc, &error)) {
    fprintf(stderr, "velk-emu: %s\n", boardPath.empty() ? "no board description" : error.c_str());
    return 2;
  }
  // These come after the load so that the command line wins over the board file.
  if (!fdPath.empty()) cfg.BoardDesc.FirmwareImage = fdPath;
  if (!bootMode.empty()) cfg.BoardDesc.BootMode = (uint32_t)strtoul(bootMode.c_str(), nullptr, 0);
  // With --no-nvram, StateDir and NvramPath stay as PlatformConfig sets them, and --fresh removes
  // nothing.
  if (!noNvram) {
    // mkdir fails when the directory already exists, so its result is not checked; it creates only
    // the last part of the path.
    mkdir(VELK_DEFAULT_STATE_DIR, 0755);
    cfg.StateDir = VELK_DEFAULT_STATE_DIR;  // the drive images
    if (nvram.empty()) nvram = std::string(VELK_DEFAULT_STATE_DIR) + "/" + cfg.BoardDesc.Name + ".vars";
    // The store and its ".rtc" companion both go before the platform is constructed. remove merely
    // fails on a file that is not there, as on a first run.
    if (fresh) {
      remove(nvram.c_str());
      remove((nvram + ".rtc").c_str());
    }
    cfg.NvramPath = nvram;
  }

  emu::Platform platform(cfg);
  emu::BootEnd end = platform.Run();
  fprintf(stderr, "velk-emu: %u boot(s); the last ended: %s%s%s\n", platform.BootCount(),
          emu::BootEndReasonName(end.Reason), end.Detail.empty() ? "" : " - ", end.Detail.c_str());
  return end.Reason == emu::BootEndReason::Fatal ? 1 : 0;
}
