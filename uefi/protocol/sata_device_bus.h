// SATA_DEVICE_BUS_PROTOCOL: the platform SATA bus driver's interface, known
// only by the places the engine reads: the head of its device list and its
// command operation; a device record links into the list at a fixed byte.
#pragma once

#include "uefi/uefi_base.h"

inline constexpr EFI_GUID gSataDeviceBusProtocolGuid = {
    0xB2FA4764, 0x3B6E, 0x43D3, {0x91, 0xDF, 0x87, 0xD1, 0x5A, 0x3E, 0x56, 0x68}};

struct SATA_LIST_LINK {
  SATA_LIST_LINK* Forward;
  SATA_LIST_LINK* Back;
};

constexpr UINTN kSataBusDeviceListOffset = 88;   // SATA_LIST_LINK, the list head
constexpr UINTN kSataBusCommandOffset = 0xB0;    // SATA_BUS_SEND_COMMAND
constexpr UINTN kSataDeviceLinkOffset = 920;     // SATA_LIST_LINK in a device record
constexpr UINTN kSataDevicePortOffset = 187;     // u16, 0xFFFF: no device
constexpr UINTN kSataDeviceFlagsOffset = 191;    // byte
constexpr UINTN kSataDeviceFeaturesOffset = 291; // u16
constexpr UINTN kSataBusInterfaceBytes = kSataBusCommandOffset + sizeof(VOID*);
constexpr UINTN kSataDeviceRecordBytes = kSataDeviceLinkOffset + sizeof(SATA_LIST_LINK);

// The command block: features at 12, the sector count (u16) at 14 and the
// command at 23; 49 bytes are passed.
constexpr UINTN kSataCommandBlockBytes = 49;
constexpr UINTN kSataCommandFeaturesOffset = 12;
constexpr UINTN kSataCommandCountOffset = 14;
constexpr UINTN kSataCommandOpcodeOffset = 23;

typedef EFI_STATUS(EFIAPI* SATA_BUS_SEND_COMMAND)(IN VOID* DeviceRecord, IN UINT8* CommandBlock);
