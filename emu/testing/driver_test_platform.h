// A fresh in-process platform for the driver's unit tests: a UEFI core on
// the virtual clock, memory-only variables, the board, HII and headless
// consoles, with the driver's globals pointing at its system table as if
// the driver had just been started by the platform.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "emu/board/board.h"
#include "emu/console/consoles.h"
#include "emu/core/core.h"
#include "emu/fv/firmware_volumes.h"
#include "emu/hii/hii.h"
#include "emu/runtime/runtime.h"

namespace emu {

struct DriverTestOptions {
  bool Consoles = true;          // install the headless consoles
  bool GopDevicePath = true;     // the display's Graphics Output has a device path
  std::string NvramPath;         // empty: memory only
  // The display's modes (empty: the consoles' default list); the display
  // starts in StartMode.
  std::vector<GopModeSize> DisplayModes;
  uint32_t StartMode = 1;
};

class DriverTestPlatform {
 public:
  explicit DriverTestPlatform(const DriverTestOptions& opt = {});
  ~DriverTestPlatform();
  DriverTestPlatform(const DriverTestPlatform&) = delete;
  DriverTestPlatform& operator=(const DriverTestPlatform&) = delete;

  Core& core() { return *Core_; }
  Runtime& runtime() { return *Runtime_; }
  Board& board() { return *Board_; }
  Hii& hii() { return *Hii_; }
  Consoles& consoles() { return *Consoles_; }
  FirmwareVolumes& volumes() { return *Volumes_; }
  Recorder& recorder() { return Rec_; }
  EFI_SYSTEM_TABLE* st() { return Core_->SystemTable(); }
  EFI_BOOT_SERVICES* bs() { return Core_->BootServices(); }
  EFI_RUNTIME_SERVICES* rt() { return Core_->RuntimeServices(); }

  // The image handle the driver's globals were set to: a handle carrying a
  // Loaded Image protocol (no file unless LoadDriverFile set one).
  EFI_HANDLE image() { return Image_; }

  // Publishes `fd` and points the Loaded Image of image() at the file
  // `fileName` of its first volume, as the image loader would for a driver
  // loaded from that file. False when the image is not a valid volume.
  bool LoadDriverFile(std::vector<uint8_t> fd, const EFI_GUID& fileName);

  // Host access to variables (no records, no driver involvement).
  EFI_STATUS SetVariable(const std::u16string& name, const EFI_GUID& guid, UINT32 attributes,
                         const std::vector<uint8_t>& data);
  bool GetVariable(const std::u16string& name, const EFI_GUID& guid, std::vector<uint8_t>* data,
                   UINT32* attributes = nullptr);

  // Runs fn so that a reset, an idle wait or any other end of the boot
  // inside it returns here instead of leaving the test.
  BootEnd Run(const std::function<void()>& fn) { return Core_->RunBoot(fn); }

 private:
  Clock Clock_{ClockMode::Virtual};
  Recorder Rec_;
  std::unique_ptr<Core> Core_;
  std::unique_ptr<Runtime> Runtime_;
  std::unique_ptr<Board> Board_;
  std::unique_ptr<Hii> Hii_;
  std::unique_ptr<Consoles> Consoles_;
  std::unique_ptr<FirmwareVolumes> Volumes_;
  EFI_HANDLE Image_ = nullptr;
  std::vector<uint8_t> LoadedImageBuf_;
  std::vector<uint8_t> FilePath_;
};

}  // namespace emu
