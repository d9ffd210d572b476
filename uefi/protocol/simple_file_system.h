// EFI_SIMPLE_FILE_SYSTEM_PROTOCOL and EFI_FILE_PROTOCOL, with the file
// information records.
#pragma once

#include "uefi/uefi_base.h"

// Declares file access for a volume: the file system protocol opens the root directory, and that
// handle's Open reaches further files relative to itself. Each opened handle is its own function
// table with its own position, and is released by Close or Delete. GetInfo and SetInfo carry
// variable-length records chosen by the information GUIDs below. The Ex calls take a token so that
// work can finish asynchronously.
inline constexpr EFI_GUID gEfiSimpleFileSystemProtocolGuid = {
    0x964E5B22, 0x6459, 0x11D2, {0x8E, 0x39, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};
inline constexpr EFI_GUID gEfiFileInfoGuid = {
    0x09576E92, 0x6D3F, 0x11D2, {0x8E, 0x39, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};
inline constexpr EFI_GUID gEfiFileSystemInfoGuid = {
    0x09576E93, 0x6D3F, 0x11D2, {0x8E, 0x39, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};
inline constexpr EFI_GUID gEfiFileSystemVolumeLabelInfoIdGuid = {
    0xDB47D7D3, 0xFE81, 0x11D3, {0x9A, 0x35, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};

constexpr UINT64 EFI_FILE_PROTOCOL_REVISION = 0x00010000;
// The four Ex entries exist only from this revision on, so check Revision before calling them.
constexpr UINT64 EFI_FILE_PROTOCOL_REVISION2 = 0x00020000;
constexpr UINT64 EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_REVISION = 0x00010000;

// Open modes and file attributes.
constexpr UINT64 EFI_FILE_MODE_READ = 0x0000000000000001ULL;
constexpr UINT64 EFI_FILE_MODE_WRITE = 0x0000000000000002ULL;
// Used together with both read and write; the Attributes argument of Open matters only when a file
// is created.
constexpr UINT64 EFI_FILE_MODE_CREATE = 0x8000000000000000ULL;
constexpr UINT64 EFI_FILE_READ_ONLY = 0x01;
constexpr UINT64 EFI_FILE_HIDDEN = 0x02;
constexpr UINT64 EFI_FILE_SYSTEM = 0x04;
constexpr UINT64 EFI_FILE_RESERVED = 0x08;
constexpr UINT64 EFI_FILE_DIRECTORY = 0x10;
constexpr UINT64 EFI_FILE_ARCHIVE = 0x20;
// Union of the attribute bits without the reserved one: 0x01 + 0x02 + 0x04 + 0x10 + 0x20 = 0x37.
constexpr UINT64 EFI_FILE_VALID_ATTR = 0x37;

struct EFI_FILE_INFO {
  UINT64 Size;  // of this record, name included
  UINT64 FileSize;
  UINT64 PhysicalSize;
  EFI_TIME CreateTime;
  EFI_TIME LastAccessTime;
  EFI_TIME ModificationTime;
  UINT64 Attribute;
  CHAR16 FileName[1];
};
// Bytes before the name. A record needs this plus the name with its terminator: 80 + 6 * 2 = 92
// for "a.txt". sizeof would give 88, since it counts one character and tail padding.
constexpr UINTN SIZE_OF_EFI_FILE_INFO = offsetof(EFI_FILE_INFO, FileName);

struct EFI_FILE_SYSTEM_INFO {
  UINT64 Size;
  BOOLEAN ReadOnly;
  UINT64 VolumeSize;
  UINT64 FreeSpace;
  UINT32 BlockSize;
  CHAR16 VolumeLabel[1];
};
// Gives 36, as the label directly follows BlockSize; sizeof is 40 through padding.
constexpr UINTN SIZE_OF_EFI_FILE_SYSTEM_INFO = offsetof(EFI_FILE_SYSTEM_INFO, VolumeLabel);

struct EFI_FILE_PROTOCOL;
typedef EFI_FILE_PROTOCOL* EFI_FILE_HANDLE;

// With a non-null Event the call may return before the work is done, so token and Buffer must stay
// valid until the event is signaled; Status then holds the result. A null Event makes the call
// blocking.
struct EFI_FILE_IO_TOKEN {
  EFI_EVENT Event;
  EFI_STATUS Status;
  UINTN BufferSize;
  VOID* Buffer;
};

typedef EFI_STATUS(EFIAPI* EFI_FILE_OPEN)(IN EFI_FILE_PROTOCOL* This, OUT EFI_FILE_PROTOCOL** NewHandle,
                                          IN CHAR16* FileName, IN UINT64 OpenMode, IN UINT64 Attributes);
typedef EFI_STATUS(EFIAPI* EFI_FILE_CLOSE)(IN EFI_FILE_PROTOCOL* This);
// Closes the handle even when the deletion fails, so it must not be used or closed afterwards.
typedef EFI_STATUS(EFIAPI* EFI_FILE_DELETE)(IN EFI_FILE_PROTOCOL* This);
// BufferSize returns the bytes read, 0 at the end of the file. On a directory each read yields one
// EFI_FILE_INFO entry.
typedef EFI_STATUS(EFIAPI* EFI_FILE_READ)(IN EFI_FILE_PROTOCOL* This, IN OUT UINTN* BufferSize, OUT VOID* Buffer);
typedef EFI_STATUS(EFIAPI* EFI_FILE_WRITE)(IN EFI_FILE_PROTOCOL* This, IN OUT UINTN* BufferSize, IN VOID* Buffer);
typedef EFI_STATUS(EFIAPI* EFI_FILE_GET_POSITION)(IN EFI_FILE_PROTOCOL* This, OUT UINT64* Position);
// Position 0xFFFFFFFFFFFFFFFF seeks to the end of the file; a directory accepts only 0, which
// restarts its listing.
typedef EFI_STATUS(EFIAPI* EFI_FILE_SET_POSITION)(IN EFI_FILE_PROTOCOL* This, IN UINT64 Position);
// A buffer too small yields EFI_BUFFER_TOO_SMALL with the needed size in BufferSize, so callers
// can ask first and allocate after.
typedef EFI_STATUS(EFIAPI* EFI_FILE_GET_INFO)(IN EFI_FILE_PROTOCOL* This, IN EFI_GUID* InformationType,
                                              IN OUT UINTN* BufferSize, OUT VOID* Buffer);
typedef EFI_STATUS(EFIAPI* EFI_FILE_SET_INFO)(IN EFI_FILE_PROTOCOL* This, IN EFI_GUID* InformationType,
                                              IN UINTN BufferSize, IN VOID* Buffer);
typedef EFI_STATUS(EFIAPI* EFI_FILE_FLUSH)(IN EFI_FILE_PROTOCOL* This);
typedef EFI_STATUS(EFIAPI* EFI_FILE_OPEN_EX)(IN EFI_FILE_PROTOCOL* This, OUT EFI_FILE_PROTOCOL** NewHandle,
                                             IN CHAR16* FileName, IN UINT64 OpenMode, IN UINT64 Attributes,
                                             IN OUT EFI_FILE_IO_TOKEN* Token);
typedef EFI_STATUS(EFIAPI* EFI_FILE_READ_EX)(IN EFI_FILE_PROTOCOL* This, IN OUT EFI_FILE_IO_TOKEN* Token);
typedef EFI_STATUS(EFIAPI* EFI_FILE_WRITE_EX)(IN EFI_FILE_PROTOCOL* This, IN OUT EFI_FILE_IO_TOKEN* Token);
typedef EFI_STATUS(EFIAPI* EFI_FILE_FLUSH_EX)(IN EFI_FILE_PROTOCOL* This, IN OUT EFI_FILE_IO_TOKEN* Token);

struct EFI_FILE_PROTOCOL {
  UINT64 Revision;
  EFI_FILE_OPEN Open;
  EFI_FILE_CLOSE Close;
  EFI_FILE_DELETE Delete;
  EFI_FILE_READ Read;
  EFI_FILE_WRITE Write;
  EFI_FILE_GET_POSITION GetPosition;
  EFI_FILE_SET_POSITION SetPosition;
  EFI_FILE_GET_INFO GetInfo;
  EFI_FILE_SET_INFO SetInfo;
  EFI_FILE_FLUSH Flush;
  EFI_FILE_OPEN_EX OpenEx;
  EFI_FILE_READ_EX ReadEx;
  EFI_FILE_WRITE_EX WriteEx;
  EFI_FILE_FLUSH_EX FlushEx;
};

struct EFI_SIMPLE_FILE_SYSTEM_PROTOCOL;
// The caller owns the returned Root and must close it.
typedef EFI_STATUS(EFIAPI* EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_OPEN_VOLUME)(IN EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* This,
                                                                         OUT EFI_FILE_PROTOCOL** Root);

struct EFI_SIMPLE_FILE_SYSTEM_PROTOCOL {
  UINT64 Revision;
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_OPEN_VOLUME OpenVolume;
};
