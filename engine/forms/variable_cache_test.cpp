// Tests of the variable cache and variables by index: which store each
// index reaches, slices, the language, change marking, the boot, driver
// and legacy order placeholders and edits, and the NVRAM copy.
#include "engine/forms/order_edit.h"
#include "engine/forms/testing/forms_test_fixture.h"
#include "engine/forms/variable_slice.h"
#include "engine/forms/variable_store.h"

namespace formstest {
namespace {

// The tests run the cache against a test platform's variable store: SetVar fills the store,
// LoadVariableCache builds gCurrentValues from it, Cached shows the cached bytes and GetVar the
// stored ones, so a test can tell an edit in the cache from a write to the store. The fixture
// loads a description of 56 variables whose sizes, flags and GUIDs steer an index into the path
// under test. Store contents and option globals have to be set before the load, because reading
// and placeholder display happen there. Later store changes need a reload or refresh to become
// visible.
constexpr size_t kCount = 56;
// Must equal the GUID in the LegacyDevOrder line of CacheDescription; otherwise SetVar would store
// a variable that index 8 does not read. kDynamicGuid stands in the same relation to index 18.
const EFI_GUID kLegacyGuid = {0xA56074DB, 0x65FE, 0x45F7, {0xBD, 0x21, 0x2D, 0x2B, 0xDD, 0x8E, 0x96, 0x52}};
const EFI_GUID kDynamicGuid = {0xB63BF800, 0xF267, 0x4F55, {0x92, 0x17, 0xE9, 0x7F, 0xB3, 0xB6, 0x98, 0x46}};

std::string CacheDescription() {
  // Indices without a line of their own get the default size 4. Size 0, as for 3, leaves an unread
  // variable without image; the efi flag on 26 makes an index direct that the ranges would route;
  // varstore 0xF017 on 30 is what FindVariableByVarstoreId looks for.
  return Description(VariableLines(
      kCount, 4,
      {{1, "name=PlatformLang guid=8BE4DF61-93CA-11D2-AA0D-00E098032B8C size=0 attributes=nv|bs|rt"},
       {3, "name=UserDefaults guid=3C1F5A20-7B44-4D0E-9A61-2E881047C53B size=0"},
       {5, "name=VIRERIDivev guid=C811FA38-42C8-4579-A9BB-60E94EDDFB34 size=81 attributes=nv|bs"},
       {7, "name=BootOrder guid=8BE4DF61-93CA-11D2-AA0D-00E098032B8C size=0 attributes=nv|bs|rt"},
       {8, "name=LegacyDevOrder guid=A56074DB-65FE-45F7-BD21-2D2BDD8E9652 size=0 attributes=nv|bs|rt"},
       {9, "name=Var9 guid=3C1F5A20-7B44-4D0E-9A61-2E881047C53B size=4"},
       {18, "name=DynamicPageCount guid=B63BF800-F267-4F55-9217-E97FB3B69846 size=8 attributes=bs flags=efi"},
       {23, "name=DriverOrder guid=8BE4DF61-93CA-11D2-AA0D-00E098032B8C size=0 attributes=nv|bs|rt"},
       {26, "name=Var26 guid=3C1F5A20-7B44-4D0E-9A61-2E881047C53B size=4 attributes=nv|bs flags=efi"},
       {27, "name=Var27 guid=3C1F5A20-7B44-4D0E-9A61-2E881047C53B size=4 flags=memory-only"},
       {28, "name=Var28 guid=3C1F5A20-7B44-4D0E-9A61-2E881047C53B size=4 flags=efi|not-stored"},
       {30, "name=Var30 guid=3C1F5A20-7B44-4D0E-9A61-2E881047C53B size=4 varstore=0xF017"}}));
}

// Indices whose variable is one of the generic Var<i> of size 4.
bool IsGeneric(size_t i) {
  // 27 and 28 have size 4 too, but their flags keep them out of the store, so they are left out
  // here. 9, 26 and 30 count as generic although they have lines of their own.
  return i != 1 && i != 3 && i != 5 && i != 7 && i != 8 && i != 18 && i != 23 && i != 27 && i != 28;
}

// Repeats the routing rule apart from the engine's code, so that IsDirectVariable has something to
// be compared with: 15 is direct, 16 is routed, 26 is direct by its flag alone.
bool DirectByRule(size_t i, bool efiFlag) {
  return efiFlag || (i >= 1 && i <= 15) || (i >= 22 && i <= 25) || (i >= 47 && i <= 54);
}

class VariableCacheTest : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    ASSERT_EQ(LoadDescription(CacheDescription()), EFI_SUCCESS);
  }
  void StoreGenerics() {
    for (size_t i = 0; i < kCount; i++) {
      if (IsGeneric(i)) SetVar(VarName(i), kTestGuid, {(uint8_t)i, 1, 2, 3});
    }
  }
  // Boot options 1-4 active, 5 inactive, 6 hidden; placeholder 7.
  void SetUpBootOptions() {
    for (uint16_t n = 1; n <= 6; n++) {
      BOOT_OPTION_RECORD r{};
      r.OptionNumber = n;
      r.Attributes = n <= 4 ? LOAD_OPTION_ACTIVE : n == 5 ? 0 : LOAD_OPTION_HIDDEN;
      Boot_.push_back(r);
    }
    // Taken after the loop, since push_back can move the records; Boot_ is a member so that the
    // pointer stays valid for the whole test.
    gBootOptions = Boot_.data();
    gBootOptionCount = Boot_.size();
    gNextFreeBootOptionNumber = 7;
  }
  std::vector<BOOT_OPTION_RECORD> Boot_;
  std::vector<BOOT_OPTION_RECORD> Driver_;
};

