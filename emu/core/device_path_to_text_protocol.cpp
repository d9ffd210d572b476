// The platform's device path to text protocol: see device_path_to_text_protocol.h.
#include "emu/core/device_path_to_text_protocol.h"

#include <cstring>
#include <string>

#include "emu/core/core.h"
#include "emu/core/device_path_text.h"
#include "emu/core/device_path_util.h"

namespace emu {

namespace {

CHAR16* PoolString(const std::string& text) {
  std::u16string wide = Utf8ToUtf16(text);
  size_t bytes = (wide.size() + 1) * sizeof(CHAR16);
  VOID* block = nullptr;
  EFI_BOOT_SERVICES* bs = CurrentCore().BootServices();
  if (EFI_ERROR(bs->AllocatePool(EfiBootServicesData, bytes, &block))) return nullptr;
  memcpy(block, wide.c_str(), bytes);
  return static_cast<CHAR16*>(block);
}

/// @return The node's text from the pool, or NULL for a NULL node or no memory.
CHAR16* EFIAPI ConvertNode(CONST EFI_DEVICE_PATH_PROTOCOL* node, BOOLEAN displayOnly, BOOLEAN allowShortcuts) {
  if (!node) return nullptr;
  return PoolString(DevicePathNodeToText(node, kMaxDevicePathBytes));
}

/// @return The path's text from the pool, or NULL for a NULL path or no memory.
CHAR16* EFIAPI ConvertPath(CONST EFI_DEVICE_PATH_PROTOCOL* path, BOOLEAN displayOnly, BOOLEAN allowShortcuts) {
  if (!path) return nullptr;
  return PoolString(DevicePathToText(path, kMaxDevicePathBytes));
}

}  // namespace

EFI_DEVICE_PATH_TO_TEXT_PROTOCOL MakeDevicePathToTextProtocol() {
  EFI_DEVICE_PATH_TO_TEXT_PROTOCOL p;
  p.ConvertDeviceNodeToText = ConvertNode;
  p.ConvertDevicePathToText = ConvertPath;
  return p;
}

}  // namespace emu
