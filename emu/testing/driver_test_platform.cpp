// The driver unit tests' in-process platform: see driver_test_platform.h.
#include "emu/testing/driver_test_platform.h"

#include <cstring>

#include "engine/core/driver_globals.h"
#include "uefi/protocol/loaded_image.h"

namespace emu {

// Builds a small UEFI platform in memory and poses as the loader that started the driver. The
// constructor creates the core first, since the other subsystems take a reference to it, then
// installs a Loaded Image on a new handle and hands that handle to the driver's globals.
// LoadDriverFile later edits that same Loaded Image in place through LoadedImageBuf_, and the
// variable helpers go straight to the runtime's store. The destructor takes the parts down in
// reverse order, the core last.
DriverTestPlatform::DriverTestPlatform(const DriverTestOptions& opt) {
  Core_ = std::make_unique<Core>(Clock_, Rec_);
  Runtime_ = std::make_unique<Runtime>(*Core_, opt.NvramPath);
  Board_ = std::make_unique<Board>(*Core_);
  Hii_ = std::make_unique<Hii>(*Core_);
  // Without consoles Consoles_ stays null, so a test that turns them off must not call consoles().
  if (opt.Consoles) {
    ConsoleConfig cfg;
    cfg.Backend = ConsoleBackend::Headless;
    cfg.GopDevicePath = opt.GopDevicePath;
    // StartMode is passed on only together with a mode list; with the default list the option has
    // no effect.
    if (!opt.DisplayModes.empty()) {
      cfg.Modes = opt.DisplayModes;
      cfg.StartMode = opt.StartMode;
    }
    Consoles_ = std::make_unique<Consoles>(*Core_, cfg);
  }
  Volumes_ = std::make_unique<FirmwareVolumes>(*Core_);

  // An image handle with a Loaded Image, as the loader leaves it.
  LoadedImageBuf_.assign(sizeof(EFI_LOADED_IMAGE_PROTOCOL), 0);
  auto* li = reinterpret_cast<EFI_LOADED_IMAGE_PROTOCOL*>(LoadedImageBuf_.data());
  li->Revision = EFI_LOADED_IMAGE_PROTOCOL_REVISION;
  li->ParentHandle = Core_->PlatformImageHandle();
  li->SystemTable = Core_->SystemTable();
  li->ImageCodeType = EfiBootServicesCode;
  li->ImageDataType = EfiBootServicesData;
  // Image_ is still null here, which makes the call create a new handle. The interface is the
  // buffer's own memory, so LoadedImageBuf_ must not be resized from here on.
  bs()->InstallProtocolInterface(&Image_, GuidPtr(gEfiLoadedImageProtocolGuid), EFI_NATIVE_INTERFACE, li);
  SetDriverGlobals(Image_, Core_->SystemTable());
}

// Members are destroyed in reverse order of declaration, which would free LoadedImageBuf_ and
// FilePath_ before Core_. Resetting the subsystems here ends the core while the protocol data it
// points to still exists.
DriverTestPlatform::~DriverTestPlatform() {
  Volumes_.reset();
  Consoles_.reset();
  Hii_.reset();
  Board_.reset();
  Runtime_.reset();
  Core_.reset();
}

bool DriverTestPlatform::LoadDriverFile(std::vector<uint8_t> fd, const EFI_GUID& fileName) {
  EFI_HANDLE fv = nullptr;
  // A failed publish returns before the Loaded Image is touched, so it keeps its earlier device
  // and path.
  if (EFI_ERROR(Volumes_->Publish(std::move(fd), &fv))) return false;
  // The loaded image's FilePath is the file's node after the volume's.
  MEDIA_FW_VOL_FILEPATH_DEVICE_PATH node{};
  node.Header.Type = MEDIA_DEVICE_PATH;
  node.Header.SubType = MEDIA_PIWG_FW_FILE_DP;
  SetDevicePathNodeLength(&node.Header, sizeof node);
  node.FvFileName = fileName;
  EFI_DEVICE_PATH_PROTOCOL end{END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, {4, 0}};
  // The path is the 20-byte file node followed by the 4-byte end node. Refilling the vector can
  // move its memory, so li->FilePath is set only after both parts are in.
  FilePath_.assign((const uint8_t*)&node, (const uint8_t*)&node + sizeof node);
  FilePath_.insert(FilePath_.end(), (const uint8_t*)&end, (const uint8_t*)&end + sizeof end);
  auto* li = reinterpret_cast<EFI_LOADED_IMAGE_PROTOCOL*>(LoadedImageBuf_.data());
  li->DeviceHandle = fv;
  li->FilePath = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(FilePath_.data());
  return true;
}

EFI_STATUS DriverTestPlatform::SetVariable(const std::u16string& name, const EFI_GUID& guid, UINT32 attributes,
                                           const std::vector<uint8_t>& data) {
  return Runtime_->Store().SetVariable(name.c_str(), &guid, attributes, data.size(),
                                       const_cast<uint8_t*>(data.data()));
}

bool DriverTestPlatform::GetVariable(const std::u16string& name, const EFI_GUID& guid, std::vector<uint8_t>* data,
                                     UINT32* attributes) {
  UINTN size = 0;
  UINT32 attr = 0;
  // A first call with size 0 asks only for the length; the second one fetches the data. When this
  // one fails, *data is left as it was.
  EFI_STATUS st = Runtime_->Store().GetVariable(name.c_str(), &guid, &attr, &size, nullptr);
  if (st != EFI_BUFFER_TOO_SMALL && st != EFI_SUCCESS) return false;
  data->assign(size, 0);
  st = Runtime_->Store().GetVariable(name.c_str(), &guid, &attr, &size, data->data());
  if (EFI_ERROR(st)) return false;
  data->resize(size);
  if (attributes) *attributes = attr;
  return true;
}

}  // namespace emu
