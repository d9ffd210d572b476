// A fixture for the boot launch tests: the boot fixture's platform with
// disks (a device path, Block I/O and a Simple File System held in memory on
// one handle), simulated boot images that record what they saw while they
// ran, and builders of hard-drive and USB device-path nodes.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/boot/testing/boot_test_fixture.h"
#include "engine/core/driver_globals.h"
#include "engine/core/post_flow_state.h"
#include "engine/post/boot_launch.h"
#include "engine/boot/bbs_priorities.h"
#include "engine/post/graphics_screen.h"
#include "engine/post/power_on_screen.h"
#include "engine/post/shell_watch.h"
#include "engine/post/text_screen_buffer.h"
#include "gui/runtime/image/testing/memory_file_system_test_support.h"
#include "uefi/protocol/block_io.h"
#include "uefi/protocol/loaded_image.h"

namespace launchtest {

using boottest::Bytes;
using boottest::Cat;
using boottest::EndNode;
using boottest::Node;
using boottest::Put16;
using boottest::Put32;

inline Bytes PciNode(uint8_t device) { return Node(1, 1, {0, device}); }
inline Bytes FileNode(const std::u16string& file) { return Node(4, 4, boottest::Wide(file)); }
// A GPT hard-drive node: partition number, start, size, signature (16 bytes
// from Seed), MBR type 2, signature type 2.
inline Bytes HardDriveNode(uint32_t partition, uint8_t seed, uint8_t signatureType = 2) {
  Bytes body;
  Put32(&body, partition);
  for (int i = 0; i < 16; ++i) body.push_back(0);  // start and size
  for (int i = 0; i < 16; ++i) body.push_back((uint8_t)(seed + i));
  body.push_back(2);
  body.push_back(signatureType);
  return Node(4, 1, body);
}
inline Bytes UsbClassNode(uint16_t vendor, uint16_t product, uint8_t cls, uint8_t sub, uint8_t proto) {
  Bytes body;
  Put16(&body, vendor);
  Put16(&body, product);
  body.push_back(cls);
  body.push_back(sub);
  body.push_back(proto);
  return Node(3, 15, body);
}
inline Bytes UsbWwidNode(uint16_t vendor, uint16_t product, const std::u16string& serial) {
  Bytes body;
  Put16(&body, 0);  // interface
  Put16(&body, vendor);
  Put16(&body, product);
  for (char16_t c : serial) Put16(&body, (uint16_t)c);
  return Node(3, 16, body);
}

// The bytes of a simulated image file that runs the image registered as Name.
inline Bytes SimulatedImage(const std::string& name) {
  Bytes b(emu::kSimulatedImageMagic, emu::kSimulatedImageMagic + sizeof emu::kSimulatedImageMagic);
  b.insert(b.end(), name.begin(), name.end());
  b.push_back(0);
  return b;
}

// What a simulated image saw while it ran.
struct ImageRun {
  int Runs = 0;
  bool BootCurrentPresent = false;
  uint16_t BootCurrent = 0;
  UINT64 PostStateSeen = 0;
  EFI_TPL Tpl = 0;
  Bytes LoadOptions;
};

// One disk: a device path, Block I/O (block reads counted) and a file system
// in memory, all on the file system's handle.
struct Disk {
  struct BlockIoWithOwner {
    EFI_BLOCK_IO_PROTOCOL Protocol;
    Disk* Owner;
  };
  EFI_BOOT_SERVICES* Bs;
  memfstest::MemoryFileSystem Fs;
  Bytes Path;
  EFI_BLOCK_IO_MEDIA Media = {};
  BlockIoWithOwner BlockIo = {};
  int BlockReads = 0;

  static EFI_STATUS EFIAPI ReadBlocks(EFI_BLOCK_IO_PROTOCOL* This, UINT32, EFI_LBA, UINTN Size, VOID* Buffer) {
    reinterpret_cast<BlockIoWithOwner*>(This)->Owner->BlockReads++;
    memset(Buffer, 0, Size);
    return EFI_SUCCESS;
  }
  Disk(EFI_BOOT_SERVICES* B, Bytes DevicePath, bool Partition) : Bs(B), Fs(B), Path(std::move(DevicePath)) {
    Media.BlockSize = 512;
    Media.MediaPresent = TRUE;
    Media.RemovableMedia = !Partition;
    Media.LogicalPartition = Partition ? TRUE : FALSE;
    BlockIo.Protocol.Media = &Media;
    BlockIo.Protocol.ReadBlocks = ReadBlocks;
    BlockIo.Owner = this;
    EFI_HANDLE h = Fs.Handle();
    Bs->InstallProtocolInterface(&h, GuidPtr(gEfiDevicePathProtocolGuid), EFI_NATIVE_INTERFACE, Path.data());
    Bs->InstallProtocolInterface(&h, GuidPtr(gEfiBlockIoProtocolGuid), EFI_NATIVE_INTERFACE, &BlockIo.Protocol);
  }
  ~Disk() {
    Bs->UninstallProtocolInterface(Fs.Handle(), GuidPtr(gEfiBlockIoProtocolGuid), &BlockIo.Protocol);
    Bs->UninstallProtocolInterface(Fs.Handle(), GuidPtr(gEfiDevicePathProtocolGuid), Path.data());
  }
  Disk(const Disk&) = delete;
  Disk& operator=(const Disk&) = delete;
  EFI_HANDLE Handle() const { return Fs.Handle(); }
};

class LaunchTest : public boottest::BootTest {
 protected:
  std::map<std::string, ImageRun> Runs;
  std::vector<std::unique_ptr<Disk>> Disks;
  EFI_ACPI_BOOT_GRAPHICS_RESOURCE_TABLE* ShownLogoTable = nullptr;

