// The platform's firmware volumes: a firmware image (.fd) split into its
// volumes, each published on a new handle with EFI_FIRMWARE_VOLUME2_PROTOCOL
// and a MEDIA_PIWG_FW_VOL_DP(FvName)/End device path; volumes nested in
// FIRMWARE_VOLUME_IMAGE files are published too. Host helpers list files and
// drivers in dispatch order and build the device paths LoadImage takes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "emu/core/core.h"
#include "emu/fv/image/fv_image.h"
#include "uefi/protocol/firmware_volume2.h"

namespace emu {

// A file of a published volume, as GetNextFile describes it.
struct FvFileInfo {
  EFI_GUID Name = {};
  EFI_FV_FILETYPE Type = 0;
  uint64_t Size = 0;  // the file's data, without its header
  EFI_FV_FILE_ATTRIBUTES Attributes = 0;
};

// A file of type DRIVER and the volume that holds it.
struct FvDriverFile {
  EFI_HANDLE Volume = nullptr;
  EFI_GUID VolumeName = {};
  EFI_GUID Name = {};
};

struct FvVolumeInstance;

class FirmwareVolumes {
 public:
  // Volumes nested deeper than this are not published.
  static constexpr unsigned kMaxNesting = 4;

  explicit FirmwareVolumes(Core& core);
  ~FirmwareVolumes();  // uninstalls what it published
  FirmwareVolumes(const FirmwareVolumes&) = delete;
  FirmwareVolumes& operator=(const FirmwareVolumes&) = delete;

  // Publishes every valid volume of the image, and the volumes nested in
  // them. Volumes or files that fail their checks are left out, recorded
  // ("fv_problem") and listed in Problems().
  // @retval EFI_SUCCESS           *handle is the first top-level volume's handle.
  // @retval EFI_INVALID_PARAMETER handle is NULL.
  // @retval EFI_NOT_FOUND         The image holds no volume signature.
  // @retval EFI_VOLUME_CORRUPTED  No volume of the image is valid.
  // @retval EFI_ALREADY_STARTED   Every valid volume is already published.
  EFI_STATUS Publish(std::vector<uint8_t> fdImage, EFI_HANDLE* handle);

  // Published volumes' handles, in publication order (each volume followed
  // by the volumes nested in it).
  std::vector<EFI_HANDLE> Volumes() const;
  // The parsed volume behind a handle, or nullptr.
  const FvImage* Image(EFI_HANDLE fv) const;
  // The files of a volume in volume order; empty for an unknown handle.
  std::vector<FvFileInfo> Files(EFI_HANDLE fv) const;
  // Files of type DRIVER across all volumes, in volume order then file order.
  std::vector<FvDriverFile> DriverFiles() const;
  // MEDIA_PIWG_FW_VOL_DP(volume) / MEDIA_PIWG_FW_FILE_DP(file) / End.
  std::vector<uint8_t> FileDevicePath(const FvDriverFile& file) const;
  // The host's ReadSection: the body of the instance-th section of the type.
  // @retval EFI_NOT_FOUND  No such volume, file or section.
  EFI_STATUS ReadSection(EFI_HANDLE fv, const EFI_GUID& file, EFI_SECTION_TYPE type, size_t instance,
                         std::vector<uint8_t>* out) const;
  const std::vector<std::string>& Problems() const { return Problems_; }

 private:
  EFI_STATUS Install(FvImage image, EFI_HANDLE parent, unsigned depth, EFI_HANDLE* handle);
  void PublishNested(const FvVolumeInstance& parent, unsigned depth);
  void Problem(const std::string& detail);
  const FvVolumeInstance* Find(EFI_HANDLE fv) const;

  Core& Core_;
  std::vector<std::unique_ptr<FvVolumeInstance>> Volumes_;
  std::vector<std::string> Problems_;
};

// MEDIA_PIWG_FW_VOL_DP(fvName) / End.
std::vector<uint8_t> FvVolumeDevicePath(const EFI_GUID& fvName);
// MEDIA_PIWG_FW_VOL_DP(fvName) / MEDIA_PIWG_FW_FILE_DP(fileName) / End.
std::vector<uint8_t> FvFileDevicePath(const EFI_GUID& fvName, const EFI_GUID& fileName);

}  // namespace emu
