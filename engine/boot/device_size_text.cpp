// The disk size text of a device path: the whole disk found through the
// path up to its disk node, and the size of its media.
#include "engine/boot/device_size_text.h"

#include "engine/core/driver_globals.h"
#include "engine/core/pool_memory.h"
#include "engine/core/wide_format.h"
#include "uefi/protocol/block_io.h"

namespace {

constexpr UINT8 kMsgAtapiSubtype = 1;
constexpr UINT8 kMsgUsbSubtype = 5;
constexpr UINT8 kMsgSataSubtype = 18;
constexpr UINT8 kBbsDiskSubtype = 9;
constexpr UINTN kTextChars = 32;

UINTN NodeLength(const UINT8* Node) { return (UINTN)Node[2] | ((UINTN)Node[3] << 8); }

BOOLEAN IsDiskNode(const UINT8* Node) {
  UINT8 type = Node[0] & 0x7F;
  if (type == MESSAGING_DEVICE_PATH) {
    return Node[1] == kMsgAtapiSubtype || Node[1] == kMsgUsbSubtype || Node[1] == kMsgSataSubtype;
  }
  return type == BBS_DEVICE_PATH && Node[1] == kBbsDiskSubtype;
}

// The text of the disk whose path is the first Length bytes of Path.
CHAR16* DiskSizeText(const UINT8* Path, UINTN Length) {
  UINT8* prefix = (UINT8*)PoolAlloc(Length + sizeof(EFI_DEVICE_PATH_PROTOCOL));
  if (prefix == nullptr) return nullptr;
  MemCopy(prefix, Path, Length);
  const UINT8 end[4] = {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4, 0};
  MemCopy(prefix + Length, end, sizeof(end));
  EFI_DEVICE_PATH_PROTOCOL* remaining = (EFI_DEVICE_PATH_PROTOCOL*)prefix;
  EFI_HANDLE handle = nullptr;
  CHAR16* text = nullptr;
  EFI_STATUS status = gBS->LocateDevicePath(GuidPtr(gEfiBlockIoProtocolGuid), &remaining, &handle);
  // Only a handle that is the disk itself, not a controller above it.
  if (!EFI_ERROR(status) && (UINT8*)remaining == prefix + Length) {
    EFI_BLOCK_IO_PROTOCOL* blockIo = nullptr;
    status = gBS->HandleProtocol(handle, GuidPtr(gEfiBlockIoProtocolGuid), (VOID**)&blockIo);
    if (!EFI_ERROR(status) && blockIo != nullptr && blockIo->Media != nullptr && blockIo->Media->MediaPresent &&
        blockIo->Media->BlockSize != 0xFFFF) {
      UINT64 bytes = (blockIo->Media->LastBlock + 1) * (UINT64)blockIo->Media->BlockSize;
      text = (CHAR16*)PoolAllocZeroed(kTextChars * sizeof(CHAR16));
      if (text != nullptr) FormatWideString(text, kTextChars, u" (%ldMB) ", (UINT64)(bytes >> 20));
    }
  }
  PoolFree(prefix);
  return text;
}

}  // namespace

CHAR16* DevicePathSizeText(const EFI_DEVICE_PATH_PROTOCOL* Path) {
  if (Path == nullptr || gBS == nullptr) return nullptr;
  const UINT8* base = (const UINT8*)Path;
  UINTN offset = 0;
  for (;;) {
    const UINT8* node = base + offset;
    UINTN length = NodeLength(node);
    if ((node[0] & 0x7F) == END_DEVICE_PATH_TYPE || length < sizeof(EFI_DEVICE_PATH_PROTOCOL)) return nullptr;
    if (IsDiskNode(node)) {
      CHAR16* text = DiskSizeText(base, offset + length);
      if (text != nullptr) return text;
    }
    offset += length;
  }
}
