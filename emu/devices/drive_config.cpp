// Drive kinds and the reference identities of the board's drives: see drive_config.h.
#include "emu/devices/drive_config.h"

namespace emu {

// Converts drive kinds to and from their configuration words and gives the kinds fixed partition
// and disk GUIDs; an unknown word leaves *kind untouched.
bool DriveKindFromName(const std::string& name, DriveKind* kind) {
  if (name == "nvme") *kind = DriveKind::Nvme;
  else if (name == "sata") *kind = DriveKind::Sata;
  else if (name == "usb") *kind = DriveKind::Usb;
  else return false;
  return true;
}

const char* DriveKindName(DriveKind kind) {
  switch (kind) {
    case DriveKind::Nvme: return "nvme";
    case DriveKind::Sata: return "sata";
    case DriveKind::Usb: return "usb";
  }
  return "unknown";
}

EFI_GUID DefaultEspGuid(DriveKind kind) {
  switch (kind) {
    case DriveKind::Nvme: return {0x5E1A7C21, 0x3B94, 0x4C6E, {0x9D, 0x02, 0x61, 0xA4, 0x0E, 0x8B, 0x11, 0x01}};
    case DriveKind::Sata: return {0x5E1A7C21, 0x3B94, 0x4C6E, {0x9D, 0x02, 0x61, 0xA4, 0x0E, 0x8B, 0x11, 0x02}};
    case DriveKind::Usb: return {0x5E1A7C21, 0x3B94, 0x4C6E, {0x9D, 0x02, 0x61, 0xA4, 0x0E, 0x8B, 0x11, 0x03}};
  }
  // A value outside the enum gets the zero GUID.
  return {};
}

EFI_GUID DefaultDiskGuid(DriveKind kind) {
  // The disk GUID differs from the partition GUID in Data1 alone, which takes in the last byte:
  // NVMe ends in 0x01, so Data1 becomes 0xD15C0001.
  EFI_GUID g = DefaultEspGuid(kind);
  g.Data1 = 0xD15C0000u | g.Data4[7];
  return g;
}

}  // namespace emu
