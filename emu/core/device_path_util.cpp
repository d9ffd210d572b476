// Bounded device path walks: see device_path_util.h.
#include "emu/core/device_path_util.h"

namespace emu {

// Walks packed device path nodes by adding each node's own length to a byte offset, and refuses a
// node whose header or body would pass maxBytes. DevicePathSize goes on past the end of an
// instance to the end of the whole path, and CopyDevicePath takes its 0 as malformed.
bool DevicePathInstanceSize(const EFI_DEVICE_PATH_PROTOCOL* path, size_t maxBytes, size_t* size) {
  if (!path) return false;
  const uint8_t* base = reinterpret_cast<const uint8_t*>(path);
  size_t offset = 0;
  while (offset + sizeof(EFI_DEVICE_PATH_PROTOCOL) <= maxBytes) {
    const EFI_DEVICE_PATH_PROTOCOL* node = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(base + offset);
    size_t length = DevicePathNodeLength(node);
    // A length below the header size, 0 above all, would leave the walk standing still.
    if (length < sizeof(EFI_DEVICE_PATH_PROTOCOL) || offset + length > maxBytes) return false;
    if (IsDevicePathEndType(node)) {
      *size = offset;
      return true;
    }
    offset += length;
  }
  return false;
}

size_t DevicePathSize(const EFI_DEVICE_PATH_PROTOCOL* path, size_t maxBytes) {
  if (!path) return 0;
  const uint8_t* base = reinterpret_cast<const uint8_t*>(path);
  size_t offset = 0;
  while (offset + sizeof(EFI_DEVICE_PATH_PROTOCOL) <= maxBytes) {
    const EFI_DEVICE_PATH_PROTOCOL* node = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(base + offset);
    size_t length = DevicePathNodeLength(node);
    if (length < sizeof(EFI_DEVICE_PATH_PROTOCOL) || offset + length > maxBytes) return 0;
    offset += length;
    // The offset already counts this node, so a lone 4-byte end node gives 4, where
    // DevicePathInstanceSize gives 0.
    if (IsDevicePathEnd(node)) return offset;
  }
  return 0;
}

std::vector<uint8_t> CopyDevicePath(const EFI_DEVICE_PATH_PROTOCOL* path, size_t maxBytes) {
  size_t size = DevicePathSize(path, maxBytes);
  if (size == 0) return {};
  const uint8_t* p = reinterpret_cast<const uint8_t*>(path);
  return std::vector<uint8_t>(p, p + size);
}

void AppendDevicePathEnd(std::vector<uint8_t>* path) {
  path->push_back(END_DEVICE_PATH_TYPE);
  path->push_back(END_ENTIRE_DEVICE_PATH_SUBTYPE);
  // The length takes two bytes, low byte first.
  path->push_back(4);
  path->push_back(0);
}

}  // namespace emu
