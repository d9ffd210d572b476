// EFI_FIRMWARE_VOLUME2_PROTOCOL: files and sections of a firmware volume.
#pragma once

#include "uefi/pi/firmware_file.h"
#include "uefi/pi/firmware_section.h"
#include "uefi/uefi_base.h"

// Declares the binary interface through which files, and sections inside them, are listed, read
// and written in a firmware volume. Calls go through function pointers in the protocol structure,
// which is itself passed as the first argument. GetNextFile yields file names as GUIDs together
// with sizes, and ReadFile or ReadSection then takes such a name and returns the data. Field order
// is the ABI, so members must not be moved or inserted.
inline constexpr EFI_GUID gEfiFirmwareVolume2ProtocolGuid = {
    0x220E73B6, 0x6BDB, 0x4413, {0x84, 0x05, 0xB9, 0x74, 0xB1, 0x08, 0x61, 0x9A}};

typedef UINT32 EFI_FV_FILE_ATTRIBUTES;
typedef UINT64 EFI_FV_ATTRIBUTES;

// Volume attributes as GetVolumeAttributes reports them.
constexpr EFI_FV_ATTRIBUTES EFI_FV2_READ_DISABLE_CAP = 0x0000000000000001ULL;
// A CAP bit tells that a state can be changed, the matching STATUS bit which state holds now. Test
// the STATUS bit before relying on access.
constexpr EFI_FV_ATTRIBUTES EFI_FV2_READ_ENABLE_CAP = 0x0000000000000002ULL;
constexpr EFI_FV_ATTRIBUTES EFI_FV2_READ_STATUS = 0x0000000000000004ULL;
constexpr EFI_FV_ATTRIBUTES EFI_FV2_WRITE_DISABLE_CAP = 0x0000000000000008ULL;
constexpr EFI_FV_ATTRIBUTES EFI_FV2_WRITE_ENABLE_CAP = 0x0000000000000010ULL;
constexpr EFI_FV_ATTRIBUTES EFI_FV2_WRITE_STATUS = 0x0000000000000020ULL;
constexpr EFI_FV_ATTRIBUTES EFI_FV2_LOCK_CAP = 0x0000000000000040ULL;
constexpr EFI_FV_ATTRIBUTES EFI_FV2_LOCK_STATUS = 0x0000000000000080ULL;
constexpr EFI_FV_ATTRIBUTES EFI_FV2_WRITE_POLICY_RELIABLE = 0x0000000000000100ULL;
constexpr EFI_FV_ATTRIBUTES EFI_FV2_READ_LOCK_CAP = 0x0000000000001000ULL;
constexpr EFI_FV_ATTRIBUTES EFI_FV2_READ_LOCK_STATUS = 0x0000000000002000ULL;
constexpr EFI_FV_ATTRIBUTES EFI_FV2_WRITE_LOCK_CAP = 0x0000000000004000ULL;
constexpr EFI_FV_ATTRIBUTES EFI_FV2_WRITE_LOCK_STATUS = 0x0000000000008000ULL;
// Five-bit field in bits 16 to 20, holding log2 of the volume's alignment: 0x000C0000 masked and
// shifted right by 16 gives 12, so 4096 bytes.
constexpr EFI_FV_ATTRIBUTES EFI_FV2_ALIGNMENT = 0x00000000001F0000ULL;

// File attributes as ReadFile and GetNextFile report them: the low bits
// hold log2 of the file data's alignment.
constexpr EFI_FV_FILE_ATTRIBUTES EFI_FV_FILE_ATTRIB_ALIGNMENT = 0x0000001F;
constexpr EFI_FV_FILE_ATTRIBUTES EFI_FV_FILE_ATTRIB_FIXED = 0x00000100;
constexpr EFI_FV_FILE_ATTRIBUTES EFI_FV_FILE_ATTRIB_MEMORY_MAPPED = 0x00000200;

// A reliable write must leave either the old or the new content usable if power fails midway.
// EFI_FV2_WRITE_POLICY_RELIABLE tells whether the volume offers it.
enum EFI_FV_WRITE_POLICY : UINT32 { EFI_FV_UNRELIABLE_WRITE = 0, EFI_FV_RELIABLE_WRITE = 1 };

struct EFI_FV_WRITE_FILE_DATA {
  EFI_GUID* NameGuid;
  EFI_FV_FILETYPE Type;
  EFI_FV_FILE_ATTRIBUTES FileAttributes;
  VOID* Buffer;
  // Zero asks WriteFile to delete the file that NameGuid names, so an empty buffer is not a
  // harmless no-op.
  UINT32 BufferSize;
};

struct EFI_FIRMWARE_VOLUME2_PROTOCOL;

typedef EFI_STATUS(EFIAPI* EFI_FV_GET_ATTRIBUTES)(IN CONST EFI_FIRMWARE_VOLUME2_PROTOCOL* This,
                                                  OUT EFI_FV_ATTRIBUTES* FvAttributes);
// The caller passes the wanted settings in *FvAttributes and finds the resulting ones there
// afterwards, so the variable must be writable.
typedef EFI_STATUS(EFIAPI* EFI_FV_SET_ATTRIBUTES)(IN CONST EFI_FIRMWARE_VOLUME2_PROTOCOL* This,
                                                  IN OUT EFI_FV_ATTRIBUTES* FvAttributes);
typedef EFI_STATUS(EFIAPI* EFI_FV_READ_FILE)(IN CONST EFI_FIRMWARE_VOLUME2_PROTOCOL* This, IN CONST EFI_GUID* NameGuid,
                                             IN OUT VOID** Buffer, IN OUT UINTN* BufferSize,
                                             OUT EFI_FV_FILETYPE* FoundType,
                                             OUT EFI_FV_FILE_ATTRIBUTES* FileAttributes,
                                             OUT UINT32* AuthenticationStatus);
// SectionInstance counts from zero among sections of SectionType: 1 selects the second match, not
// the first.
typedef EFI_STATUS(EFIAPI* EFI_FV_READ_SECTION)(IN CONST EFI_FIRMWARE_VOLUME2_PROTOCOL* This,
                                                IN CONST EFI_GUID* NameGuid, IN EFI_SECTION_TYPE SectionType,
                                                IN UINTN SectionInstance, IN OUT VOID** Buffer,
                                                IN OUT UINTN* BufferSize, OUT UINT32* AuthenticationStatus);
typedef EFI_STATUS(EFIAPI* EFI_FV_WRITE_FILE)(IN CONST EFI_FIRMWARE_VOLUME2_PROTOCOL* This, IN UINT32 NumberOfFiles,
                                              IN EFI_FV_WRITE_POLICY WritePolicy,
                                              IN EFI_FV_WRITE_FILE_DATA* FileData);
// *FileType filters the search on input and receives the type found on output, so reset it before
// each call or the next search is narrowed to that type.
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
  // Bytes the caller must allocate for GetNextFile's Key. Zero them before the first call and pass
  // them back unchanged to continue the listing.
  UINT32 KeySize;
  EFI_HANDLE ParentHandle;
  EFI_FV_GET_INFO GetInfo;
  EFI_FV_SET_INFO SetInfo;
};
// Six 8-byte function pointers precede KeySize: 6 * 8 = 0x30. Four padding bytes after it align
// ParentHandle at 0x38, which puts GetInfo at 0x40.
static_assert(offsetof(EFI_FIRMWARE_VOLUME2_PROTOCOL, KeySize) == 0x30, "fv2 layout");
static_assert(offsetof(EFI_FIRMWARE_VOLUME2_PROTOCOL, GetInfo) == 0x40, "fv2 layout");
