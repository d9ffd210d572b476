// The file-system side of the GUI's file streams: the search of a relative
// path on the Simple File System volumes (numbered fs0, fs1, ... in the
// order the firmware returns their handles), and reads and seeks of an open
// file.
#pragma once

#include "uefi/protocol/simple_file_system.h"
#include "uefi/uefi_base.h"

/**
  When Path begins with a file system ("fs" in any letter case, decimal
  digits, ':' and '\', with at least one character after them), its number
  and the offset of the path after the backslash.

  @retval TRUE   *Index and *Rest are set.
  @retval FALSE  Path does not name a file system (or its number has more
                 than 9 digits); nothing is written.
**/
BOOLEAN ParseFileSystemPath(const CHAR8* Path, UINTN* Index, UINTN* Rest);

/**
  Opens Relative (ASCII, '/' taken as '\') on the file systems: on the one
  the driver was loaded from, then, when Relative begins with a file system,
  the rest on that one, then on every other file system in ascending order.

  @param Mode  EFI_FILE_MODE_READ and/or EFI_FILE_MODE_WRITE.
  @param File  Out: the open file (close it with its Close).
  @param Size  Out: its size from its information record.

  @retval EFI_SUCCESS            The file is open.
  @retval EFI_INVALID_PARAMETER  A pointer is null or the path is empty.
  @retval EFI_NOT_FOUND          No file system has the file.
  @retval EFI_OUT_OF_RESOURCES   No memory for the path.
**/
EFI_STATUS OpenVolumeFile(const CHAR8* Relative, UINT64 Mode, EFI_FILE_PROTOCOL** File, UINT64* Size);

// Reads up to Count bytes; the bytes read, 0 on an error.
UINT64 ReadVolumeFile(EFI_FILE_PROTOCOL* File, VOID* Buffer, UINT64 Count);

/**
  Moves the position of File, of Size bytes: from the start, from the
  current position (both only up to Size) or to the end (Offset 0 only).

  @retval EFI_SUCCESS            The position moved.
  @retval EFI_INVALID_PARAMETER  Unknown origin, or a position past Size.
  @retval others                 The file's GetPosition or SetPosition status.
**/
EFI_STATUS SeekVolumeFile(EFI_FILE_PROTOCOL* File, UINT64 Size, UINT64 Offset, UINT32 Origin);
