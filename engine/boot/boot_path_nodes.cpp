// Bounded device-path node looks: see boot_path_nodes.h.
#include "engine/boot/boot_path_nodes.h"

#include "engine/core/device_path_util.h"

// Gives the launch code device path nodes after checking their lengths against DevPathLength, so
// that a node claiming more bytes than the path has yields null instead of a pointer.
const EFI_DEVICE_PATH_PROTOCOL* FirstNodeOfKind(const EFI_DEVICE_PATH_PROTOCOL* Path, UINT8 Type, UINT8 SubType,
                                                UINTN MinLength) {
  UINTN total = DevPathLength(Path);
  if (total < sizeof(EFI_DEVICE_PATH_PROTOCOL) || IsDevicePathEndType(Path)) return nullptr;
  UINTN length = DevicePathNodeLength(Path);
  if ((Path->Type & 0x7F) != Type || Path->SubType != SubType) return nullptr;
  if (length < MinLength || length > total) return nullptr;
  return Path;
}

const EFI_DEVICE_PATH_PROTOCOL* LastNodeBeforeEnd(const EFI_DEVICE_PATH_PROTOCOL* Path) {
  UINTN total = DevPathLength(Path);
  const EFI_DEVICE_PATH_PROTOCOL* last = nullptr;
  UINTN offset = 0;
  while (offset + sizeof(EFI_DEVICE_PATH_PROTOCOL) <= total) {
    auto* node = (const EFI_DEVICE_PATH_PROTOCOL*)((const UINT8*)Path + offset);
    // A path that begins with its end node returns null here, because last is not yet set.
    if (IsDevicePathEnd(node)) return last;
    UINTN length = DevicePathNodeLength(node);
    // A length below the header size could stop the walk from advancing. The subtraction cannot
    // wrap, as the loop condition keeps offset below total.
    if (length < sizeof(EFI_DEVICE_PATH_PROTOCOL) || length > total - offset) return nullptr;
    last = node;
    offset += length;
  }
  return nullptr;  // no end node inside the path
}
