// Volume parsing: header, block map and extended header checks, the FFS
// file walk (state bits, checksums, erase polarity, large files), refusal
// of corrupted volumes and files, and the scan of a firmware image.
#include "emu/fv/image/fv_image.h"

#include <gtest/gtest.h>

#include "emu/fv/image/fv_test_fixture.h"

namespace emu {
namespace {

using namespace testfv;

// Builds volumes from descriptions, damages chosen bytes and checks what the parser accepts, lists
// or refuses. The helpers here describe files, and the fixture's Build turns a description into
// bytes and can report where each file header lies. Two tables then drive the corruption tests:
// one holds damage that refuses the whole volume, the other damage that costs a single file. The
// damaging functions recompute checksums where a later check is the target, since a stale checksum
// would be reported instead. The last group scans whole images holding several volumes, none, or
// many false signatures.
File MakeFile(uint32_t n, uint8_t type, const Bytes& data) {
  File f;
  f.Name = MakeGuid(n);
  f.Type = type;
  f.Data = data;
  return f;
}

// The three files take different paths through the parser: a section stream with a data checksum,
// raw data without sections, and a section stream with the fixed checksum byte. Tests that index
// Files() rely on this order.
Volume ThreeFiles(bool polarity) {
  Volume v;
  v.Polarity = polarity;
  v.Files.push_back(MakeFile(1, EFI_FV_FILETYPE_DRIVER, Stream({Section(EFI_SECTION_PE32, Text("image-one"))})));
  v.Files.push_back(MakeFile(2, EFI_FV_FILETYPE_RAW, Text("raw bytes, not sections")));
  File three = MakeFile(3, EFI_FV_FILETYPE_FREEFORM, Stream({Section(EFI_SECTION_RAW, Text("three"))}));
  three.Attributes = 0;  // fixed checksum byte instead of a data checksum
  v.Files.push_back(three);
  return v;
}

// The parameter is the erase polarity, so the same expectations hold whether erased bytes read as
// 0x00 or 0xFF.
class FvImagePolarity : public ::testing::TestWithParam<bool> {};

TEST_P(FvImagePolarity, ParsesHeaderAndFiles) {
  Volume v = ThreeFiles(GetParam());
  Bytes bytes = Build(v);
  bytes.resize(bytes.size() + 40, 0x5A);  // bytes past FvLength are not the volume's
  FvImage fv;
  std::string error;
  ASSERT_EQ(FvImage::Parse(bytes, &fv, &error), EFI_SUCCESS) << error;
  EXPECT_EQ(fv.Name(), v.Name);
  EXPECT_TRUE(fv.HasExtHeader());
  EXPECT_EQ(fv.ErasePolarity(), GetParam());
  // Length() follows FvLength, so the 40 appended bytes must not be counted.
  EXPECT_EQ(fv.Length(), bytes.size() - 40);
  EXPECT_EQ(fv.FileSystem(), gEfiFirmwareFileSystem2Guid);
  ASSERT_EQ(fv.Files().size(), 3u);  // the extended header's pad file is not listed
  EXPECT_TRUE(fv.Problems().empty());
  for (size_t i = 0; i < 3; i++) {
    SCOPED_TRACE(i);
    const FvFile& f = fv.Files()[i];
    EXPECT_EQ(f.Name, v.Files[i].Name);
    EXPECT_EQ(f.Type, v.Files[i].Type);
    EXPECT_EQ(f.DataSize, v.Files[i].Data.size());
    EXPECT_EQ(f.Offset % 8, 0u);
    // FileData points into the volume's own copy, so comparing the bytes also checks that
    // DataOffset skips the header correctly.
    EXPECT_EQ(Bytes(fv.FileData(f), fv.FileData(f) + f.DataSize), v.Files[i].Data);
  }
  EXPECT_EQ(fv.Files()[1].Sections, nullptr);  // RAW files hold no sections
  Bytes out;
  ASSERT_EQ(fv.ReadSection(fv.Files()[0], EFI_SECTION_PE32, 0, &out), EFI_SUCCESS);
  EXPECT_EQ(out, Text("image-one"));
  ASSERT_EQ(fv.ReadSection(fv.Files()[0], EFI_SECTION_ALL, 0, &out), EFI_SUCCESS);
  EXPECT_EQ(out, Section(EFI_SECTION_PE32, Text("image-one")));  // header included for ALL
  // Instances count from 0, so 1 asks for a second PE32 section, which this file does not have.
  EXPECT_EQ(fv.ReadSection(fv.Files()[0], EFI_SECTION_PE32, 1, &out), EFI_NOT_FOUND);
  EXPECT_EQ(fv.ReadSection(fv.Files()[1], EFI_SECTION_RAW, 0, &out), EFI_NOT_FOUND);
  // The pointer leads into Files() itself; it is not a copy.
  EXPECT_EQ(fv.FindFile(MakeGuid(3)), &fv.Files()[2]);
  EXPECT_EQ(fv.FindFile(MakeGuid(9)), nullptr);
}

INSTANTIATE_TEST_SUITE_P(BothPolarities, FvImagePolarity, ::testing::Bool());

TEST(FvImage, HonoursStateBits) {
  for (bool polarity : {false, true}) {
    SCOPED_TRACE(polarity);
    Volume v;
    v.Polarity = polarity;
    // The bits accumulate as a file is written, so a complete file carries all three. The highest
    // one, EFI_FILE_DATA_VALID, decides.
    const uint8_t kValid = EFI_FILE_HEADER_CONSTRUCTION | EFI_FILE_HEADER_VALID | EFI_FILE_DATA_VALID;
    struct {
      uint8_t State;
      bool Listed;
    } states[] = {
        {kValid, true},
        {kValid | EFI_FILE_MARKED_FOR_UPDATE, true},
        {kValid | EFI_FILE_MARKED_FOR_UPDATE | EFI_FILE_DELETED, false},
        {EFI_FILE_HEADER_CONSTRUCTION | EFI_FILE_HEADER_VALID, false},  // data never completed
        {kValid | EFI_FILE_HEADER_INVALID, false},
        {kValid, true},
    };
    // The last entry is valid again after three unlisted ones. It is reached only if the walk
    // steps over skipped files by their size.
    for (uint32_t i = 0; i < 6; i++) {
      File f = MakeFile(10 + i, EFI_FV_FILETYPE_FREEFORM, Stream({Section(EFI_SECTION_RAW, Text("x"))}));
      f.State = states[i].State;
      v.Files.push_back(f);
    }
    FvImage fv;
    std::string error;
    ASSERT_EQ(FvImage::Parse(Build(v), &fv, &error), EFI_SUCCESS) << error;
    std::vector<EFI_GUID> listed, expected;
    for (const FvFile& f : fv.Files()) listed.push_back(f.Name);
    for (uint32_t i = 0; i < 6; i++) {
      if (states[i].Listed) expected.push_back(MakeGuid(10 + i));
    }
    // Comparing whole lists checks the order as well as the selection.
    EXPECT_EQ(listed, expected);
  }
}

TEST(FvImage, StopsAtAHeaderUnderConstruction) {
  Volume v;
  v.Files.push_back(MakeFile(1, EFI_FV_FILETYPE_RAW, Text("first")));
  File partial = MakeFile(2, EFI_FV_FILETYPE_RAW, Text("second"));
  partial.State = EFI_FILE_HEADER_CONSTRUCTION;
  v.Files.push_back(partial);
  v.Files.push_back(MakeFile(3, EFI_FV_FILETYPE_RAW, Text("third")));
  FvImage fv;
  std::string error;
  ASSERT_EQ(FvImage::Parse(Build(v), &fv, &error), EFI_SUCCESS) << error;
  // The third file is valid but lies behind the unfinished header, where the walk ends without an
  // error.
  ASSERT_EQ(fv.Files().size(), 1u);
  EXPECT_EQ(fv.Files()[0].Name, MakeGuid(1));
}

TEST(FvImage, ReadsLargeFileHeadersInFfs3Volumes) {
  Volume v;
  v.Ffs3 = true;
  File big = MakeFile(1, EFI_FV_FILETYPE_FREEFORM, Stream({Section(EFI_SECTION_RAW, Text("in a large header"))}));
  big.Large = true;
  v.Files.push_back(big);
  v.Files.push_back(MakeFile(2, EFI_FV_FILETYPE_RAW, Text("after")));
  FvImage fv;
  std::string error;
  ASSERT_EQ(FvImage::Parse(Build(v), &fv, &error), EFI_SUCCESS) << error;
  ASSERT_EQ(fv.Files().size(), 2u);
  // 24 bytes of the ordinary header plus the 8-byte ExtendedSize.
  EXPECT_EQ(fv.Files()[0].HeaderSize, 32u);
  Bytes out;
  ASSERT_EQ(fv.ReadSection(fv.Files()[0], EFI_SECTION_RAW, 0, &out), EFI_SUCCESS);
  EXPECT_EQ(out, Text("in a large header"));
  // Finding the second file shows that the walk advanced by the extended size.
  EXPECT_EQ(fv.Files()[1].Name, MakeGuid(2));
}

TEST(FvImage, NamesAVolumeWithoutExtendedHeaderFromItsBytes) {
  Volume v = ThreeFiles(true);
  v.ExtHeader = false;
  FvImage a, b, c;
  std::string error;
  ASSERT_EQ(FvImage::Parse(Build(v), &a, &error), EFI_SUCCESS) << error;
  ASSERT_EQ(FvImage::Parse(Build(v), &b, &error), EFI_SUCCESS) << error;
  // Dropping a file changes the volume's bytes, and the derived name must change with them, while
  // the two identical builds above must agree.
  v.Files.pop_back();
  ASSERT_EQ(FvImage::Parse(Build(v), &c, &error), EFI_SUCCESS) << error;
  EXPECT_FALSE(a.HasExtHeader());
  EXPECT_EQ(a.Name(), b.Name());
  EXPECT_NE(a.Name(), c.Name());
  EXPECT_EQ(a.Files().size(), 3u);
}

// Corruptions that make the whole volume untrustworthy.
struct VolumeCorruption {
  const char* Name;
  // files holds the offset of each file header from the volume's start, in the order of
  // ThreeFiles.
  void (*Apply)(Bytes& fv, const std::vector<size_t>& files);
  EFI_STATUS Status;
  // A piece of the expected error text, which tells the intended check from another one returning
  // the same status.
  const char* Message;
};

const VolumeCorruption kVolumeCorruptions[] = {
    {"bad header checksum", [](Bytes& fv, const std::vector<size_t>&) { fv[50] ^= 1; }, EFI_VOLUME_CORRUPTED,
     "checksum"},
    {"FvLength past the image",
     [](Bytes& fv, const std::vector<size_t>&) {
       // FvLength is at offset 32 and the first block count at 56. Both grow together, by 0x100
       // bytes and one block of 0x100, so the two fields still agree and only the image is too
       // short.
       PutLe(fv, 32, fv.size() + 0x100, 8);
       PutLe(fv, 56, (fv.size() + 0x100) / 0x100, 4);
       FixHeaderChecksum(fv);
     },
     EFI_VOLUME_CORRUPTED, "past the image"},
    {"FvLength below HeaderLength",
     [](Bytes& fv, const std::vector<size_t>&) {
       // 64 bytes are less than the smallest valid header, 72, so HeaderLength exceeds FvLength.
       PutLe(fv, 32, 64, 8);
       FixHeaderChecksum(fv);
     },
     EFI_VOLUME_CORRUPTED, "HeaderLength"},
    {"odd HeaderLength",
     [](Bytes& fv, const std::vector<size_t>&) {
       // 73 is above the minimum of 72, so it is the odd value that gets refused.
       PutLe(fv, 48, 73, 2);
       FixHeaderChecksum(fv);
     },
     EFI_VOLUME_CORRUPTED, "HeaderLength"},
    {"HeaderLength past the volume",
     [](Bytes& fv, const std::vector<size_t>&) { PutLe(fv, 48, 0xFFFE, 2); }, EFI_VOLUME_CORRUPTED,
     "HeaderLength"},
    {"wrong revision",
     [](Bytes& fv, const std::vector<size_t>&) {
       fv[55] = 1;
       FixHeaderChecksum(fv);
     },
     EFI_VOLUME_CORRUPTED, "revision"},
    {"block map short of FvLength",
     [](Bytes& fv, const std::vector<size_t>&) {
       // One block fewer than FvLength needs: the terminator is reached with too little covered.
       PutLe(fv, 56, ReadLe32(&fv[56]) - 1, 4);
       FixHeaderChecksum(fv);
     },
     EFI_VOLUME_CORRUPTED, "block map"},
    {"block map entry with a zero field",
     [](Bytes& fv, const std::vector<size_t>&) {
       // The block count at 56 stays nonzero while the length becomes 0, so the entry is neither
       // valid nor the terminator.
       PutLe(fv, 60, 0, 4);
       FixHeaderChecksum(fv);
     },
     EFI_VOLUME_CORRUPTED, "block map"},
    {"block map overflowing",
     [](Bytes& fv, const std::vector<size_t>&) {
       // The product is 0xFFFFFFFE00000001, which fits in 64 bits but is far above FvLength. A
       // 32-bit product would be 1 and slip past that test.
       PutLe(fv, 56, 0xFFFFFFFF, 4);
       PutLe(fv, 60, 0xFFFFFFFF, 4);
       FixHeaderChecksum(fv);
     },
     EFI_VOLUME_CORRUPTED, "block map"},
    {"unknown file system",
     [](Bytes& fv, const std::vector<size_t>&) {
       // Byte 16 starts the file system GUID. The header is otherwise consistent, hence
       // EFI_UNSUPPORTED and not EFI_VOLUME_CORRUPTED.
       fv[16] ^= 0x40;
       FixHeaderChecksum(fv);
     },
     EFI_UNSUPPORTED, "file system"},
    {"extended header offset past the volume",
     [](Bytes& fv, const std::vector<size_t>&) {
       // Only 8 bytes remain behind this offset, while the fixed part of the extended header takes
       // 20.
       PutLe(fv, 52, fv.size() - 8, 2);
       FixHeaderChecksum(fv);
     },
     EFI_VOLUME_CORRUPTED, "extended header"},
    {"extended header inside the header",
     [](Bytes& fv, const std::vector<size_t>&) {
       // Offset 16 lies within the volume but before the end of its main header.
       PutLe(fv, 52, 16, 2);
       FixHeaderChecksum(fv);
     },
     EFI_VOLUME_CORRUPTED, "extended header"},
    {"extended header size past the volume",
     [](Bytes& fv, const std::vector<size_t>&) { PutLe(fv, 96 + 16, 0x100000, 4); }, EFI_VOLUME_CORRUPTED,
     "extended header size"},
    {"extended header entry size zero",
     [](Bytes& fv, const std::vector<size_t>&) { PutLe(fv, 96 + 16, 24, 4); }, EFI_VOLUME_CORRUPTED,
     "entry size"},
    {"file size past the volume",
     [](Bytes& fv, const std::vector<size_t>& files) {
       // Size is the 3-byte field at offset 20 of the file header. The volume's full length cannot
       // fit behind a file that starts further in.
       PutLe(fv, files[1] + 20, fv.size(), 3);
       FixFileChecksums(fv, files[1]);
     },
     EFI_VOLUME_CORRUPTED, "outside the volume"},
    {"file size below its header",
     [](Bytes& fv, const std::vector<size_t>& files) {
       // 10 bytes are fewer than the 24 of the header itself; subtracting the header would wrap
       // DataSize.
       PutLe(fv, files[0] + 20, 10, 3);
       FixFileChecksums(fv, files[0]);
     },
     EFI_VOLUME_CORRUPTED, "outside the volume"},
    {"large file in an FFS2 volume",
     [](Bytes& fv, const std::vector<size_t>& files) {
       // Byte 19 holds the file's attributes. The flag alone is refused in FFS2, before any
       // extended size is read.
       fv[files[0] + 19] |= FFS_ATTRIB_LARGE_FILE;
       FixFileChecksums(fv, files[0]);
     },
     EFI_VOLUME_CORRUPTED, "FFS3"},
};

TEST(FvImage, RefusesCorruptedVolumes) {
  for (const VolumeCorruption& c : kVolumeCorruptions) {
    SCOPED_TRACE(c.Name);
    std::vector<size_t> files;
    Bytes bytes = Build(ThreeFiles(true), &files);
    c.Apply(bytes, files);
    FvImage fv;
    std::string error;
    EXPECT_EQ(FvImage::Parse(bytes, &fv, &error), c.Status);
    EXPECT_NE(error.find(c.Message), std::string::npos) << error;
    // Parse writes its result only on success, so fv is still the empty volume it began as.
    EXPECT_TRUE(fv.Files().empty());
  }
}

// Corruptions that cost one file; the volume and its other files stay.
struct FileCorruption {
  const char* Name;
  // Null when the damage is already in the file data, as in the truncated stream case.
  void (*Apply)(Bytes& fv, size_t file);
  const char* Message;
};

Bytes LzmaFileData() { return Stream({Lzma(Stream({Section(EFI_SECTION_RAW, Bytes(3000, 'q'))}))}); }

const FileCorruption kFileCorruptions[] = {
    {"bad header checksum", [](Bytes& fv, size_t at) { fv[at + 16] ^= 0x10; }, "header checksum"},
    {"bad data checksum", [](Bytes& fv, size_t at) { fv[at + 30] ^= 0x01; }, "data checksum"},
    {"fixed checksum byte wrong",
     [](Bytes& fv, size_t at) {
       // The header is made consistent again first, then byte 17, the file checksum, is spoiled.
       // The header checksum leaves that byte out, so the failure comes from the fixed value test.
       fv[at + 19] &= (uint8_t)~FFS_ATTRIB_CHECKSUM;
       FixFileChecksums(fv, at);
       fv[at + 17] = 0x5A;
     },
     "without FFS_ATTRIB_CHECKSUM"},
    {"section length past the file",
     [](Bytes& fv, size_t at) {
       // The file data starts 24 bytes after the file header, with the 3-byte size of its first
       // section. 0x1000 is more than the compressed data takes up.
       PutLe(fv, at + 24, 0x1000, 3);
       FixFileChecksums(fv, at);
     },
     "past its container"},
    {"zero-length section",
     [](Bytes& fv, size_t at) {
       PutLe(fv, at + 24, 0, 3);
       FixFileChecksums(fv, at);
     },
     "zero-length"},
    {"lzma declared size huge",
     [](Bytes& fv, size_t at) {
       // The offset adds the 24-byte file header, the 24-byte header of the GUID-defined section
       // and 5 bytes of LZMA properties, which leads to the 8-byte uncompressed size. 1 << 34
       // declares 16 GiB.
       PutLe(fv, at + 24 + 24 + 5, 1ull << 34, 8);
       FixFileChecksums(fv, at);
     },
     "above the limit"},
    {"lzma stream truncated", nullptr, "LZMA stream"},
};

// The file data of the truncated-stream case: a consistent section whose
// LZMA stream lacks its last bytes.
Bytes TruncatedLzmaFileData() {
  Bytes lzma = Lzma(Stream({Section(EFI_SECTION_RAW, Bytes(3000, 'q'))}));
  lzma.resize(lzma.size() - 8);
  // The section's size field is rewritten to match the shortened bytes, so the section checks pass
  // and the decoder is what fails.
  PutLe(lzma, 0, lzma.size(), 3);
  return Stream({lzma});
}

TEST(FvImage, RejectsCorruptedFilesAndKeepsTheRest) {
  for (const FileCorruption& c : kFileCorruptions) {
    SCOPED_TRACE(c.Name);
    Volume v;
    v.Files.push_back(MakeFile(1, EFI_FV_FILETYPE_RAW, Text("before")));
    v.Files.push_back(MakeFile(2, EFI_FV_FILETYPE_FREEFORM, c.Apply ? LzmaFileData() : TruncatedLzmaFileData()));
    v.Files.push_back(MakeFile(3, EFI_FV_FILETYPE_RAW, Text("after")));
    std::vector<size_t> files;
    Bytes bytes = Build(v, &files);
    if (c.Apply) {
      // The undamaged volume must list all three files first, which ties the later loss to the
      // damage applied.
      FvImage clean;
      std::string error;
      ASSERT_EQ(FvImage::Parse(bytes, &clean, &error), EFI_SUCCESS) << error;
      ASSERT_EQ(clean.Files().size(), 3u);
      c.Apply(bytes, files[1]);
    }
    FvImage fv;
    std::string error;
    ASSERT_EQ(FvImage::Parse(bytes, &fv, &error), EFI_SUCCESS) << error;
    // The files on both sides remain, so the walk went on past the rejected one.
    ASSERT_EQ(fv.Files().size(), 2u);
    EXPECT_EQ(fv.Files()[0].Name, MakeGuid(1));
    EXPECT_EQ(fv.Files()[1].Name, MakeGuid(3));
    ASSERT_EQ(fv.Problems().size(), 1u);
    EXPECT_NE(fv.Problems()[0].find(c.Message), std::string::npos) << fv.Problems()[0];
  }
}

TEST(FvImage, RejectsASecondFileOfTheSameName) {
  Volume v;
  v.Files.push_back(MakeFile(1, EFI_FV_FILETYPE_RAW, Text("first")));
  v.Files.push_back(MakeFile(1, EFI_FV_FILETYPE_RAW, Text("again")));
  FvImage fv;
  std::string error;
  ASSERT_EQ(FvImage::Parse(Build(v), &fv, &error), EFI_SUCCESS) << error;
  ASSERT_EQ(fv.Files().size(), 1u);
  // Both files have the same name, so the data shows which one was kept.
  EXPECT_EQ(std::string(fv.FileData(fv.Files()[0]), fv.FileData(fv.Files()[0]) + 5), "first");
  ASSERT_EQ(fv.Problems().size(), 1u);
}

TEST(FirmwareImage, FindsVolumesBackToBack) {
  Volume a = ThreeFiles(true), b = ThreeFiles(false);
  b.Name = MakeGuid(0xF1);
  // A volume signature inside a file's data must not be taken for a volume.
  Bytes fake(64, 0);
  // The signature sits 40 bytes in, as in a real header, and file data starts on an 8-byte
  // boundary. A scan that did not skip the whole volume would try it.
  PutLe(fake, 40, EFI_FVH_SIGNATURE, 4);
  a.Files.push_back(MakeFile(4, EFI_FV_FILETYPE_RAW, fake));
  Bytes fd = Build(a);
  // The gap of 0x40 is a multiple of 8, so the second volume stays on the offsets the scan visits.
  size_t second = fd.size() + 0x40;
  fd.resize(second, 0xFF);  // gap between the volumes
  Append(fd, Build(b));
  std::vector<FdVolume> volumes;
  std::vector<std::string> problems;
  ASSERT_EQ(ParseFirmwareImage(fd, &volumes, &problems), EFI_SUCCESS);
  ASSERT_EQ(volumes.size(), 2u);
  // A try at the signature inside the file would have left a problem here, even if it was
  // rejected.
  EXPECT_TRUE(problems.empty());
  EXPECT_EQ(volumes[0].Offset, 0u);
  EXPECT_EQ(volumes[0].Image.Name(), a.Name);
  EXPECT_EQ(volumes[0].Image.Files().size(), 4u);
  EXPECT_EQ(volumes[1].Offset, second);
  EXPECT_EQ(volumes[1].Image.Name(), b.Name);
}

TEST(FirmwareImage, SkipsACorruptedVolumeAndKeepsTheNext) {
  Bytes first = Build(ThreeFiles(true));
  // Byte 50 belongs to the header checksum. The signature stays intact, so the volume is tried and
  // reported instead of being passed over.
  first[50] ^= 0xFF;
  Volume b = ThreeFiles(true);
  b.Name = MakeGuid(0xF2);
  Bytes fd = first;
  Append(fd, Build(b));
  std::vector<FdVolume> volumes;
  std::vector<std::string> problems;
  ASSERT_EQ(ParseFirmwareImage(fd, &volumes, &problems), EFI_SUCCESS);
  ASSERT_EQ(volumes.size(), 1u);
  // After the rejection the scan goes through the first volume in steps of 8 until it meets the
  // second.
  EXPECT_EQ(volumes[0].Offset, first.size());
  EXPECT_EQ(volumes[0].Image.Name(), b.Name);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("volume at 0x0"), std::string::npos) << problems[0];
}

TEST(FirmwareImage, ReportsImagesWithoutValidVolumes) {
  std::vector<FdVolume> volumes;
  std::vector<std::string> problems;
  EXPECT_EQ(ParseFirmwareImage(Bytes(4096, 0xFF), &volumes, &problems), EFI_NOT_FOUND);
  // An empty image must end the scan before any byte is read.
  EXPECT_EQ(ParseFirmwareImage(Bytes(), &volumes, &problems), EFI_NOT_FOUND);
  Bytes bad = Build(ThreeFiles(true));
  bad.resize(bad.size() / 2);  // FvLength now past the image
  EXPECT_EQ(ParseFirmwareImage(bad, &volumes, &problems), EFI_VOLUME_CORRUPTED);
  EXPECT_TRUE(volumes.empty());
  ASSERT_FALSE(problems.empty());
  // The first two calls add no problems, so entry 0 comes from the halved volume.
  EXPECT_NE(problems[0].find("past the image"), std::string::npos) << problems[0];
}

// Seeded byte flips anywhere in a volume with nested sections: every parse
// either fails cleanly or yields files and sections inside their bounds.
TEST(FvImage, SurvivesRandomCorruption) {
  Volume v;
  v.Files.push_back(MakeFile(1, EFI_FV_FILETYPE_DRIVER, Stream({Section(EFI_SECTION_PE32, Text("image"))})));
  v.Files.push_back(MakeFile(
      2, EFI_FV_FILETYPE_FREEFORM,
      Stream({Freeform(MakeGuid(5), Text("ff")),
              GuidDefined(MakeGuid(6), 0, Stream({Lzma(Stream({Section(EFI_SECTION_RAW, Bytes(300, 'r'))}))})),
              Compression(EFI_NOT_COMPRESSED, Stream({Section(EFI_SECTION_RAW, Text("c"))}))})));
  const Bytes clean = Build(v);
  // The fixed seed makes each run flip the same bytes, so a failure can be repeated.
  uint32_t seed = 0x2468ACE;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  size_t parsed = 0;
  for (int iteration = 0; iteration < 1500; iteration++) {
    Bytes bytes = clean;
    // One to three bytes change per round. The XOR value lies between 1 and 255, so no single flip
    // leaves its byte as it was.
    for (int flips = 1 + next() % 3; flips > 0; flips--) bytes[next() % bytes.size()] ^= (uint8_t)(1 + next() % 255);
    FvImage fv;
    std::string error;
    if (EFI_ERROR(FvImage::Parse(bytes, &fv, &error))) {
      // A refusal has to come with a message, whichever check made it.
      EXPECT_FALSE(error.empty());
      continue;
    }
    parsed++;
    for (const FvFile& f : fv.Files()) {
      ASSERT_LE(f.DataOffset() + f.DataSize, fv.Length());
      if (!f.Sections) continue;
      for (const SectionRef& s : f.Sections->Sections()) ASSERT_GE(s.Size, s.HeaderSize);
    }
  }
  // Guards against a test that passes because every volume was refused and the bounds above were
  // never checked.
  EXPECT_GT(parsed, 0u);  // many flips land in data or padding and leave a readable volume
}

TEST(FirmwareImage, BoundsTheReportOfManyFalseSignatures) {
  Bytes fd(1 << 20, 0);
  // Each 8-byte step sees a signature 40 bytes further on, but the byte at the revision's place is
  // 0, so each candidate is refused.
  for (size_t at = 0; at + 48 <= fd.size(); at += 8) PutLe(fd, at + 40, EFI_FVH_SIGNATURE, 4);
  std::vector<FdVolume> volumes;
  std::vector<std::string> problems;
  EXPECT_EQ(ParseFirmwareImage(fd, &volumes, &problems), EFI_VOLUME_CORRUPTED);
  // 16 rejections described one by one and a final line with the number of the others.
  ASSERT_EQ(problems.size(), 17u);
  EXPECT_NE(problems.back().find("more volume signatures rejected"), std::string::npos) << problems.back();
}

}  // namespace
}  // namespace emu
