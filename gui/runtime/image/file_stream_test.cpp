// Tests of the GUI file streams: built-in names, the "file://" search over
// the file systems in their order, memory reads and seeks with their
// bounds, file reads and seeks, and firmware-volume files.
#include "gui/runtime/image/file_stream.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "emu/fv/image/fv_test_fixture.h"
#include "emu/testing/driver_test_platform.h"
#include "gui/runtime/image/file_stream_volumes.h"
#include "gui/runtime/image/testing/memory_file_system_test_support.h"
#include "resources/fonts/builtin_font.h"
#include "resources/fonts/builtin_font_registration.h"
#include "uefi/protocol/loaded_image.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The multiplier 7 is odd, so the low byte runs through all 256 values before it repeats, and
// neighbouring bytes always differ. A read from a slightly wrong offset therefore shows up:
// Pattern(1000, 9) holds 121 at index 16 (16 * 7 + 9) and 27 at index 990 (6939 modulo 256).
Bytes Pattern(size_t Size, uint8_t Seed) {
  Bytes Data(Size);
  for (size_t Index = 0; Index < Size; Index++) Data[Index] = static_cast<uint8_t>(Index * 7 + Seed);
  return Data;
}

Bytes Text(const std::string& S) { return Bytes(S.begin(), S.end()); }

// Everything a stream gives from its position to its end (a file stream
// read from its start).
std::string ReadAll(FILE_STREAM* Stream) {
  // Memory streams refuse a read that is longer than what remains, so the request must be exact.
  // With 12 bytes and the position at 7 it asks for 5. A file stream returns what it has, so
  // asking for its full size is enough there.
  UINT64 Left = Stream->Size - (Stream->Kind == kFileStreamMemory ? Stream->Position : 0);
  std::string Out(static_cast<size_t>(Left), '\0');
  UINT64 Read = FileRead(Stream, Out.data(), Out.size());
  // Cuts the buffer to the bytes delivered; a refused read gives an empty string instead of a run
  // of zeros.
  Out.resize(static_cast<size_t>(Read));
  return Out;
}

// Gives each test its own platform, a registered "DroidSans.ttf" made of pattern bytes, and no
// file systems until the test adds them. The built-in table is global and points straight at Font,
// so the registration must not outlive the fixture object.
class FileStreamTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(RegisterBuiltinFile("DroidSans.ttf", Font.data(), Font.size()), EFI_SUCCESS); }
  // Runs before the members are destroyed, so the table entry goes while Font still exists and the
  // file systems go while Platform's boot services still work.
  void TearDown() override {
    UnregisterBuiltinFile("DroidSans.ttf");
    FileSystems.clear();
  }

  // n file systems fs0 .. fs(n-1), in the order of their handles.
  void AddFileSystems(size_t Count) {
    for (size_t Index = 0; Index < Count; Index++)
      FileSystems.push_back(std::make_unique<memfstest::MemoryFileSystem>(Platform.bs()));
  }
  // Points the driver's Loaded Image at the device of file system Index.
  void LoadDriverFrom(size_t Index) {
    // Index must be below the number of file systems added so far. Until this is called, the
    // searches in these tests find no file system of the driver's own.
    EFI_LOADED_IMAGE_PROTOCOL* Image = nullptr;
    ASSERT_EQ(Platform.bs()->HandleProtocol(Platform.image(), GuidPtr(gEfiLoadedImageProtocolGuid),
                                            reinterpret_cast<VOID**>(&Image)),
              EFI_SUCCESS);
    // HandleProtocol hands out the installed interface itself, so this write changes what the
    // search reads through the driver's image handle. It takes effect from the next open.
    Image->DeviceHandle = FileSystems[Index]->Handle();
  }
  // The content of Path opened for reading, or "<none>".
  std::string Open(const char* Path) {
    FILE_STREAM* Stream = FileOpenRead(Path);
    // The marker keeps a failed open apart from an empty file, whose content would be "".
    if (Stream == nullptr) return "<none>";
    std::string Content = ReadAll(Stream);
    // Closing here leaves no file open behind the helper, so it can be called repeatedly in one
    // test.
    FileClose(Stream);
    return Content;
  }

  // Declared first, so it is built before the file systems that use its boot services and
  // destroyed after them.
  emu::DriverTestPlatform Platform;
  Bytes Font = Pattern(149076, 3);
  std::vector<std::unique_ptr<memfstest::MemoryFileSystem>> FileSystems;
};

