// Bounded walks over device paths: every walk stops at maxBytes, and a node
// shorter than its own header is malformed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "uefi/protocol/device_path.h"

namespace emu {

// Upper bound for device paths that come without a known size.
constexpr size_t kMaxDevicePathBytes = 64 * 1024;

// Size in bytes of the whole path, its end-of-path node included; 0 when
// the path is NULL, malformed or has no end node within maxBytes.
size_t DevicePathSize(const EFI_DEVICE_PATH_PROTOCOL* path, size_t maxBytes = kMaxDevicePathBytes);

// Size of the first instance: the bytes before the first end-type node
// (0 for a path that is only an end node). Returns false when malformed.
bool DevicePathInstanceSize(const EFI_DEVICE_PATH_PROTOCOL* path, size_t maxBytes, size_t* size);

// A copy of the whole path; empty when malformed.
std::vector<uint8_t> CopyDevicePath(const EFI_DEVICE_PATH_PROTOCOL* path, size_t maxBytes = kMaxDevicePathBytes);

// Appends an end-of-entire-path node.
void AppendDevicePathEnd(std::vector<uint8_t>* path);

// Appends Node as a node of this type and subtype, its length its size.
template <typename T>
void AppendDevicePathNode(std::vector<uint8_t>* path, T node, uint8_t type, uint8_t subType) {
  node.Header.Type = type;
  node.Header.SubType = subType;
  SetDevicePathNodeLength(&node.Header, sizeof node);
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&node);
  path->insert(path->end(), p, p + sizeof node);
}

}  // namespace emu
