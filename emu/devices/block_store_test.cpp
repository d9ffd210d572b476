// Tests of the drive images: bounds on every access, sparse creation,
// existing images kept as they are, and refused files.
#include "emu/devices/block_store.h"

#include <sys/stat.h>

#include <vector>

#include "emu/devices/devices_test_support.h"

namespace emu {
namespace {

using devices_test::DeviceTest;
using BlockStoreTest = DeviceTest;

// Checks BlockStore on memory and on real files in the test directory. This helper runs one table
// of edge ranges against either kind, since both must keep the same bounds. It overwrites bytes at
// the start and the end of the store, so contents to be checked later must lie elsewhere. The
// tests then cover chunk splitting, sparse creation, reopening and refused paths.
void ExpectBounds(BlockStore& store) {
  uint64_t size = store.Size();
  std::vector<uint8_t> buf(1024, 0x5A);
  // Offset size - 1023 overruns the end by one byte, and an empty range is good at size but not at
  // size + 1. The sum ~0 - 10 + 20 would wrap to 9. Two bytes at 4095 straddle two memory chunks.
  struct Case {
    uint64_t Offset;
    size_t Count;
    bool Ok;
  } cases[] = {
      {0, 1024, true},          {size - 1024, 1024, true}, {size - 1023, 1024, false}, {size, 0, true},
      {size + 1, 0, false},     {~0ull - 10, 20, false},   {4095, 2, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(store.Write(c.Offset, buf.data(), c.Count), c.Ok) << c.Offset << "+" << c.Count;
    EXPECT_EQ(store.Read(c.Offset, buf.data(), c.Count), c.Ok) << c.Offset << "+" << c.Count;
  }
}

TEST_F(BlockStoreTest, MemoryStoreReadsZerosAndKeepsWritesAcrossChunks) {
  auto store = BlockStore::InMemory(2 << 20);
  std::vector<uint8_t> data(10000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = (uint8_t)(i * 7 + 1);
  // The 0xEE filling shows that the zeros compared below came from Read.
  std::vector<uint8_t> back(data.size(), 0xEE);
  // Bytes 3000 to 12999 touch four chunks, the first and the last only in part.
  ASSERT_TRUE(store->Read(3000, back.data(), back.size()));
  EXPECT_EQ(back, std::vector<uint8_t>(data.size(), 0));
  ASSERT_TRUE(store->Write(3000, data.data(), data.size()));
  ASSERT_TRUE(store->Read(3000, back.data(), back.size()));
  EXPECT_EQ(back, data);
  ExpectBounds(*store);
}

TEST_F(BlockStoreTest, NewImageIsSparseAndKeepsItsBytesWhenReopened) {
  std::string path = Dir + "/disk.img";
  bool created = false;
  std::string error;
  {
    auto store = BlockStore::OpenFile(path, 64ull << 20, &created, &error);
    ASSERT_TRUE(store) << error;
    EXPECT_TRUE(created);
    EXPECT_EQ(store->Size(), 64ull << 20);
    // 40 MiB lies far from the ranges ExpectBounds overwrites, so the word is still there after
    // reopening.
    ASSERT_TRUE(store->Write(40ull << 20, "velk", 4));
    ExpectBounds(*store);
  }
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // st_blocks counts units of 512 bytes, so this measures the room taken on disk, not the 64 MiB
  // length.
  EXPECT_LT((uint64_t)st.st_blocks * 512, 4ull << 20) << "created sparse";
  // The store above closed its descriptor at the end of its scope. The 1 MiB asked for here must
  // be ignored, as the file exists.
  auto again = BlockStore::OpenFile(path, 1ull << 20, &created, &error);
  ASSERT_TRUE(again) << error;
  EXPECT_FALSE(created);
  EXPECT_EQ(again->Size(), 64ull << 20) << "an existing image keeps its size";
  char word[4] = {};
  ASSERT_TRUE(again->Read(40ull << 20, word, 4));
  EXPECT_EQ(std::string(word, 4), "velk");
}

TEST_F(BlockStoreTest, RefusesBadImagesAndSizes) {
  bool created = true;
  std::string error;
  WriteFile("odd.img", std::string(1000000, 'x'));  // under 1 MiB and not whole blocks
  EXPECT_FALSE(BlockStore::OpenFile(Dir + "/odd.img", 1ull << 20, &created, &error));
  EXPECT_NE(error.find("odd.img"), std::string::npos);
  // Opening a directory for writing fails with an error other than ENOENT, so creation is not
  // tried.
  std::filesystem::create_directories(Dir + "/folder.img");
  EXPECT_FALSE(BlockStore::OpenFile(Dir + "/folder.img", 1ull << 20, &created, &error));
  // 4096 is a whole number of blocks but under 1 MiB, and it must be refused before a file is
  // made.
  EXPECT_FALSE(BlockStore::OpenFile(Dir + "/small.img", 4096, &created, &error));
  EXPECT_FALSE(std::filesystem::exists(Dir + "/small.img"));
  // The first open reports ENOENT as for a new image, and the creating open then fails because the
  // directory is missing.
  EXPECT_FALSE(BlockStore::OpenFile(Dir + "/missing/dir.img", 1ull << 20, &created, &error));
  // The link's target does not exist, so following the link would create elsewhere.img.
  std::filesystem::create_symlink(Dir + "/elsewhere.img", Dir + "/link.img");
  EXPECT_FALSE(BlockStore::OpenFile(Dir + "/link.img", 1ull << 20, &created, &error)) << "links are not followed";
  EXPECT_FALSE(std::filesystem::exists(Dir + "/elsewhere.img"));
}

}  // namespace
}  // namespace emu
