// The drive-security interfaces of the firmware driver that sends the ATA
// security commands: HDD_SECURITY_PROTOCOL announces the driver (one on
// every drive it serves) and HDD_SECURITY_INTERFACE is the per-drive
// interface the setup engine works with.
//
// A password buffer holds up to 32 ASCII characters, zero-filled to 33
// bytes. Type 0 is the user password, 1 the master password.
#pragma once

#include "uefi/uefi_base.h"

inline constexpr EFI_GUID gHddSecurityProtocolGuid = {
    0xAD77AE29, 0x4C20, 0x4FDD, {0x85, 0x04, 0x81, 0x76, 0x61, 0x9B, 0x67, 0x6A}};
inline constexpr EFI_GUID gHddSecurityInterfaceGuid = {
    0xF4F63529, 0x281E, 0x4040, {0xA3, 0x13, 0xC1, 0xD6, 0x76, 0x63, 0x84, 0xBE}};

constexpr UINTN HDD_PASSWORD_CHARS = 32;
constexpr UINTN HDD_PASSWORD_BUFFER_BYTES = HDD_PASSWORD_CHARS + 1;
constexpr UINT16 HDD_PASSWORD_USER = 0;
constexpr UINT16 HDD_PASSWORD_MASTER = 1;

// GetSecurityStatus bits.
constexpr UINT16 HDD_SECURITY_SUPPORTED = 0x0001;
constexpr UINT16 HDD_SECURITY_ENABLED = 0x0002;
constexpr UINT16 HDD_SECURITY_LOCKED = 0x0004;
constexpr UINT16 HDD_SECURITY_FROZEN = 0x0008;
constexpr UINT16 HDD_SECURITY_COUNT_EXPIRED = 0x0010;

// GetPasswordFlags bits the engine reads.
constexpr UINT32 HDD_PASSWORD_FLAG_MASTER_SETTABLE = 0x00010000;  // bit 16
constexpr UINT32 HDD_PASSWORD_FLAG_USER_SET = 0x00020000;         // bit 17

// Bus types of the interface.
constexpr UINT32 HDD_SECURITY_BUS_PLAIN = 0;
constexpr UINT32 HDD_SECURITY_BUS_IDE_CHANNEL = 1;  // behind a controller that answers Disk Info WhichIde
constexpr UINT32 HDD_SECURITY_BUS_MODEL_ONLY = 2;

// Where the drive's model name is reached from the device record: the
// entry pointer at these offsets (for bus type 2 inside the record that
// the pointer at kHddRecordInnerRecordOffset designates), then the UTF-16
// string pointer at byte 8 of the entry.
constexpr UINTN kHddModelEntryOffsetPlain = 0x2A0;
constexpr UINTN kHddModelEntryOffsetIde = 0x228;
constexpr UINTN kHddModelEntryOffsetModelOnly = 0x178;
constexpr UINTN kHddRecordInnerRecordOffset = 40;
constexpr UINTN kHddModelEntryStringOffset = 8;

struct HDD_SECURITY_INTERFACE;

typedef EFI_STATUS(EFIAPI* HDD_GET_SECURITY_STATUS)(IN HDD_SECURITY_INTERFACE* This, OUT UINT16* Status);
typedef EFI_STATUS(EFIAPI* HDD_SET_PASSWORD)(IN HDD_SECURITY_INTERFACE* This, IN UINT16 Type, IN UINT8* Password,
                                              IN UINT16 Revision);
typedef EFI_STATUS(EFIAPI* HDD_UNLOCK_PASSWORD)(IN HDD_SECURITY_INTERFACE* This, IN UINT16 Type, IN UINT8* Password);
typedef EFI_STATUS(EFIAPI* HDD_DISABLE_PASSWORD)(IN HDD_SECURITY_INTERFACE* This, IN UINT16 Type,
                                                  IN UINT8* Password);
typedef EFI_STATUS(EFIAPI* HDD_FREEZE_LOCK)(IN HDD_SECURITY_INTERFACE* This);
typedef EFI_STATUS(EFIAPI* HDD_RESERVED_OPERATION)(IN HDD_SECURITY_INTERFACE* This);
typedef EFI_STATUS(EFIAPI* HDD_GET_PASSWORD_FLAGS)(IN HDD_SECURITY_INTERFACE* This, OUT UINT32* Flags);

struct HDD_SECURITY_INTERFACE {
  HDD_GET_SECURITY_STATUS GetSecurityStatus;  // operation 1
  HDD_SET_PASSWORD SetPassword;               // 2
  HDD_UNLOCK_PASSWORD UnlockPassword;         // 3
  HDD_DISABLE_PASSWORD DisablePassword;       // 4
  HDD_FREEZE_LOCK FreezeLock;                 // 5
  HDD_RESERVED_OPERATION Reserved;            // 6
  HDD_GET_PASSWORD_FLAGS GetPasswordFlags;    // 7
  VOID* DeviceRecord;                         // byte 56: the bus driver's record of the drive
  UINT32 BusType;                             // byte 64
  UINT32 Reserved2;
  VOID* EngineDriveCount;                     // byte 72: written by the setup engine
  VOID* EngineDriveRecords;                   // byte 80: written by the setup engine
};
static_assert(offsetof(HDD_SECURITY_INTERFACE, DeviceRecord) == 56, "device record at 56");
static_assert(offsetof(HDD_SECURITY_INTERFACE, BusType) == 64, "bus type at 64");
static_assert(offsetof(HDD_SECURITY_INTERFACE, EngineDriveCount) == 72, "drive count at 72");
static_assert(offsetof(HDD_SECURITY_INTERFACE, EngineDriveRecords) == 80, "records at 80");

// The announcement carries no operation of its own.
struct HDD_SECURITY_PROTOCOL {
  UINT32 Revision;
};