// Built-in names are compared exactly: another letter case or a missing extension finds nothing. A
// name without the prefix is looked up among the built-in files, and one with the prefix on the
// file systems.
TEST_F(FileStreamTest, BuiltinNameOpensTheEmbeddedFileOnlyInItsOwnCase) {
  FILE_STREAM* Stream = FileOpenRead("DroidSans.ttf");
  ASSERT_NE(Stream, nullptr);
  EXPECT_EQ(Stream->Kind, kFileStreamMemory);
  EXPECT_EQ(Stream->Size, 149076u);
  EXPECT_EQ(Stream->Position, 0u);
  EXPECT_EQ(Stream->Flags, kFileStreamRead);
  // Pointer equality proves that the stream reads the registered buffer directly and makes no
  // copy.
  EXPECT_EQ(Stream->Data, Font.data());
  FileClose(Stream);
  EXPECT_EQ(FileOpenRead("droidsans.ttf"), nullptr);
  EXPECT_EQ(FileOpenRead("DroidSans"), nullptr);
  // Behind the prefix the name is searched on the file systems instead.
  EXPECT_EQ(FileOpenRead("file://DroidSans.ttf"), nullptr);
  // The file system is added only after the prefixed name has failed once. The first result shows
  // that the built-in table is not used behind the prefix, the second that the same name then
  // comes from the drive.
  AddFileSystems(1);
  FileSystems[0]->Add("DroidSans.ttf", Text("from the drive"));
  EXPECT_EQ(Open("file://DroidSans.ttf"), "from the drive");
}

// Does not use the fixture, because SetUp would register pattern bytes under the same name and the
// checks would then run on those instead of the real font.
TEST(FileStreamFontTest, TheEmbeddedFontOpensByItsName) {
  emu::DriverTestPlatform Platform;
  ASSERT_EQ(RegisterBuiltinFont(), EFI_SUCCESS);
  FILE_STREAM* Stream = FileOpenRead("DroidSans.ttf");
  ASSERT_NE(Stream, nullptr);
  EXPECT_EQ(Stream->Size, gBuiltinFontSize);
  EXPECT_GT(Stream->Size, 10000u);
  uint8_t Version[4] = {};
  // The first four bytes of a TrueType file are its version, 00 01 00 00 for 1.0, so this shows
  // that real font data is registered.
  ASSERT_EQ(FileRead(Stream, Version, 4), 4u);
  EXPECT_EQ(Version[0], 0x00);  // a TrueType outline font: version 1.0
  EXPECT_EQ(Version[1], 0x01);
  // Seeking to the end is valid, but no byte is left there, so even a read of one byte gives 0.
  ASSERT_EQ(FileSeek(Stream, 0, kFileSeekEnd), EFI_SUCCESS);
  EXPECT_EQ(FileRead(Stream, Version, 1), 0u);
  FileClose(Stream);
}

// Only the letters of the prefix ignore case. The near misses at the end must all fail: one slash
// too few, one letter too many, and the prefix alone, which leaves an empty path.
TEST_F(FileStreamTest, PrefixIsRecognisedInAnyLetterCase) {
  AddFileSystems(1);
  FileSystems[0]->Add("logo.png", Text("logo"));
  for (const char* Path : {"file://logo.png", "FILE://logo.png", "File://logo.png", "fIlE://logo.png"}) {
    EXPECT_EQ(Open(Path), "logo") << Path;
  }
  EXPECT_EQ(Open("file:/logo.png"), "<none>");
  EXPECT_EQ(Open("files://logo.png"), "<none>");
  EXPECT_EQ(Open("file://"), "<none>");
}

