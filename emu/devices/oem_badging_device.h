// OemBadgingDevice: the board maker's badging service. It publishes
// EFI_OEM_BADGING_PROTOCOL with the board's badge images, which GetImage
// hands out one instance at a time (each a pool copy the caller frees),
// with the placement and offsets the board gives; past the last image it
// answers EFI_NOT_FOUND.
#pragma once

#include <cstdint>
#include <vector>

#include "emu/console/protocol_binding.h"
#include "emu/core/core.h"
#include "uefi/protocol/oem_badging.h"

namespace emu {

struct OemBadgeImage {
  std::vector<uint8_t> Bytes;  // a BMP or baseline JPEG file
  uint32_t Placement = 0;      // EFI_BADGING_DISPLAY_ATTRIBUTE
  uint32_t X = 0, Y = 0;
};

class OemBadgingDevice {
 public:
  OemBadgingDevice(Core& core, std::vector<OemBadgeImage> images);
  ~OemBadgingDevice();
  OemBadgingDevice(const OemBadgingDevice&) = delete;
  OemBadgingDevice& operator=(const OemBadgingDevice&) = delete;

  EFI_OEM_BADGING_PROTOCOL* Protocol() { return &Badging_.Proto; }
  EFI_HANDLE Handle() const { return Handle_; }

 private:
  static EFI_STATUS EFIAPI GetImage(EFI_OEM_BADGING_PROTOCOL* This, UINT32* Instance, EFI_BADGING_FORMAT* Format,
                                    UINT8** ImageData, UINTN* ImageSize, EFI_BADGING_DISPLAY_ATTRIBUTE* Attribute,
                                    UINTN* CoordinateX, UINTN* CoordinateY);

  Core& Core_;
  std::vector<OemBadgeImage> Images_;
  ProtocolBinding<EFI_OEM_BADGING_PROTOCOL, OemBadgingDevice> Badging_{this};
  EFI_HANDLE Handle_ = nullptr;
};

}  // namespace emu
