// The search of a "file://" path on the Simple File System volumes, the
// file's size from its information record, and reads and bounded seeks.
#include "gui/runtime/image/file_stream_volumes.h"

#include "engine/core/driver_globals.h"
#include "engine/core/pool_memory.h"
#include "gui/runtime/image/file_stream.h"
#include "uefi/protocol/loaded_image.h"

namespace {

// Upper limit for the record size a file system driver reports, checked before that much memory is
// allocated.
constexpr UINTN kMaxFileInfoSize = 0x10000;
// Marks the absence of an own file system. No index reaches this value, so the test Index != Own
// in the search loop then holds for every handle.
constexpr UINTN kNoFileSystem = ~static_cast<UINTN>(0);

// The terminating zero is not a digit, so a loop over digits stops at the end of the string.
BOOLEAN IsDigit(CHAR8 Char) { return Char >= '0' && Char <= '9' ? TRUE : FALSE; }

// The size of an open file from its EFI_FILE_INFO record.
EFI_STATUS ReadFileSize(EFI_FILE_PROTOCOL* File, UINT64* Size) {
  // The record ends in a file name of variable length, so its size is asked for first. A call with
  // size 0 must fail with EFI_BUFFER_TOO_SMALL and put the needed size in InfoSize.
  UINTN InfoSize = 0;
  EFI_STATUS Status = File->GetInfo(File, GuidPtr(gEfiFileInfoGuid), &InfoSize, nullptr);
  if (Status != EFI_BUFFER_TOO_SMALL) {
    // Success with an empty buffer makes no sense; it becomes a device error so that the caller
    // does not take an unset size as valid.
    return EFI_ERROR(Status) ? Status : EFI_DEVICE_ERROR;
  }
  // A record shorter than its fixed part could not hold all the fields read below.
  if (InfoSize < SIZE_OF_EFI_FILE_INFO || InfoSize > kMaxFileInfoSize) {
    return EFI_DEVICE_ERROR;
  }
  EFI_FILE_INFO* Info = static_cast<EFI_FILE_INFO*>(PoolAllocZeroed(InfoSize));
  if (Info == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  Status = File->GetInfo(File, GuidPtr(gEfiFileInfoGuid), &InfoSize, Info);
  if (!EFI_ERROR(Status)) {
    *Size = Info->FileSize;
  }
  PoolFree(Info);
  return Status;
}

// Opens Path (UTF-16, relative to the root) on the file system of Handle.
EFI_STATUS OpenOnFileSystem(EFI_HANDLE Handle, CHAR16* Path, UINT64 Mode, EFI_FILE_PROTOCOL** File,
                            UINT64* Size) {
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* FileSystem = nullptr;
  EFI_STATUS Status =
      gBS->HandleProtocol(Handle, GuidPtr(gEfiSimpleFileSystemProtocolGuid), reinterpret_cast<VOID**>(&FileSystem));
  // A volume that cannot be used is reported like a missing file, because the search only needs to
  // know that it should go on to the next one.
  if (EFI_ERROR(Status) || FileSystem == nullptr) {
    return EFI_NOT_FOUND;
  }
  EFI_FILE_PROTOCOL* Root = nullptr;
  Status = FileSystem->OpenVolume(FileSystem, &Root);
  if (EFI_ERROR(Status) || Root == nullptr) {
    return EFI_NOT_FOUND;
  }
  EFI_FILE_PROTOCOL* Opened = nullptr;
  Status = Root->Open(Root, &Opened, Path, Mode, 0);
  // The root is needed only for this one call and is closed whether or not the open succeeded. A
  // file opened from it stays valid.
  Root->Close(Root);
  if (EFI_ERROR(Status) || Opened == nullptr) {
    return EFI_NOT_FOUND;
  }
  UINT64 FileSize = 0;
  Status = ReadFileSize(Opened, &FileSize);
  if (EFI_ERROR(Status)) {
    // The caller gets no file on a failure, so the file must be closed here or it would stay open.
    // File and Size are written only on success.
    Opened->Close(Opened);
    return Status;
  }
  *File = Opened;
  *Size = FileSize;
  return EFI_SUCCESS;
}

// Relative as UTF-16 with '/' turned into '\'.
CHAR16* WidePath(const CHAR8* Relative) {
  UINTN Length = 0;
  while (Length < kFileStreamMaxPath && Relative[Length] != '\0') {
    Length++;
  }
  // The extra zeroed element is the terminator, so the loop below copies only the characters.
  CHAR16* Path = static_cast<CHAR16*>(PoolAllocZeroed((Length + 1) * sizeof(CHAR16)));
  if (Path == nullptr) {
    return nullptr;
  }
  for (UINTN Index = 0; Index < Length; Index++) {
    // Going through UINT8 keeps characters above 0x7F from being sign-extended: 0xE9 becomes
    // 0x00E9, not 0xFFE9. Each input character gives one output element, so an offset into
    // Relative is also valid in Path.
    UINT8 Char = static_cast<UINT8>(Relative[Index]);
    Path[Index] = Char == '/' ? L'\\' : static_cast<CHAR16>(Char);
  }
  return Path;
}

// The position of the file system the driver was loaded from in Handles.
UINTN OwnFileSystem(EFI_HANDLE* Handles, UINTN Count) {
  EFI_LOADED_IMAGE_PROTOCOL* Image = nullptr;
  // Without a loaded image or a device there is no own file system, and the search just starts
  // with the others.
  if (gImageHandle == nullptr ||
      EFI_ERROR(gBS->HandleProtocol(gImageHandle, GuidPtr(gEfiLoadedImageProtocolGuid),
                                    reinterpret_cast<VOID**>(&Image))) ||
      Image == nullptr || Image->DeviceHandle == nullptr) {
    return kNoFileSystem;
  }
  for (UINTN Index = 0; Index < Count; Index++) {
    if (Handles[Index] == Image->DeviceHandle) {
      return Index;
    }
  }
  return kNoFileSystem;
}

// The first file system that opens the file wins, and an error on one only moves the search on.
// File and Size are set only when EFI_SUCCESS is returned. Handles and Path remain the caller's to
// free.
EFI_STATUS SearchFileSystems(const CHAR8* Relative, CHAR16* Path, UINT64 Mode, EFI_HANDLE* Handles, UINTN Count,
                             EFI_FILE_PROTOCOL** File, UINT64* Size) {
  UINTN Own = OwnFileSystem(Handles, Count);
  if (Own != kNoFileSystem && !EFI_ERROR(OpenOnFileSystem(Handles[Own], Path, Mode, File, Size))) {
    return EFI_SUCCESS;
  }
  UINTN Named = 0;
  UINTN Rest = 0;
  // Named must be below Count before it indexes Handles: with three file systems, "fs7:\x.png"
  // skips this step. For "fs2:\x.png" Rest is 5, so Path + Rest is "x.png".
  if (ParseFileSystemPath(Relative, &Named, &Rest) && Named < Count &&
      !EFI_ERROR(OpenOnFileSystem(Handles[Named], Path + Rest, Mode, File, Size))) {
    return EFI_SUCCESS;
  }
  for (UINTN Index = 0; Index < Count; Index++) {
    // The own file system was already tried with this path. The named one was tried only with the
    // shortened path, so it is asked again here.
    if (Index != Own && !EFI_ERROR(OpenOnFileSystem(Handles[Index], Path, Mode, File, Size))) {
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}

}  // namespace

BOOLEAN ParseFileSystemPath(const CHAR8* Path, UINTN* Index, UINTN* Rest) {
  if (Path == nullptr || Index == nullptr || Rest == nullptr) {
    return FALSE;
  }
  // Path[1] is read only when Path[0] is a letter 'f', so an empty string is not read past its
  // terminator.
  if ((Path[0] != 'f' && Path[0] != 'F') || (Path[1] != 's' && Path[1] != 'S')) {
    return FALSE;
  }
  UINTN Position = 2;
  UINTN Number = 0;
  for (; IsDigit(Path[Position]); Position++) {
    // Position - 2 is the number of digits taken so far. Stopping at the tenth keeps Number at
    // 999999999 or less, which fits in 32 bits.
    if (Position - 2 >= 9) {
      return FALSE;
    }
    Number = Number * 10 + static_cast<UINTN>(Path[Position] - '0');
  }
  // Position is still 2 when there were no digits. The tests run from left to right and stop at
  // the first mismatch, so a short string is not read beyond its end.
  if (Position == 2 || Path[Position] != ':' || Path[Position + 1] != '\\' || Path[Position + 2] == '\0') {
    return FALSE;
  }
  *Index = Number;
  *Rest = Position + 2;
  return TRUE;
}

EFI_STATUS OpenVolumeFile(const CHAR8* Relative, UINT64 Mode, EFI_FILE_PROTOCOL** File, UINT64* Size) {
  if (Relative == nullptr || File == nullptr || Size == nullptr || Relative[0] == '\0') {
    return EFI_INVALID_PARAMETER;
  }
  if (gBS == nullptr) {
    return EFI_NOT_FOUND;
  }
  UINTN Count = 0;
  EFI_HANDLE* Handles = nullptr;
  // LocateHandleBuffer allocates the array, which has to be freed below. The order of its handles
  // defines the numbers fs0, fs1 and so on.
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, GuidPtr(gEfiSimpleFileSystemProtocolGuid), nullptr, &Count,
                                        &Handles)) ||
      Handles == nullptr) {
    return EFI_NOT_FOUND;
  }
  CHAR16* Path = WidePath(Relative);
  // This value stands when the path could not be allocated; otherwise the search result replaces
  // it.
  EFI_STATUS Status = EFI_OUT_OF_RESOURCES;
  if (Path != nullptr) {
    Status = SearchFileSystems(Relative, Path, Mode, Handles, Count, File, Size);
    PoolFree(Path);
  }
  PoolFree(Handles);
  return Status;
}

