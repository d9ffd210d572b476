// Tests of Block I/O and Disk I/O over a drive image: the media record,
// reads and writes inside a partition window, and every refused request.
#include "emu/devices/block_device.h"

#include <vector>

#include "emu/devices/devices_test_support.h"

namespace emu {
namespace {

using devices_test::DeviceTest;

// Drives BlockDevice through its protocol tables, as a driver would, over a 4 MiB memory store,
// which is 8192 blocks of 512 bytes. Tests lay a whole-disk window and a partition window over the
// same store, so that what one writes can be checked through the other. The devices are locals
// that refer to the fixture's Store, which outlives them.
class BlockDeviceTest : public DeviceTest {
 protected:
  BlockDeviceTest() : Store(BlockStore::InMemory(4ull << 20)) {}
  std::unique_ptr<BlockStore> Store;
};

TEST_F(BlockDeviceTest, MediaDescribesTheWindow) {
  // The fields are first block, block count, block size, removable, partition and read-only, so
  // this window covers disk blocks 2048 to 6143.
  BlockDevice part(*Store, BlockWindow{2048, 4096, 512, false, true, false});
  const EFI_BLOCK_IO_MEDIA* m = part.BlockIo()->Media;
  EXPECT_EQ(part.BlockIo()->Revision, EFI_BLOCK_IO_PROTOCOL_REVISION3);
  EXPECT_EQ(m->BlockSize, 512u);
  EXPECT_EQ(m->LastBlock, 4095u);
  EXPECT_TRUE(m->LogicalPartition);
  EXPECT_TRUE(m->MediaPresent);
  EXPECT_FALSE(m->RemovableMedia);
  EXPECT_FALSE(m->ReadOnly);
  BlockDevice stick(*Store, BlockWindow{0, 8192, 512, true, false, false});
  EXPECT_TRUE(stick.BlockIo()->Media->RemovableMedia);
  EXPECT_FALSE(stick.BlockIo()->Media->LogicalPartition);
}

TEST_F(BlockDeviceTest, PartitionBlocksLandAtTheirOffsetOnTheDisk) {
  BlockDevice disk(*Store, BlockWindow{0, 8192, 512, false, false, false});
  BlockDevice part(*Store, BlockWindow{2048, 4096, 512, false, true, false});
  EFI_BLOCK_IO_PROTOCOL* pb = part.BlockIo();
  std::vector<uint8_t> data(1024);
  for (size_t i = 0; i < data.size(); ++i) data[i] = (uint8_t)(i ^ 0x3C);
  // Block 10 of the partition is disk block 2048 + 10 = 2058, which is where the whole-disk window
  // reads it back.
  ASSERT_EQ(pb->WriteBlocks(pb, 1, 10, data.size(), data.data()), EFI_SUCCESS);
  std::vector<uint8_t> back(1024, 0);
  EFI_BLOCK_IO_PROTOCOL* db = disk.BlockIo();
  ASSERT_EQ(db->ReadBlocks(db, 1, 2058, back.size(), back.data()), EFI_SUCCESS);
  EXPECT_EQ(back, data);
  EFI_DISK_IO_PROTOCOL* dio = part.DiskIo();
  uint8_t bytes[3] = {};
  // Disk I/O takes byte offsets without alignment: byte 5 of block 10 holds data[5], so the three
  // bytes are data[5] to data[7].
  ASSERT_EQ(dio->ReadDisk(dio, 1, 10 * 512 + 5, 3, bytes), EFI_SUCCESS);
  EXPECT_EQ(bytes[0], data[5]);
  EXPECT_EQ(bytes[2], data[7]);
  uint8_t patch[2] = {0xAB, 0xCD};
  // Offset 5631 is the last byte of block 10, so the second byte lands at the start of block 11.
  // These are back[511] and back[512] in the two blocks read from 2058.
  ASSERT_EQ(dio->WriteDisk(dio, 1, 10 * 512 + 511, 2, patch), EFI_SUCCESS) << "across a block boundary";
  ASSERT_EQ(db->ReadBlocks(db, 1, 2058, back.size(), back.data()), EFI_SUCCESS);
  EXPECT_EQ(back[511], 0xAB);
  EXPECT_EQ(back[512], 0xCD);
  EXPECT_EQ(db->FlushBlocks(db), EFI_SUCCESS);
  EXPECT_EQ(db->Reset(db, TRUE), EFI_SUCCESS);
}

TEST_F(BlockDeviceTest, RefusesRequestsOutsideTheMedia) {
  BlockDevice part(*Store, BlockWindow{2048, 100, 512, false, true, false});
  EFI_BLOCK_IO_PROTOCOL* b = part.BlockIo();
  std::vector<uint8_t> buf(4096, 0x11);
  // Block 99 is the last of the 100, so one block fits there and two do not. An Lba of ~0 would
  // wrap if the block count were added to it. An empty transfer with a buffer succeeds.
  struct Case {
    UINT32 MediaId;
    EFI_LBA Lba;
    UINTN Size;
    bool NullBuffer;
    EFI_STATUS Want;
  } cases[] = {
      {1, 99, 512, false, EFI_SUCCESS},           {1, 100, 512, false, EFI_INVALID_PARAMETER},
      {1, 99, 1024, false, EFI_INVALID_PARAMETER}, {1, ~0ull, 512, false, EFI_INVALID_PARAMETER},
      {1, 0, 500, false, EFI_BAD_BUFFER_SIZE},    {2, 0, 512, false, EFI_MEDIA_CHANGED},
      {1, 0, 512, true, EFI_INVALID_PARAMETER},   {1, 0, 0, false, EFI_SUCCESS},
  };
  for (const Case& c : cases) {
    VOID* p = c.NullBuffer ? nullptr : buf.data();
    // The window is writable, so reads and writes must give the same status in every case.
    EXPECT_EQ(b->ReadBlocks(b, c.MediaId, c.Lba, c.Size, p), c.Want) << c.Lba << " " << c.Size;
    EXPECT_EQ(b->WriteBlocks(b, c.MediaId, c.Lba, c.Size, p), c.Want) << c.Lba << " " << c.Size;
  }
  std::vector<uint8_t> after(512);
  BlockDevice disk(*Store, BlockWindow{0, 8192, 512, false, false, false});
  EFI_BLOCK_IO_PROTOCOL* db = disk.BlockIo();
  // Disk block 2148 is the first one after the partition. Had the two-block write at 99 been let
  // through, the second half of buf, still 0x11, would have landed here.
  ASSERT_EQ(db->ReadBlocks(db, 1, 2148, after.size(), after.data()), EFI_SUCCESS);
  EXPECT_EQ(after, std::vector<uint8_t>(512, 0)) << "nothing written past the partition";

  EFI_DISK_IO_PROTOCOL* d = part.DiskIo();
  EXPECT_EQ(d->ReadDisk(d, 1, 100 * 512 - 4, 4, buf.data()), EFI_SUCCESS);
  EXPECT_EQ(d->ReadDisk(d, 1, 100 * 512 - 4, 5, buf.data()), EFI_INVALID_PARAMETER);
  // Offset plus size would wrap to 1 here, so a check on the sum alone would accept the request.
  EXPECT_EQ(d->WriteDisk(d, 1, ~0ull - 2, 4, buf.data()), EFI_INVALID_PARAMETER);
  EXPECT_EQ(d->ReadDisk(d, 3, 0, 4, buf.data()), EFI_MEDIA_CHANGED);
  EXPECT_EQ(d->ReadDisk(d, 1, 0, 4, nullptr), EFI_INVALID_PARAMETER);
  // The copy holds working function pointers but is not the table inside a BlockDevice, so the
  // lookup by This has to refuse it.
  EFI_BLOCK_IO_PROTOCOL foreign = *b;
  EXPECT_EQ(foreign.ReadBlocks(&foreign, 1, 0, 512, buf.data()), EFI_INVALID_PARAMETER);
}

TEST_F(BlockDeviceTest, ReadOnlyMediaRefusesWrites) {
  BlockDevice ro(*Store, BlockWindow{0, 64, 512, true, false, true});
  EFI_BLOCK_IO_PROTOCOL* b = ro.BlockIo();
  EFI_DISK_IO_PROTOCOL* d = ro.DiskIo();
  // The leading 1 is a marker: the final read must replace it with 0, which shows both that
  // reading works and that the refused writes left block 0 alone.
  uint8_t buf[512] = {1};
  EXPECT_EQ(b->WriteBlocks(b, 1, 0, 512, buf), EFI_WRITE_PROTECTED);
  EXPECT_EQ(d->WriteDisk(d, 1, 0, 1, buf), EFI_WRITE_PROTECTED);
  EXPECT_EQ(b->ReadBlocks(b, 1, 0, 512, buf), EFI_SUCCESS);
  EXPECT_EQ(buf[0], 0);
}

}  // namespace
}  // namespace emu
