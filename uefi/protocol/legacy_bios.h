// EFI_LEGACY_BIOS_PROTOCOL of a compatibility BIOS: its BBS table of legacy
// boot devices, the IDE/SATA drive information array and the legacy boot.
// Only the members the setup program calls have full types; the others keep
// their slots.
#pragma once

#include "uefi/protocol/device_path.h"
#include "uefi/uefi_base.h"

inline constexpr EFI_GUID gEfiLegacyBiosProtocolGuid = {
    0xDB9A1E3D, 0x45CB, 0x4ABB, {0x85, 0x3B, 0xE5, 0x38, 0x7F, 0xDB, 0x2E, 0x2D}};

// BootPriority values.
constexpr UINT16 BBS_DO_NOT_BOOT_FROM = 0xFFFC;
constexpr UINT16 BBS_LOWEST_PRIORITY = 0xFFFD;
constexpr UINT16 BBS_UNPRIORITIZED_ENTRY = 0xFFFE;
constexpr UINT16 BBS_IGNORE_ENTRY = 0xFFFF;

// BBS device types.
constexpr UINT16 BBS_FLOPPY = 0x01;
constexpr UINT16 BBS_HARDDISK = 0x02;
constexpr UINT16 BBS_CDROM = 0x03;
constexpr UINT16 BBS_USB = 0x05;
constexpr UINT16 BBS_EMBED_NETWORK = 0x06;
constexpr UINT16 BBS_BEV_DEVICE = 0x80;

#pragma pack(push, 1)

// One legacy boot device (69 bytes).
struct BBS_TABLE {
  UINT16 BootPriority;
  UINT32 Bus;
  UINT32 Device;
  UINT32 Function;
  UINT8 Class;
  UINT8 SubClass;
  UINT16 MfgStringOffset;
  UINT16 MfgStringSegment;
  UINT16 DeviceType;
  UINT16 StatusFlags;
  UINT16 BootHandlerOffset;
  UINT16 BootHandlerSegment;
  UINT16 DescStringOffset;   // the ASCII description at segment * 16 + offset
  UINT16 DescStringSegment;
  UINT32 InitPerReserved;
  UINT32 AdditionalIrq13Handler;
  UINT32 AdditionalIrq18Handler;
  UINT32 AdditionalIrq19Handler;
  UINT32 AdditionalIrq40Handler;
  UINT8 AssignedDriveNumber;
  UINT32 AdditionalIrq41Handler;
  UINT32 AdditionalIrq46Handler;
  UINT32 IBV1;  // with IBV2: the EFI handle of the device
  UINT32 IBV2;
};

// One IDE channel: its master and slave identify data (1045 bytes).
struct HDD_INFO {
  UINT16 Status;
  UINT32 Bus;
  UINT32 Device;
  UINT32 Function;
  UINT16 CommandBaseAddress;
  UINT16 ControlBaseAddress;
  UINT16 BusMasterAddress;
  UINT8 HddIrq;
  UINT16 IdentifyDrive[2][256];  // master, slave
};

#pragma pack(pop)

static_assert(sizeof(BBS_TABLE) == 69, "BBS_TABLE is 69 bytes");
static_assert(offsetof(BBS_TABLE, DeviceType) == 20, "BBS device type");
static_assert(offsetof(BBS_TABLE, DescStringOffset) == 28, "BBS description");
static_assert(offsetof(BBS_TABLE, AssignedDriveNumber) == 52, "BBS drive number");
static_assert(offsetof(BBS_TABLE, IBV1) == 61, "BBS handle");
static_assert(sizeof(HDD_INFO) == 1045, "HDD_INFO is 1045 bytes");
static_assert(offsetof(HDD_INFO, IdentifyDrive) == 21, "master identify data");

// The handle a BBS entry keeps in IBV1 and IBV2.
inline EFI_HANDLE BbsEntryHandle(const BBS_TABLE* Entry) {
  return (EFI_HANDLE)(UINTN)((UINT64)Entry->IBV1 | ((UINT64)Entry->IBV2 << 32));
}

struct EFI_LEGACY_BIOS_PROTOCOL;

/**
  Boots the legacy device the BBS path names, in the BBS priorities set.
  Returns only when the boot failed.
**/
typedef EFI_STATUS(EFIAPI* EFI_LEGACY_BIOS_BOOT)(IN EFI_LEGACY_BIOS_PROTOCOL* This,
                                                 IN BBS_BBS_DEVICE_PATH* BootOption, IN UINT32 LoadOptionsSize,
                                                 IN VOID* LoadOptions);
/**
  The drive information array and the BBS table, both owned by the
  compatibility BIOS (the caller may change the BootPriority fields).
**/
typedef EFI_STATUS(EFIAPI* EFI_LEGACY_BIOS_GET_BBS_INFO)(IN EFI_LEGACY_BIOS_PROTOCOL* This, OUT UINT16* HddCount,
                                                         OUT HDD_INFO** HddInfo, OUT UINT16* BbsCount,
                                                         OUT BBS_TABLE** BbsTable);
typedef EFI_STATUS(EFIAPI* EFI_LEGACY_BIOS_UNUSED)();

struct EFI_LEGACY_BIOS_PROTOCOL {
  EFI_LEGACY_BIOS_UNUSED Int86;
  EFI_LEGACY_BIOS_UNUSED FarCall86;
  EFI_LEGACY_BIOS_UNUSED CheckPciRom;
  EFI_LEGACY_BIOS_UNUSED InstallPciRom;
  EFI_LEGACY_BIOS_BOOT LegacyBoot;
  EFI_LEGACY_BIOS_UNUSED UpdateKeyboardLedStatus;
  EFI_LEGACY_BIOS_GET_BBS_INFO GetBbsInfo;
  EFI_LEGACY_BIOS_UNUSED ShadowAllLegacyOproms;
  EFI_LEGACY_BIOS_UNUSED PrepareToBootEfi;
  EFI_LEGACY_BIOS_UNUSED GetLegacyRegion;
  EFI_LEGACY_BIOS_UNUSED CopyLegacyRegion;
  EFI_LEGACY_BIOS_UNUSED BootUnconventionalDevice;
};
