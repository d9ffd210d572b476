// Switching off the SATA software settings preservation of every drive
// that supports and has it, at setup exit (ENGINE_HOOK_SETUP_EXIT).
#include "engine/core/driver_globals.h"
#include "engine/core/engine_hook_handlers.h"
#include "engine/core/pool_memory.h"
#include "uefi/protocol/sata_device_bus.h"

namespace {

// Finds every handle with the SATA device bus protocol and sends a SET FEATURES command, which
// disables software settings preservation, to the drives on it that qualify.
// DisableSataSettingsPreservation locates the buses and DisableOnBus walks the device list of one
// bus. Buses and devices are handled as raw bytes, so every field is reached through an offset
// constant that must match the bus driver's layout.
constexpr UINT8 kAtaSetFeatures = 0xEF;
constexpr UINT8 kDisableSataFeature = 0x90;
constexpr UINT16 kSoftwareSettingsPreservation = 6;
constexpr UINT8 kDeviceFlagSataFeatures = 0x40;
constexpr UINT16 kFeatureSupported = 1u << 1;
constexpr UINT16 kFeatureDisabled = 1u << 2;
// A bus has few devices; a list that does not come back to its head within
// this many links is taken as broken.
constexpr UINTN kMaxSataDevicesPerBus = 32;

// Joins two bytes, low byte first, so 0x34 0x12 reads as 0x1234 at any alignment.
UINT16 ReadU16(const UINT8* At) { return (UINT16)(At[0] | (At[1] << 8)); }

VOID DisableOnBus(UINT8* Bus) {
  SATA_LIST_LINK* head = reinterpret_cast<SATA_LIST_LINK*>(Bus + kSataBusDeviceListOffset);
  SATA_BUS_SEND_COMMAND send = nullptr;
  MemCopy(&send, Bus + kSataBusCommandOffset, sizeof send);
  UINTN seen = 0;
  for (SATA_LIST_LINK* link = head->Forward; link != nullptr && link != head && seen < kMaxSataDevicesPerBus;
       link = link->Forward, ++seen) {
    // The link sits inside the device record, so stepping back by its offset gives the start of
    // the record.
    UINT8* device = reinterpret_cast<UINT8*>(link) - kSataDeviceLinkOffset;
    const UINT16 features = ReadU16(device + kSataDeviceFeaturesOffset);
    if (ReadU16(device + kSataDevicePortOffset) == 0xFFFF || (device[kSataDeviceFlagsOffset] & kDeviceFlagSataFeatures) == 0 ||
        (features & kFeatureSupported) == 0 || (features & kFeatureDisabled) != 0 || send == nullptr) {
      continue;
    }
    UINT8 command[kSataCommandBlockBytes] = {};
    command[kSataCommandFeaturesOffset] = kDisableSataFeature;
    // The 16-bit count is stored low byte first: 6 becomes 06 00.
    command[kSataCommandCountOffset] = kSoftwareSettingsPreservation & 0xFF;
    command[kSataCommandCountOffset + 1] = kSoftwareSettingsPreservation >> 8;
    command[kSataCommandOpcodeOffset] = kAtaSetFeatures;
    // The result is not looked at, so a drive that refuses the command does not keep the rest from
    // getting theirs.
    send(device, command);
  }
}

}  // namespace

UINTN DisableSataSettingsPreservation() {
  if (gBS == nullptr) return 0;
  UINTN count = 0;
  EFI_HANDLE* handles = nullptr;
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, GuidPtr(gSataDeviceBusProtocolGuid), nullptr, &count, &handles))) {
    return 0;
  }
  for (UINTN i = 0; i < count; ++i) {
    VOID* bus = nullptr;
    if (!EFI_ERROR(gBS->HandleProtocol(handles[i], GuidPtr(gSataDeviceBusProtocolGuid), &bus)) && bus != nullptr) {
      DisableOnBus(static_cast<UINT8*>(bus));
    }
  }
  gBS->FreePool(handles);
  // This counts the bus handles found, not the drives that were sent a command.
  return count;
}
