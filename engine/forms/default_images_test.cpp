// Tests of the default images: stored values under the controls' defaults,
// the "StdDefaults" / "MfgDefaults" record stores over both, the passwords
// of the engine's variable kept, the default orders, the defaults of added
// pages, and the legacy-order mapping with its USB test.
#include "engine/forms/default_images.h"

#include <memory>

#include "emu/devices/legacy_bios_device.h"
#include "engine/core/legacy_dev_order.h"

#include "engine/forms/default_legacy_order.h"
#include "engine/forms/setup_pages.h"
#include "engine/forms/testing/ifr_test_support.h"
#include "engine/forms/testing/nvar_store_test_support.h"
#include "uefi/protocol/device_path.h"

namespace ifrtest {
namespace {

// The size of 81 equals kEngineStateSize: 80 password bytes that defaults must not change, and one
// more byte.
constexpr const char* kEngineStateLine =
    "name=VIRERIDivev guid=C811FA38-42C8-4579-A9BB-60E94EDDFB34 size=81 attributes=nv|bs";
constexpr EFI_GUID kEngineStateGuid = {0xC811FA38, 0x42C8, 0x4579, {0xA9, 0xBB, 0x60, 0xE9, 0x4E, 0xDD, 0xFB, 0x34}};

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A null array, an index out of range and an entry without an image all give an empty vector, so a
// test that expects empty() is expecting no image. The bytes are copied, so they outlive a rebuild
// of the images.
Bytes EntryBytes(const VARIABLE_CACHE_ENTRY* array, UINTN count, UINTN index) {
  if (array == nullptr || index >= count || array[index].Image == nullptr) return {};
  const uint8_t* p = static_cast<const uint8_t*>(array[index].Image);
  return Bytes(p, p + array[index].Size);
}
Bytes StdImage(UINTN i) { return EntryBytes(gStdDefaultValues, gStdDefaultValueCount, i); }
Bytes MfgImage(UINTN i) { return EntryBytes(gMfgDefaultValues, gMfgDefaultValueCount, i); }

class DefaultImagesTest : public PublishingTest {
 protected:
  void SetUp() override {
    PublishingTest::SetUp();
  }
  // Thirty database variables (#5 the engine's, 81 bytes) and a formset
  // whose store S has a numeric (U16 at 1: 300 / 600) and a checkbox
  // (Flag at 15: on in the standard set).
  void LoadWorld() {
    ASSERT_EQ(LoadDescription(formstest::Description(formstest::VariableLines(30, 4, {{5, kEngineStateLine}}))),
              EFI_SUCCESS);
    Publish(FormsWith("numeric varid = S.U16, prompt = 4, help = 5, flags = NUMERIC_SIZE_2, minimum = 0, maximum = 900,\n"
                      " default = 300, default = 600, defaultstore = MANUFACTURING, endnumeric;\n"
                      "checkbox varid = S.Flag, prompt = 4, help = 5, flags = CHECKBOX_DEFAULT, endcheckbox;"));
    // Publishing has to come first, since S is one of the variables found only once the published
    // formset is loaded. Its index is then looked up by name, because it follows from the load.
    ASSERT_EQ(SetupDataLoad(), EFI_SUCCESS);
    S_ = VariableNamed(u"S");
    ASSERT_GE(S_, 0);
  }
  void SetStore(const char16_t* name, const nvartest::StoreBuilder& b) {
    SetVar(name, gDefaultsStoreVariableGuid, b.Build());
  }
  // Reads low byte first: {0xAA, 0x2C, 0x01} at 1 gives 0x012C, which is 300. An image too short
  // for the read gives 0xFFFF, a value that no test here expects, so it shows up as a failure.
  static uint16_t U16At(const Bytes& b, size_t at) { return b.size() < at + 2 ? 0xFFFF : uint16_t(b[at] | b[at + 1] << 8); }
  int S_ = -1;
};

TEST_F(DefaultImagesTest, ControlDefaultsGoOverTheStoredValues) {
  LoadWorld();
  SetVar(u"Var9", formstest::kTestGuid, {9, 8, 7, 6});
  ASSERT_EQ(LoadDefaultImagesFromStores(), EFI_SUCCESS);
  ASSERT_EQ(gStdDefaultValueCount, GetVariableCount());
  ASSERT_EQ(gMfgDefaultValueCount, GetVariableCount());
  EXPECT_EQ(StdImage(9), (Bytes{9, 8, 7, 6})) << "a stored value without controls";
  EXPECT_EQ(MfgImage(9), (Bytes{9, 8, 7, 6}));
  // Var10 is never set, so LoadStoredEntry falls back to a zeroed buffer of the size the database
  // declares, 4 bytes.
  EXPECT_EQ(StdImage(10), Bytes(4, 0)) << "nothing stored: zeros of the declared size";
  Bytes std = StdImage(S_), mfg = MfgImage(S_);
  EXPECT_EQ(U16At(std, 1), 300);
  EXPECT_EQ(U16At(mfg, 1), 600);
  ASSERT_GE(std.size(), 16u);
  EXPECT_EQ(std[15], 1);
  EXPECT_EQ(mfg[15], 0);
}

TEST_F(DefaultImagesTest, RecordStoresOverrideEachImage) {
  LoadWorld();
  nvartest::StoreBuilder stdStore, mfgStore;
  // Three bytes fit in the image of S, so they are copied over its start and the image keeps its
  // size. Bytes 1-2 repeat the control default of 300, so byte 0 is the one that proves the store
  // was applied.
  stdStore.Add({"S", kFormsetGuid, {0xAA, 0x2C, 0x01}});  // shorter: over the start only
  // Six bytes do not fit in the 4-byte image, so NvarStoreApplyVariable frees it and the entry
  // takes over the store's buffer and size.
  stdStore.Add({"Var9", formstest::kTestGuid, {1, 2, 3, 4, 5, 6}, /*Ascii=*/true});  // longer: replaces
  mfgStore.Add({"Var10", formstest::kTestGuid, {7, 7, 7, 7}});
  SetStore(u"StdDefaults", stdStore);
  SetStore(u"MfgDefaults", mfgStore);
  ASSERT_EQ(LoadDefaultImagesFromStores(), EFI_SUCCESS);
  Bytes std = StdImage(S_);
  ASSERT_GE(std.size(), 16u);
  EXPECT_EQ(std[0], 0xAA);
  EXPECT_EQ(U16At(std, 1), 300) << "0x012C";
  EXPECT_EQ(std[15], 1) << "the rest of the image stays";
  EXPECT_EQ(StdImage(9), (Bytes{1, 2, 3, 4, 5, 6}));
  // Nothing is stored for Var9 and only the standard store names it, so the manufacturing image
  // still has its four zeros.
  EXPECT_EQ(MfgImage(9), Bytes(4, 0)) << "the standard store leaves the manufacturing image";
  EXPECT_EQ(MfgImage(10), (Bytes{7, 7, 7, 7}));
  EXPECT_EQ(StdImage(10), Bytes(4, 0));
  EXPECT_EQ(U16At(MfgImage(S_), 1), 600);
}

TEST_F(DefaultImagesTest, StoresNeverChangeThePasswords) {
  LoadWorld();
  Bytes current(81, 0);
  // Every password byte gets its own nonzero value, 1 to 80, so a lost, cleared or shifted byte
  // would be noticed. Byte 80 stays 0.
  for (size_t i = 0; i < 80; i++) current[i] = uint8_t(i + 1);
  SetVar(u"VIRERIDivev", kEngineStateGuid, current);
  // Ninety bytes are more than the 81 of the image, which forces the path that replaces the
  // buffer. The passwords survive there because they are copied into the new value before the
  // sizes are compared.
  Bytes fromStore(90, 0xEE);
  nvartest::StoreBuilder b;
  b.Add({"VIRERIDivev", kEngineStateGuid, fromStore});
  SetStore(u"StdDefaults", b);
  ASSERT_EQ(LoadDefaultImagesFromStores(), EFI_SUCCESS);
  Bytes std = StdImage(kVarEngineState);
  ASSERT_EQ(std.size(), 90u) << "the longer store value replaces the image";
  EXPECT_EQ(Bytes(std.begin(), std.begin() + 80), Bytes(current.begin(), current.begin() + 80));
  EXPECT_EQ(Bytes(std.begin() + 80, std.end()), Bytes(10, 0xEE));
  // No MfgDefaults store is set, so the manufacturing image is still the stored value, passwords
  // included.
  EXPECT_EQ(MfgImage(kVarEngineState), current);
}

TEST_F(DefaultImagesTest, APasswordsDefaultReachesNoImage) {
  // A forms driver's password with a default (the string it names), beside
  // a numeric whose default does go in: the password field of both images
  // keeps the stored value (nothing stored: zeros).
  ASSERT_EQ(LoadDescription(formstest::Description(formstest::VariableLines(30, 4, {{5, kEngineStateLine}}))),
            EFI_SUCCESS);
  // TakesControlDefaults turns the password away by its opcode. The numeric on the same page shows
  // that the page was really processed, so the zeros in the password field are not just the result
  // of a skipped page.
  Publish(FormsWith("password varid = S.Name, prompt = 4, help = 5, minsize = 0, maxsize = 8,\n"
                    " default = STRING_TOKEN(6), endpassword;\n"
                    "numeric varid = S.U16, prompt = 4, help = 5, flags = NUMERIC_SIZE_2, minimum = 0, maximum = 900,\n"
                    " default = 300, default = 600, defaultstore = MANUFACTURING, endnumeric;"));
  ASSERT_EQ(SetupDataLoad(), EFI_SUCCESS);
  S_ = VariableNamed(u"S");
  ASSERT_GE(S_, 0);
  ASSERT_EQ(LoadDefaultImages(), EFI_SUCCESS);
  constexpr size_t kName = 20, kNameBytes = 16;  // S.Name: CHAR16[8] after 20 bytes
  struct Image {
    Bytes Bytes_;
    uint16_t Numeric;
  } images[] = {{StdImage(S_), 300}, {MfgImage(S_), 600}};
  for (const Image& i : images) {
    const Bytes& image = i.Bytes_;
    ASSERT_GE(image.size(), kName + kNameBytes);
    EXPECT_EQ(U16At(image, 1), i.Numeric) << "the numeric's default";
    EXPECT_EQ(Bytes(image.begin() + kName, image.begin() + kName + kNameBytes), Bytes(kNameBytes, 0));
  }
  // Nor does it reach the current values of a page added at run time.
  ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
  // The current values must be loaded first, since without them PageCopyDefaultsToCaches fills
  // only the two images. An index counts as new when it is greater than the one passed, so S_ - 1
  // makes S itself new.
  PageCopyDefaultsToCaches(1, UINTN(S_) - 1);
  Bytes current = Cached(S_);
  ASSERT_GE(current.size(), kName + kNameBytes);
  EXPECT_EQ(U16At(current, 1), 300);
  EXPECT_EQ(Bytes(current.begin() + kName, current.begin() + kName + kNameBytes), Bytes(kNameBytes, 0));
}

TEST_F(DefaultImagesTest, EmptyOrDamagedStoresChangeNothing) {
  LoadWorld();
  SetVar(u"StdDefaults", gDefaultsStoreVariableGuid, Bytes(40, 0xFF));
  // This image opens with a record signature but is only 11 bytes long, while the other is 40
  // bytes of 0xFF without a signature. Neither yields a value, so the control defaults of 300 and
  // 600 remain.
  SetVar(u"MfgDefaults", gDefaultsStoreVariableGuid, Bytes{'N', 'V', 'A', 'R', 0xFF, 0xFF, 0, 0, 0, 0x80, 0});
  ASSERT_EQ(LoadDefaultImagesFromStores(), EFI_SUCCESS);
  EXPECT_EQ(U16At(StdImage(S_), 1), 300);
  EXPECT_EQ(U16At(MfgImage(S_), 1), 600);
}

TEST_F(DefaultImagesTest, DefaultOrdersTakeTheirVariables) {
  LoadWorld();
  SetVar(u"DefaultBootOrder", gDefaultBootOrderGuid, {3, 0, 1, 0});
  SetVar(u"DefaultDriverOrder", gDefaultDriverOrderGuid, {5, 0});
  SetVar(u"DefaultLegacyDevOrder", gDefaultLegacyDevOrderGuid, {2, 0, 0, 0, 4, 0, 1, 0});
  // The language is read by its index, kVarPlatformLanguage, and the check at the end relies on
  // Var1 being the variable at that index.
  SetVar(u"Var1", formstest::kTestGuid, {'e', 'n'});
  ASSERT_EQ(LoadDefaultImages(), EFI_SUCCESS);
  EXPECT_EQ(StdImage(kVarBootOrder), (Bytes{3, 0, 1, 0}));
  // LoadDefaultImages empties the orders in both images, but the default-order variables are taken
  // into the standard one only.
  EXPECT_TRUE(MfgImage(kVarBootOrder).empty()) << "the manufacturing image has no orders";
  EXPECT_EQ(StdImage(kVarDriverOrder), (Bytes{5, 0}));
  // The entry is emptied before the mapped order is stored, so a mapping that fails leaves no
  // order instead of the unmapped one.
  EXPECT_TRUE(StdImage(kVarLegacyDevOrder).empty()) << "no legacy BIOS: no legacy order";
  ASSERT_NE(gStoredLanguageCopy, nullptr);
  EXPECT_EQ(Bytes((uint8_t*)gStoredLanguageCopy, (uint8_t*)gStoredLanguageCopy + gStoredLanguageCopySize),
            (Bytes{'e', 'n'}));
}

TEST_F(DefaultImagesTest, AddedPageDefaultsReachTheCurrentValuesOfNewVariablesOnly) {
  LoadWorld();
  ASSERT_EQ(LoadDefaultImages(), EFI_SUCCESS);
  ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
  UINTN page = 1;
  PAGE_RECORD* record = nullptr;
  ASSERT_EQ(GetPageRecord(page, &record), EFI_SUCCESS);
  UINT64 handle = record->HiiHandle;
  // A page without a handle would have no published controls behind it, and the checks below would
  // then prove nothing.
  ASSERT_NE(handle, 0u);
  // The comparison is strict, so passing S_ itself leaves the current value at 0, because nothing
  // is stored for S. Both default images are written by this call as well as by the next.
  PageCopyDefaultsToCaches(page, UINTN(S_));
  EXPECT_EQ(U16At(Cached(S_), 1), 0) << "index equal to the first new one: not current";
  PageCopyDefaultsToCaches(page, UINTN(S_) - 1);
  EXPECT_EQ(U16At(Cached(S_), 1), 300);
  EXPECT_EQ(U16At(StdImage(S_), 1), 300);
  EXPECT_EQ(U16At(MfgImage(S_), 1), 600);
}

// Groups: u32 type, u16 length (itself and the entries), u16 entries.
Bytes Group(uint32_t type, std::initializer_list<uint16_t> entries) {
  Bytes g = {uint8_t(type), uint8_t(type >> 8), uint8_t(type >> 16), uint8_t(type >> 24)};
  uint16_t length = uint16_t(2 + 2 * entries.size());
  g.push_back(uint8_t(length));
  g.push_back(uint8_t(length >> 8));
  for (uint16_t e : entries) {
    g.push_back(uint8_t(e));
    g.push_back(uint8_t(e >> 8));
  }
  return g;
}
// Stands in for the real device test, so the mapping can be checked with plain numbers: entries
// from 7 up count as USB.
BOOLEAN UsbFromSeven(UINT16 bbs) { return bbs >= 7; }

class LegacyOrderMapping : public formstest::FormsTest {};

TEST_F(LegacyOrderMapping, DefaultGroupsFollowTheCurrentOrder) {
  Bytes current = Group(1, {0, 1}) + Group(2, {8, 2}) + Group(2, {3, 4, 9});  // hard disks: USB first, then not
  // Two groups share type 2, so the first entry tells them apart: 7 is USB and pairs with the
  // current group that starts with 8, while 4 is not and pairs with the one that starts with 3.
  // The 9 further back does not make its group a USB one.
  Bytes stored = Group(2, {4, 3, 9}) + Group(2, {7, 8}) + Group(1, {1, 0});  // the build's order
  // The mapper takes a single size for both images, so they must be equally long, here 10 + 10 +
  // 12 = 32 bytes.
  ASSERT_EQ(current.size(), stored.size());
  UINT8* mapped = MapLegacyOrderGroups(current.data(), stored.data(), stored.size(), UsbFromSeven);
  ASSERT_NE(mapped, nullptr);
  Bytes want = Group(1, {1, 0}) + Group(2, {7, 8}) + Group(2, {4, 3, 9});
  EXPECT_EQ(Bytes(mapped, mapped + stored.size()), want)
      << "the USB hard-disk group of the default goes to the current group that starts with USB";
  PoolFree(mapped);
}

TEST_F(LegacyOrderMapping, UnmatchedGroupsFollowAndDamagedImagesFail) {
  Bytes current = Group(3, {1}) + Group(5, {2, 3});
  Bytes stored = Group(5, {3, 2}) + Group(6, {4});
  ASSERT_EQ(current.size(), stored.size());
  UINT8* mapped = MapLegacyOrderGroups(current.data(), stored.data(), stored.size(), UsbFromSeven);
  ASSERT_NE(mapped, nullptr);
  // Type 5 is in both images and comes first, type 6 has no current partner and follows. The
  // current group of type 3 has no default and adds nothing, so the result equals the stored
  // image.
  EXPECT_EQ(Bytes(mapped, mapped + stored.size()), stored) << "matched first, then the rest in their order";
  PoolFree(mapped);
  Bytes zeroLength = stored;
  // Bytes 4-5 are the length of the first group. A length of 0 does not even cover its own two
  // bytes, so a walk could not get past it.
  zeroLength[4] = zeroLength[5] = 0;
  EXPECT_EQ(MapLegacyOrderGroups(current.data(), zeroLength.data(), stored.size(), UsbFromSeven), nullptr);
  Bytes tooLong = stored;
  // The length counts from offset 4, so a value of 18 would end the group at byte 22 of an 18-byte
  // image.
  tooLong[4] = uint8_t(stored.size());
  EXPECT_EQ(MapLegacyOrderGroups(current.data(), tooLong.data(), stored.size(), UsbFromSeven), nullptr);
  EXPECT_EQ(MapLegacyOrderGroups(current.data(), stored.data(), 0, UsbFromSeven), nullptr);
}

TEST_F(DefaultImagesTest, TheDefaultLegacyOrderIsMappedOntoTheStoredOneWithTheCompatibilityBios) {
  LoadWorld();
  const Bytes stored = Group(2, {3, 4}) + Group(5, {9});
  // The same two groups as in the stored order, but in reverse and with the hard disks swapped.
  // The result thus shows where each part comes from: group order from the stored variable, entry
  // order from the default.
  SetVar(u"DefaultLegacyDevOrder", gDefaultLegacyDevOrderGuid, Group(5, {9}) + Group(2, {4, 3}));
  struct Case {
    const char* Name;
    bool Bios;
    Bytes Stored;  // empty: none
    Bytes Image;   // the standard image's legacy order
  } cases[] = {
      {"without the compatibility BIOS: none", false, stored, {}},
      {"the default's groups in the stored order", true, stored, Group(2, {4, 3}) + Group(5, {9})},
      {"a stored order of another size: none", true, Group(2, {3, 4}), {}},
      {"no stored order: none", true, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The device lives for one round of the loop, so each case starts without a compatibility BIOS
    // unless it asks for one.
    std::unique_ptr<emu::LegacyBiosDevice> bios;
    if (c.Bios) bios = std::make_unique<emu::LegacyBiosDevice>(Platform_->core(), &Platform_->board(), emu::LegacyBiosConfig{});
    // Setting a variable with no data deletes it in UEFI, so the order of the previous case cannot
    // leak into this one.
    Platform_->SetVariable(u"LegacyDevOrder", gLegacyDevOrderVariableGuid, 0, {});
    if (!c.Stored.empty()) SetVar(u"LegacyDevOrder", gLegacyDevOrderVariableGuid, c.Stored);
    ASSERT_EQ(LoadDefaultImages(), EFI_SUCCESS);
    EXPECT_EQ(StdImage(kVarLegacyDevOrder), c.Image);
  }
}

class UsbNodeTest : public formstest::FormsTest {
 protected:
  EFI_HANDLE WithPath(const Bytes& path) {
    // The protocol database keeps the bare pointer to the path, so the bytes must live as long as
    // the fixture. When Paths_ grows, its vectors are moved and their buffers stay where they are,
    // so paths installed earlier remain valid.
    Paths_.push_back(path);
    EFI_HANDLE h = nullptr;
    EXPECT_EQ(Platform_->bs()->InstallProtocolInterface(&h, GuidPtr(gEfiDevicePathProtocolGuid), EFI_NATIVE_INTERFACE,
                                                        Paths_.back().data()),
              EFI_SUCCESS);
    return h;
  }
  static Bytes Node(uint8_t type, uint8_t sub, size_t length) {
    Bytes n(std::max<size_t>(length, 4), 0);  // a short length still has its header bytes
    n[0] = type;
    n[1] = sub;
    // The length goes in as given, even when it is below the 4 header bytes, which is how a broken
    // node is made. Only the low byte is set, so lengths must stay below 256.
    n[2] = uint8_t(length);
    return n;
  }
  std::vector<Bytes> Paths_;
};

TEST_F(UsbNodeTest, UsbMessagingNodesBeforeTheEnd) {
  Bytes pci = Node(1, 1, 6), end = Node(0x7F, 0xFF, 4);
  // Under messaging type 3, subtypes 5, 15 and 16 are the USB, USB class and USB WWID nodes, and
  // each of them must count.
  for (uint8_t sub : {5, 15, 16}) EXPECT_TRUE(DevicePathIncludesUsbNode(WithPath(pci + Node(3, sub, 6) + end))) << int(sub);
  EXPECT_FALSE(DevicePathIncludesUsbNode(WithPath(pci + Node(3, 18, 10) + end))) << "SATA";
  EXPECT_FALSE(DevicePathIncludesUsbNode(WithPath(pci + end + Node(3, 5, 6) + end))) << "after the end";
  // A length of 2 is shorter than the node header, so the next node cannot be located and the
  // valid USB node behind it is not reached.
  EXPECT_FALSE(DevicePathIncludesUsbNode(WithPath(pci + Node(3, 1, 2) + Node(3, 5, 6) + end))) << "a broken node stops";
  EXPECT_FALSE(DevicePathIncludesUsbNode(nullptr));
}

}  // namespace
}  // namespace ifrtest
