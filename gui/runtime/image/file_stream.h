// The GUI's file streams: open, read, seek and close over a built-in file
// of the program (a memory stream), a file on a Simple File System volume
// ("file://" names, searched on the file systems fs0, fs1, ...), a file of
// the firmware volumes read by GUID, or a caller's memory.
#pragma once

#include "uefi/protocol/simple_file_system.h"
#include "uefi/uefi_base.h"

// What a stream reads from.
enum : UINT32 {
  kFileStreamMemory = 0,  // Data/Size: a built-in file, a caller's buffer or a volume file's bytes
  kFileStreamFile = 1,    // File: an open file of a file system
};

// Open flags (the open mode of a file on a file system).
enum : UINT16 {
  kFileStreamRead = 0x1,
  kFileStreamWrite = 0x2,
};

// Seek origins.
enum : UINT32 {
  kFileSeekStart = 0,
  kFileSeekCurrent = 1,
  kFileSeekEnd = 2,
};

// The longest path FileOpen takes, in characters without the terminator.
constexpr UINTN kFileStreamMaxPath = 512;
// Built-in files the program can carry.
constexpr UINTN kFileStreamMaxBuiltinFiles = 4;
// The longest built-in file name, in characters without the terminator.
constexpr UINTN kFileStreamMaxBuiltinName = 63;

// One open stream. Positions and sizes are 64-bit.
struct FILE_STREAM {
  const UINT8* Data;        // memory streams: the bytes
  UINT64 Position;          // memory streams: the read position, 0 to Size
  UINT16 Flags;             // the open flags given by the caller
  UINT64 Size;              // length in bytes
  UINT32 Kind;              // kFileStreamMemory or kFileStreamFile
  EFI_FILE_PROTOCOL* File;  // file streams: the open file
  BOOLEAN OwnsData;         // memory streams: Data is a pool buffer that FileClose frees
};

/**
  Opens Path. A path that starts with "file://" (the word in any letter
  case) names a file on the file systems: the rest R is opened as "fsN:\R"
  on the file system the driver was loaded from, then as R itself when R
  begins with a file system ("fs2:\dir\name"), then on every other file
  system in ascending order. Any other path must equal the name of a
  built-in file (letter case counts).

  @param Path   ASCII path, at most kFileStreamMaxPath characters.
  @param Flags  kFileStreamRead and/or kFileStreamWrite (other bits ignored).

  @return A new stream at position 0, or null (bad path, no match, no file
          system, file missing, out of memory).
**/
FILE_STREAM* FileOpen(const CHAR8* Path, UINT16 Flags);

// FileOpen with kFileStreamRead: how the drawing library opens its files.
FILE_STREAM* FileOpenRead(const CHAR8* Path);

/**
  A read-only memory stream over Size bytes at Data, which stay the
  caller's and must outlive the stream. Null when Data is null and Size is
  not 0, or when memory runs out.
**/
FILE_STREAM* FileOpenMemory(const VOID* Data, UINT64 Size);

/**
  A read-only memory stream over the raw section of the firmware-volume
  file FileGuid (the first volume that has it). The stream owns the bytes
  and FileClose frees them. Null when no volume has the file, its section
  is empty, or memory runs out.
**/
FILE_STREAM* FileOpenFirmwareFile(const EFI_GUID* FileGuid);

/**
  Reads Count bytes into Buffer.

  Memory stream: when fewer than Count bytes remain, nothing is read and 0
  is returned; otherwise the bytes are copied (no copy when Buffer already
  is the data at the position), the position grows by Count and Count is
  returned. File stream: the bytes the file gives, 0 on an error.

  @return The number of bytes read.
**/
UINT64 FileRead(FILE_STREAM* Stream, VOID* Buffer, UINT64 Count);

/**
  Moves the read position.

  @param Origin  kFileSeekStart (position = Offset), kFileSeekCurrent
                 (position + Offset) or kFileSeekEnd (the end; a file on a
                 file system takes only Offset 0).

  @retval EFI_SUCCESS            The position moved.
  @retval EFI_INVALID_PARAMETER  Stream is null, the origin is unknown, or
                                 the new position lies past the end; the
                                 position is unchanged.
  @retval others                 The file system's status.
**/
EFI_STATUS FileSeek(FILE_STREAM* Stream, UINT64 Offset, UINT32 Origin);

// Closes the file of a file stream, frees owned bytes and the stream. Null
// is ignored.
VOID FileClose(FILE_STREAM* Stream);

/**
  Adds a built-in file Name of Size bytes at Data (which must live as long
  as the driver), or replaces the data of the file of that name. The font
  engine's "DroidSans.ttf" is registered this way.

  @retval EFI_SUCCESS            The file is registered.
  @retval EFI_INVALID_PARAMETER  Name is null, empty or longer than
                                 kFileStreamMaxBuiltinName, or Data is null.
  @retval EFI_OUT_OF_RESOURCES   kFileStreamMaxBuiltinFiles are registered.
**/
EFI_STATUS RegisterBuiltinFile(const CHAR8* Name, const VOID* Data, UINT64 Size);

// Forgets the built-in file Name; an unknown name changes nothing.
VOID UnregisterBuiltinFile(const CHAR8* Name);
