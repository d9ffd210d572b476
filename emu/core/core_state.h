// The state behind emu::Core, shared by the core's implementation files
// (not for other modules): the services' parts and how they are wired.
#pragma once

#include <csetjmp>
#include <vector>

#include "emu/core/controller_connector.h"
#include "emu/core/core.h"
#include "emu/core/event_manager.h"
#include "emu/core/handle_database.h"
#include "emu/core/hob_list.h"
#include "emu/core/image_manager.h"
#include "emu/core/memory_services.h"
#include "emu/core/scratch_arena.h"
#include "emu/core/system_tables.h"
#include "uefi/protocol/device_path_to_text.h"

namespace emu {

struct Core::State {
  State(Core& owner, Clock& clock, Recorder& rec);

  // Where RunBoot waits for EndBoot.
  struct BootFrame {
    jmp_buf Jump;
    size_t ScratchMark;
    size_t StartDepth;
    EFI_TPL Tpl;
  };

  Core& Owner;
  Clock& Clk;
  Recorder& Rec;
  ScratchArena Scratch;
  MemoryServices Memory;
  EventManager Events;
  HandleDatabase Handles;
  ControllerConnector Connector;
  SystemTables Tables;
  ImageManager Images;
  HobList Hobs;
  EFI_PHYSICAL_ADDRESS HobAddress = 0;
  UINTN HobPages = 0;
  EFI_DEVICE_PATH_TO_TEXT_PROTOCOL DevicePathText{};
  EFI_HANDLE PlatformImage = nullptr;
  EFI_HANDLE PlatformServices = nullptr;  // carries the device path to text protocol
  std::vector<BootFrame*> Boots;
  BootEnd Ending;
  UINT64 MonotonicCount = 0;
  bool BootServicesExited = false;

  // Publishes the HOB list (again, after a change) and the ACPI and SMBIOS tables.
  void PublishHobList();
  void PublishFirmwareTables();
  // Adds, replaces or deletes a configuration table, then signals its event group.
  EFI_STATUS InstallConfigurationTable(const EFI_GUID* guid, VOID* table);
  EFI_STATUS ExitBootServices(EFI_HANDLE imageHandle, UINTN mapKey);
};

// The state of the current Core (aborts when there is none).
Core::State& CoreState();

// Fills the boot services table with the platform's services.
void FillBootServices(EFI_BOOT_SERVICES* bs);

}  // namespace emu