UINT64 ReadVolumeFile(EFI_FILE_PROTOCOL* File, VOID* Buffer, UINT64 Count) {
  if (File == nullptr || Count == 0) {
    return 0;
  }
  UINTN Read = static_cast<UINTN>(Count);
  // Read goes in as the buffer size and comes back as the bytes delivered, which may be fewer near
  // the end. A count above the request cannot be right and is treated as an error.
  if (EFI_ERROR(File->Read(File, &Read, Buffer)) || Read > Count) {
    return 0;
  }
  return Read;
}

EFI_STATUS SeekVolumeFile(EFI_FILE_PROTOCOL* File, UINT64 Size, UINT64 Offset, UINT32 Origin) {
  if (File == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  switch (Origin) {
    case kFileSeekStart:
      // Offset equal to Size is allowed and puts the position at the end, where the next read
      // gives nothing.
      return Offset > Size ? EFI_INVALID_PARAMETER : File->SetPosition(File, Offset);
    case kFileSeekCurrent: {
      UINT64 Position = 0;
      EFI_STATUS Status = File->GetPosition(File, &Position);
      if (EFI_ERROR(Status)) {
        return Status;
      }
      // Comparing with Size - Position avoids the overflow that Position + Offset could have, and
      // testing Position first keeps the subtraction from wrapping. With Size 1000 and Position
      // 17, any Offset up to 983 is accepted.
      if (Position > Size || Offset > Size - Position) {
        return EFI_INVALID_PARAMETER;
      }
      return File->SetPosition(File, Position + Offset);
    }
    case kFileSeekEnd:
      // UEFI defines the position with all bits set as the end of the file.
      return Offset != 0 ? EFI_INVALID_PARAMETER : File->SetPosition(File, ~static_cast<UINT64>(0));
    default:
      return EFI_INVALID_PARAMETER;
  }
}
