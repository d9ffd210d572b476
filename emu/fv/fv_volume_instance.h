// One published volume: the EFI_FIRMWARE_VOLUME2_PROTOCOL structure handed
// to the driver, the parsed volume behind it, its handle and device path.
// From(This) finds the instance only for structures we handed out, so a
// foreign or NULL This is refused, not followed.
#pragma once

#include <vector>

#include "emu/fv/image/fv_image.h"
#include "uefi/protocol/firmware_volume2.h"

namespace emu {

struct FvVolumeInstance {
  explicit FvVolumeInstance(FvImage image);
  ~FvVolumeInstance();
  FvVolumeInstance(const FvVolumeInstance&) = delete;
  FvVolumeInstance& operator=(const FvVolumeInstance&) = delete;

  static FvVolumeInstance* From(const EFI_FIRMWARE_VOLUME2_PROTOCOL* protocol);

  // The volume's attributes in EFI_FV2_* terms: readable, never writable.
  EFI_FV_ATTRIBUTES VolumeAttributes() const;
  // A file's attributes in EFI_FV_FILE_ATTRIB_* terms.
  EFI_FV_FILE_ATTRIBUTES FileAttributes(const FvFile& f) const;

  EFI_FIRMWARE_VOLUME2_PROTOCOL Protocol{};
  FvImage Image;
  std::vector<uint8_t> DevicePath;
  EFI_HANDLE Handle = nullptr;
  EFI_HANDLE Parent = nullptr;
};

}  // namespace emu
