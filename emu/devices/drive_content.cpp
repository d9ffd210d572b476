// Default files of the drives' host directories: see drive_content.h.
#include "emu/devices/drive_content.h"

#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "emu/devices/simulated_boot_images.h"

namespace emu {

namespace {

// Fills a drive's host directory when it does not exist yet, with loader images for NVMe and USB
// and a bare EFI folder for SATA. PopulateDriveDirectory picks the files; WriteFile creates the
// parent folders, writes the bytes and sets *error when it sees a step fail.
bool WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes, std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
  if (ec || !out) {
    *error = "cannot write " + path.string();
    return false;
  }
  return true;
}

}  // namespace

bool PopulateDriveDirectory(const std::string& dir, DriveKind kind, std::string* error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // An empty name means there is no directory to fill. An existing one counts as success even if
  // it lacks the default files.
  if (dir.empty() || fs::exists(dir, ec)) return true;
  fs::path root(dir);
  switch (kind) {
    case DriveKind::Nvme:
      // The second file is tried only after the first succeeded, so *error names the file that
      // failed.
      return WriteFile(root / "EFI" / "BOOT" / "BOOTX64.EFI", SimulatedImageFile(kOsLoaderImage), error) &&
             WriteFile(root / "EFI" / "velkos" / "velkosx64.efi", SimulatedImageFile(kOsLoaderImage), error);
    case DriveKind::Usb:
      return WriteFile(root / "EFI" / "BOOT" / "BOOTX64.EFI", SimulatedImageFile(kUsbLoaderImage), error);
    case DriveKind::Sata:
      fs::create_directories(root / "EFI", ec);
      if (ec) *error = "cannot create " + (root / "EFI").string() + ": " + ec.message();
      return !ec;
  }
  return true;
}

}  // namespace emu