// The same name holds different text on fs0 and fs2, so the content tells which file system
// answered. The own one comes first, the rest follow in ascending order.
TEST_F(FileStreamTest, OwnFileSystemIsSearchedFirstThenTheOthersInOrder) {
  AddFileSystems(3);
  FileSystems[0]->Add("a.png", Text("a on fs0"));
  FileSystems[2]->Add("a.png", Text("a on fs2"));
  FileSystems[2]->Add("b.png", Text("b on fs2"));
  EXPECT_EQ(Open("file://a.png"), "a on fs0");  // no own file system: fs0 first
  // With fs2 as the own file system its copy wins, although fs0 has a lower number.
  LoadDriverFrom(2);
  EXPECT_EQ(Open("file://a.png"), "a on fs2");
  // fs1 is empty, so the search falls through to the others: "a.png" is met on fs0 first, and
  // "b.png" only on fs2.
  LoadDriverFrom(1);
  EXPECT_EQ(Open("file://a.png"), "a on fs0");
  EXPECT_EQ(Open("file://b.png"), "b on fs2");
  EXPECT_EQ(Open("file://c.png"), "<none>");
  // The path is used whole; the search does not fall back to the bare name "a.png".
  EXPECT_EQ(Open("file://sub/a.png"), "<none>");
}

// The own file system is asked for the complete text "fs2:\x.png" first. Only when that fails is
// the prefix split off and "x.png" opened on fs2. The copy of "x.png" on fs0 must not be taken,
// although fs0 is the own one.
TEST_F(FileStreamTest, PathNamingAFileSystemOpensThereWhenTheOwnOneLacksIt) {
  AddFileSystems(3);
  FileSystems[0]->Add("x.png", Text("x on fs0"));
  FileSystems[2]->Add("x.png", Text("x on fs2"));
  LoadDriverFrom(0);
  EXPECT_EQ(Open("file://fs2:\\x.png"), "x on fs2");
  EXPECT_EQ(Open("file://FS2:\\x.png"), "x on fs2");
  // The own file system holds the whole path: it wins.
  FileSystems[0]->Add("fs2:\\x.png", Text("odd name on fs0"));
  EXPECT_EQ(Open("file://fs2:\\x.png"), "odd name on fs0");
  EXPECT_EQ(Open("file://fs7:\\x.png"), "<none>");  // no such file system, no such name
}

// Uses twelve file systems so that two-digit numbers occur. "eleven.png" lies on both fs1 and
// fs11, so reading "fs11" as "fs1" would return the wrong text.
TEST_F(FileStreamTest, FileSystemsFromTenOnAreReachedAndNamed) {
  AddFileSystems(12);
  FileSystems[10]->Add("ten.png", Text("on fs10"));
  FileSystems[11]->Add("eleven.png", Text("on fs11"));
  FileSystems[1]->Add("eleven.png", Text("on fs1"));
  // Without a prefix the loop has to run past index 9 to find the file on fs10.
  EXPECT_EQ(Open("file://ten.png"), "on fs10");
  EXPECT_EQ(Open("file://fs11:\\eleven.png"), "on fs11");
  EXPECT_EQ(Open("file://fs1:\\eleven.png"), "on fs1");
}

// Calls the parser directly, so no platform is needed. Rest counts the letters, the digits and the
// two characters ":\", as in "FS12:\dir\b.png": 2 + 2 + 2 = 6. Nine digits are the limit, so
// "fs123456789:\a" gives 2 + 9 + 2 = 13 and a tenth digit is refused.
TEST(FileStreamPathTest, FileSystemPrefixParsing) {
  struct Case {
    const char* Path;
    bool Named;
    UINTN Index;
    UINTN Rest;
  } Cases[] = {
      {"fs0:\\a", true, 0, 5},      {"FS12:\\dir\\b.png", true, 12, 6}, {"fs2:\\", false, 0, 0},
      {"fs:\\a", false, 0, 0},      {"fs2:a", false, 0, 0},             {"fx2:\\a", false, 0, 0},
      {"a.png", false, 0, 0},       {"fs1234567890:\\a", false, 0, 0},  {"fs123456789:\\a", true, 123456789, 13},
  };
  for (const Case& C : Cases) {
    // The value 99 is in no expected result, so finding it again after a FALSE proves that the
    // parser left both outputs alone.
    UINTN Index = 99;
    UINTN Rest = 99;
    EXPECT_EQ(ParseFileSystemPath(C.Path, &Index, &Rest), C.Named ? TRUE : FALSE) << C.Path;
    EXPECT_EQ(Index, C.Named ? C.Index : 99u) << C.Path;
    EXPECT_EQ(Rest, C.Named ? C.Rest : 99u) << C.Path;
  }
}