TEST_F(VariableCacheTest, EachIndexReachesTheStoreItsRulesName) {
  StoreGenerics();
  ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
  size_t routed = 0;
  for (size_t i = 0; i < kCount; i++) {
    if (!IsGeneric(i)) continue;
    SCOPED_TRACE("index " + std::to_string(i));
    bool flagged = (GetVariableRecord(i)->Flags & VARIABLE_FLAG_EFI_VARSTORE) != 0;
    bool direct = DirectByRule(i, flagged);
    EXPECT_EQ(IsDirectVariable(i, GetVariableRecord(i)), direct);
    if (direct) {
      EXPECT_EQ(Cached(i), Bytes({(uint8_t)i, 1, 2, 3}));
    } else {
      // The store does hold {i,1,2,3}, but the routed read does not reach it, so ReadNvramCopy
      // supplies four zeros, the declared size.
      routed++;
      EXPECT_EQ(Cached(i), Bytes(4, 0)) << "a routed variable that gives nothing is zeros of its size";
    }
  }
  EXPECT_GT(routed, 0u);
  // Writes take the same way.
  size_t routedWrites = 0;
  for (size_t i = 0; i < kCount; i++) {
    if (!IsGeneric(i)) continue;
    SCOPED_TRACE("index " + std::to_string(i));
    bool direct = IsDirectVariable(i, GetVariableRecord(i));
    Bytes value = {9, 8, 7, 6};
    EFI_STATUS st = WriteVariableByIndex(i, value.data(), value.size());
    Bytes stored;
    ASSERT_TRUE(GetVar(VarName(i), kTestGuid, &stored));
    if (direct) {
      EXPECT_EQ(st, EFI_SUCCESS);
      EXPECT_EQ(stored, value);
      EXPECT_EQ(Cached(i), value);
    } else {
      routedWrites++;
      EXPECT_TRUE(EFI_ERROR(st)) << "no driver owns the store: routing refuses it";
      EXPECT_EQ(stored, Bytes({(uint8_t)i, 1, 2, 3}));
      EXPECT_EQ(Cached(i), Bytes(4, 0)) << "a failed store leaves the cache";
    }
  }
  EXPECT_GT(routedWrites, 0u);
}