  void SetUp() override {
    BootTest::SetUp();
    // The test platform's driver handle is no image the loader knows; the
    // launched images get the platform's own image as their parent.
    gImageHandle = P().core().PlatformImageHandle();
    PostState = 3;
    BootFlowValue = 0;
    gLastStartedImage = nullptr;
    gShellWatchEvents[0] = gShellWatchEvents[1] = nullptr;
    gGraphicsOutput = Platform_->consoles().Gop();
    gPowerOnScreenWidth = gPowerOnScreenHeight = 0;
    gTextRows = 31;
    gTextColumns = 100;
    gPendingScreen = gShownScreen = nullptr;
    AllocateScreenBuffers(0);
    gDirtyFirstRow = gDirtyLastRow = TEXT_SCREEN_NO_DIRTY_ROW;
      // A boot-logo table marked as shown (no ACPI protocol: only the engine's copy changes).
    gBootLogoTable = (EFI_ACPI_BOOT_GRAPHICS_RESOURCE_TABLE*)PoolAllocZeroed(sizeof *gBootLogoTable);
    gBootLogoTable->Status = 1;
  }
  void TearDown() override {
    CloseShellWatches();
    Disks.clear();
    FreePoolAndClear(&gBootLogoTable);
    FreePoolAndClear(&gPendingScreen);
    FreePoolAndClear(&gShownScreen);
    gGraphicsOutput = nullptr;
    PostState = 0;
    BootFlowValue = 0;
    BootTest::TearDown();
  }

  emu::DriverTestPlatform& P() { return *Platform_; }

  // Registers a simulated image that records its run and returns Result;
  // During runs inside the image before it returns.
  void AddImage(const std::string& name, EFI_STATUS result, std::function<void(EFI_HANDLE)> during = nullptr) {
    P().core().RegisterSimulatedImage(name, [this, name, result, during](EFI_HANDLE image, EFI_SYSTEM_TABLE* st) {
      ImageRun& run = Runs[name];
      run.Runs++;
      Bytes current;
      run.BootCurrentPresent = P().GetVariable(u"BootCurrent", gEfiGlobalVariableGuid, &current);
      if (current.size() == 2) run.BootCurrent = (uint16_t)(current[0] | (current[1] << 8));
      run.PostStateSeen = PostState;
      run.Tpl = P().core().CurrentTpl();
      EFI_LOADED_IMAGE_PROTOCOL* loaded = nullptr;
      if (st->BootServices->HandleProtocol(image, GuidPtr(gEfiLoadedImageProtocolGuid), (VOID**)&loaded) ==
              EFI_SUCCESS &&
          loaded->LoadOptions != nullptr)
        run.LoadOptions.assign((uint8_t*)loaded->LoadOptions, (uint8_t*)loaded->LoadOptions + loaded->LoadOptionsSize);
      if (during) during(image);
      return result;
    });
  }
  Disk& AddDisk(const Bytes& path, bool partition) {
    Disks.push_back(std::make_unique<Disk>(P().bs(), path, partition));
    return *Disks.back();
  }
  // A Boot#### option with that path and optional data, enumerated.
  void AddBootOption(uint16_t number, const Bytes& path, const Bytes& optional = {}) {
    SetBoot(number, boottest::LoadOption(1, u"Option", path, optional));
  }
  int RunsOf(const std::string& name) { return Runs.count(name) ? Runs[name].Runs : 0; }
  static EFI_DEVICE_PATH_PROTOCOL* DevPath(const Bytes& b) { return (EFI_DEVICE_PATH_PROTOCOL*)b.data(); }
  bool BootCurrentExists() {
    Bytes current;
    return P().GetVariable(u"BootCurrent", gEfiGlobalVariableGuid, &current);
  }
};

}  // namespace launchtest
