// Where LoadImage finds an image named by a device path: in a firmware
// volume (the path goes on with a firmware file node; the file's PE32
// section holds the image), or on a simple file system (the path goes on
// with file path nodes).
#pragma once

#include "emu/core/handle_database.h"
#include "emu/core/memory_services.h"
#include "emu/core/scratch_arena.h"

namespace emu {

struct ImageFileSource {
  EFI_HANDLE Device = nullptr;                  // the handle the path led to
  EFI_DEVICE_PATH_PROTOCOL* FilePath = nullptr;  // the rest of the path after it
};

// The device the path names, for an image given as a buffer: a firmware
// volume, a file system, or any handle with a device path; else none.
void LocateImageDevice(HandleDatabase& db, EFI_DEVICE_PATH_PROTOCOL* path, ImageFileSource* source);

/// Reads the image file into a pool block (*Buffer, freed by the caller).
/// @retval EFI_NOT_FOUND   No volume or file system holds the file the path names.
/// @retval EFI_LOAD_ERROR  The file could not be read whole.
EFI_STATUS ReadImageFile(HandleDatabase& db, MemoryServices& memory, ScratchArena& scratch,
                         EFI_DEVICE_PATH_PROTOCOL* path, VOID** buffer, UINTN* size, ImageFileSource* source);

}  // namespace emu