TEST_F(VariableCacheTest, IndexRulesOverTheWholeRange) {
  VARIABLE_RECORD plain{};
  VARIABLE_RECORD efi{};
  efi.Flags = VARIABLE_FLAG_EFI_VARSTORE;
  // Runs past the 56 described variables, as the rule takes just an index and a record; from 55 on
  // the answer depends on the flag alone.
  for (size_t i = 0; i < 70; i++) {
    EXPECT_EQ(IsDirectVariable(i, &plain), DirectByRule(i, false)) << i;
    EXPECT_TRUE(IsDirectVariable(i, &efi)) << i;
  }
}

TEST_F(VariableCacheTest, SliceReadsPastTheEndGiveZerosAndWritesGrowTheImage) {
  SetVar(u"Var26", kTestGuid, {1, 2, 3, 4});
  ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
  Bytes buf(6, 0xAA);
  // Offset 2 of a 4-byte image leaves two real bytes, 3 and 4; the other four come back as zeros
  // over the 0xAA filling.
  ASSERT_EQ(ReadVariableSlice(26, 2, 6, buf.data(), FALSE), EFI_SUCCESS);
  EXPECT_EQ(buf, Bytes({3, 4, 0, 0, 0, 0}));
  buf.assign(3, 0xAA);
  ASSERT_EQ(ReadVariableSlice(26, 100, 3, buf.data(), FALSE), EFI_SUCCESS);
  EXPECT_EQ(buf, Bytes(3, 0));
  Bytes two = {9, 9};
  // Writing 2 bytes at offset 10 makes the image 12 bytes long, with zeros in the gap from 4 to 9.
  ASSERT_EQ(WriteVariableSlice(26, 10, 2, two.data()), EFI_SUCCESS);
  EXPECT_EQ(Cached(26), Bytes({1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 9, 9}));
  Bytes stored;
  ASSERT_TRUE(GetVar(u"Var26", kTestGuid, &stored));
  EXPECT_EQ(stored, Bytes({1, 2, 3, 4})) << "edits wait for a save";
  EXPECT_FALSE(gValuesChanged) << "26 is one of the indices whose edits do not count as changes";
  // The defaults array grows the same way.
  gStdDefaultValues = static_cast<VARIABLE_CACHE_ENTRY*>(PoolAllocZeroed(kCount * sizeof(VARIABLE_CACHE_ENTRY)));
  // The count has to go with the hand-made array, because VariableCacheCapacity reports it for
  // this pointer.
  gStdDefaultValueCount = kCount;
  ASSERT_EQ(AccessVariableSlice(TRUE, gStdDefaultValues, 26, 1, 2, two.data()), EFI_SUCCESS);
  buf.assign(4, 0xAA);
  ASSERT_EQ(ReadVariableSlice(26, 0, 4, buf.data(), TRUE), EFI_SUCCESS);
  EXPECT_EQ(buf, Bytes({0, 9, 9, 0}));
}

