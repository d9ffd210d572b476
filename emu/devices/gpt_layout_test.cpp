// Tests of the partition table: what WriteGptWithEsp lays down (protective
// MBR, both headers, the ESP on 1 MiB boundaries) and that ReadGpt refuses
// every damaged field.
#include "emu/devices/gpt_layout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "emu/core/crc32.h"

namespace emu {
namespace {

// Exercises the partition table code on in-memory disks. One test writes a table and checks it
// both as raw bytes at fixed offsets and through ReadGpt, so that a mistake shared by writer and
// reader still shows. The others cover a disk that is too small and a list of damaged tables. Each
// damage starts from a fresh valid table, and Reseal repairs the CRCs where the check under test
// lies behind them.
constexpr EFI_GUID kDisk = {0x11111111, 0x2222, 0x3333, {4, 4, 5, 5, 6, 6, 7, 7}};
constexpr EFI_GUID kEsp = {0xAAAAAAAA, 0xBBBB, 0xCCCC, {1, 2, 3, 4, 5, 6, 7, 8}};

// Copies instead of casting, since p points into a byte buffer without any promised alignment.
uint64_t U64(const uint8_t* p) {
  uint64_t v;
  memcpy(&v, p, 8);
  return v;
}
uint32_t U32(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}

TEST(GptLayout, WritesMbrBothTablesAndAnAlignedEsp) {
  auto disk = BlockStore::InMemory(64ull << 20);
  std::string error;
  ASSERT_TRUE(WriteGptWithEsp(*disk, kDisk, kEsp, &error)) << error;
  uint8_t mbr[512];
  ASSERT_TRUE(disk->Read(0, mbr, sizeof mbr));
  EXPECT_EQ(mbr[510], 0x55);
  EXPECT_EQ(mbr[511], 0xAA);
  // The first MBR record starts at 446; its type is at byte 4 and its starting LBA at byte 8.
  EXPECT_EQ(mbr[446 + 4], 0xEE) << "protective partition type";
  EXPECT_EQ(U32(mbr + 446 + 8), 1u);
  uint64_t last = (64ull << 20) / 512 - 1;
  uint8_t backup[512];
  ASSERT_TRUE(disk->Read(last * 512, backup, sizeof backup));
  EXPECT_EQ(memcmp(backup, "EFI PART", 8), 0);
  EXPECT_EQ(U64(backup + 24), last) << "backup MyLBA";
  EXPECT_EQ(U64(backup + 32), 1u) << "backup AlternateLBA";

  GptDisk read;
  ASSERT_TRUE(ReadGpt(*disk, &read, &error)) << error;
  EXPECT_EQ(memcmp(&read.DiskGuid, &kDisk, sizeof kDisk), 0);
  ASSERT_EQ(read.Partitions.size(), 1u);
  const GptPartition& p = read.Partitions[0];
  EXPECT_EQ(p.Number, 1u);
  EXPECT_EQ(memcmp(&p.TypeGuid, &gEfiSystemPartitionTypeGuid, sizeof(EFI_GUID)), 0);
  EXPECT_EQ(memcmp(&p.UniqueGuid, &kEsp, sizeof kEsp), 0);
  EXPECT_EQ(p.FirstLba, kEspFirstLba);
  EXPECT_EQ((p.LastLba + 1) % 2048, 0u);
  // last - 33 is the last usable block: the backup header takes one block and its array 32.
  // Together with the next check this says that less than 1 MiB is lost to rounding.
  EXPECT_LE(p.LastLba, last - 33);
  EXPECT_GT(p.LastLba, last - 33 - 2048);
  EXPECT_EQ(p.Name, u"EFI system partition");
}

// 1 MiB is 2048 blocks, below the 4129 the writer needs; it must return before its first write.
TEST(GptLayout, TooSmallADiskGetsNoTable) {
  auto disk = BlockStore::InMemory(1ull << 20);
  std::string error;
  EXPECT_FALSE(WriteGptWithEsp(*disk, kDisk, kEsp, &error));
  uint8_t mbr[512];
  ASSERT_TRUE(disk->Read(0, mbr, sizeof mbr));
  EXPECT_EQ(mbr[510], 0) << "nothing written";
}

// Rewrites the header CRC (and the array CRC) after a change, so that only
// the changed field is wrong.
void Reseal(BlockStore& disk, bool array) {
  // Works at the byte offsets of the primary header: 16 is the header CRC, 88 the array CRC. The
  // array CRC goes in first because the header CRC covers it.
  uint8_t h[512];
  disk.Read(512, h, sizeof h);
  if (array) {
    std::vector<uint8_t> entries(128 * 128);
    disk.Read(2 * 512, entries.data(), entries.size());
    uint32_t crc = Crc32(entries.data(), entries.size());
    memcpy(h + 88, &crc, 4);
  }
  // The field must be zero while the sum is taken, as ReadGpt does it.
  memset(h + 16, 0, 4);
  uint32_t crc = Crc32(h, 92);
  memcpy(h + 16, &crc, 4);
  disk.Write(512, h, sizeof h);
}

TEST(GptLayout, ReadRefusesDamagedTables) {
  // Reason is a part of the expected message; it shows that the intended check refused the table
  // and not an earlier one.
  struct Case {
    const char* Name;
    std::function<void(BlockStore&)> Damage;
    const char* Reason;
  } cases[] = {
      {"signature", [](BlockStore& d) { d.Write(512, "XFI PART", 8); }, "signature"},
      {"header crc", [](BlockStore& d) { d.Write(512 + 40, "\x01", 1); }, "header CRC"},
      {"array crc", [](BlockStore& d) { d.Write(2 * 512 + 40, "\x07", 1); }, "array CRC"},
      {"header size", [](BlockStore& d) {
         // More than the 512 bytes of the header's block.
         uint32_t v = 600;
         d.Write(512 + 12, &v, 4);
         Reseal(d, false);
       }, "header size"},
      {"entry count", [](BlockStore& d) {
         // 65536 entries of 128 bytes make 8 MiB, over the 1 MiB limit.
         uint32_t v = 0x10000;
         d.Write(512 + 80, &v, 4);
         Reseal(d, false);
       }, "entry array size"},
      {"entry array lba", [](BlockStore& d) {
         // Two blocks remain from here to the end, while the array needs 32.
         uint64_t v = (64ull << 20) / 512 - 2;
         d.Write(512 + 72, &v, 8);
         Reseal(d, false);
       }, "outside the disk"},
      {"last usable", [](BlockStore& d) {
         // One past the last block, so the first bounds check already fails.
         uint64_t v = (64ull << 20) / 512;
         d.Write(512 + 48, &v, 8);
         Reseal(d, false);
       }, "outside the disk"},
      {"first usable on the header", [](BlockStore& d) {
         uint64_t v = 1;
         d.Write(512 + 40, &v, 8);
         d.Write(2 * 512 + 32, &v, 8);  // the ESP starts there too
         Reseal(d, true);
       }, "overlap the partition table"},
      {"first usable in the entry array", [](BlockStore& d) {
         // Block 10 lies inside the array at 2 to 33. The ESP entry can stay as it is, since the
         // overlap is found before the array is read.
         uint64_t v = 10;
         d.Write(512 + 40, &v, 8);
         Reseal(d, false);
       }, "overlap the partition table"},
      {"entry array in the usable blocks", [](BlockStore& d) {
         uint64_t v = kEspFirstLba;
         d.Write(512 + 72, &v, 8);
         Reseal(d, false);
       }, "overlap the partition table"},
      {"last usable on the backup header", [](BlockStore& d) {
         // The last block itself passes the check against the disk's size and is caught by the
         // stricter one that reserves the backup header.
         uint64_t v = (64ull << 20) / 512 - 1;
         d.Write(512 + 48, &v, 8);
         d.Write(2 * 512 + 40, &v, 8);  // the ESP ends there too
         Reseal(d, true);
       }, "overlap the partition table"},
      {"partition end", [](BlockStore& d) {
         // The entry changed, so the array CRC needs resealing too; the header's own fields stay
         // valid.
         uint64_t v = (64ull << 20) / 512 - 1;
         d.Write(2 * 512 + 40, &v, 8);
         Reseal(d, true);
       }, "outside the usable"},
  };
  for (const Case& c : cases) {
    auto disk = BlockStore::InMemory(64ull << 20);
    std::string error;
    ASSERT_TRUE(WriteGptWithEsp(*disk, kDisk, kEsp, &error));
    c.Damage(*disk);
    GptDisk read;
    // A recognisable content, to see that a refused read does not touch it.
    read.Partitions.resize(3);
    EXPECT_FALSE(ReadGpt(*disk, &read, &error)) << c.Name;
    EXPECT_NE(error.find(c.Reason), std::string::npos) << c.Name << ": " << error;
    EXPECT_EQ(read.Partitions.size(), 3u) << "the output is left alone";
  }
  auto blank = BlockStore::InMemory(8ull << 20);
  GptDisk read;
  std::string error;
  EXPECT_FALSE(ReadGpt(*blank, &read, &error));
}

}  // namespace
}  // namespace emu
