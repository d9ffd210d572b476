// Tests of the disk size text: the whole disk found through the path up to
// its disk node, the media checks, and the text appended to boot option
// descriptions during enumeration.
#include "engine/boot/device_size_text.h"

#include "engine/boot/testing/boot_test_fixture.h"
#include "engine/core/driver_globals.h"
#include "uefi/protocol/block_io.h"

namespace boottest {
namespace {

// Builds a SATA disk path and installs a simulated disk under it, then asks for the size text of
// paths that lead to, through or past that disk. InstallDisk must run before a lookup can succeed.
// The last test goes through enumeration instead, to check where the text lands in an option's
// description.
Bytes DiskPath() {
  return Cat({Node(2, 1, {0x0A, 0x41, 0xD0, 0x03, 0, 0, 0, 0}), Node(1, 1, {0, 0x1F}), Node(3, 18, {1, 0, 0, 0, 0, 0})});
}

// The installed protocols point into these members, so the disk's data lives as long as the
// fixture object, and a change to Media_ is seen by the next lookup without a new installation.
class DeviceSizeTextTest : public BootTest {
 protected:
  // A handle with the disk's device path and a Block I/O of its media.
  void InstallDisk(BOOLEAN present, UINT32 blockSize, EFI_LBA lastBlock) {
    Media_ = {};
    Media_.MediaPresent = present;
    Media_.BlockSize = blockSize;
    Media_.LastBlock = lastBlock;
    BlockIo_ = {};
    BlockIo_.Media = &Media_;
    Path_ = Cat({DiskPath(), EndNode()});
    // A null handle makes the first installation create a new one. The second adds Block I/O to
    // that same handle, which LocateDevicePath needs to match path and protocol.
    EFI_HANDLE handle = nullptr;
    ASSERT_EQ(gBS->InstallProtocolInterface(&handle, GuidPtr(gEfiDevicePathProtocolGuid), EFI_NATIVE_INTERFACE,
                                            Path_.data()),
              EFI_SUCCESS);
    ASSERT_EQ(gBS->InstallProtocolInterface(&handle, GuidPtr(gEfiBlockIoProtocolGuid), EFI_NATIVE_INTERFACE, &BlockIo_),
              EFI_SUCCESS);
  }
  std::u16string TextOf(const Bytes& path) {
    CHAR16* text = DevicePathSizeText((const EFI_DEVICE_PATH_PROTOCOL*)path.data());
    std::u16string out = text == nullptr ? u"<none>" : ToU16(text);
    PoolFree(text);
    return out;
  }
  EFI_BLOCK_IO_MEDIA Media_;
  EFI_BLOCK_IO_PROTOCOL BlockIo_;
  Bytes Path_;
};

TEST_F(DeviceSizeTextTest, TheDiskUnderAPartitionPathGivesItsSize) {
  // LastBlock is the block count less one: 2048000 blocks of 512 bytes are 1048576000 bytes, and
  // shifted right by 20 that is 1000.
  InstallDisk(TRUE, 512, 2048ull * 1000 - 1);
  const Bytes partition = Cat({DiskPath(), Node(4, 1, Bytes(38, 0)), Node(4, 4, Wide(u"\\a.efi")), EndNode()});
  EXPECT_EQ(TextOf(partition), u" (1000MB) ");
  EXPECT_EQ(TextOf(FilePath(u"\\a.efi")), u"<none>");
  // A SATA node of another disk is not found.
  const Bytes other = Cat({Node(3, 18, {2, 0, 0, 0, 0, 0}), EndNode()});
  EXPECT_EQ(TextOf(other), u"<none>");
}

TEST_F(DeviceSizeTextTest, MediaThatIsAbsentOrOfUnknownBlockSizeGivesNoText) {
  struct Case {
    const char* Name;
    BOOLEAN Present;
    UINT32 BlockSize;
  };
  // 16384 blocks of 512 bytes make 8 MB. This first lookup proves that the disk is found, so the
  // later missing texts come from the media checks.
  InstallDisk(TRUE, 512, 2048 * 8 - 1);
  const Bytes disk = Cat({DiskPath(), EndNode()});
  EXPECT_EQ(TextOf(disk), u" (8MB) ");
  for (const Case& c : {Case{"no media", FALSE, 512}, Case{"block size 0xFFFF", TRUE, 0xFFFF}}) {
    Media_.MediaPresent = c.Present;
    Media_.BlockSize = c.BlockSize;
    EXPECT_EQ(TextOf(disk), u"<none>") << c.Name;
  }
}

TEST_F(DeviceSizeTextTest, BootOptionsOnADiskGetTheTextAfterTheirTrailingBlanks) {
  // 16384 blocks of 4096 bytes make 64 MB, so the block size must enter the calculation.
  InstallDisk(TRUE, 4096, 256ull * 64 - 1);
  const Bytes path = Cat({DiskPath(), Node(4, 4, Wide(u"\\a.efi")), EndNode()});
  SetBoot(1, LoadOption(LOAD_OPTION_ACTIVE, u"SSD  ", path));
  SetDriver(1, LoadOption(LOAD_OPTION_ACTIVE, u"Drv ", path));
  ASSERT_EQ(EnumerateLoadOptions(), EFI_SUCCESS);
  ASSERT_NE(FindBootOption(1), nullptr);
  // The two blanks at the end of the stored name give way to the text's own leading blank. The
  // driver option on the same disk keeps its name unchanged, blank included.
  EXPECT_EQ(ToU16(FindBootOption(1)->Description), u"SSD (64MB) ");
  EXPECT_EQ(ToU16(FindDriverOption(1)->Description), u"Drv ");
}

}  // namespace
}  // namespace boottest
