// The stream operations (read, seek, close), the memory streams over the
// built-in files, a caller's buffer or a firmware-volume file, and the
// dispatch of FileOpen between built-in names and "file://" paths.
#include "gui/runtime/image/file_stream.h"

#include "engine/core/driver_globals.h"
#include "engine/core/hii_utilities.h"
#include "engine/core/pool_memory.h"
#include "gui/runtime/image/file_stream_volumes.h"
#include "uefi/protocol/firmware_volume2.h"

namespace {

// One slot of the table. A null Data marks it free, so a registered file must have non-null Data
// even when its Size is 0.
struct BUILTIN_FILE {
  CHAR8 Name[kFileStreamMaxBuiltinName + 1];
  const UINT8* Data;
  UINT64 Size;
};

BUILTIN_FILE gBuiltinFiles[kFileStreamMaxBuiltinFiles];

// Characters of Text before its terminator, or Limit + 1 when there are
// more than Limit.
UINTN BoundedLength(const CHAR8* Text, UINTN Limit) {
  UINTN Length = 0;
  // Looks at Limit + 1 characters at most, so a terminator right after Limit characters is still
  // seen. With Limit 63, a name of 63 gives 63 and anything longer gives 64.
  while (Length <= Limit && Text[Length] != '\0') {
    Length++;
  }
  return Length;
}

BOOLEAN SameName(const CHAR8* A, const CHAR8* B) {
  UINTN Index = 0;
  for (; A[Index] != '\0' && A[Index] == B[Index]; Index++) {
  }
  // The loop ends at the first difference or at the end of A, so equality here means both ended
  // together. "abc" and "abcd" stop at index 3, where the terminator differs from 'd'.
  return A[Index] == B[Index] ? TRUE : FALSE;
}

BUILTIN_FILE* FindBuiltinFile(const CHAR8* Name) {
  for (BUILTIN_FILE& Entry : gBuiltinFiles) {
    if (Entry.Data != nullptr && SameName(Entry.Name, Name)) {
      return &Entry;
    }
  }
  return nullptr;
}

// Wraps Data without copying it. The zeroed allocation supplies Position 0 and a null File; Owns
// decides whether FileClose frees Data.
FILE_STREAM* NewMemoryStream(const UINT8* Data, UINT64 Size, UINT16 Flags, BOOLEAN Owns) {
  FILE_STREAM* Stream = static_cast<FILE_STREAM*>(PoolAllocZeroed(sizeof(FILE_STREAM)));
  if (Stream == nullptr) {
    return nullptr;
  }
  Stream->Data = Data;
  Stream->Size = Size;
  Stream->Flags = Flags;
  Stream->Kind = kFileStreamMemory;
  Stream->OwnsData = Owns;
  return Stream;
}

// "file" in any letter case, then "://".
BOOLEAN HasFilePrefix(const CHAR8* Path) {
  static const CHAR8 kWord[] = "file";
  for (UINTN Index = 0; Index < 4; Index++) {
    CHAR8 Char = Path[Index];
    if (Char >= 'A' && Char <= 'Z') {
      Char = static_cast<CHAR8>(Char - 'A' + 'a');
    }
    if (Char != kWord[Index]) {
      return FALSE;
    }
  }
  return Path[4] == ':' && Path[5] == '/' && Path[6] == '/' ? TRUE : FALSE;
}

UINT64 ReadMemory(FILE_STREAM* Stream, VOID* Buffer, UINT64 Count) {
  // Position never passes Size, so the subtraction cannot wrap, while Position + Count could. With
  // Size 100 and Position 90, a Count of 10 is served and 11 reads nothing.
  if (Count > Stream->Size - Stream->Position) {
    return 0;
  }
  const UINT8* Source = Stream->Data + Stream->Position;
  if (Count != 0 && Buffer != Source) {
    MemCopy(Buffer, Source, static_cast<UINTN>(Count));
  }
  Stream->Position += Count;
  return Count;
}

EFI_STATUS SeekMemory(FILE_STREAM* Stream, UINT64 Offset, UINT32 Origin) {
  switch (Origin) {
    case kFileSeekStart:
      if (Offset > Stream->Size) {
        return EFI_INVALID_PARAMETER;
      }
      Stream->Position = Offset;
      return EFI_SUCCESS;
    case kFileSeekCurrent:
      // Offset is unsigned, so this origin only moves forward; going back takes kFileSeekStart.
      if (Offset > Stream->Size - Stream->Position) {
        return EFI_INVALID_PARAMETER;
      }
      Stream->Position += Offset;
      return EFI_SUCCESS;
    case kFileSeekEnd:
      if (Offset > Stream->Size) {
        return EFI_INVALID_PARAMETER;
      }
      // Offset was only checked against Size; the position becomes Size whatever its value.
      Stream->Position = Stream->Size;
      return EFI_SUCCESS;
    default:
      return EFI_INVALID_PARAMETER;
  }
}

}  // namespace