// Memory reads are all or nothing. With 5 bytes left a request for 10 copies nothing and keeps the
// position, while a request for exactly 5 succeeds and ends at Size.
TEST_F(FileStreamTest, MemoryReadPastTheEndReadsNothing) {
  FILE_STREAM* Stream = FileOpenRead("DroidSans.ttf");
  ASSERT_NE(Stream, nullptr);
  ASSERT_EQ(FileSeek(Stream, Stream->Size - 5, kFileSeekStart), EFI_SUCCESS);
  uint8_t Buffer[10] = {};
  EXPECT_EQ(FileRead(Stream, Buffer, 10), 0u);
  EXPECT_EQ(Stream->Position, Stream->Size - 5);
  EXPECT_EQ(FileRead(Stream, Buffer, 5), 5u);
  EXPECT_EQ(Buffer[0], Font[Font.size() - 5]);
  EXPECT_EQ(Buffer[4], Font.back());
  EXPECT_EQ(Stream->Position, Stream->Size);
  EXPECT_EQ(FileRead(Stream, Buffer, 1), 0u);
  FileClose(Stream);
}

// Memory seeks accept positions from 0 up to and including Size. A refused seek must leave the
// position unchanged, so each refusal here is followed by a position check or by a seek that
// starts afresh.
TEST_F(FileStreamTest, MemorySeeksMoveWithinTheFileOnly) {
  FILE_STREAM* Stream = FileOpenRead("DroidSans.ttf");
  ASSERT_NE(Stream, nullptr);
  uint8_t Byte = 0;
  // Moves the position off zero, so that the following seek to the start has something to undo.
  ASSERT_EQ(FileRead(Stream, &Byte, 1), 1u);
  ASSERT_EQ(FileSeek(Stream, 0, kFileSeekStart), EFI_SUCCESS);
  ASSERT_EQ(FileSeek(Stream, 16, kFileSeekCurrent), EFI_SUCCESS);
  ASSERT_EQ(FileRead(Stream, &Byte, 1), 1u);
  EXPECT_EQ(Byte, Font[16]);
  // Past the end from the current position: refused, the position stays.
  UINT64 Before = Stream->Position;
  // The position is 17 here, after the byte at index 16 was read, so adding the whole size would
  // end 17 bytes too far.
  EXPECT_EQ(FileSeek(Stream, Stream->Size, kFileSeekCurrent), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Stream->Position, Before);
  // Size - 17 from position 17 lands exactly on the end, which is the last position allowed.
  EXPECT_EQ(FileSeek(Stream, Stream->Size - Before, kFileSeekCurrent), EFI_SUCCESS);
  EXPECT_EQ(Stream->Position, Stream->Size);
  EXPECT_EQ(FileSeek(Stream, Stream->Size + 1, kFileSeekStart), EFI_INVALID_PARAMETER);
  // 3 is not a known origin; the offset 7 would be valid, so only the origin can cause the
  // refusal.
  EXPECT_EQ(FileSeek(Stream, 7, 3), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Stream->Position, Stream->Size);
  ASSERT_EQ(FileSeek(Stream, 3, kFileSeekStart), EFI_SUCCESS);
  EXPECT_EQ(FileSeek(Stream, 0, kFileSeekEnd), EFI_SUCCESS);
  EXPECT_EQ(Stream->Position, Stream->Size);
  EXPECT_EQ(FileSeek(nullptr, 0, kFileSeekStart), EFI_INVALID_PARAMETER);
  FileClose(Stream);
}

TEST_F(FileStreamTest, MemoryPositionsAreSixtyFourBit) {
  // A stream longer than 4 GiB: only positions are checked, and a read into
  // the data at the position itself copies nothing.
  UINT64 Size = (1ULL << 33) + 100;
  // The claimed size is far larger than Font, so opening and seeking must not touch the data.
  FILE_STREAM* Stream = FileOpenMemory(Font.data(), Size);
  ASSERT_NE(Stream, nullptr);
  ASSERT_EQ(FileSeek(Stream, (1ULL << 32) + 8, kFileSeekStart), EFI_SUCCESS);
  // (2^32 + 8) + 2^32 gives 2^33 + 8. Arithmetic cut to 32 bits would end at 8 instead.
  ASSERT_EQ(FileSeek(Stream, 1ULL << 32, kFileSeekCurrent), EFI_SUCCESS);
  EXPECT_EQ(Stream->Position, (1ULL << 33) + 8);
  const UINT8* Here = Stream->Data + Stream->Position;
  // 92 is exactly what remains: 2^33 + 100 minus 2^33 + 8. One byte more would be refused.
  EXPECT_EQ(FileRead(Stream, const_cast<UINT8*>(Here), 92), 92u);
  EXPECT_EQ(Stream->Position, Size);
  EXPECT_EQ(FileSeek(Stream, 1, kFileSeekCurrent), EFI_INVALID_PARAMETER);
  FileClose(Stream);
  EXPECT_EQ(FileOpenMemory(nullptr, 1), nullptr);
}

