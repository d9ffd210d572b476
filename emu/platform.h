// The whole host platform: one boot after another of a board, each from
// power-on with a fresh UEFI core, its platform modules and a fresh copy
// of every driver image. Tests create a Platform in-process; velk-emu is a
// thin program over it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "emu/board_description.h"
#include "emu/core/core.h"
#include "emu/devices/ata_security.h"

namespace emu {

class Runtime;
class FirmwareVolumes;
class Hii;
class Consoles;
class Board;
class BootDevices;
class HddSecurityDrivers;

enum class DisplayKind { Auto, Headless, Window };

struct PlatformConfig {
  BoardDescription BoardDesc;
  std::string NvramPath;      // empty: variables in memory only
  std::string StateDir;       // where drive images live; empty: in memory
  std::string ExtraSeedPath;  // --seed FILE: applied after the board's seed when the NVRAM is created
  bool NoBoardSeed = false;   // --no-board-seed: the board's seed is never applied
  ClockMode ClockKind = ClockMode::Real;
  DisplayKind Display = DisplayKind::Auto;
  std::string RecordPath;     // --record FILE
  std::string ScriptPath;     // --script FILE
  std::string PostPopupsPath;  // --post-popups FILE: popups the board shows during POST
  std::string OutputDir = ".";  // screenshots
  std::string ExitScreenshot = "velk-emu-exit.png";  // headless: written at the end of every boot
  bool LogStatusCodes = false;
  unsigned MaxBoots = 16;
  // Headless, no script: how long the boot phase waits before the run ends.
  uint64_t IdleEndMs = 3000;
  // On the virtual clock, a boot that runs this long in platform time ends
  // (a firmware polling forever on periodic timers would never go idle).
  uint64_t VirtualTimeLimitMs = 30 * 60 * 1000;
  // --send-form NAME: form driver NAME ("none": three lists without forms)
  // calls SendForm in the boot phase, before the driver's RunPostAndBoot.
  std::vector<std::string> SendFormAtBoot;
};

class FormDrivers;

// What the boot phase sees of the platform of the current boot.
struct BootContext {
  Core* TheCore = nullptr;
  Runtime* TheRuntime = nullptr;
  FirmwareVolumes* Volumes = nullptr;
  Hii* TheHii = nullptr;
  Consoles* TheConsoles = nullptr;
  Board* TheBoard = nullptr;
  BootDevices* Devices = nullptr;
  FormDrivers* Forms = nullptr;
};

class Platform {
 public:
  explicit Platform(PlatformConfig cfg);
  ~Platform();

  // One boot from power-on. Returns how it ended.
  BootEnd RunOneBoot();
  // Boots again after every reset, up to MaxBoots; returns the last end.
  BootEnd Run();

  Recorder& GetRecorder() { return Rec_; }
  unsigned BootCount() const { return Boots_; }

  // Test hooks. AfterModules runs once the platform modules exist, before
  // the drivers of the firmware volumes are dispatched; BootPhase replaces
  // the default boot-device-selection phase.
  std::function<void(BootContext&)> AfterModules;
  std::function<void(BootContext&)> BootPhase;

 private:
  void DispatchDrivers(BootContext& ctx);
  void LoadQueuedDrivers(EFI_BOOT_SERVICES* bs, EFI_HANDLE parent);
  void StartQueuedDrivers(EFI_BOOT_SERVICES* bs);
  // Connects every controller, then hands the boot to the driver's POST
  // manager (RunPostAndBoot); when that returns or is missing, waits as
  // WaitForTheRunToEnd says.
  void DefaultBootPhase(BootContext& ctx);
  void WaitForTheRunToEnd(BootContext& ctx);

  PlatformConfig Cfg_;
  Recorder Rec_;
  unsigned Boots_ = 0;
  std::vector<uint8_t> Cmos_;  // kept across boots
  // The security state of drives whose blocks live in memory, across boots.
  std::map<std::string, AtaSecurity::Stored> DriveSecurity_;
  // The drivers of the firmware volume, loaded and then started in this
  // order (Image null when the load failed).
  struct QueuedDriver {
    EFI_HANDLE Image;
    std::string Name;
    std::vector<uint8_t> Path;  // the file's device path
  };
  std::vector<QueuedDriver> DispatchQueue_;
};

}  // namespace emu