FILE_STREAM* FileOpen(const CHAR8* Path, UINT16 Flags) {
  if (Path == nullptr) {
    return nullptr;
  }
  UINTN Length = BoundedLength(Path, kFileStreamMaxPath);
  if (Length == 0 || Length > kFileStreamMaxPath) {
    return nullptr;
  }
  if (Length >= 7 && HasFilePrefix(Path)) {
    EFI_FILE_PROTOCOL* File = nullptr;
    UINT64 Size = 0;
    // The volume code gets only the read and write bits, while the stream keeps Flags as given.
    UINT64 Mode = Flags & (kFileStreamRead | kFileStreamWrite);
    if (EFI_ERROR(OpenVolumeFile(Path + 7, Mode, &File, &Size))) {
      return nullptr;
    }
    FILE_STREAM* Stream = static_cast<FILE_STREAM*>(PoolAllocZeroed(sizeof(FILE_STREAM)));
    if (Stream == nullptr) {
      // No stream exists to take over the open file, so it must be closed here or its handle
      // leaks.
      File->Close(File);
      return nullptr;
    }
    Stream->Kind = kFileStreamFile;
    Stream->File = File;
    Stream->Size = Size;
    Stream->Flags = Flags;
    return Stream;
  }
  BUILTIN_FILE* Builtin = FindBuiltinFile(Path);
  // The stream takes its own copy of the data pointer and size. Replacing or unregistering the
  // name later does not change streams already open, so the old bytes must stay valid until those
  // are closed.
  return Builtin != nullptr ? NewMemoryStream(Builtin->Data, Builtin->Size, Flags, FALSE) : nullptr;
}

FILE_STREAM* FileOpenRead(const CHAR8* Path) { return FileOpen(Path, kFileStreamRead); }

FILE_STREAM* FileOpenMemory(const VOID* Data, UINT64 Size) {
  if (Data == nullptr && Size != 0) {
    return nullptr;
  }
  return NewMemoryStream(static_cast<const UINT8*>(Data), Size, kFileStreamRead, FALSE);
}

FILE_STREAM* FileOpenFirmwareFile(const EFI_GUID* FileGuid) {
  if (FileGuid == nullptr || gBS == nullptr) {
    return nullptr;
  }
  UINTN Count = 0;
  EFI_HANDLE* Handles = nullptr;
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, GuidPtr(gEfiFirmwareVolume2ProtocolGuid), nullptr, &Count,
                                        &Handles))) {
    return nullptr;
  }
  VOID* Data = nullptr;
  UINTN Size = 0;
  if (EFI_ERROR(FvReadRawSection(FileGuid, &Data, &Size, Count, Handles))) {
    return nullptr;
  }
  FILE_STREAM* Stream = nullptr;
  if (Data != nullptr && Size != 0) {
    Stream = NewMemoryStream(static_cast<const UINT8*>(Data), Size, kFileStreamRead, TRUE);
  }
  // Reached with an empty section or a failed stream allocation. Either way nothing took ownership
  // of Data, so it is released here.
  if (Stream == nullptr) {
    PoolFree(Data);
  }
  return Stream;
}

UINT64 FileRead(FILE_STREAM* Stream, VOID* Buffer, UINT64 Count) {
  if (Stream == nullptr || (Buffer == nullptr && Count != 0)) {
    return 0;
  }
  if (Stream->Kind == kFileStreamMemory) {
    return ReadMemory(Stream, Buffer, Count);
  }
  // Only the file handle is passed, so the position lives in the open file and Stream->Position
  // stays 0 for file streams.
  return ReadVolumeFile(Stream->File, Buffer, Count);
}

EFI_STATUS FileSeek(FILE_STREAM* Stream, UINT64 Offset, UINT32 Origin) {
  if (Stream == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (Stream->Kind == kFileStreamMemory) {
    return SeekMemory(Stream, Offset, Origin);
  }
  return SeekVolumeFile(Stream->File, Stream->Size, Offset, Origin);
}

VOID FileClose(FILE_STREAM* Stream) {
  if (Stream == nullptr) {
    return;
  }
  if (Stream->Kind == kFileStreamFile && Stream->File != nullptr) {
    Stream->File->Close(Stream->File);
  }
  // Set only for firmware-volume streams; built-in and caller memory is left alone. The stream
  // itself goes last because it holds the pointers used above.
  if (Stream->OwnsData) {
    PoolFree(const_cast<UINT8*>(Stream->Data));
  }
  PoolFree(Stream);
}

EFI_STATUS RegisterBuiltinFile(const CHAR8* Name, const VOID* Data, UINT64 Size) {
  if (Name == nullptr || Data == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  UINTN Length = BoundedLength(Name, kFileStreamMaxBuiltinName);
  if (Length == 0 || Length > kFileStreamMaxBuiltinName) {
    return EFI_INVALID_PARAMETER;
  }
  // Searching by name first makes a second registration reuse its entry, which works even when the
  // table is full. Only a new name takes the first free slot.
  BUILTIN_FILE* Entry = FindBuiltinFile(Name);
  for (UINTN Index = 0; Entry == nullptr && Index < kFileStreamMaxBuiltinFiles; Index++) {
    if (gBuiltinFiles[Index].Data == nullptr) {
      Entry = &gBuiltinFiles[Index];
    }
  }
  if (Entry == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  MemCopy(Entry->Name, Name, Length);
  // Length excludes the terminator, so it is added here; the longest name, 63 characters, exactly
  // fills the 64-byte array.
  Entry->Name[Length] = '\0';
  Entry->Data = static_cast<const UINT8*>(Data);
  Entry->Size = Size;
  return EFI_SUCCESS;
}

VOID UnregisterBuiltinFile(const CHAR8* Name) {
  BUILTIN_FILE* Entry = Name != nullptr ? FindBuiltinFile(Name) : nullptr;
  if (Entry != nullptr) {
    // Clearing the whole entry also nulls Data, which makes the slot free for the next
    // registration.
    MemZero(Entry, sizeof(*Entry));
  }
}
