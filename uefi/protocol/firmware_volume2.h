// EFI_FIRMWARE_VOLUME2_PROTOCOL: files and sections of a firmware volume.
#pragma once

#include "uefi/uefi_base.h"

inline constexpr EFI_GUID gEfiFirmwareVolume2ProtocolGuid = {
    0x220E73B6, 0x6BDB, 0x4413, {0x84, 0x05, 0xB9, 0x74, 0xB1, 0x08, 0x61, 0x9A}};

typedef UINT8 EFI_FV_FILETYPE;
typedef UINT32 EFI_FV_FILE_ATTRIBUTES;
typedef UINT64 EFI_FV_ATTRIBUTES;
typedef UINT8 EFI_SECTION_TYPE;

constexpr EFI_FV_FILETYPE EFI_FV_FILETYPE_ALL = 0x00;
constexpr EFI_FV_FILETYPE EFI_FV_FILETYPE_RAW = 0x01;
constexpr EFI_FV_FILETYPE EFI_FV_FILETYPE_FREEFORM = 0x02;
constexpr EFI_FV_FILETYPE EFI_FV_FILETYPE_SECURITY_CORE = 0x03;
constexpr EFI_FV_FILETYPE EFI_FV_FILETYPE_PEI_CORE = 0x04;
constexpr EFI_FV_FILETYPE EFI_FV_FILETYPE_DXE_CORE = 0x05;
constexpr EFI_FV_FILETYPE EFI_FV_FILETYPE_PEIM = 0x06;
constexpr EFI_FV_FILETYPE EFI_FV_FILETYPE_DRIVER = 0x07;
constexpr EFI_FV_FILETYPE EFI_FV_FILETYPE_COMBINED_PEIM_DRIVER = 0x08;
constexpr EFI_FV_FILETYPE EFI_FV_FILETYPE_APPLICATION = 0x09;
constexpr EFI_FV_FILETYPE EFI_FV_FILETYPE_MM = 0x0A;
constexpr EFI_FV_FILETYPE EFI_FV_FILETYPE_FIRMWARE_VOLUME_IMAGE = 0x0B;
constexpr EFI_FV_FILETYPE EFI_FV_FILETYPE_FFS_PAD = 0xF0;

enum EFI_FV_WRITE_POLICY : UINT32 { EFI_FV_UNRELIABLE_WRITE = 0, EFI_FV_RELIABLE_WRITE = 1 };

struct EFI_FV_WRITE_FILE_DATA {
  EFI_GUID* NameGuid;
  EFI_FV_FILETYPE Type;
  EFI_FV_FILE_ATTRIBUTES FileAttributes;
  VOID* Buffer;
  UINT32 BufferSize;
};

struct EFI_FIRMWARE_VOLUME2_PROTOCOL;

typedef EFI_STATUS(EFIAPI* EFI_FV_GET_ATTRIBUTES)(IN CONST EFI_FIRMWARE_VOLUME2_PROTOCOL* This,
                                                  OUT EFI_FV_ATTRIBUTES* FvAttributes);
typedef EFI_STATUS(EFIAPI* EFI_FV_SET_ATTRIBUTES)(IN CONST EFI_FIRMWARE_VOLUME2_PROTOCOL* This,
                                                  IN OUT EFI_FV_ATTRIBUTES* FvAttributes);
typedef EFI_STATUS(EFIAPI* EFI_FV_READ_FILE)(IN CONST EFI_FIRMWARE_VOLUME2_PROTOCOL* This, IN CONST EFI_GUID* NameGuid,
                                             IN OUT VOID** Buffer, IN OUT UINTN* BufferSize,
                                             OUT EFI_FV_FILETYPE* FoundType,
                                             OUT EFI_FV_FILE_ATTRIBUTES* FileAttributes,
                                             OUT UINT32* AuthenticationStatus);
typedef EFI_STATUS(EFIAPI* EFI_FV_READ_SECTION)(IN CONST EFI_FIRMWARE_VOLUME2_PROTOCOL* This,
                                                IN CONST EFI_GUID* NameGuid, IN EFI_SECTION_TYPE SectionType,
                                                IN UINTN SectionInstance, IN OUT VOID** Buffer,
                                                IN OUT UINTN* BufferSize, OUT UINT32* AuthenticationStatus);
typedef EFI_STATUS(EFIAPI* EFI_FV_WRITE_FILE)(IN CONST EFI_FIRMWARE_VOLUME2_PROTOCOL* This, IN UINT32 NumberOfFiles,
                                              IN EFI_FV_WRITE_POLICY WritePolicy,
                                              IN EFI_FV_WRITE_FILE_DATA* FileData);
typedef EFI_STATUS(EFIAPI* EFI_FV_GET_NEXT_FILE)(IN CONST EFI_FIRMWARE_VOLUME2_PROTOCOL* This, IN OUT VOID* Key,
                                                 IN OUT EFI_FV_FILETYPE* FileType, OUT EFI_GUID* NameGuid,
                                                 OUT EFI_FV_FILE_ATTRIBUTES* Attributes, OUT UINTN* Size);
typedef EFI_STATUS(EFIAPI* EFI_FV_GET_INFO)(IN CONST EFI_FIRMWARE_VOLUME2_PROTOCOL* This,
                                            IN CONST EFI_GUID* InformationType, IN OUT UINTN* BufferSize,
                                            OUT VOID* Buffer);
typedef EFI_STATUS(EFIAPI* EFI_FV_SET_INFO)(IN CONST EFI_FIRMWARE_VOLUME2_PROTOCOL* This,
                                            IN CONST EFI_GUID* InformationType, IN UINTN BufferSize,
                                            IN CONST VOID* Buffer);

// ReadFile and ReadSection allocate *Buffer from the pool when it is NULL;
// otherwise they fill it up to *BufferSize and return EFI_WARN_BUFFER_TOO_SMALL.
struct EFI_FIRMWARE_VOLUME2_PROTOCOL {
  EFI_FV_GET_ATTRIBUTES GetVolumeAttributes;
  EFI_FV_SET_ATTRIBUTES SetVolumeAttributes;
  EFI_FV_READ_FILE ReadFile;
  EFI_FV_READ_SECTION ReadSection;
  EFI_FV_WRITE_FILE WriteFile;
  EFI_FV_GET_NEXT_FILE GetNextFile;
  UINT32 KeySize;
  EFI_HANDLE ParentHandle;
  EFI_FV_GET_INFO GetInfo;
  EFI_FV_SET_INFO SetInfo;
};
static_assert(offsetof(EFI_FIRMWARE_VOLUME2_PROTOCOL, KeySize) == 0x30, "fv2 layout");
static_assert(offsetof(EFI_FIRMWARE_VOLUME2_PROTOCOL, GetInfo) == 0x40, "fv2 layout");
