// Reading image files from firmware volumes and file systems: see image_file_reader.h.
#include "emu/core/image_file_reader.h"

#include <cstring>

#include "emu/core/device_path_util.h"
#include "uefi/protocol/firmware_volume2.h"
#include "uefi/protocol/simple_file_system.h"

namespace emu {

namespace {

// Finds the device a device path leads to and reads the image file named by the rest of the path.
// ReadImageFile asks the handle database for a firmware volume first and then for a simple file
// system, and passes the unmatched rest of the path to the reader for that kind. The volume reader
// takes a GUID from the path and lets the volume supply the buffer, while the file system reader
// builds a file name, opens it and fills a pool block. Output values are set only on success, so a
// caller has nothing to free after an error. LocateImageDevice does the lookup alone, without
// reading.
constexpr EFI_SECTION_TYPE kSectionPe32 = 0x10;
constexpr size_t kMaxFileNameChars = 4096;
constexpr UINTN kMaxFileInfoBytes = 64 * 1024;

EFI_STATUS ReadFromVolume(HandleDatabase& db, EFI_HANDLE device, EFI_DEVICE_PATH_PROTOCOL* rest, VOID** buffer,
                          UINTN* size) {
  // These checks make sure a whole firmware file node is present before the GUID is copied out of
  // it.
  size_t restSize = DevicePathSize(rest);
  if (restSize < sizeof(MEDIA_FW_VOL_FILEPATH_DEVICE_PATH) || rest->Type != MEDIA_DEVICE_PATH ||
      rest->SubType != MEDIA_PIWG_FW_FILE_DP || DevicePathNodeLength(rest) < sizeof(MEDIA_FW_VOL_FILEPATH_DEVICE_PATH))
    return EFI_NOT_FOUND;
  auto* fv = static_cast<EFI_FIRMWARE_VOLUME2_PROTOCOL*>(db.InterfaceOf(device, gEfiFirmwareVolume2ProtocolGuid));
  if (!fv || !fv->ReadSection) return EFI_NOT_FOUND;
  EFI_GUID name;
  // The GUID follows the 4-byte node header. It is copied rather than read in place because path
  // nodes need not be aligned.
  memcpy(&name, reinterpret_cast<const uint8_t*>(rest) + sizeof(EFI_DEVICE_PATH_PROTOCOL), sizeof name);
  // A null buffer pointer asks ReadSection to allocate the block itself; the caller later frees it
  // as pool memory.
  VOID* data = nullptr;
  UINTN dataSize = 0;
  UINT32 authentication = 0;
  EFI_STATUS status = fv->ReadSection(fv, &name, kSectionPe32, 0, &data, &dataSize, &authentication);
  if (EFI_ERROR(status) || !data) return EFI_NOT_FOUND;
  *buffer = data;
  *size = dataSize;
  return EFI_SUCCESS;
}

// The file name the file path nodes spell, joined with backslashes.
bool FileNameOf(EFI_DEVICE_PATH_PROTOCOL* rest, CHAR16* name, size_t capacity) {
  size_t restSize = DevicePathSize(rest);
  if (restSize == 0) return false;
  size_t used = 0;
  const uint8_t* base = reinterpret_cast<const uint8_t*>(rest);
  for (size_t off = 0; off + 4 <= restSize;) {
    const auto* node = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(base + off);
    size_t length = DevicePathNodeLength(node);
    if (IsDevicePathEnd(node)) break;
    if (node->Type != MEDIA_DEVICE_PATH || node->SubType != MEDIA_FILEPATH_DP) return false;
    // What follows the 4-byte node header is UTF-16, two bytes a character: a node of length 14
    // holds 5. The text may end early at a NUL or fill the node without one.
    size_t chars = (length - 4) / 2;
    for (size_t i = 0; i < chars; ++i) {
      CHAR16 c;
      memcpy(&c, base + off + 4 + 2 * i, 2);
      if (!c) break;
      // A separator goes in only between nodes, and only if neither side has one: "\EFI" and
      // "a.efi" give "\EFI\a.efi", and so do "\EFI\" and "a.efi".
      bool needSeparator = i == 0 && used > 0 && name[used - 1] != u'\\' && c != u'\\';
      // One pass may write a separator and a character, and the final NUL needs a place too, so
      // used + 2 must stay below the capacity.
      if (used + 2 >= capacity) return false;
      if (needSeparator) name[used++] = u'\\';
      name[used++] = c;
    }
    off += length;
  }
  name[used] = 0;
  // An empty name counts as failure, so the root directory is not opened as if it were the file.
  return used > 0;
}

EFI_STATUS ReadWholeFile(EFI_FILE_PROTOCOL* file, MemoryServices& memory, ScratchArena& scratch, VOID** buffer,
                         UINTN* size) {
  UINTN infoSize = 0;
  // The first call passes no buffer, so the expected answer is EFI_BUFFER_TOO_SMALL with the
  // needed size. That size comes from the file system driver and is bounded before scratch memory
  // is taken for it.
  if (file->GetInfo(file, GuidPtr(gEfiFileInfoGuid), &infoSize, nullptr) != EFI_BUFFER_TOO_SMALL ||
      infoSize < SIZE_OF_EFI_FILE_INFO || infoSize > kMaxFileInfoBytes)
    return EFI_LOAD_ERROR;
  ScratchArray<uint8_t> info(scratch, infoSize);
  if (EFI_ERROR(file->GetInfo(file, GuidPtr(gEfiFileInfoGuid), &infoSize, info.Data()))) return EFI_LOAD_ERROR;
  UINT64 fileSize;
  memcpy(&fileSize, info.Data() + offsetof(EFI_FILE_INFO, FileSize), sizeof fileSize);
  // An empty file can't be an image, and the upper bound keeps the request within what the pool
  // can serve.
  if (fileSize == 0 || fileSize > MemoryServices::kMaxPoolBlock) return EFI_LOAD_ERROR;
  VOID* data = nullptr;
  if (EFI_ERROR(memory.AllocatePool(EfiBootServicesData, fileSize, &data))) return EFI_OUT_OF_RESOURCES;
  UINTN got = 0;
  while (got < fileSize) {
    // Read takes the wanted count in n and returns the count it delivered, so short reads are
    // joined: 10000 bytes may arrive as 4096, 4096 and 1808. Zero bytes means an early end of
    // file, and a count above the request is rejected before it can push got past the block.
    UINTN n = fileSize - got;
    if (EFI_ERROR(file->Read(file, &n, static_cast<uint8_t*>(data) + got)) || n == 0 || n > fileSize - got) break;
    got += n;
  }
  if (got != fileSize) {
    memory.FreePool(data);
    return EFI_LOAD_ERROR;
  }
  *buffer = data;
  *size = fileSize;
  return EFI_SUCCESS;
}

EFI_STATUS ReadFromFileSystem(HandleDatabase& db, MemoryServices& memory, ScratchArena& scratch, EFI_HANDLE device,
                              EFI_DEVICE_PATH_PROTOCOL* rest, VOID** buffer, UINTN* size) {
  auto* fs = static_cast<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL*>(db.InterfaceOf(device, gEfiSimpleFileSystemProtocolGuid));
  if (!fs || !fs->OpenVolume) return EFI_NOT_FOUND;
  ScratchArray<CHAR16> name(scratch, kMaxFileNameChars);
  if (!FileNameOf(rest, name.Data(), kMaxFileNameChars)) return EFI_NOT_FOUND;
  EFI_FILE_PROTOCOL* root = nullptr;
  if (EFI_ERROR(fs->OpenVolume(fs, &root)) || !root) return EFI_NOT_FOUND;
  EFI_FILE_PROTOCOL* file = nullptr;
  EFI_STATUS status = root->Open(root, &file, name.Data(), EFI_FILE_MODE_READ, 0);
  // The root is closed before the status is looked at, so it is released whether or not the open
  // worked.
  root->Close(root);
  if (EFI_ERROR(status) || !file) return EFI_NOT_FOUND;
  status = ReadWholeFile(file, memory, scratch, buffer, size);
  file->Close(file);
  return status;
}

}  // namespace

void LocateImageDevice(HandleDatabase& db, EFI_DEVICE_PATH_PROTOCOL* path, ImageFileSource* source) {
  static const EFI_GUID* const kKinds[] = {&gEfiFirmwareVolume2ProtocolGuid, &gEfiSimpleFileSystemProtocolGuid,
                                           &gEfiDevicePathProtocolGuid};
  source->Device = nullptr;
  source->FilePath = path;
  if (!path) return;
  for (const EFI_GUID* kind : kKinds) {
    // Each lookup starts again from the whole path, because LocateDevicePath moves rest past the
    // part it matched.
    EFI_DEVICE_PATH_PROTOCOL* rest = path;
    EFI_HANDLE device = nullptr;
    if (db.LocateDevicePath(kind, &rest, &device) == EFI_SUCCESS) {
      source->Device = device;
      source->FilePath = rest;
      return;
    }
  }
}

// On success source->FilePath points into the caller's path, not to a copy, so it is good only as
// long as that path is. Load copies it for this reason.
EFI_STATUS ReadImageFile(HandleDatabase& db, MemoryServices& memory, ScratchArena& scratch,
                         EFI_DEVICE_PATH_PROTOCOL* path, VOID** buffer, UINTN* size, ImageFileSource* source) {
  EFI_DEVICE_PATH_PROTOCOL* rest = path;
  EFI_HANDLE device = nullptr;
  // A volume match counts only if a firmware file node comes next; otherwise the file system
  // lookup still gets its turn.
  if (db.LocateDevicePath(&gEfiFirmwareVolume2ProtocolGuid, &rest, &device) == EFI_SUCCESS &&
      rest->Type == MEDIA_DEVICE_PATH && rest->SubType == MEDIA_PIWG_FW_FILE_DP) {
    EFI_STATUS status = ReadFromVolume(db, device, rest, buffer, size);
    if (status == EFI_SUCCESS) {
      *source = ImageFileSource{device, rest};
    }
    // Once the path has named a file in a volume, a failure there is final and no file system is
    // tried.
    return status;
  }
  rest = path;
  if (db.LocateDevicePath(&gEfiSimpleFileSystemProtocolGuid, &rest, &device) == EFI_SUCCESS) {
    EFI_STATUS status = ReadFromFileSystem(db, memory, scratch, device, rest, buffer, size);
    if (status == EFI_SUCCESS) *source = ImageFileSource{device, rest};
    return status;
  }
  return EFI_NOT_FOUND;
}

}  // namespace emu
