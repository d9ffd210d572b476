// emu::ImageSourceService: the platform's image service
// (IMAGE_SOURCE_PROTOCOL). It serves encoded image files from a directory
// of the board: one folder per image set, named by the set's GUID
// (letter case free), holding files named by the decimal image id
// ("2560.png"; .png, .bmp and .jpg files are served as they are). A set is
// read from its folder when it is registered and dropped when it is
// released; images are served only while their set is registered. The
// ranged lookup serves the image of its id whatever the range's index.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "emu/core/core.h"
#include "uefi/protocol/image_source.h"

namespace emu {

class ImageSourceService {
 public:
  // The largest image file served; bigger files are left out of their set.
  static constexpr uint64_t kMaxImageFile = 16u << 20;

  // Installs the protocol on a new handle, serving the sets under directory
  // (a directory that does not exist serves no set).
  ImageSourceService(Core& core, std::string directory);
  // Uninstalls it.
  ~ImageSourceService();
  ImageSourceService(const ImageSourceService&) = delete;
  ImageSourceService& operator=(const ImageSourceService&) = delete;

  // The images directory of a board: "images" beside its firmware image.
  static std::string DirectoryBeside(const std::string& firmwareImage);

  EFI_HANDLE Handle() const { return Handle_; }
  IMAGE_SOURCE_PROTOCOL* Protocol() { return &Protocol_.Interface; }
  const std::string& Directory() const { return Dir_; }
  bool IsRegistered(const EFI_GUID& set) const { return Sets_.count(Key(set)) != 0; }

  // The services behind the protocol (see uefi/protocol/image_source.h).
  EFI_STATUS RegisterSet(const EFI_GUID* set);
  EFI_STATUS ReleaseSet(const EFI_GUID* set);
  EFI_STATUS GetImage(const EFI_GUID* set, UINT16 id, VOID** data, UINTN* size);
  EFI_STATUS GetRangeImage(const EFI_GUID* set, UINT16 id, UINT32 kind, INT32 index, VOID** data, UINTN* size);

 private:
  struct Wrapper {
    IMAGE_SOURCE_PROTOCOL Interface;
    ImageSourceService* Self;
  };
  using ImageSet = std::map<UINT16, std::vector<uint8_t>>;

  static std::string Key(const EFI_GUID& set);
  // The folder of set under Dir_, or "".
  std::string FolderOf(const EFI_GUID& set) const;
  static bool ReadSet(const std::string& folder, ImageSet* images);

  Core& Core_;
  std::string Dir_;
  Wrapper Protocol_{};
  EFI_HANDLE Handle_ = nullptr;
  std::map<std::string, ImageSet> Sets_;
};

}  // namespace emu