TEST_F(VariableCacheTest, SliceArgumentsAreChecked) {
  ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
  Bytes buf(4, 0xAA);
  // Each row spoils one argument of a good read. The wrapping offset is the largest UINTN less 1:
  // adding 4 gives 2, which a plain test of the end would accept. Index 3 has declared size 0 and
  // nothing stored, so it has no image.
  struct Case {
    const char* Name;
    VARIABLE_CACHE_ENTRY* Cache;
    UINTN Index, Offset, Count;
    VOID* Buffer;
  } cases[] = {
      {"no cache", nullptr, 26, 0, 4, buf.data()},
      {"no buffer", gCurrentValues, 26, 0, 4, nullptr},
      {"no bytes", gCurrentValues, 26, 0, 0, buf.data()},
      {"index past the list", gCurrentValues, kCount, 0, 4, buf.data()},
      {"end past the image bound", gCurrentValues, 26, kMaxVariableImageSize, 4, buf.data()},
      {"offset that wraps", gCurrentValues, 26, ~(UINTN)0 - 1, 4, buf.data()},
      {"a variable that cannot be read", gCurrentValues, 3, 0, 4, buf.data()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(AccessVariableSlice(FALSE, c.Cache, c.Index, c.Offset, c.Count, c.Buffer), EFI_INVALID_PARAMETER);
    EXPECT_EQ(buf, Bytes(4, 0xAA)) << "the caller's buffer is untouched";
  }
  EXPECT_EQ(AccessVariableSlice(TRUE, gCurrentValues, 26, kMaxVariableImageSize - 2, 4, buf.data()),
            EFI_INVALID_PARAMETER);
  // A write into an entry without image starts from zeros.
  ASSERT_EQ(AccessVariableSlice(TRUE, gCurrentValues, 3, 2, 2, buf.data()), EFI_SUCCESS);
  EXPECT_EQ(Cached(3), Bytes({0, 0, 0xAA, 0xAA}));
}

TEST_F(VariableCacheTest, LanguageIsShownAsItsIndexAndStoredAtOnce) {
  char en[] = "en-US", fr[] = "fr-FR";
  LANGUAGE_ENTRY list[2] = {{en, nullptr, nullptr, 0}, {fr, nullptr, nullptr, 0}};
  EngineLanguageList = list;
  EngineLanguageCount = 2;
  SetVar(u"PlatformLang", kGlobalGuid, {'e', 'n', '-', 'U', 'S', 0});
  ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
  Bytes buf(2, 0xAA);
  // The cache holds the text en-US, but the slice read gives its position in the list as a 16-bit
  // number, here 0.
  ASSERT_EQ(ReadVariableSlice(1, 0, 2, buf.data(), FALSE), EFI_SUCCESS);
  EXPECT_EQ(buf, U16s({0}));
  Bytes choice = U16s({1});
  // Unlike the slice writes to index 26, this one reaches the store without a save: choice 1
  // becomes the six bytes of fr-FR with its terminator.
  ASSERT_EQ(WriteVariableSlice(1, 0, 2, choice.data()), EFI_SUCCESS);
  Bytes stored;
  ASSERT_TRUE(GetVar(u"PlatformLang", kGlobalGuid, &stored));
  EXPECT_EQ(stored, Bytes({'f', 'r', '-', 'F', 'R', 0}));
  EXPECT_EQ(Cached(1), stored);
  ASSERT_EQ(ReadVariableSlice(1, 0, 2, buf.data(), FALSE), EFI_SUCCESS);
  EXPECT_EQ(buf, U16s({1}));
  // A language index past the list is refused; nothing changes.
  Bytes bad = U16s({2});
  EXPECT_EQ(WriteVariableSlice(1, 0, 2, bad.data()), EFI_INVALID_PARAMETER);
  ASSERT_TRUE(GetVar(u"PlatformLang", kGlobalGuid, &stored));
  EXPECT_EQ(stored, Bytes({'f', 'r', '-', 'F', 'R', 0}));
  EXPECT_EQ(Cached(1), stored);
  // A cached code that matches no language keeps the bytes read.
  SetVar(u"PlatformLang", kGlobalGuid, {'x', 'x', 0});
  ASSERT_EQ(RefreshCachedVariable(1), EFI_SUCCESS);
  ASSERT_EQ(ReadVariableSlice(1, 0, 2, buf.data(), FALSE), EFI_SUCCESS);
  EXPECT_EQ(buf, Bytes({'x', 'x'}));
}

TEST_F(VariableCacheTest, OnlySomeIndicesMarkTheValuesChanged) {
  StoreGenerics();
  ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
  // Indices whose edits leave gValuesChanged alone. 16 and 21 fall between the ranges and do mark
  // a change.
  auto quiet = [](size_t i) {
    return i == 4 || (i >= 9 && i <= 15) || (i >= 17 && i <= 20) || i == 22 || (i >= 24 && i <= 30);
  };
  for (size_t i = 0; i < 40; i++) {
    if (i == 1 || i == 7 || i == 8 || i == 23) continue;  // derived: own tests
    SCOPED_TRACE("index " + std::to_string(i));
    // Cleared for each index, or the first change would hide the quiet ones after it.
    gValuesChanged = FALSE;
    uint8_t v = 0x5A;
    EXPECT_EQ(WriteVariableSlice(i, 0, 1, &v), EFI_SUCCESS);
    EXPECT_EQ(gValuesChanged, quiet(i) ? FALSE : TRUE);
    EXPECT_EQ(Cached(i).at(0), 0x5A);
  }
}

TEST_F(VariableCacheTest, DisabledBootOptionsAreShownAsThePlaceholder) {
  SetUpBootOptions();
  SetVar(u"BootOrder", kGlobalGuid, U16s({1, 2, 3, 4, 5, 6}));
  ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
  // 5 is inactive and gives way to 7; 6 is not active either, but it is hidden and keeps its
  // number.
  EXPECT_EQ(Cached(7), U16s({1, 2, 3, 4, 7, 6}));
  Bytes stored;
  ASSERT_TRUE(GetVar(u"BootOrder", kGlobalGuid, &stored));
  EXPECT_EQ(stored, U16s({1, 2, 3, 4, 5, 6})) << "the store keeps the real numbers";
}

TEST_F(VariableCacheTest, BootOrderEditsByPosition) {
  SetUpBootOptions();
  // The rows start from the shown order {1,2,3,4,7,6}, with slots counted from 0. Disabling 1
  // moves 2, 3 and 4 up and puts 7 behind them. Putting 2 into slot 4 takes it out of slot 1, so 3
  // and 4 move up and 2 lands in slot 3, last of the enabled ones. The hidden 6 keeps the last
  // slot throughout.
  struct Case {
    const char* Name;
    UINTN Position;
    uint16_t Value;
    Bytes Expected;
  } cases[] = {
      {"disable the first of four", 0, 7, U16s({2, 3, 4, 7, 7, 6})},
      {"an enabled option into a disabled slot", 4, 2, U16s({1, 3, 4, 2, 7, 6})},
      {"a disabled option into a disabled slot", 4, 5, U16s({1, 2, 3, 4, 5, 6})},
      {"swap two enabled options", 0, 3, U16s({3, 2, 1, 4, 7, 6})},
      {"the same value", 2, 3, U16s({1, 2, 3, 4, 7, 6})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    SetVar(u"BootOrder", kGlobalGuid, U16s({1, 2, 3, 4, 5, 6}));
    ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
    gValuesChanged = FALSE;
    EXPECT_EQ(WriteVariableSlice(7, 2 * c.Position, 2, &c.Value), EFI_SUCCESS);
    EXPECT_EQ(Cached(7), c.Expected);
    EXPECT_TRUE(gValuesChanged);
  }
  // A position past the options is refused and changes nothing.
  uint16_t v = 2;
  // Six options take 12 bytes, so offset 12 is position 6, one past the last.
  EXPECT_EQ(WriteVariableSlice(7, 12, 2, &v), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Cached(7), U16s({1, 2, 3, 4, 7, 6}));
  // A cached order shorter than the option count is completed with
  // placeholders, never read past its end.
  SetVar(u"BootOrder", kGlobalGuid, U16s({1, 2}));
  ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
  v = 7;
  // Disabling 1 in {1,2} leaves 2 in front; the freed position and the four missing ones are all
  // 7.
  EXPECT_EQ(WriteVariableSlice(7, 0, 2, &v), EFI_SUCCESS);
  EXPECT_EQ(Cached(7), U16s({2, 7, 7, 7, 7, 7}));
  // Without options there is nothing to edit.
  gBootOptions = nullptr;
  gBootOptionCount = 0;
  EXPECT_EQ(WriteVariableSlice(7, 0, 2, &v), EFI_INVALID_PARAMETER);
}

TEST_F(VariableCacheTest, DriverOrderUsesTheDriverOptionsAndTheirPlaceholder) {
  for (uint16_t n = 1; n <= 3; n++) {
    BOOT_OPTION_RECORD r{};
    r.OptionNumber = n;
    r.Attributes = n == 3 ? 0 : LOAD_OPTION_ACTIVE;
    Driver_.push_back(r);
  }
  gDriverOptions = Driver_.data();
  gDriverOptionCount = Driver_.size();
  gNextFreeDriverOptionNumber = 0xFFF0;
  SetVar(u"DriverOrder", kGlobalGuid, U16s({3, 1, 2}));
  ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
  // 3 is inactive, so 0xFFF0 is shown in its place; writing 3 over that slot brings the real
  // number back.
  EXPECT_EQ(Cached(23), U16s({0xFFF0, 1, 2}));
  uint16_t v = 3;
  ASSERT_EQ(WriteVariableSlice(23, 0, 2, &v), EFI_SUCCESS);
  EXPECT_EQ(Cached(23), U16s({3, 1, 2}));
  v = 0xFFF0;
  // Offset 2 is position 1: option 1 is disabled, 2 moves up and the placeholder follows it, while
  // the chosen 3 stays in front.
  ASSERT_EQ(WriteVariableSlice(23, 2, 2, &v), EFI_SUCCESS);
  EXPECT_EQ(Cached(23), U16s({3, 2, 0xFFF0}));
}

TEST_F(VariableCacheTest, DisabledLegacyMembersAreShownAsThePlaceholder) {
  gNextFreeBootOptionNumber = 0x0077;
  // A group has 4 leading bytes, a 2-byte length that counts itself, and 2-byte members. Length 6
  // thus means two members: 3,0 stays and 1,0xFF becomes 0x77,0. The member 2,1 shows that a high
  // byte other than 0xFF is treated as disabled too. In the malformed rows the walk stops at a
  // group that does not fit, or at length 0, and leaves the rest as stored.
  struct Case {
    const char* Name;
    Bytes Stored;
    Bytes Shown;
  } cases[] = {
      {"two groups",
       {2, 0, 0, 0, 6, 0, 3, 0, 1, 0xFF, 3, 0, 0, 0, 4, 0, 2, 1},
       {2, 0, 0, 0, 6, 0, 3, 0, 0x77, 0, 3, 0, 0, 0, 4, 0, 0x77, 0}},
      {"a group longer than the image stops the walk", {2, 0, 0, 0, 0x40, 0, 1, 0xFF}, {2, 0, 0, 0, 0x40, 0, 1, 0xFF}},
      {"a group whose entries run past the end", {2, 0, 0, 0, 6, 0, 1, 0xFF}, {2, 0, 0, 0, 6, 0, 1, 0xFF}},
      {"an empty length ends the walk",
       {2, 0, 0, 0, 4, 0, 1, 0xFF, 3, 0, 0, 0, 0, 0, 5, 0xFF},
       {2, 0, 0, 0, 4, 0, 0x77, 0, 3, 0, 0, 0, 0, 0, 5, 0xFF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    SetVar(u"LegacyDevOrder", kLegacyGuid, c.Stored);
    ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
    EXPECT_EQ(Cached(8), c.Shown);
  }
}

TEST_F(VariableCacheTest, LegacyOrderEditWithoutAGroupWritesTheValue) {
  SetVar(u"LegacyDevOrder", kLegacyGuid, {2, 0, 0, 0, 4, 0, 1, 0});
  ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
  uint16_t v = 5;
  EXPECT_EQ(WriteVariableSlice(8, 6, 2, &v), EFI_SUCCESS) << "with no group chosen the value is written as given";
  EXPECT_EQ(Cached(8), Bytes({2, 0, 0, 0, 4, 0, 5, 0}));
}

TEST_F(VariableCacheTest, NvramCopyIsReusedDuringTheGraphicalSession) {
  SetVar(u"Var9", kTestGuid, {1, 1, 1, 1});
  SetVar(u"DynamicPageCount", kDynamicGuid, {1, 2, 3, 4, 5, 6, 7, 8}, EFI_VARIABLE_BOOTSERVICE_ACCESS);
  // Above 4, so that the second call may reuse the copy made by the first.
  PostState = 5;
  VARIABLE_CACHE_ENTRY* first = nullptr;
  ASSERT_EQ(CopyNvramVariables(&first), EFI_SUCCESS);
  SetVar(u"Var9", kTestGuid, {2, 2, 2, 2});
  SetVar(u"DynamicPageCount", kDynamicGuid, {9, 9, 9, 9, 9, 9, 9, 9}, EFI_VARIABLE_BOOTSERVICE_ACCESS);
  VARIABLE_CACHE_ENTRY* second = nullptr;
  ASSERT_EQ(CopyNvramVariables(&second), EFI_SUCCESS);
  auto bytes = [](const VARIABLE_CACHE_ENTRY& e) {
    return Bytes(static_cast<uint8_t*>(e.Image), static_cast<uint8_t*>(e.Image) + e.Size);
  };
  EXPECT_EQ(bytes(second[9]), Bytes({1, 1, 1, 1})) << "reused, not read again";
  EXPECT_EQ(bytes(second[18]), Bytes({9, 9, 3, 4, 5, 6, 7, 8})) << "only the first two bytes are read afresh";
  // At 4 the copy is read again, which brings in the {2,2,2,2} stored since the first call.
  PostState = 4;
  VARIABLE_CACHE_ENTRY* third = nullptr;
  ASSERT_EQ(CopyNvramVariables(&third), EFI_SUCCESS);
  EXPECT_EQ(bytes(third[9]), Bytes({2, 2, 2, 2}));
  FreeVariableCacheArray(&first, kCount);
  FreeVariableCacheArray(&second, kCount);
  FreeVariableCacheArray(&third, kCount);
  EXPECT_EQ(first, nullptr);
}

TEST_F(VariableCacheTest, FallbackFillsOnlyWhatCouldNotBeRead) {
  SetVar(u"Var2", kTestGuid, {5, 5, 5, 5});
  // One entry per variable is needed: for an array that is none of the four, VariableCacheCapacity
  // answers with the variable count and LoadVariableCache reads that far.
  std::vector<VARIABLE_CACHE_ENTRY> fallback(kCount);
  Bytes image3 = {7, 7, 7}, image2 = {8, 8, 8, 8};
  fallback[3] = {image3.data(), image3.size()};
  fallback[2] = {image2.data(), image2.size()};
  ASSERT_EQ(LoadVariableCache(fallback.data()), EFI_SUCCESS);
  // Index 3 has declared size 0 and nothing stored, so its entry is empty and takes the fallback;
  // a missing variable of declared size 4 would have become zeros instead.
  EXPECT_EQ(Cached(3), image3);
  EXPECT_EQ(Cached(2), Bytes({5, 5, 5, 5}));
  EXPECT_NE(gCurrentValues[3].Image, image3.data()) << "the cache holds its own copy";
}

TEST_F(VariableCacheTest, MemoryOnlyAndNeverStoredVariablesKeepTheirValueInTheCache) {
  ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
  Bytes value = {4, 3, 2, 1};
  for (UINTN i : {27u, 28u}) {
    SCOPED_TRACE(i);
    ASSERT_EQ(WriteVariableByIndex(i, value.data(), value.size()), EFI_SUCCESS);
    EXPECT_EQ(Cached(i), value);
    Bytes stored;
    EXPECT_FALSE(GetVar(VarName(i), kTestGuid, &stored));
  }
  UINTN size = 0;
  // With nothing stored, the value of the memory-only variable has to come from the cache.
  VOID* copy = ReadVariableByIndex(27, &size);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(Bytes(static_cast<uint8_t*>(copy), static_cast<uint8_t*>(copy) + size), value);
  PoolFree(copy);
  EXPECT_EQ(WriteVariableByIndex(27, nullptr, 4), EFI_INVALID_PARAMETER);
  EXPECT_EQ(WriteVariableByIndex(kCount, value.data(), 4), EFI_INVALID_PARAMETER);
}

TEST_F(VariableCacheTest, DirectReadsKeepTheStoredAttributes) {
  SetVar(u"Var9", kTestGuid, {1, 2, 3, 4}, EFI_VARIABLE_BOOTSERVICE_ACCESS);
  // The description gives Var9 no attributes; the read below takes them from the store into the
  // record.
  EXPECT_EQ(GetVariableRecord(9)->Attributes, 0u);
  UINTN size = 0;
  VOID* value = ReadVariableByIndex(9, &size);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(size, 4u);
  PoolFree(value);
  EXPECT_EQ(GetVariableRecord(9)->Attributes, EFI_VARIABLE_BOOTSERVICE_ACCESS);
  EXPECT_EQ(ReadVariableByIndex(kCount, &size), nullptr);
  EXPECT_EQ(size, 0u);
  // The next write uses them.
  Bytes v = {6, 6};
  // Two bytes replace four, so the stored variable shrinks to {6,6}, still with the boot-service
  // attribute learned from the read.
  ASSERT_EQ(WriteVariableByIndex(9, v.data(), v.size()), EFI_SUCCESS);
  UINT32 attributes = 0;
  Bytes stored;
  ASSERT_TRUE(Platform_->GetVariable(u"Var9", kTestGuid, &stored, &attributes));
  EXPECT_EQ(attributes, EFI_VARIABLE_BOOTSERVICE_ACCESS);
  EXPECT_EQ(stored, v);
}

TEST_F(VariableCacheTest, CachedCopiesAndLookups) {
  UINTN size = 0;
  // CopyCachedVariable does not build a missing cache; ReadVariableCached goes on to the store and
  // RefreshCachedVariable loads the cache.
  EXPECT_EQ(CopyCachedVariable(26, &size), nullptr) << "no cache yet";
  SetVar(u"Var26", kTestGuid, {1, 2, 3, 4});
  VOID* value = ReadVariableCached(26, &size);
  ASSERT_NE(value, nullptr) << "read from the store without a cache";
  EXPECT_EQ(size, 4u);
  PoolFree(value);
  ASSERT_EQ(RefreshCachedVariable(26), EFI_SUCCESS) << "builds the cache first";
  ASSERT_NE(gCurrentValues, nullptr);
  struct Case {
    UINTN Asked, Got;
  } cases[] = {{0, 4}, {2, 2}, {9, 4}};
  for (const Case& c : cases) {
    size = c.Asked;
    VOID* copy = CopyCachedVariable(26, &size);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(size, c.Got);
    EXPECT_EQ(Bytes(static_cast<uint8_t*>(copy), static_cast<uint8_t*>(copy) + size),
              Bytes({1, 2, 3, 4}).size() == c.Got ? Bytes({1, 2, 3, 4}) : Bytes({1, 2}));
    PoolFree(copy);
  }
  UINTN index = 0;
  VARIABLE_RECORD* record = FindVariableByVarstoreId(&index);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(index, 30u);
  EXPECT_EQ(std::u16string(record->Name), u"Var30");
}

TEST_F(VariableCacheTest, CachesGrowKeepingTheirEntries) {
  SetVar(u"Var26", kTestGuid, {1, 2, 3, 4});
  ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
  // From 56 to 66 entries; entry 65, the last new one, has to come out empty.
  ASSERT_EQ(GrowVariableCaches(kCount + 10), EFI_SUCCESS);
  EXPECT_EQ(gCurrentValueCount, kCount + 10);
  EXPECT_EQ(Cached(26), Bytes({1, 2, 3, 4}));
  EXPECT_EQ(gCurrentValues[kCount + 9].Image, nullptr);
  // The free gets the grown count, and the count is cleared after it because the call clears just
  // the pointer.
  FreeVariableCacheArray(&gCurrentValues, gCurrentValueCount);
  gCurrentValueCount = 0;
}

}  // namespace
}  // namespace formstest
