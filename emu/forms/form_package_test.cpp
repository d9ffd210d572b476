// The board's compiled form sets as the platform takes them: every list is
// accepted by the HII Database under its driver's handle, carries form sets
// of the platform-setup class, and the setup form set's "Setup" store has
// a question of the documented width at every byte the setup engine and
// the setup screens read. The IFR reader refuses damaged lists; the
// setup strings are there in English and French.
#include <gtest/gtest.h>

#include <set>

#include "emu/forms/forms_test_fixture.h"
#include "reference_setup_forms_strings.h"
#include "uefi/hii/ifr.h"
#include "uefi/protocol/device_path.h"
#include "uefi/protocol/hii_database.h"
#include "uefi/protocol/hii_string.h"

namespace emu::forms::test {
namespace {

constexpr EFI_GUID kPlatformSetupClass = {0x93039971, 0x8545, 0x4B04, {0xB4, 0x5E, 0x32, 0xEB, 0x83, 0x26, 0x04, 0x0E}};

TEST_F(FormsTest, EveryListIsPublishedUnderItsDriverHandle) {
  ASSERT_EQ(Drivers_->Drivers().size(), 3u);
  EFI_HII_DATABASE_PROTOCOL* db = nullptr;
  ASSERT_EQ(Core_.BootServices()->LocateProtocol(GuidPtr(gEfiHiiDatabaseProtocolGuid), nullptr, (void**)&db),
            EFI_SUCCESS);
  for (const auto& d : Drivers_->Drivers()) {
    SCOPED_TRACE(d->Name());
    ASSERT_NE(d->HiiHandle(), nullptr);
    EFI_HANDLE owner = nullptr;
    EXPECT_EQ(db->GetPackageListHandle(db, d->HiiHandle(), &owner), EFI_SUCCESS);
    EXPECT_EQ(owner, d->Handle());
    // The handle is found by its device path and carries the access protocol.
    EFI_DEVICE_PATH_PROTOCOL* path = (EFI_DEVICE_PATH_PROTOCOL*)d->DevicePath().data();
    EFI_HANDLE found = nullptr;
    ASSERT_EQ(Core_.BootServices()->LocateDevicePath(GuidPtr(gEfiHiiConfigAccessProtocolGuid), &path, &found),
              EFI_SUCCESS);
    EXPECT_EQ(found, d->Handle());
    ASSERT_EQ(d->Formsets().size(), 1u);
    ASSERT_FALSE(d->Formsets()[0].ClassGuids.empty());
    EXPECT_TRUE(d->Formsets()[0].ClassGuids[0] == kPlatformSetupClass);
  }
}

TEST_F(FormsTest, DriversGoAwayWithTheirLists) {
  EFI_HANDLE handle = SetupDriver()->Handle();
  EFI_HII_HANDLE hii = SetupDriver()->HiiHandle();
  Drivers_.reset();
  EFI_HII_DATABASE_PROTOCOL* db = nullptr;
  ASSERT_EQ(Core_.BootServices()->LocateProtocol(GuidPtr(gEfiHiiDatabaseProtocolGuid), nullptr, (void**)&db),
            EFI_SUCCESS);
  EFI_HANDLE owner = nullptr;
  EXPECT_NE(db->GetPackageListHandle(db, hii, &owner), EFI_SUCCESS);
  void* iface = nullptr;
  EXPECT_NE(Core_.BootServices()->HandleProtocol(handle, GuidPtr(gEfiHiiConfigAccessProtocolGuid), &iface),
            EFI_SUCCESS);
}

TEST_F(FormsTest, SetupFormsHaveTheTabsTheSetupScreensLookFor) {
  const IfrFormset& set = SetupDriver()->Formsets()[0];
  const EFI_GUID kSetupFormset = {0x7B59104A, 0xC00D, 0x4158, {0x87, 0xFF, 0xF0, 0x4D, 0x63, 0x96, 0xA9, 0x15}};
  EXPECT_TRUE(set.Guid == kSetupFormset);
  std::set<uint16_t> forms(set.FormIds.begin(), set.FormIds.end());
  for (uint16_t id : {10001, 10002, 10003, 10008, 10009, 10012, 10014, 10016, 10017, 10625})
    EXPECT_TRUE(forms.count(id)) << "form " << id;
}

// The class and subclass records the setup engine reads: GUID records whose
// extension code (byte 18) is 3 (class) and 4 (subclass), value at 19.
TEST_F(FormsTest, SetupFormsCarryClassOneSubclassZero) {
  std::vector<uint8_t> b = LoadBoardLists()[0].Bytes;
  int cls = -1, sub = -1;
  for (size_t i = 0; i + 21 <= b.size(); ++i)
    if (b[i] == EFI_IFR_GUID_OP && (b[i + 1] & 0x7F) == 21) {
      if (b[i + 18] == 3 && cls < 0) cls = b[i + 19] | b[i + 20] << 8;
      if (b[i + 18] == 4 && sub < 0) sub = b[i + 19] | b[i + 20] << 8;
    }
  EXPECT_EQ(cls, 1);
  EXPECT_EQ(sub, 0);
}

struct ByteUse {
  uint16_t Offset;
  uint16_t Width;
  uint8_t OpCode;
  const char* What;
};

// Every byte of "Setup" that the engine and the setup screens read.
const ByteUse kEngineBytes[] = {
    {4, 1, EFI_IFR_ONE_OF_OP, "boot failure guard"},
    {41, 1, EFI_IFR_ONE_OF_OP, "TPM support"},
    {232, 1, EFI_IFR_ONE_OF_OP, "SATA mode"},
    {538, 1, EFI_IFR_ONE_OF_OP, "error halt level"},
    {539, 1, EFI_IFR_ONE_OF_OP, "wait for F1"},
    {628, 1, EFI_IFR_ONE_OF_OP, "CSM"},
    {629, 1, EFI_IFR_ONE_OF_OP, "CSM state"},
    {634, 1, EFI_IFR_ONE_OF_OP, "boot device filter"},
    {635, 1, EFI_IFR_ONE_OF_OP, "PXE option ROM policy"},
    {636, 1, EFI_IFR_ONE_OF_OP, "storage option ROM policy"},
    {637, 1, EFI_IFR_ONE_OF_OP, "video option ROM policy"},
    {638, 1, EFI_IFR_ONE_OF_OP, "other option ROM policy"},
    {644, 1, EFI_IFR_ONE_OF_OP, "Vy mode at entry"},
    {645, 1, EFI_IFR_ONE_OF_OP, "performance mode"},
    {646, 1, EFI_IFR_ONE_OF_OP, "instant pages"},
    {647, 1, EFI_IFR_CHECKBOX_OP, "help panel"},
    {648, 1, EFI_IFR_ONE_OF_OP, "tuning usage"},
    {649, 1, EFI_IFR_ONE_OF_OP, "tuning cooler"},
    {660, 1, EFI_IFR_ONE_OF_OP, "boot menu style"},
    {666, 1, EFI_IFR_ONE_OF_OP, "power-on hint"},
    {671, 1, EFI_IFR_ONE_OF_OP, "setup style"},
};

const IfrStore* SetupStore(const IfrFormset& set) {
  for (const IfrStore& s : set.Stores)
    if (s.Kind == StoreKind::Efi && s.Name == "Setup" && s.Guid == kSetupGuid) return &s;
  return nullptr;
}

TEST_F(FormsTest, SetupStoreIsTheEfiVariableOf673Bytes) {
  const IfrStore* s = SetupStore(SetupDriver()->Formsets()[0]);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Size, 673u);
  EXPECT_EQ(s->Attributes, (uint32_t)(EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS |
                                       EFI_VARIABLE_RUNTIME_ACCESS));
}

TEST_F(FormsTest, EveryEngineByteOfSetupIsAQuestionOfItsWidth) {
  // Read from the file's own bytes, not from the driver's copy.
  std::vector<IfrFormset> sets;
  std::string error;
  std::vector<uint8_t> bytes = LoadBoardLists()[0].Bytes;
  ASSERT_TRUE(ReadFormsets(bytes.data(), bytes.size(), &sets, &error)) << error;
  ASSERT_EQ(sets.size(), 1u);
  const IfrStore* store = SetupStore(sets[0]);
  ASSERT_NE(store, nullptr);
  for (const ByteUse& use : kEngineBytes) {
    SCOPED_TRACE(use.What);
    const IfrQuestion* hit = nullptr;
    for (const IfrQuestion& q : sets[0].Questions)
      if (q.VarStoreId == store->Id && q.Info == use.Offset) hit = &q;
    ASSERT_NE(hit, nullptr) << "no question at byte " << use.Offset;
    EXPECT_EQ(hit->Width, use.Width);
    EXPECT_EQ(hit->OpCode, use.OpCode);
  }
}

TEST_F(FormsTest, SetupQuestionsNeitherOverlapNorPassTheEnd) {
  const IfrFormset& set = SetupDriver()->Formsets()[0];
  const IfrStore* store = SetupStore(set);
  ASSERT_NE(store, nullptr);
  std::vector<int> owner(store->Size, -1);
  size_t questions = 0;
  for (const IfrQuestion& q : set.Questions) {
    if (q.VarStoreId != store->Id) continue;
    ++questions;
    ASSERT_LE((size_t)q.Info + q.Width, store->Size) << "question " << q.QuestionId;
    for (size_t b = q.Info; b < (size_t)q.Info + q.Width; ++b) {
      EXPECT_EQ(owner[b], -1) << "byte " << b << " of questions " << owner[b] << " and " << q.QuestionId;
      owner[b] = q.QuestionId;
    }
  }
  EXPECT_GT(questions, 100u);
}

// Defaults the engine relies on when the setup driver creates "Setup".
TEST_F(FormsTest, SetupDefaultsOfTheEngineBytes) {
  const IfrFormset& set = SetupDriver()->Formsets()[0];
  std::vector<uint8_t> image = SetupDriver()->DefaultImage(*SetupStore(set));
  ASSERT_EQ(image.size(), 673u);
  const std::pair<int, uint8_t> expect[] = {{4, 1},   {41, 1},  {232, 0}, {538, 0}, {539, 0}, {628, 0},
                                            {629, 1}, {634, 0}, {635, 6}, {636, 6}, {637, 2}, {638, 6},
                                            {644, 0}, {645, 1}, {646, 0}, {647, 1}, {660, 0}, {666, 1},
                                            {671, 0}, {563, 1}, {564, 2}, {565, 4}, {566, 3}};
  for (const auto& e : expect) EXPECT_EQ(image[e.first], e.second) << "byte " << e.first;
  EXPECT_EQ(image[66] | image[67] << 8, 10000);  // reference clock 100.00 MHz
}

// Damaged lists: every truncation and a table of corrupted length bytes
// are refused or read without running past the bytes.
TEST(IfrFormMap, DamagedListsAreRefused) {
  std::vector<uint8_t> good = LoadBoardLists()[1].Bytes;
  std::vector<IfrFormset> sets;
  std::string error;
  ASSERT_TRUE(ReadFormsets(good.data(), good.size(), &sets, &error)) << error;
  for (size_t cut = 0; cut < good.size(); cut += 7) {
    std::vector<uint8_t> bad(good.begin(), good.begin() + cut);
    std::vector<IfrFormset> out;
    EXPECT_FALSE(ReadFormsets(bad.data(), bad.size(), &out, &error)) << "cut at " << cut;
    EXPECT_TRUE(out.empty());
  }
  // Record lengths of 0 and 1 in the first forms package.
  size_t forms = 20 + 4;  // list header, package header
  for (uint8_t len : {0x00, 0x01}) {
    std::vector<uint8_t> bad = good;
    bad[forms + 1] = (uint8_t)((bad[forms + 1] & 0x80) | len);
    std::vector<IfrFormset> out;
    EXPECT_FALSE(ReadFormsets(bad.data(), bad.size(), &out, &error)) << "length " << (int)len;
  }
  // A forms package longer than the list, and one shorter than its header.
  for (uint8_t low : {0xFF, 0x02}) {
    std::vector<uint8_t> bad = good;
    bad[20] = low;
    bad[21] = low == 0xFF ? 0xFF : 0;
    bad[22] = low == 0xFF ? 0xFF : 0;
    std::vector<IfrFormset> out;
    EXPECT_FALSE(ReadFormsets(bad.data(), bad.size(), &out, &error)) << "package length " << (int)low;
  }
}

TEST(IfrFormMap, ListLengthBeyondTheBytesIsRefused) {
  std::vector<uint8_t> b = LoadBoardLists()[2].Bytes;
  b[16] = 0xFF;
  b[17] = 0xFF;
  std::vector<IfrFormset> out;
  std::string error;
  EXPECT_FALSE(ReadFormsets(b.data(), b.size(), &out, &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace emu::forms::test

namespace emu::forms::test {
namespace {

TEST(FormDriversFiles, AMissingFileNamesItselfAndLoadsNothing) {
  std::vector<FormPackageList> out = {FormPackageList{"kept", {1, 2, 3}}};
  std::string error;
  std::vector<std::string> paths = {ListPath(kListFiles[1]), "/nonexistent/velk/forms.hii"};
  EXPECT_FALSE(FormDrivers::LoadFiles(paths, &out, &error));
  EXPECT_NE(error.find("/nonexistent/velk/forms.hii"), std::string::npos);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].Name, "kept");
}

// A list the reader refuses is left out and recorded; the others start.
TEST(FormDriversStart, ADamagedListIsLeftOut) {
  Clock clock(ClockMode::Virtual);
  Recorder rec;
  Core core(clock, rec);
  Runtime runtime(core, "");
  Hii hii(core);
  std::vector<FormPackageList> lists = LoadBoardLists();
  lists[1].Bytes[25] = 0x01;  // the FORM_SET record's length
  FormDrivers drivers(core, std::move(lists));
  EXPECT_EQ(drivers.Drivers().size(), 2u);
  EXPECT_EQ(drivers.Find(kListFiles[1]), nullptr);
  ASSERT_EQ(rec.LinesOf("form_driver_failed").size(), 1u);
  EXPECT_NE(rec.LinesOf("form_driver_failed")[0].find(kListFiles[1]), std::string::npos);
}

}  // namespace
}  // namespace emu::forms::test


namespace emu::forms::test {
namespace {

std::u16string StringOf(Core& core, EFI_HII_HANDLE h, const char* lang, EFI_STRING_ID id) {
  EFI_HII_STRING_PROTOCOL* str = nullptr;
  EXPECT_EQ(core.BootServices()->LocateProtocol(GuidPtr(gEfiHiiStringProtocolGuid), nullptr, (void**)&str),
            EFI_SUCCESS);
  CHAR16 buf[256] = {};
  UINTN size = sizeof buf;
  if (!str || str->GetString(str, lang, h, id, buf, &size, nullptr) != EFI_SUCCESS) return u"<none>";
  return (const char16_t*)buf;
}

TEST_F(FormsTest, SetupStringsInEnglishAndFrench) {
  EFI_HII_HANDLE h = SetupDriver()->HiiHandle();
  EXPECT_EQ(StringOf(Core_, h, "en-US", STR_MAIN_TITLE), u"Main");
  EXPECT_EQ(StringOf(Core_, h, "fr-FR", STR_MAIN_TITLE), u"Principal");
  EXPECT_EQ(StringOf(Core_, h, "fr-FR", STR_SATA_MODE), u"SATA Mode") << "untranslated strings fall back";
}

}  // namespace
}  // namespace emu::forms::test
