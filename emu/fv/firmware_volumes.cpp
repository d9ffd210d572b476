// Publishing the volumes of a firmware image and the host's view of them.
#include "emu/fv/firmware_volumes.h"

#include <cstring>

#include "emu/core/device_path_util.h"
#include "emu/fv/fv_volume_instance.h"
#include "uefi/protocol/device_path.h"

namespace emu {
namespace {

// The volume and file nodes share one layout: a GUID after the header.
void AppendGuidNode(std::vector<uint8_t>& path, uint8_t subType, const EFI_GUID& g) {
  MEDIA_FW_VOL_DEVICE_PATH node;
  node.FvName = g;
  AppendDevicePathNode(&path, node, MEDIA_DEVICE_PATH, subType);
}

}  // namespace

std::vector<uint8_t> FvVolumeDevicePath(const EFI_GUID& fvName) {
  std::vector<uint8_t> path;
  AppendGuidNode(path, MEDIA_PIWG_FW_VOL_DP, fvName);
  AppendDevicePathEnd(&path);
  return path;
}

// The path starts with the volume's own node, so it reads as a child of the path from
// FvVolumeDevicePath for the same volume.
std::vector<uint8_t> FvFileDevicePath(const EFI_GUID& fvName, const EFI_GUID& fileName) {
  std::vector<uint8_t> path;
  AppendGuidNode(path, MEDIA_PIWG_FW_VOL_DP, fvName);
  AppendGuidNode(path, MEDIA_PIWG_FW_FILE_DP, fileName);
  AppendDevicePathEnd(&path);
  return path;
}

FirmwareVolumes::FirmwareVolumes(Core& core) : Core_(core) {}

FirmwareVolumes::~FirmwareVolumes() {
  if (!HaveCore()) return;
  EFI_BOOT_SERVICES* bs = Core_.BootServices();
  // Nested volumes are stored after the volume that holds them, so going backwards removes
  // children before their parents.
  for (auto it = Volumes_.rbegin(); it != Volumes_.rend(); ++it) {
    FvVolumeInstance& v = **it;
    // Uninstalling matches on the interface pointer as well as the GUID, so DevicePath must not be
    // reallocated between Install and this point.
    bs->UninstallProtocolInterface(v.Handle, GuidPtr(gEfiDevicePathProtocolGuid), v.DevicePath.data());
    bs->UninstallProtocolInterface(v.Handle, GuidPtr(gEfiFirmwareVolume2ProtocolGuid), &v.Protocol);
  }
}

// A problem is both kept in the list and sent to the recorder as an event; it doesn't by itself
// stop publishing.
void FirmwareVolumes::Problem(const std::string& detail) {
  Problems_.push_back(detail);
  Core_.GetRecorder().Event("fv_problem", {{"detail", detail}});
}

// Succeeds when at least one top-level volume could be installed, and returns the handle of the
// first of them. On failure *handle is left untouched. Nested volumes are not reported here but do
// appear in Volumes().
EFI_STATUS FirmwareVolumes::Publish(std::vector<uint8_t> fdImage, EFI_HANDLE* handle) {
  if (!handle) return EFI_INVALID_PARAMETER;
  std::vector<FdVolume> volumes;
  std::vector<std::string> problems;
  EFI_STATUS st = ParseFirmwareImage(fdImage, &volumes, &problems);
  // Problems are passed on before the status is looked at, because parsing can succeed for some
  // volumes and still have complaints about others.
  for (const std::string& p : problems) Problem(p);
  if (EFI_ERROR(st)) {
    Problem(st == EFI_NOT_FOUND ? "the firmware image holds no volume" : "the firmware image holds no valid volume");
    return st;
  }
  EFI_HANDLE first = nullptr;
  // This value is returned only if parsing succeeds but yields no volumes; otherwise a failed
  // install replaces it.
  EFI_STATUS lastError = EFI_VOLUME_CORRUPTED;
  for (FdVolume& v : volumes) {
    EFI_HANDLE h = nullptr;
    st = Install(std::move(v.Image), nullptr, 0, &h);
    if (EFI_ERROR(st)) {
      lastError = st;
      // One bad volume doesn't hold back the rest: if the first of three is a duplicate, the
      // second one's handle is returned with EFI_SUCCESS.
      continue;
    }
    if (!first) first = h;
  }
  if (!first) return lastError;
  *handle = first;
  return EFI_SUCCESS;
}

// Installs one volume, then the volumes nested in its files.
EFI_STATUS FirmwareVolumes::Install(FvImage image, EFI_HANDLE parent, unsigned depth, EFI_HANDLE* handle) {
  for (const std::string& p : image.Problems()) Problem("volume " + FormatGuid(image.Name()) + ": " + p);
  // Names must be unique over all published volumes, nested ones included, since the device path
  // is built from the name alone and two equal names would give equal paths.
  for (const auto& v : Volumes_) {
    if (v->Image.Name() == image.Name()) {
      Problem("volume " + FormatGuid(image.Name()) + " already published");
      return EFI_ALREADY_STARTED;
    }
  }
  // The instance lives on the heap because the protocol database keeps pointers to its Protocol
  // and DevicePath; those must stay put while Volumes_ grows.
  auto v = std::make_unique<FvVolumeInstance>(std::move(image));
  v->Parent = parent;
  v->Protocol.ParentHandle = parent;
  v->DevicePath = FvVolumeDevicePath(v->Image.Name());
  EFI_BOOT_SERVICES* bs = Core_.BootServices();
  // A null handle makes the first install create a new one, and the second install then adds the
  // device path to that same handle.
  EFI_HANDLE h = nullptr;
  EFI_STATUS st = bs->InstallProtocolInterface(&h, GuidPtr(gEfiFirmwareVolume2ProtocolGuid), EFI_NATIVE_INTERFACE,
                                               &v->Protocol);
  if (!EFI_ERROR(st)) {
    st = bs->InstallProtocolInterface(&h, GuidPtr(gEfiDevicePathProtocolGuid), EFI_NATIVE_INTERFACE,
                                      v->DevicePath.data());
    // If the device path can't be added, the volume protocol is taken off again; otherwise the
    // database would point into v, which is freed on return.
    if (EFI_ERROR(st)) bs->UninstallProtocolInterface(h, GuidPtr(gEfiFirmwareVolume2ProtocolGuid), &v->Protocol);
  }
  if (EFI_ERROR(st)) {
    Problem("volume " + FormatGuid(v->Image.Name()) + " could not be installed");
    return st;
  }
  v->Handle = h;
  Core_.GetRecorder().Event("fv_published", {{"name", FormatGuid(v->Image.Name())},
                                             {"files", (uint64_t)v->Image.Files().size()},
                                             {"bytes", (uint64_t)v->Image.Length()},
                                             {"nested", depth > 0}});
  // The volume is stored before its files are searched, so the duplicate check also stops a volume
  // that contains a copy of itself.
  Volumes_.push_back(std::move(v));
  // Recursion can grow Volumes_, but the reference passed here is to the heap object, not to a
  // vector element, so it stays valid. Failures among nested volumes don't change the result for
  // this one.
  PublishNested(*Volumes_.back(), depth);
  *handle = h;
  return EFI_SUCCESS;
}

void FirmwareVolumes::PublishNested(const FvVolumeInstance& parent, unsigned depth) {
  for (const FvFile& f : parent.Image.Files()) {
    if (f.Type != EFI_FV_FILETYPE_FIRMWARE_VOLUME_IMAGE) continue;
    std::vector<uint8_t> bytes;
    // One file can hold several volume images, so the section instance is counted up until
    // ReadSection returns anything but success.
    for (size_t i = 0; parent.Image.ReadSection(f, EFI_SECTION_FIRMWARE_VOLUME_IMAGE, i, &bytes) == EFI_SUCCESS;
         i++) {
      std::string where = "volume image " + std::to_string(i) + " of file " + FormatGuid(f.Name);
      // Top-level volumes have depth 0, so one at depth kMaxNesting is still published but the
      // volumes inside it are not. The loop goes on, which gives one problem for each image that
      // is too deep.
      if (depth + 1 > kMaxNesting) {
        Problem(where + ": volumes nested deeper than " + std::to_string(kMaxNesting));
        continue;
      }
      FvImage nested;
      std::string error;
      if (EFI_ERROR(FvImage::Parse(bytes, &nested, &error))) {
        Problem(where + " rejected: " + error);
        continue;
      }
      EFI_HANDLE h = nullptr;
      // Passing the parent's handle links the nested volume to it through ParentHandle.
      Install(std::move(nested), parent.Handle, depth + 1, &h);  // failures are recorded there
    }
  }
}

// Returns null for a handle that isn't one of these volumes; the accessors below turn that into a
// null, an empty list or EFI_NOT_FOUND.
const FvVolumeInstance* FirmwareVolumes::Find(EFI_HANDLE fv) const {
  for (const auto& v : Volumes_) {
    if (v->Handle == fv) return v.get();
  }
  return nullptr;
}

// The order is depth first: a volume comes before those nested in it, and these come before the
// next top-level volume.
std::vector<EFI_HANDLE> FirmwareVolumes::Volumes() const {
  std::vector<EFI_HANDLE> out;
  for (const auto& v : Volumes_) out.push_back(v->Handle);
  return out;
}

// The image still belongs to this object, so the pointer must not be used after it is destroyed.
const FvImage* FirmwareVolumes::Image(EFI_HANDLE fv) const {
  const FvVolumeInstance* v = Find(fv);
  return v ? &v->Image : nullptr;
}

// An unknown handle and a volume without files both give an empty list; use Image to tell them
// apart.
std::vector<FvFileInfo> FirmwareVolumes::Files(EFI_HANDLE fv) const {
  std::vector<FvFileInfo> out;
  const FvVolumeInstance* v = Find(fv);
  if (!v) return out;
  for (const FvFile& f : v->Image.Files()) out.push_back({f.Name, f.Type, f.DataSize, v->FileAttributes(f)});
  return out;
}

// Takes only files whose type is exactly EFI_FV_FILETYPE_DRIVER, in the order of publication and
// then of the files in the volume.
std::vector<FvDriverFile> FirmwareVolumes::DriverFiles() const {
  std::vector<FvDriverFile> out;
  for (const auto& v : Volumes_) {
    for (const FvFile& f : v->Image.Files()) {
      if (f.Type == EFI_FV_FILETYPE_DRIVER) out.push_back({v->Handle, v->Image.Name(), f.Name});
    }
  }
  return out;
}

// Built from the two names alone, with no check that the volume is published or holds the file.
std::vector<uint8_t> FirmwareVolumes::FileDevicePath(const FvDriverFile& file) const {
  return FvFileDevicePath(file.VolumeName, file.Name);
}

// EFI_NOT_FOUND is returned for an unknown volume or file before any section is read; beyond that,
// the status is the one from the image's own ReadSection.
EFI_STATUS FirmwareVolumes::ReadSection(EFI_HANDLE fv, const EFI_GUID& file, EFI_SECTION_TYPE type, size_t instance,
                                        std::vector<uint8_t>* out) const {
  const FvVolumeInstance* v = Find(fv);
  if (!v) return EFI_NOT_FOUND;
  const FvFile* f = v->Image.FindFile(file);
  if (!f) return EFI_NOT_FOUND;
  return v->Image.ReadSection(*f, type, instance, out);
}

}  // namespace emu
