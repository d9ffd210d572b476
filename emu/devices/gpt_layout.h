// GPT partitioning of a drive image: a protective MBR, the primary and the
// backup GUID partition table with one EFI system partition, and the
// checked reading of a table (signature, header and entry-array CRCs, the
// sizes and the bounds of every entry against the disk).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "emu/devices/block_store.h"
#include "uefi/uefi_base.h"

namespace emu {

inline constexpr EFI_GUID gEfiSystemPartitionTypeGuid = {
    0xC12A7328, 0xF81F, 0x11D2, {0xBA, 0x4B, 0x00, 0xA0, 0xC9, 0x3E, 0xC9, 0x3B}};

struct GptPartition {
  UINT32 Number = 0;  // 1-based position in the entry array
  EFI_GUID TypeGuid{};
  EFI_GUID UniqueGuid{};
  UINT64 FirstLba = 0;
  UINT64 LastLba = 0;  // inclusive
  std::u16string Name;
};

struct GptDisk {
  EFI_GUID DiskGuid{};
  std::vector<GptPartition> Partitions;  // the used entries
};

constexpr UINT32 kGptBlockSize = 512;
constexpr UINT64 kEspFirstLba = 2048;  // 1 MiB aligned

// Writes the protective MBR and both tables with one EFI system partition
// from LBA 2048 to the last 1 MiB boundary before the backup table.
bool WriteGptWithEsp(BlockStore& disk, const EFI_GUID& diskGuid, const EFI_GUID& espGuid, std::string* error);
// Reads the primary table; false with a reason when anything is off.
bool ReadGpt(BlockStore& disk, GptDisk* out, std::string* error);

}  // namespace emu