// Covers the file-system kind of stream with the same seek limits as the memory kind, but with
// short reads allowed. The open count of the file system shows that no file protocol stays open.
TEST_F(FileStreamTest, FileStreamReadsSeeksAndCloses) {
  AddFileSystems(1);
  Bytes Data = Pattern(1000, 9);
  FileSystems[0]->Add("data.bin", Data);
  FILE_STREAM* Stream = FileOpenRead("file://data.bin");
  ASSERT_NE(Stream, nullptr);
  EXPECT_EQ(Stream->Kind, kFileStreamFile);
  EXPECT_EQ(Stream->Size, 1000u);
  EXPECT_EQ(FileSystems[0]->OpenCount(), 1);  // the root is closed again
  uint8_t Buffer[16] = {};
  ASSERT_EQ(FileSeek(Stream, 990, kFileSeekStart), EFI_SUCCESS);
  // Only 1000 - 990 = 10 bytes are left, and unlike a memory stream the file stream delivers them.
  EXPECT_EQ(FileRead(Stream, Buffer, 16), 10u);  // what the file had
  EXPECT_EQ(Buffer[0], Data[990]);
  ASSERT_EQ(FileSeek(Stream, 0, kFileSeekStart), EFI_SUCCESS);
  ASSERT_EQ(FileSeek(Stream, 16, kFileSeekCurrent), EFI_SUCCESS);
  ASSERT_EQ(FileRead(Stream, Buffer, 1), 1u);
  EXPECT_EQ(Buffer[0], Data[16]);
  // The position is 17, so 1000 more would pass the end at 1000.
  EXPECT_EQ(FileSeek(Stream, 1000, kFileSeekCurrent), EFI_INVALID_PARAMETER);
  EXPECT_EQ(FileSeek(Stream, 1001, kFileSeekStart), EFI_INVALID_PARAMETER);
  // The end origin takes only offset 0, so an offset cannot be used to go beyond the end.
  EXPECT_EQ(FileSeek(Stream, 4, kFileSeekEnd), EFI_INVALID_PARAMETER);
  EXPECT_EQ(FileSeek(Stream, 0, 9), EFI_INVALID_PARAMETER);
  ASSERT_EQ(FileSeek(Stream, 0, kFileSeekEnd), EFI_SUCCESS);
  EXPECT_EQ(FileRead(Stream, Buffer, 1), 0u);
  FileClose(Stream);
  // FileClose must also close the file protocol underneath, otherwise the count would stay at 1.
  EXPECT_EQ(FileSystems[0]->OpenCount(), 0);
}

// Asking for write access makes the open fail on this file system, which shows that the mode
// reaches it. The additional bit 0x100 does not stop a read-only open and is kept in Flags.
TEST_F(FileStreamTest, WriteModeIsPassedToTheFileSystem) {
  AddFileSystems(1);
  FileSystems[0]->Add("ro.bin", Text("read only"));
  EXPECT_EQ(FileOpen("file://ro.bin", kFileStreamRead | kFileStreamWrite), nullptr);
  FILE_STREAM* Stream = FileOpen("file://ro.bin", kFileStreamRead | 0x100);
  ASSERT_NE(Stream, nullptr);
  EXPECT_EQ(Stream->Flags, kFileStreamRead | 0x100);
  FileClose(Stream);
}

