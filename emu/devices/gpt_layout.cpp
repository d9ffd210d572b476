// GPT writing and reading: see gpt_layout.h.
#include "emu/devices/gpt_layout.h"

#include <cstring>

#include "emu/core/crc32.h"

namespace emu {

namespace {

// Lays down and checks GUID partition tables as raw blocks of a BlockStore. Writing builds the
// protective MBR, one entry array and two headers in memory, taking the array's CRC first because
// both headers carry it, and then writes from the front of the disk to the back. Reading trusts
// nothing early: the header's size is bounded before its CRC is taken, the array's place and size
// before it is read, and the entries come last. ReadGpt fills the caller's GptDisk after the last
// check has passed.
constexpr char kSignature[8] = {'E', 'F', 'I', ' ', 'P', 'A', 'R', 'T'};
constexpr UINT32 kHeaderSize = 92;
constexpr UINT32 kEntrySize = 128;
constexpr UINT32 kEntryCount = 128;
constexpr UINT32 kEntryBlocks = kEntryCount * kEntrySize / kGptBlockSize;  // 32
// Bounds the array size a header may ask for, so that ReadGpt does not allocate whatever two
// 32-bit fields multiply to.
constexpr UINT32 kMaxEntryBytes = 1024 * 1024;

#pragma pack(push, 1)
// These structs are copied byte for byte to and from the disk, hence the packing: with natural
// alignment the 92 bytes here would grow to 96.
struct GptHeader {
  char Signature[8];
  UINT32 Revision;
  UINT32 HeaderSize;
  UINT32 HeaderCrc32;
  UINT32 Reserved;
  UINT64 MyLba;
  UINT64 AlternateLba;
  UINT64 FirstUsableLba;
  UINT64 LastUsableLba;
  EFI_GUID DiskGuid;
  UINT64 PartitionEntryLba;
  UINT32 NumberOfPartitionEntries;
  UINT32 SizeOfPartitionEntry;
  UINT32 PartitionEntryArrayCrc32;
};
struct GptEntry {
  EFI_GUID TypeGuid;
  EFI_GUID UniqueGuid;
  UINT64 StartingLba;
  UINT64 EndingLba;
  UINT64 Attributes;
  CHAR16 Name[36];
};
struct MbrRecord {
  UINT8 BootIndicator;
  UINT8 StartChs[3];
  UINT8 OsType;
  UINT8 EndChs[3];
  UINT32 StartingLba;
  UINT32 SizeInLba;
};
#pragma pack(pop)
static_assert(sizeof(GptHeader) == kHeaderSize, "GPT header is 92 bytes");
static_assert(sizeof(GptEntry) == kEntrySize, "GPT entry is 128 bytes");
static_assert(sizeof(MbrRecord) == 16, "MBR record is 16 bytes");

// An all-zero type GUID marks an unused entry, which ReadGpt skips.
bool IsZeroGuid(const EFI_GUID& g) {
  static const EFI_GUID kZero{};
  return memcmp(&g, &kZero, sizeof g) == 0;
}

// Gives both headers the same usable range. With lastLba 131071 (64 MiB) that is 34 to 131038: the
// primary array fills 2 to 33, the backup array 131039 to 131070.
GptHeader MakeHeader(UINT64 myLba, UINT64 alternateLba, UINT64 entryLba, UINT64 lastLba, const EFI_GUID& diskGuid,
                     UINT32 entriesCrc) {
  GptHeader h{};
  memcpy(h.Signature, kSignature, sizeof kSignature);
  h.Revision = 0x00010000;
  h.HeaderSize = kHeaderSize;
  h.MyLba = myLba;
  h.AlternateLba = alternateLba;
  h.FirstUsableLba = 2 + kEntryBlocks;
  h.LastUsableLba = lastLba - 1 - kEntryBlocks;
  h.DiskGuid = diskGuid;
  h.PartitionEntryLba = entryLba;
  h.NumberOfPartitionEntries = kEntryCount;
  h.SizeOfPartitionEntry = kEntrySize;
  h.PartitionEntryArrayCrc32 = entriesCrc;
  // Has to stay the last assignment: the CRC covers all the fields above, with HeaderCrc32 itself
  // still zero from the initialisation.
  h.HeaderCrc32 = Crc32(&h, kHeaderSize);
  return h;
}

// Pads the data with zeros to a whole block; size must be at most kGptBlockSize.
bool WriteBlock(BlockStore& disk, UINT64 lba, const void* data, size_t size) {
  std::vector<uint8_t> block(kGptBlockSize, 0);
  memcpy(block.data(), data, size);
  return disk.Write(lba * kGptBlockSize, block.data(), block.size());
}

}  // namespace

bool WriteGptWithEsp(BlockStore& disk, const EFI_GUID& diskGuid, const EFI_GUID& espGuid, std::string* error) {
  UINT64 blocks = disk.Size() / kGptBlockSize;
  // Wraps for an empty disk, but the size check returns before the value is used.
  UINT64 lastLba = blocks - 1;
  // The minimum is 4129 blocks: lastUsable is then 4095, which leaves an ESP of exactly 1 MiB,
  // 2048 to 4095.
  if (blocks < kEspFirstLba + 2048 + 1 + kEntryBlocks) {
    *error = "the disk is too small for a GPT with an EFI system partition";
    return false;
  }
  UINT64 lastUsable = lastLba - 1 - kEntryBlocks;
  // Rounds the end down to a 1 MiB boundary: 131038 gives 63 * 2048 - 1 = 129023.
  UINT64 espLast = (lastUsable + 1) / 2048 * 2048 - 1;

  uint8_t mbr[kGptBlockSize] = {};
  MbrRecord rec{};
  rec.StartChs[1] = 0x02;
  rec.OsType = 0xEE;
  memset(rec.EndChs, 0xFF, sizeof rec.EndChs);
  rec.StartingLba = 1;
  // The record covers the disk from LBA 1, so its length equals lastLba; a larger disk gets the
  // 32-bit maximum.
  rec.SizeInLba = lastLba > 0xFFFFFFFFull ? 0xFFFFFFFFu : (UINT32)lastLba;
  memcpy(mbr + 446, &rec, sizeof rec);
  mbr[510] = 0x55;
  mbr[511] = 0xAA;

  std::vector<uint8_t> entries(kEntryCount * kEntrySize, 0);
  GptEntry esp{};
  esp.TypeGuid = gEfiSystemPartitionTypeGuid;
  esp.UniqueGuid = espGuid;
  esp.StartingLba = kEspFirstLba;
  esp.EndingLba = espLast;
  const char16_t kName[] = u"EFI system partition";
  // 20 characters and the terminator take 42 of the field's 72 bytes; a longer name must still
  // fit.
  memcpy(esp.Name, kName, sizeof kName);
  memcpy(entries.data(), &esp, sizeof esp);
  UINT32 entriesCrc = Crc32(entries.data(), entries.size());
  UINT64 backupEntries = lastLba - kEntryBlocks;
  GptHeader primary = MakeHeader(1, lastLba, 2, lastLba, diskGuid, entriesCrc);
  GptHeader backup = MakeHeader(lastLba, 1, backupEntries, lastLba, diskGuid, entriesCrc);
  // Stops at the first failing write; the blocks written before it stay as they are.
  bool ok = disk.Write(0, mbr, sizeof mbr) && WriteBlock(disk, 1, &primary, sizeof primary) &&
            disk.Write(2 * kGptBlockSize, entries.data(), entries.size()) &&
            disk.Write(backupEntries * kGptBlockSize, entries.data(), entries.size()) &&
            WriteBlock(disk, lastLba, &backup, sizeof backup) && disk.Flush();
  if (!ok) *error = "cannot write the partition table";
  return ok;
}

bool ReadGpt(BlockStore& disk, GptDisk* out, std::string* error) {
  auto fail = [&](const char* why) {
    *error = why;
    return false;
  };
  UINT64 blocks = disk.Size() / kGptBlockSize;
  uint8_t block[kGptBlockSize];
  if (blocks < 3 || !disk.Read(kGptBlockSize, block, sizeof block)) return fail("no room for a GPT header");
  GptHeader h;
  memcpy(&h, block, sizeof h);
  if (memcmp(h.Signature, kSignature, sizeof kSignature) != 0) return fail("no GPT signature");
  // Checked before the CRC, because this field decides how many bytes of the one block read are
  // summed.
  if (h.HeaderSize < kHeaderSize || h.HeaderSize > kGptBlockSize) return fail("bad GPT header size");
  std::vector<uint8_t> header(block, block + h.HeaderSize);
  // The CRC was taken with its own field zero, so that is restored in a copy; h keeps the stored
  // value for the comparison.
  memset(header.data() + offsetof(GptHeader, HeaderCrc32), 0, 4);
  if (Crc32(header.data(), header.size()) != h.HeaderCrc32) return fail("GPT header CRC mismatch");
  if (h.MyLba != 1 || h.FirstUsableLba > h.LastUsableLba || h.LastUsableLba >= blocks)
    return fail("GPT header LBAs outside the disk");
  // The product is taken in 64 bits, so two large 32-bit factors cannot wrap below the limit.
  if (h.SizeOfPartitionEntry < kEntrySize || h.SizeOfPartitionEntry % 8 != 0 || h.NumberOfPartitionEntries == 0 ||
      (UINT64)h.NumberOfPartitionEntries * h.SizeOfPartitionEntry > kMaxEntryBytes)
    return fail("bad GPT entry array size");
  size_t arrayBytes = (size_t)h.NumberOfPartitionEntries * h.SizeOfPartitionEntry;
  if (h.PartitionEntryLba < 2 || h.PartitionEntryLba >= blocks ||
      (blocks - h.PartitionEntryLba) * kGptBlockSize < arrayBytes)
    return fail("GPT entry array outside the disk");
  // A partition must not reach the headers (the backup one is the last
  // block) or the entry array: a write to it would destroy the table.
  UINT64 arrayLast = h.PartitionEntryLba + (arrayBytes + kGptBlockSize - 1) / kGptBlockSize - 1;
  // The array may lie before or behind the usable range, but the two closed ranges must not share
  // a block.
  if (h.FirstUsableLba < 2 || h.LastUsableLba >= blocks - 1 ||
      (h.PartitionEntryLba <= h.LastUsableLba && arrayLast >= h.FirstUsableLba))
    return fail("GPT usable blocks overlap the partition table");
  std::vector<uint8_t> array(arrayBytes);
  if (!disk.Read(h.PartitionEntryLba * kGptBlockSize, array.data(), array.size()))
    return fail("cannot read the GPT entry array");
  if (Crc32(array.data(), array.size()) != h.PartitionEntryArrayCrc32) return fail("GPT entry array CRC mismatch");
  GptDisk disk2;
  disk2.DiskGuid = h.DiskGuid;
  for (UINT32 i = 0; i < h.NumberOfPartitionEntries; ++i) {
    GptEntry e;
    // Steps by the size the header states, which may exceed 128; the extra bytes of each entry are
    // ignored.
    memcpy(&e, array.data() + (size_t)i * h.SizeOfPartitionEntry, sizeof e);
    if (IsZeroGuid(e.TypeGuid)) continue;
    if (e.StartingLba < h.FirstUsableLba || e.EndingLba > h.LastUsableLba || e.StartingLba > e.EndingLba)
      return fail("a GPT partition lies outside the usable blocks");
    GptPartition p;
    // Counts unused entries too, so a partition keeps its number when one before it is empty.
    p.Number = i + 1;
    p.TypeGuid = e.TypeGuid;
    p.UniqueGuid = e.UniqueGuid;
    p.FirstLba = e.StartingLba;
    p.LastLba = e.EndingLba;
    for (CHAR16 c : e.Name) {
      if (!c) break;
      p.Name += (char16_t)c;
    }
    disk2.Partitions.push_back(p);
  }
  *out = std::move(disk2);
  return true;
}

}  // namespace emu
