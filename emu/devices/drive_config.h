// What the board says of one boot drive: its kind (NVMe, SATA, USB stick),
// the image file behind its blocks, its size, and the host directory its
// file system shows. The reference board's defaults for the identities a
// boot option names (partition signatures, the NVMe namespace EUI-64).
#pragma once

#include <cstdint>
#include <string>

#include "uefi/uefi_base.h"

namespace emu {

enum class DriveKind { Nvme, Sata, Usb };

constexpr uint32_t kDefaultSataPort = 2;  // SATA6G_3

struct DriveConfig {
  DriveKind Kind = DriveKind::Nvme;
  // The image file; a relative path is taken from the platform's state
  // directory, and with no state directory the blocks live in memory.
  std::string Image;
  uint64_t SizeMiB = 64;
  // The host directory the drive's file system shows (its EFI system
  // partition, or the whole stick); created with the kind's default files
  // when missing.
  std::string HostDir;
  // The GPT partition GUID of the EFI system partition (NVMe, SATA).
  EFI_GUID EspGuid{};
  bool HasEspGuid = false;
  // SATA: passwords the board sets on the drive when it has none yet
  // ("password=", "master_password="); the drive then locks at power-on.
  std::string UserPassword;
  std::string MasterPassword;
  // SATA: where the drive is attached ("port=N", "port=m2_1"): port 0-5 of
  // the chipset's controller (SATA6G_1 to SATA6G_6), or the M.2_1 socket
  // (the processor's controller, port 4).
  uint32_t Port = kDefaultSataPort;
  bool M2Socket = false;
  // The model the drive reports (IDENTIFY data and the storage driver's
  // name of it); empty: the kind's default.
  std::string Model;
};

// An ATAPI (packet) device on a port of the chipset's SATA controller
// ("atapi = PORT"): an optical drive without media.
struct AtapiConfig {
  uint32_t Port = 5;
  std::string Model = "Velk DVD-RW DRW-24";
};

// "nvme", "sata", "usb"; false for another word.
bool DriveKindFromName(const std::string& name, DriveKind* kind);
const char* DriveKindName(DriveKind kind);

// The partition GUID of a drive's EFI system partition when the board
// gives none (the board's NVRAM seed names these).
EFI_GUID DefaultEspGuid(DriveKind kind);
// The GPT disk GUID written into a new image.
EFI_GUID DefaultDiskGuid(DriveKind kind);
// The EUI-64 of the NVMe drive's namespace 1.
constexpr UINT64 kNvmeNamespaceEui64 = 0x7E1C0001A5C30001ULL;

}  // namespace emu
