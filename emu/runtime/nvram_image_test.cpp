// Tests of the NVRAM image layout: building, parsing both store formats,
// record states, a table of damaged images, and the vars image of the
// open firmware build Debian ships, read at test time.
#include "emu/runtime/nvram_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "emu/runtime/test_support.h"
#include "uefi/pi/firmware_volume.h"

namespace emu {
namespace {

// Checks the image builder and parser against each other and against fixed byte offsets. Most
// tests build an image in memory through Build, sometimes alter its bytes, then hand it to
// ParseNvramImage, directly or through ParseOk. RawStore starts from an empty built image and
// writes records by hand, so record states and the plain format can be tested as well. The last
// two tests parse firmware files from the host and skip themselves when those are not installed.
constexpr EFI_GUID kVendor = {0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
// The store takes what the volume header leaves of 16 KiB: 16384 - 72 = 16312 bytes, so the whole
// image comes to exactly four 4 KiB blocks.
constexpr UINT32 kStoreSize = 16 * 1024 - kNvramFvHeaderLength;
// State bits are cleared one after another, as flash allows, so states combine with AND: 0x3F &
// 0xFE = 0x3E.
constexpr UINT8 kInTransition = VAR_ADDED & VAR_IN_DELETED_TRANSITION;

StoredVariable Var(const std::u16string& name, std::vector<uint8_t> data, UINT32 attrs = 7) {
  StoredVariable v;
  v.Name = name;
  v.Guid = kVendor;
  v.Attributes = attrs;
  v.Data = std::move(data);
  return v;
}

std::vector<uint8_t> Build(const std::vector<StoredVariable>& vars, UINT32 storeSize = kStoreSize) {
  std::vector<uint8_t> img;
  // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
  // After a failure the caller still goes on with whatever img holds.
  EXPECT_EQ(BuildNvramImage(vars, storeSize, &img), EFI_SUCCESS);
  return img;
}

// Writes raw records into an empty image, for states and formats the
// builder does not make.
class RawStore {
 public:
  explicit RawStore(bool authenticated) : Auth_(authenticated), Img_(Build({})) {
    // The leading GUID of the store header is what tells the two formats apart, so replacing it
    // turns the empty authenticated store into a plain one. It must happen before any record is
    // added in the matching layout.
    if (!Auth_) memcpy(Img_.data() + kNvramFvHeaderLength, &gEfiVariableGuid, sizeof(EFI_GUID));
  }
  // Returns the record's offset.
  size_t Add(const std::u16string& name, const std::vector<uint8_t>& data, UINT8 state,
             UINT32 nameSizeOverride = 0, UINT32 dataSizeOverride = 0) {
    size_t at = At_;
    // The default counts the terminating NUL, in bytes of two per character. An override of 0
    // means none was given; a nonzero one changes only the header field, not the bytes written.
    UINT32 nameSize = nameSizeOverride ? nameSizeOverride : (UINT32)((name.size() + 1) * 2);
    UINT32 dataSize = dataSizeOverride ? dataSizeOverride : (UINT32)data.size();
    size_t hdr;
    if (Auth_) {
      AUTHENTICATED_VARIABLE_HEADER h{};
      h.StartId = VARIABLE_DATA;
      h.State = state;
      h.Attributes = 7;
      h.MonotonicCount = 0x1122334455667788ULL;
      h.PubKeyIndex = 3;
      h.NameSize = nameSize;
      h.DataSize = dataSize;
      h.VendorGuid = kVendor;
      memcpy(Img_.data() + at, &h, sizeof h);
      hdr = sizeof h;
    } else {
      // The plain header has no monotonic count, time stamp or key index, so it is shorter than
      // the 60-byte authenticated one and the name starts earlier.
      VARIABLE_HEADER h{VARIABLE_DATA, state, 0, 7, nameSize, dataSize, kVendor};
      memcpy(Img_.data() + at, &h, sizeof h);
      hdr = sizeof h;
    }
    size_t nameBytes = (name.size() + 1) * 2;
    memcpy(Img_.data() + at + hdr, name.c_str(), nameBytes);
    if (!data.empty()) memcpy(Img_.data() + at + hdr + nameBytes, data.data(), data.size());
    // Rounds up to the next 4-byte boundary, where the following record must start. An
    // authenticated record at 100 with a 16-byte name and 1 data byte ends at 177, so the next
    // goes to 180; the gap keeps the 0xFF of the empty image.
    At_ = (at + hdr + nameBytes + data.size() + 3) / 4 * 4;
    return at;
  }
  std::vector<uint8_t>& Bytes() { return Img_; }

 private:
  bool Auth_;
  std::vector<uint8_t> Img_;
  size_t At_ = kNvramFirstRecordOffset;
};

NvramImage ParseOk(const std::vector<uint8_t>& bytes) {
  NvramImage img;
  std::string error;
  EXPECT_EQ(ParseNvramImage(bytes.data(), bytes.size(), &img, &error), EFI_SUCCESS) << error;
  return img;
}

TEST(NvramImageTest, BuiltImageHasTheStandardLayout) {
  std::vector<uint8_t> img = Build({Var(u"Abc", {1, 2, 3}), Var(u"Second", {9})});
  ASSERT_EQ(img.size(), 16u * 1024);
  EFI_FIRMWARE_VOLUME_HEADER fv;
  memcpy(&fv, img.data(), sizeof fv);
  EXPECT_EQ(memcmp(img.data() + 40, "_FVH", 4), 0);
  EXPECT_EQ(fv.FileSystemGuid, gEfiSystemNvDataFvGuid);
  EXPECT_EQ(fv.FvLength, img.size());
  EXPECT_EQ(fv.HeaderLength, kNvramFvHeaderLength);
  // One run of 4 blocks of 0x1000 bytes must cover the whole volume.
  EXPECT_EQ(fv.BlockMap[0].NumBlocks * fv.BlockMap[0].Length, img.size());
  UINT16 sum = 0;
  // The header is summed as little-endian 16-bit words, checksum field included, and a valid
  // header wraps to zero.
  for (size_t i = 0; i < fv.HeaderLength; i += 2) sum = (UINT16)(sum + (img[i] | img[i + 1] << 8));
  EXPECT_EQ(sum, 0);

  VARIABLE_STORE_HEADER sh;
  memcpy(&sh, img.data() + kNvramFvHeaderLength, sizeof sh);
  EXPECT_EQ(sh.Signature, gEfiAuthenticatedVariableGuid);
  EXPECT_EQ(sh.Size, kStoreSize);
  EXPECT_EQ(sh.Format, 0x5A);
  EXPECT_EQ(sh.State, 0xFE);

  AUTHENTICATED_VARIABLE_HEADER h;
  memcpy(&h, img.data() + kNvramFirstRecordOffset, sizeof h);
  EXPECT_EQ(h.StartId, 0x55AA);
  EXPECT_EQ(h.State, 0x3F);
  // Name sizes count bytes with the NUL: "Abc" is (3 + 1) * 2 = 8, and "Second" below is 14.
  EXPECT_EQ(h.NameSize, 8u);
  EXPECT_EQ(h.DataSize, 3u);
  EXPECT_EQ(h.VendorGuid, kVendor);
  // 60 + 8 + 3 = 71, so the next record starts at the next 4-byte boundary.
  size_t second = kNvramFirstRecordOffset + 72;
  // The single padding byte after the 71 bytes of the first record stays erased.
  EXPECT_EQ(img[second - 1], 0xFF);
  memcpy(&h, img.data() + second, sizeof h);
  EXPECT_EQ(h.StartId, 0x55AA);
  EXPECT_EQ(h.NameSize, 14u);
  size_t end = second + AuthenticatedRecordSize(14, 1);
  // ASSERT stops at the first wrong byte instead of reporting thousands of them.
  for (size_t i = end; i < img.size(); ++i) ASSERT_EQ(img[i], 0xFF) << "offset " << i;
}

TEST(NvramImageTest, RoundTripKeepsEverything) {
  // The name has a non-ASCII character and the data starts with a zero byte, so treating either as
  // a C string would show. 0x27 adds the time-based authentication bit to the usual 7.
  StoredVariable a = Var(u"Über", {0, 1, 2, 3, 4, 5, 6, 7}, 0x27);
  a.MonotonicCount = 42;
  a.TimeStamp.Year = 2024;
  a.TimeStamp.Month = 5;
  a.PubKeyIndex = 9;
  StoredVariable empty = Var(u"E", {});
  NvramImage img = ParseOk(Build({a, empty}));
  EXPECT_TRUE(img.Authenticated);
  EXPECT_EQ(img.StoreSize, kStoreSize);
  ASSERT_EQ(img.Variables.size(), 2u);
  const StoredVariable& got = img.Variables[0];
  EXPECT_EQ(got.Name, a.Name);
  EXPECT_EQ(got.Data, a.Data);
  EXPECT_EQ(got.Attributes, 0x27u);
  EXPECT_EQ(got.MonotonicCount, 42u);
  EXPECT_EQ(got.TimeStamp.Year, 2024);
  EXPECT_EQ(got.PubKeyIndex, 9u);
  // A variable without data is still live and must not be taken for a deleted one.
  EXPECT_TRUE(img.Variables[1].Data.empty());
}

TEST(NvramImageTest, BuildRefusesWhatDoesNotFit) {
  std::vector<uint8_t> out;
  // Each record needs 60 + 4 + 2000 = 2064 bytes, so ten need 20640, more than the 16284 left
  // after the store header.
  std::vector<StoredVariable> many(10, Var(u"X", std::vector<uint8_t>(2000)));
  EXPECT_EQ(BuildNvramImage(many, kStoreSize, &out), EFI_OUT_OF_RESOURCES);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(BuildNvramImage({}, 10, &out), EFI_INVALID_PARAMETER);
}

TEST(NvramImageTest, RecordStatesBothFormats) {
  for (bool auth : {true, false}) {
    SCOPED_TRACE(auth ? "authenticated" : "plain");
    RawStore raw(auth);
    raw.Add(u"Deleted", {1}, VAR_ADDED & VAR_DELETED);
    raw.Add(u"HeaderOnly", {2}, VAR_HEADER_VALID_ONLY);
    raw.Add(u"Live", {3}, VAR_ADDED);
    raw.Add(u"Moving", {4}, kInTransition);  // the old copy of an update ...
    raw.Add(u"Moving", {5}, VAR_ADDED);      // ... whose new copy is complete
    raw.Add(u"Orphan", {6}, kInTransition);  // an update whose new copy never came
    raw.Add(u"Twice", {7}, VAR_ADDED);
    // The reverse order of "Moving": the complete copy comes first here and must win all the same,
    // so the choice rests on state and not on position.
    raw.Add(u"Twice", {8}, kInTransition);
    NvramImage img = ParseOk(raw.Bytes());
    EXPECT_EQ(img.Authenticated, auth);
    ASSERT_EQ(img.Variables.size(), 4u);
    EXPECT_EQ(img.Variables[0].Name, u"Live");
    EXPECT_EQ(img.Variables[1].Name, u"Moving");
    EXPECT_EQ(img.Variables[1].Data, std::vector<uint8_t>{5});
    EXPECT_EQ(img.Variables[2].Name, u"Orphan");
    EXPECT_EQ(img.Variables[2].Data, std::vector<uint8_t>{6});
    EXPECT_EQ(img.Variables[3].Data, std::vector<uint8_t>{7});
    // The four are the deleted record, the header-only one, the old "Moving" and the in-transition
    // "Twice". "Orphan" is not among them, since its old copy is the only one left.
    EXPECT_EQ(img.SkippedRecords, 4u);
    if (auth) {
      EXPECT_EQ(img.Variables[0].MonotonicCount, 0x1122334455667788ULL);
      EXPECT_EQ(img.Variables[0].PubKeyIndex, 3u);
    }
  }
}

// One row of the damage table: a label for the trace, a change made in place to a good image, and
// a piece of text the parser's error must contain.
struct Damage {
  const char* What;
  std::function<void(std::vector<uint8_t>&)> Apply;
  const char* ErrorMentions;
};

void Poke32(std::vector<uint8_t>& b, size_t at, UINT32 v) { memcpy(b.data() + at, &v, 4); }
void Poke64(std::vector<uint8_t>& b, size_t at, UINT64 v) { memcpy(b.data() + at, &v, 8); }
// Rewrites the volume header checksum after a deliberate header change.
void FixChecksum(std::vector<uint8_t>& b) {
  // The old checksum must be zero while summing, or it would be counted into the new one.
  b[50] = b[51] = 0;
  UINT16 sum = 0;
  for (size_t i = 0; i < kNvramFvHeaderLength; i += 2) sum = (UINT16)(sum + (b[i] | b[i + 1] << 8));
  // The two's complement brings the total back to zero: a sum of 0x1234 gives 0xEDCC. Without this
  // step a changed header would also have a bad checksum, and the case could not show that its own
  // check works.
  UINT16 c = (UINT16)(0x10000 - sum);
  memcpy(b.data() + 50, &c, 2);
}

constexpr size_t kFirstNameSize = kNvramFirstRecordOffset + offsetof(AUTHENTICATED_VARIABLE_HEADER, NameSize);
constexpr size_t kFirstDataSize = kNvramFirstRecordOffset + offsetof(AUTHENTICATED_VARIABLE_HEADER, DataSize);

TEST(NvramImageTest, DamagedImagesAreRefused) {
  // Each row breaks one rule, and header edits other than the signature and checksum rows repair
  // the checksum. The huge name size 0xFFFFFFF0 would wrap to 0x2C if 60 were added in 32 bits, so
  // it tests the bounds arithmetic. The unterminated name overwrites the low byte of the NUL, 6
  // bytes into the name of "Abc".
  const Damage cases[] = {
      {"bad volume signature", [](auto& b) { b[40] = 'X'; }, "_FVH"},
      {"bad header checksum", [](auto& b) { b[0] ^= 1; }, "checksum"},
      {"not an NV data volume", [](auto& b) { b[16] ^= 0xFF; FixChecksum(b); }, "not NV data"},
      {"header length huge", [](auto& b) { b[48] = 0xFE; b[49] = 0xFF; FixChecksum(b); }, "header length"},
      {"volume longer than the file", [](auto& b) { Poke64(b, 32, 1 << 20); FixChecksum(b); }, "volume length"},
      {"block map disagrees", [](auto& b) { Poke32(b, 56, 3); FixChecksum(b); }, "block map"},
      {"truncated file", [](auto& b) { b.resize(b.size() / 2); }, "volume length"},
      {"truncated to a few bytes", [](auto& b) { b.resize(10); }, "too small"},
      {"empty file", [](auto& b) { b.clear(); }, "too small"},
      {"bad store signature", [](auto& b) { b[kNvramFvHeaderLength] ^= 0xFF; }, "signature"},
      {"store larger than the volume", [](auto& b) { Poke32(b, kNvramFvHeaderLength + 16, 1 << 20); }, "store size"},
      {"store not healthy", [](auto& b) { b[kNvramFvHeaderLength + 21] = 0xFF; }, "healthy"},
      {"store not formatted", [](auto& b) { b[kNvramFvHeaderLength + 20] = 0xFF; }, "healthy"},
      {"name size huge", [](auto& b) { Poke32(b, kFirstNameSize, 0xFFFFFFF0u); }, "past the end"},
      {"data runs past the end", [](auto& b) { Poke32(b, kFirstDataSize, kStoreSize); }, "past the end"},
      {"name size odd", [](auto& b) { Poke32(b, kFirstNameSize, 7); }, "malformed name"},
      {"name not terminated", [](auto& b) { b[kNvramFirstRecordOffset + 60 + 6] = 'x'; }, "malformed name"},
      {"name size zero", [](auto& b) { Poke32(b, kFirstNameSize, 0); }, "malformed name"},
  };
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.What);
    // A fresh image for each row keeps one row's damage out of the next.
    std::vector<uint8_t> bytes = Build({Var(u"Abc", {1, 2, 3}), Var(u"Next", {4})});
    d.Apply(bytes);
    NvramImage img;
    // A marker value that no parse of this image would produce, to show below that a refused image
    // leaves the output alone.
    img.StoreSize = 12345;
    std::string error;
    EXPECT_EQ(ParseNvramImage(bytes.data(), bytes.size(), &img, &error), EFI_VOLUME_CORRUPTED);
    EXPECT_NE(error.find(d.ErrorMentions), std::string::npos) << error;
    EXPECT_EQ(img.StoreSize, 12345u);  // untouched on failure
  }
}

TEST(NvramImageTest, RecordsStopAtFreeSpace) {
  std::vector<uint8_t> bytes = Build({Var(u"One", {1})});
  // A record header that only partly fits at the very end is not read.
  size_t tail = bytes.size() - 10;
  // The bytes AA 55 read as the start marker 0x55AA, but only 10 bytes remain where a header needs
  // 60.
  bytes[tail] = 0xAA;
  bytes[tail + 1] = 0x55;
  NvramImage img = ParseOk(bytes);
  EXPECT_EQ(img.Variables.size(), 1u);
}

TEST(NvramImageTest, DebianOpenFirmwareVarsImageParses) {
  const char* path = "/usr/share/OVMF/OVMF_VARS.fd";
  if (!testing::Exists(path)) GTEST_SKIP() << path << " is not installed";
  std::vector<uint8_t> bytes = testing::ReadBytes(path);
  ASSERT_GT(bytes.size(), 0u);
  NvramImage img = ParseOk(bytes);
  EXPECT_GE(img.FvLength, img.StoreSize);
  // The volume may be shorter than the file, so the parser has to go by the volume's own length.
  EXPECT_LE(img.FvLength, bytes.size());
  EXPECT_GT(img.StoreSize, 4096u);
  // A freshly built vars image holds no variables, or only a few.
  EXPECT_LE(img.Variables.size(), 8u);
  for (const StoredVariable& v : img.Variables) EXPECT_FALSE(v.Name.empty());
}

TEST(NvramImageTest, DebianSecureBootVarsImageParses) {
  const char* path = "/usr/share/OVMF/OVMF_VARS.ms.fd";
  if (!testing::Exists(path)) GTEST_SKIP() << path << " is not installed";
  std::vector<uint8_t> bytes = testing::ReadBytes(path);
  NvramImage img = ParseOk(bytes);
  // Enrolled keys: time-based authenticated variables, and superseded records skipped.
  size_t authenticated = 0;
  for (const StoredVariable& v : img.Variables)
    if (v.Attributes & EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS) ++authenticated;
  EXPECT_GT(authenticated, 0u);
  // Strictly greater: the image must also hold variables without the time-based attribute.
  EXPECT_GT(img.Variables.size(), authenticated);
}

}  // namespace
}  // namespace emu