TEST_F(FileStreamTest, FirmwareVolumeFileIsAStreamThatOwnsItsBytes) {
  namespace tf = emu::testfv;
  // Builds a volume with one free-form file that holds a single raw section. The file is looked up
  // by its own GUID (0x41), not by that of the volume (0x40).
  tf::Volume Volume;
  Volume.Name = tf::MakeGuid(0x40);
  Volume.Files.push_back(tf::File{tf::MakeGuid(0x41), EFI_FV_FILETYPE_FREEFORM, FFS_ATTRIB_CHECKSUM,
                                  tf::Stream({tf::Section(EFI_SECTION_RAW, tf::Text("volume bytes"))})});
  EFI_HANDLE Handle = nullptr;
  ASSERT_EQ(Platform.volumes().Publish(tf::Build(Volume), &Handle), EFI_SUCCESS);
  EFI_GUID Name = tf::MakeGuid(0x41);
  FILE_STREAM* Stream = FileOpenFirmwareFile(&Name);
  ASSERT_NE(Stream, nullptr);
  EXPECT_EQ(Stream->Kind, kFileStreamMemory);
  EXPECT_TRUE(Stream->OwnsData);
  EXPECT_EQ(ReadAll(Stream), "volume bytes");
  // The first ReadAll used up the stream. Going back to 7 leaves 5 of the 12 bytes, which are
  // "bytes".
  ASSERT_EQ(FileSeek(Stream, 7, kFileSeekStart), EFI_SUCCESS);
  EXPECT_EQ(ReadAll(Stream), "bytes");
  FileClose(Stream);
  // This GUID is not in the published volume, so the lookup must fail and not return some other
  // file.
  EFI_GUID Missing = tf::MakeGuid(0x42);
  EXPECT_EQ(FileOpenFirmwareFile(&Missing), nullptr);
  EXPECT_EQ(FileOpenFirmwareFile(nullptr), nullptr);
}

TEST_F(FileStreamTest, BadPathsAndBuiltinRegistrationsAreRefused) {
  EXPECT_EQ(FileOpenRead(nullptr), nullptr);
  EXPECT_EQ(FileOpenRead(""), nullptr);
  // The part behind the prefix alone is already kFileStreamMaxPath characters long, so the whole
  // path exceeds the limit.
  std::string Long = "file://" + std::string(kFileStreamMaxPath, 'a');
  EXPECT_EQ(FileOpenRead(Long.c_str()), nullptr);
  EXPECT_EQ(RegisterBuiltinFile(nullptr, Font.data(), 1), EFI_INVALID_PARAMETER);
  EXPECT_EQ(RegisterBuiltinFile("x", nullptr, 1), EFI_INVALID_PARAMETER);
  EXPECT_EQ(RegisterBuiltinFile("", Font.data(), 1), EFI_INVALID_PARAMETER);
  // One character above the longest name the table accepts.
  std::string LongName(kFileStreamMaxBuiltinName + 1, 'n');
  EXPECT_EQ(RegisterBuiltinFile(LongName.c_str(), Font.data(), 1), EFI_INVALID_PARAMETER);
  // Re-registering a name replaces its data; the table has a fixed size.
  ASSERT_EQ(RegisterBuiltinFile("DroidSans.ttf", Font.data(), 10), EFI_SUCCESS);
  // The size of 10 instead of 149076 shows that the second registration replaced the first.
  FILE_STREAM* Stream = FileOpenRead("DroidSans.ttf");
  ASSERT_NE(Stream, nullptr);
  EXPECT_EQ(Stream->Size, 10u);
  FileClose(Stream);
  std::vector<std::string> Names;
  // Starts at 1 because "DroidSans.ttf" already takes one place. The extra names fill the table
  // exactly, which also shows that replacing an entry used no second place.
  for (UINTN Index = 1; Index < kFileStreamMaxBuiltinFiles; Index++) Names.push_back("extra" + std::to_string(Index));
  for (const std::string& N : Names) EXPECT_EQ(RegisterBuiltinFile(N.c_str(), Font.data(), 1), EFI_SUCCESS);
  EXPECT_EQ(RegisterBuiltinFile("one too many", Font.data(), 1), EFI_OUT_OF_RESOURCES);
  // The table is shared by all tests and TearDown removes only the font, so leftover names would
  // make later registrations fail.
  for (const std::string& N : Names) UnregisterBuiltinFile(N.c_str());
  EXPECT_EQ(FileOpenRead("extra1"), nullptr);
}

}  // namespace
