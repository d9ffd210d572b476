// Tests of the user-defaults image of variable #3: the round trip without
// the password fields, matching records to moved variables, left-out
// indices and large values, and damaged images.
#include "engine/forms/saved_variable_image.h"
#include "engine/forms/testing/forms_test_fixture.h"
#include "engine/forms/variable_slice.h"
#include "engine/forms/variable_store.h"

namespace formstest {
namespace {

// Indices run from 0 to 31. With the six excluded ones taken out, a full image holds 26 records.
constexpr size_t kCount = 32;

// Every variable a UEFI variable, so that each one reads back what the test stored.
std::string AllDirect(std::string lines) {
  // The match includes the newline, so a line that already carries a flag is left alone. The
  // replacement puts a space where the newline was, so it never matches again, and a step of 10
  // stays inside it without passing the next line.
  for (size_t at = 0; (at = lines.find("attributes=nv|bs\n", at)) != std::string::npos; at += 10) {
    lines.replace(at, 17, "attributes=nv|bs flags=efi\n");
  }
  return lines;
}

// Variable 3 is declared with size 0 because its length depends on what is packed. Variable 5
// takes the engine's own name, GUID and 81 bytes, so that the password handling applies to it.
std::string ImageDescription() {
  return Description(AllDirect(VariableLines(
      kCount, 4,
      {{3, "name=UserDefaults guid=3C1F5A20-7B44-4D0E-9A61-2E881047C53B size=0 attributes=nv|bs"},
       {5, "name=VIRERIDivev guid=C811FA38-42C8-4579-A9BB-60E94EDDFB34 size=81 attributes=nv|bs"},
       {26, "name=Var26 guid=3C1F5A20-7B44-4D0E-9A61-2E881047C53B size=4 attributes=nv|bs flags=efi"}})));
}

struct SavedRecord {
  uint32_t Index;
  std::u16string Name;
  EFI_GUID Guid;
  Bytes Data;
};

// Reads the packed layout independently of the code under test: a u32 count, then records with no
// padding between them. A 4-byte value takes 102 + 4 = 106 bytes. The checks are EXPECT ones
// because ASSERT cannot be used in a function that returns a value.
std::vector<SavedRecord> ParseImage(const Bytes& image) {
  std::vector<SavedRecord> out;
  EXPECT_GE(image.size(), 4u);
  uint32_t count;
  memcpy(&count, image.data(), 4);
  size_t at = 4;
  for (uint32_t r = 0; r < count; r++) {
    EXPECT_LE(at + 102, image.size());
    // EXPECT_LE only records the failure, so the loop has to stop here before it reads a header
    // past the end.
    if (at + 102 > image.size()) break;
    SavedRecord rec;
    uint16_t size;
    memcpy(&rec.Index, &image[at], 4);
    memcpy(&size, &image[at + 4], 2);
    memcpy(&rec.Guid, &image[at + 6], 16);
    // A name that fills all 40 characters has no NUL, so the loop bound ends it as well.
    for (size_t i = 0; i < 40; i++) {
      char16_t c = (char16_t)(image[at + 22 + 2 * i] | image[at + 23 + 2 * i] << 8);
      if (!c) break;
      rec.Name.push_back(c);
    }
    rec.Data.assign(image.begin() + at + 102, image.begin() + at + 102 + size);
    at += 102 + size;
    out.push_back(rec);
  }
  // Bytes left over after the last counted record would mean that the count and the contents
  // disagree.
  EXPECT_EQ(at, image.size());
  return out;
}

// The name may have at most 40 characters: the last one ends at byte 101, just before the data.
// The data must stay below 64 KiB to fit the 16-bit size.
Bytes Record(uint32_t index, const std::u16string& name, const EFI_GUID& guid, const Bytes& data) {
  Bytes r(102, 0);
  memcpy(&r[0], &index, 4);
  uint16_t size = (uint16_t)data.size();
  memcpy(&r[4], &size, 2);
  memcpy(&r[6], &guid, 16);
  for (size_t i = 0; i < name.size(); i++) {
    r[22 + 2 * i] = (uint8_t)name[i];
    r[23 + 2 * i] = (uint8_t)(name[i] >> 8);
  }
  r.insert(r.end(), data.begin(), data.end());
  return r;
}

// The count is given separately from the records, so that a test can claim more records than it
// supplies.
Bytes Image(uint32_t count, std::initializer_list<Bytes> records) {
  Bytes image(4);
  memcpy(image.data(), &count, 4);
  for (const Bytes& r : records) image.insert(image.end(), r.begin(), r.end());
  return image;
}

// Each password is eight UTF-16 characters, at bytes 0 to 15 and 40 to 55, and the flags are byte
// 80. Passing 0 for both characters gives the zeroed fields that a stored image should hold.
Bytes EngineState(char user, char admin, uint8_t flags) {
  Bytes v(81, 0);
  for (size_t i = 0; i < 8; i++) {
    v[2 * i] = (uint8_t)user;
    v[40 + 2 * i] = (uint8_t)admin;
  }
  v[80] = flags;
  return v;
}

class SavedImageTest : public FormsTest {
 protected:
  // The variables are stored before the cache is loaded, since the load is what brings them into
  // the current values. UserDefaults is not set, so each test starts without an image.
  void SetUp() override {
    FormsTest::SetUp();
    ASSERT_EQ(LoadDescription(ImageDescription()), EFI_SUCCESS);
    for (size_t i = 0; i < kCount; i++) {
      // The first byte is the index, so a value copied to the wrong variable shows up.
      if (i != 3 && i != 5) SetVar(VarName(i), kTestGuid, {(uint8_t)i, 0, 0, 1});
    }
    SetVar(u"VIRERIDivev", gEngineStateVariableGuid, EngineState('U', 'A', 1));
    ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
  }
  // The apply reads the cached image, not the store, so the refresh has to come between the two.
  EFI_STATUS ApplyStored(const Bytes& image) {
    SetVar(u"UserDefaults", kTestGuid, image);
    EXPECT_EQ(RefreshCachedVariable(3), EFI_SUCCESS);
    return ApplySavedVariableImage();
  }
};

TEST_F(SavedImageTest, RoundTripLeavesThePasswordsAlone) {
  ASSERT_EQ(BuildSavedVariableImage(), EFI_SUCCESS);
  Bytes stored;
  ASSERT_TRUE(GetVar(u"UserDefaults", kTestGuid, &stored));
  EXPECT_EQ(Cached(3), stored) << "the write re-reads the image into the cache";
  std::vector<SavedRecord> records = ParseImage(stored);
  std::vector<uint32_t> indices;
  for (const SavedRecord& r : records) indices.push_back(r.Index);
  std::vector<uint32_t> expected;
  for (uint32_t i = 0; i < kCount; i++) {
    if (!IsExcludedFromSavedImage(i)) expected.push_back(i);
  }
  EXPECT_EQ(indices, expected);
  for (const SavedRecord& r : records) {
    EXPECT_EQ(0, memcmp(&r.Guid, &GetVariableRecord(r.Index)->VendorGuid, 16));
    EXPECT_EQ(r.Name, std::u16string(GetVariableRecord(r.Index)->Name));
    if (r.Index == 5) {
      EXPECT_EQ(r.Data, EngineState(0, 0, 1)) << "the password fields are never stored";
    } else {
      EXPECT_EQ(r.Data, Bytes({(uint8_t)r.Index, 0, 0, 1}));
    }
  }
  // Change the values, then restore them.
  uint8_t v = 0xEE;
  // Only byte 1 changes: variable 2 goes from {2, 0, 0, 1} to {2, 0xEE, 0, 1}.
  for (UINTN i : {2u, 4u, 9u, 26u, 31u}) ASSERT_EQ(WriteVariableSlice(i, 1, 1, &v), EFI_SUCCESS);
  // Both passwords and the flags differ from the packed state, so the check below can tell kept
  // bytes from restored ones.
  Bytes state = EngineState('X', 'Y', 0);
  ASSERT_EQ(WriteVariableSlice(5, 0, state.size(), state.data()), EFI_SUCCESS);
  ASSERT_EQ(ApplySavedVariableImage(), EFI_SUCCESS);
  for (UINTN i : {2u, 9u, 26u, 31u}) EXPECT_EQ(Cached(i), Bytes({(uint8_t)i, 0, 0, 1})) << i;
  EXPECT_EQ(Cached(4), Bytes({4, 0xEE, 0, 1})) << "index 4 is never in the image";
  EXPECT_EQ(Cached(5), EngineState('X', 'Y', 1)) << "passwords stay, the flags come back";
  EXPECT_TRUE(gResetOnExit);
}

TEST_F(SavedImageTest, RecordsFollowTheirVariableByGuidNameAndSize) {
  Bytes image = Image(3, {Record(20, u"Var9", kTestGuid, {7, 7, 7, 7}),     // moved: found by search
                          Record(2, u"Nobody", kTestGuid, {6, 6, 6, 6}),    // matches nothing
                          Record(10, u"Var10", kTestGuid, {5, 5})});        // other size than declared
  ASSERT_EQ(ApplyStored(image), EFI_SUCCESS);
  EXPECT_EQ(Cached(9), Bytes({7, 7, 7, 7}));
  EXPECT_EQ(Cached(20), Bytes({20, 0, 0, 1}));
  EXPECT_EQ(Cached(2), Bytes({2, 0, 0, 1}));
  EXPECT_EQ(Cached(10), Bytes({10, 0, 0, 1}));
}

TEST_F(SavedImageTest, ExcludedIndicesAreNeverApplied) {
  // Both records match their variables in index, size, GUID and name, so only the exclusion can
  // stop them.
  Bytes image = Image(2, {Record(7, u"Var7", kTestGuid, {9, 9, 9, 9}), Record(12, u"Var12", kTestGuid, {9, 9, 9, 9})});
  ASSERT_EQ(ApplyStored(image), EFI_SUCCESS);
  EXPECT_EQ(Cached(7), Bytes({7, 0, 0, 1}));
  EXPECT_EQ(Cached(12), Bytes({12, 0, 0, 1}));
}

TEST_F(SavedImageTest, DamagedImagesAreReadWithinTheirSize) {
  Bytes good = Record(9, u"Var9", kTestGuid, {7, 7, 7, 7});
  // The low byte of the size field is raised to 4 below, while the record still ends at its
  // header.
  Bytes header = Record(10, u"Var10", kTestGuid, {});
  header[4] = 4;  // claims 4 bytes of data that are not there
  struct Case {
    const char* Name;
    Bytes Image;
    EFI_STATUS Status;
    bool FirstApplied;
  } cases[] = {
      {"more records counted than present", Image(3, {good}), EFI_VOLUME_CORRUPTED, true},
      {"a record header cut short", [&] { Bytes i = Image(2, {good, Bytes(50, 0)}); return i; }(), EFI_VOLUME_CORRUPTED,
       true},
      {"data past the end", Image(2, {good, header}), EFI_VOLUME_CORRUPTED, true},
      {"a count past the end from the start", Image(0xFFFFFFFF, {}), EFI_VOLUME_CORRUPTED, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case needs fresh values: otherwise the 7s applied to variable 9 by one case would still
    // be there in the last, which expects it untouched.
    TearDown();
    SetUp();
    EXPECT_EQ(ApplyStored(c.Image), c.Status);
    EXPECT_EQ(Cached(9), c.FirstApplied ? Bytes({7, 7, 7, 7}) : Bytes({9, 0, 0, 1}));
    // Variable 10 keeps its value, so a record whose data is missing is not applied in part.
    EXPECT_EQ(Cached(10), Bytes({10, 0, 0, 1}));
  }
}

TEST_F(SavedImageTest, EmptyImageStillRequestsAResetAndAMissingOneDoesNot) {
  // Cleared first, so that a TRUE seen later comes from this test's own calls.
  gResetOnExit = FALSE;
  EXPECT_EQ(ApplySavedVariableImage(), EFI_NOT_FOUND);
  EXPECT_FALSE(gResetOnExit);
  SetVar(u"UserDefaults", kTestGuid, {1, 0});
  ASSERT_EQ(RefreshCachedVariable(3), EFI_SUCCESS);
  EXPECT_EQ(ApplySavedVariableImage(), EFI_NOT_FOUND) << "shorter than its count";
  EXPECT_FALSE(gResetOnExit);
  EXPECT_EQ(ApplyStored(Image(0, {})), EFI_SUCCESS);
  EXPECT_TRUE(gResetOnExit);
}

TEST_F(SavedImageTest, ValuesOverSixtyFourKilobytesAreLeftOut) {
  uint8_t v = 1;
  // One byte written at offset 69999 grows the value to 70000 bytes, more than the 65535 a
  // record's 16-bit size can express.
  ASSERT_EQ(WriteVariableSlice(26, 70000 - 1, 1, &v), EFI_SUCCESS);
  ASSERT_EQ(gCurrentValues[26].Size, 70000u);
  ASSERT_EQ(BuildSavedVariableImage(), EFI_SUCCESS);
  std::vector<SavedRecord> records = ParseImage(Cached(3));
  for (const SavedRecord& r : records) EXPECT_NE(r.Index, 26u);
  // 32 variables less the six excluded and the large one leave 25 records.
  EXPECT_EQ(records.size(), kCount - 6 - 1);
}

TEST_F(SavedImageTest, AFailedStoreKeepsTheOldImage) {
  // A count of zero is a valid 4-byte image, and it differs from anything the build would pack
  // here.
  Bytes old = Image(0, {});
  SetVar(u"UserDefaults", kTestGuid, old);
  ASSERT_EQ(RefreshCachedVariable(3), EFI_SUCCESS);
  GetVariableRecord(3)->Attributes = EFI_VARIABLE_RUNTIME_ACCESS;  // a combination SetVariable refuses
  EXPECT_TRUE(EFI_ERROR(BuildSavedVariableImage()));
  EXPECT_EQ(Cached(3), old);
}

// With the caches freed, building lacks current values and applying lacks an image, hence the two
// different codes.
TEST_F(SavedImageTest, NothingToPackWithoutACache) {
  FreeVariableCaches();
  EXPECT_EQ(BuildSavedVariableImage(), EFI_NOT_READY);
  EXPECT_EQ(ApplySavedVariableImage(), EFI_NOT_FOUND);
}

}  // namespace
}  // namespace formstest
