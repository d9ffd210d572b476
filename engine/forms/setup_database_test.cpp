// Tests of the setup database: the builder's output read back by the
// engine's loader (the reference board's file and a richer description),
// the section search in the driver's firmware file, and the refusal of
// every damaged or truncated database.
#include <fstream>
#include <functional>
#include <iterator>

#include "emu/fv/image/fv_test_fixture.h"
#include "engine/forms/saved_variable_image.h"
#include "engine/forms/setup_pages.h"
#include "engine/forms/special_control_record.h"
#include "engine/forms/testing/forms_test_fixture.h"

namespace formstest {
namespace {

namespace tfv = emu::testfv;

// The name the driver's file gets in the test volume; LoadDriverFile is given the same value, so
// the Loaded Image leads to that file.
const EFI_GUID kDriverFile = {0x5B5C8C0A, 0x3E61, 0x4F2A, {0x9D, 0x0B, 0x6C, 0x1F, 0x0E, 0x2A, 0x7B, 0x41}};
// A subtype that differs from the database's GUID, so the section search has to step over every
// section that carries it.
const EFI_GUID kOtherSubtype = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};

// Three pages, four controls, three classes (class 0 comes from RichDescription) and one special
// control. The damage tests rely on these counts: class 3, page 50 and variable 99 name nothing
// here. Page 1 holds two controls of different default widths, one with an additional default, so
// that record sizes and alignment get exercised.
const char* kRichPages =
    "class 1 guid=A1A1A1A1-0000-4000-8000-000000000001 class=1 subclass=2 package-length=1234\n"
    "class 2 guid=A1A1A1A1-0000-4000-8000-000000000002 package-length=99\n"
    "page 0 class=0\n"
    "page 1 class=1 form=0x1001 title=5 parent=0 flags=0x10\n"
    "page 2 class=2 form=0x2002 title=6 parent=1\n"
    "control page=0 type=goto dest=1 prompt=7 opcode=27\n"
    "control page=1 type=one-of var=2 question=0x100 width=1 mfg=1 std=0 default=1:2 opcode=40 condition=12 "
    "flags=0x28 help=9 prompt=8\n"
    "control page=1 type=numeric var=3 width=4 mfg=0x1000 std=0x20 opcode=60\n"
    "control page=2 type=text prompt=11\n"
    "special 0 guid=B2B2B2B2-0000-4000-8000-000000000001 files=\"a.efi|b.efi\" flags=3 kind=2\n";

// Class 0 repeats the GUID of the database line's root formset. The four variables, Var0 to Var3,
// have to cover the var=2 and var=3 that the controls of kRichPages name.
std::string RichDescription() {
  return "database root-formset=0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0\n"
         "class 0 guid=0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0\n" +
         VariableLines(4, 8) + kRichPages;
}

// Reads a little-endian word without a bounds check. The top byte is widened to unsigned before
// its shift, because a byte of 0x80 or more shifted left by 24 does not fit a signed int.
uint32_t U32(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (uint32_t)b[at + 3] << 24; }
// Writes little-endian, the order U32 reads: 0x01020304 is stored as 04 03 02 01. The word must
// already lie inside the blob, since nothing grows it.
void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) b[at + i] = (uint8_t)(v >> (8 * i));
}
void Put16(Bytes& b, size_t at, uint16_t v) {
  b[at] = (uint8_t)v;
  b[at + 1] = (uint8_t)(v >> 8);
}

// Offsets in a database blob (subtype GUID first): base-relative fields.
struct Layout {
  // Keeps a reference and copies nothing, so the blob must outlive the Layout and a temporary must
  // not be passed.
  explicit Layout(const Bytes& b) : B(b) {}
  // The header starts right after the 16-byte GUID, at the base. The fields used below are 40
  // screen defaults, 44 page list, 48 control block, 52 variable list, 56 auxiliary block, 60
  // special list and 64 class list.
  size_t Header(size_t field) const { return U32(B, 16 + field); }
  size_t Base(size_t offset) const { return 16 + offset; }
  // A list is a 4-byte count followed by 4-byte entries, so page 1's entry is at list + 8. Page
  // entries count from the base, unlike those of the lists that ListRecord reads.
  size_t PageAt(size_t i) const { return Base(U32(B, Base(Header(44)) + 4 + 4 * i)); }
  // A page's control offsets start 32 bytes into its record, after the count at 28, and count from
  // the start of the control block, not from the base.
  size_t ControlAt(size_t page, size_t k) const { return Base(Header(48)) + U32(B, PageAt(page) + 32 + 4 * k); }
  // For the variable, class and special lists, whose entries count from the start of the list
  // itself.
  size_t ListRecord(size_t listField, size_t i) const {
    size_t list = Base(Header(listField));
    return list + U32(B, list + 4 + 4 * i);
  }
  const Bytes& B;
};

// The copy matters for a vector that was resized down: it keeps its larger allocation, and a read
// past the new end could go unnoticed there.
EFI_STATUS Validate(const Bytes& db) {
  Bytes exact(db.begin(), db.end());  // an exact heap block: a read past it trips the sanitizer
  return SetupDataValidate(exact.data(), exact.size());
}

// FormsTest supplies the emulated platform and the loading helpers; this class adds the way
// through a firmware file. Tests that use Load or LoadDescription hand over a database directly,
// those that publish a file go through the section search.
class SetupDatabaseTest : public FormsTest {
 public:
  // Publishes a volume with the driver's file of `sections` and points the
  // driver's Loaded Image at it.
  void PublishDriverFile(std::initializer_list<Bytes> sections) {
    tfv::Volume v;
    tfv::File f;
    f.Name = kDriverFile;
    f.Data = tfv::Stream(sections);
    v.Files.push_back(f);
    // A failed assertion here returns from this helper only; the calling test goes on and fails at
    // its own checks.
    ASSERT_TRUE(Platform_->LoadDriverFile(tfv::Build(v), kDriverFile));
  }
  // Drops the leading GUID because Freeform takes the subtype separately. The section read back
  // starts with it again, so its size equals that of the whole blob.
  static Bytes Body(const Bytes& db) { return Bytes(db.begin() + 16, db.end()); }
};

TEST_F(SetupDatabaseTest, ReferenceBoardDatabaseBindsWithTheEngineLoader) {
#ifndef VELK_FORMS_REFERENCE_DB
  GTEST_SKIP() << "the build passes no reference database";
#else
  std::ifstream in(VELK_FORMS_REFERENCE_DB, std::ios::binary);
  ASSERT_TRUE(in) << VELK_FORMS_REFERENCE_DB;
  Bytes db((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(Load(db), EFI_SUCCESS);
  // The indices below are positions in the board's variable table. Adding or reordering variables
  // there means updating them here, including the last two, 30 and 31.
  ASSERT_EQ(GetVariableCount(), 32u);
  VARIABLE_RECORD* state = GetVariableRecord(5);
  EXPECT_EQ(std::u16string(state->Name), u"VIRERIDivev");
  EXPECT_EQ(memcmp(&state->VendorGuid, &gEngineStateVariableGuid, 16), 0);
  EXPECT_EQ(state->Size, 81);
  VARIABLE_RECORD* setup = GetVariableRecord(26);
  EXPECT_EQ(std::u16string(setup->Name), u"Setup");
  EXPECT_EQ(setup->Size, 673);
  EXPECT_EQ(setup->Flags, VARIABLE_FLAG_EFI_VARSTORE);
  EXPECT_EQ(std::u16string(GetVariableRecord(18)->Name), u"DynamicPageCount");
  EXPECT_EQ(std::u16string(GetVariableRecord(23)->Name), u"DriverOrder");
  // The counts of the Driver Health page's lists, each listed by its GUID
  // as the special control of its kind (16 the drivers, 17 the
  // controllers), acted on by kind.
  ASSERT_EQ(gSetupDatabase.GuidKeyedList->Count, 2u);
  // Special entry i pairs with variable 30 + i: entry 0 has kind 16 and a 2-byte count, entry 1
  // has kind 17 and an 8-byte one.
  const UINT32 kinds[] = {16, 17};
  for (UINTN i = 0; i < 2; i++) {
    SCOPED_TRACE(i);
    VARIABLE_RECORD* count = GetVariableRecord(30 + i);
    EXPECT_EQ(std::u16string(count->Name), i == 0 ? u"DrvHealthCount" : u"DrvHealthCtrlCnt");
    EXPECT_EQ(count->Size, i == 0 ? 2 : 8);
    EXPECT_EQ(count->Attributes, (UINT32)EFI_VARIABLE_BOOTSERVICE_ACCESS);
    const SPECIAL_CONTROL_RECORD* special = reinterpret_cast<const SPECIAL_CONTROL_RECORD*>(
        reinterpret_cast<const UINT8*>(gSetupDatabase.GuidKeyedList) + SetupListEntry(gSetupDatabase.GuidKeyedList, i));
    EXPECT_EQ(memcmp(&special->Guid, &count->VendorGuid, 16), 0);
    EXPECT_EQ(special->Flags, SPECIAL_CONTROL_RUN_KIND_ACTION);
    EXPECT_EQ(special->Kind, kinds[i]);
  }
  // The loop above compares the two records only with each other; this pins both to fixed GUIDs,
  // so a change made to both at once is still noticed.
  const char* countGuids[] = {"46D6DBE6-FF16-40CA-AAF9-91AEDE060C4B", "58279C2D-FB19-466E-B42E-CD437016DC25"};
  for (UINTN i = 0; i < 2; i++) {
    EFI_GUID guid;
    ASSERT_TRUE(setupdb::ParseGuidText(countGuids[i], &guid));
    EXPECT_EQ(memcmp(&GetVariableRecord(30 + i)->VendorGuid, &guid, 16), 0) << i;
  }
  // This database stores the root page alone, so the pages of the board's formsets are not in it.
  EXPECT_EQ(gSetupPageTable->Count, 1u);
  EXPECT_EQ(gSetupDatabase.ScreenDefaults->TitleStringId, 3);
  EXPECT_EQ(gSetupDatabase.ScreenDefaults->SubtitleStringId, 4);
  EXPECT_EQ(gSetupDatabase.ScreenDefaults->ThirdLineStringId, 22);
  EFI_GUID root;
  ASSERT_TRUE(setupdb::ParseGuidText("FA50F703-09A8-4CDF-BA89-0B6DC0EE205E", &root));
  EXPECT_EQ(memcmp(&gSetupDatabase.Header->RootFormsetGuid, &root, 16), 0);
  // Class record 0 has to be the root formset's, matching the GUID in the header.
  EXPECT_EQ(memcmp(&gFirstFormsetClassRecord->FormsetGuid, &root, 16), 0);
#endif
}

TEST_F(SetupDatabaseTest, BuilderOutputReadsBackRecordForRecord) {
  ASSERT_EQ(LoadDescription(RichDescription()), EFI_SUCCESS);
  ASSERT_EQ(gSetupPageTable->Count, 3u);
  PAGE_RECORD* page = nullptr;
  ASSERT_EQ(GetPageRecord(1, &page), EFI_SUCCESS);
  EXPECT_EQ(page->FormsetClassIndex, 1);
  EXPECT_EQ(page->FormId, 0x1001);
  EXPECT_EQ(page->TitleStringId, 5);
  EXPECT_EQ(page->PageId, 1);
  EXPECT_EQ(page->ControlCount, 2u);
  // Page 1 was described with flags=0x10 and page 2 without flags. Page 3 does not exist and has
  // to answer false instead of reading past the table.
  EXPECT_TRUE(PageIsModal(1));
  EXPECT_FALSE(PageIsModal(2));
  EXPECT_FALSE(PageIsModal(3));
  // Database pages have no formset until the loader binds them.
  CONTROL_RECORD* control = nullptr;
  EXPECT_EQ(GetPageControl(1, 0, &control), EFI_NOT_FOUND);
  // GetPageRecord returned a pointer into the loaded table, so this write binds the page itself.
  // The value is no real handle; it only has to make the page count as bound for GetPageControl to
  // succeed.
  page->HiiHandle = 0x1234;
  UINTN count = 0;
  ASSERT_EQ(GetPageControlCount(1, &count), EFI_SUCCESS);
  EXPECT_EQ(count, 2u);
  ASSERT_EQ(GetPageControl(1, 0, &control), EFI_SUCCESS);
  EXPECT_EQ(ControlTypeOf(control), ControlType::OneOf);
  EXPECT_EQ(control->VariableIndex, 2u);
  EXPECT_EQ(control->QuestionId, 0x100);
  EXPECT_EQ(control->Flags, 0x28u);
  EXPECT_EQ(control->PageId, 1);
  // A control described without dest= gets this marker, since 0 would name the root page.
  EXPECT_EQ(control->DestinationPageId, kNoDestinationPage);
  EXPECT_EQ(control->Opcode, 40u);
  EXPECT_EQ(control->Condition, 12u);
  EXPECT_EQ(control->Width, 1);
  EXPECT_EQ(control->WidthCopy, 1);
  EXPECT_EQ(control->ExtraDefaultCount, 1);
  // 64 fixed bytes, then the manufacturing and standard defaults of one byte each, then one
  // additional default of 3 bytes: a 2-byte id and a 1-byte value. That makes 69.
  EXPECT_EQ(ControlRecordSize(control), 64u + 2 + 3);
  EXPECT_EQ(*ControlMfgDefault(control), 1);
  EXPECT_EQ(*ControlStdDefault(control), 0);
  // The additional defaults begin right after the standard one, which is one byte wide here. The
  // described default=1:2 is stored as id 1 in bytes 0 and 1 and value 2 in byte 2.
  const UINT8* extra = ControlStdDefault(control) + 1;
  EXPECT_EQ(extra[0] | extra[1] << 8, 1);
  EXPECT_EQ(extra[2], 2);
  ASSERT_EQ(GetPageControl(1, 1, &control), EFI_SUCCESS);
  // The one-of record takes 69 bytes, no multiple of 8, so records packed end to end would leave
  // the one after it misaligned.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(control) % 8, 0u) << "control records are 8-byte aligned";
  UINT32 mfg;
  memcpy(&mfg, ControlMfgDefault(control), 4);
  EXPECT_EQ(mfg, 0x1000u);
  // Page 1 is bound by now, so an index past its two controls gives this status and not the
  // EFI_NOT_FOUND of an unbound page.
  EXPECT_EQ(GetPageControl(1, 2, &control), EFI_INVALID_PARAMETER);
  // The record at offset 0 of the control block is the spacer.
  const CONTROL_RECORD* spacer = reinterpret_cast<const CONTROL_RECORD*>(gSetupControlBlob);
  EXPECT_EQ(ControlTypeOf(spacer), ControlType::None);
  EXPECT_EQ(spacer->Width, 0);
  // Classes, the auxiliary block and the special list.
  ASSERT_EQ(gFormsetClassList->Count, 3u);
  const FORMSET_CLASS_RECORD* cls = reinterpret_cast<const FORMSET_CLASS_RECORD*>(
      reinterpret_cast<const UINT8*>(gFormsetClassList) + SetupListEntry(gFormsetClassList, 1));
  EXPECT_EQ(cls->Class, 1);
  EXPECT_EQ(cls->Subclass, 2);
  // Two entries of 8 bytes for three classes: class 0 has none, so aux[0] belongs to class 1 and
  // aux[1] to class 2.
  ASSERT_EQ(gSetupDatabase.AuxBlockSize, 16u);
  const SETUP_AUX_ENTRY* aux = reinterpret_cast<const SETUP_AUX_ENTRY*>(gSetupDatabase.AuxBlock);
  EXPECT_EQ(aux[0].PackageLength, 1234u);
  EXPECT_EQ(aux[1].PackageLength, 99u);
  ASSERT_EQ(gSetupDatabase.GuidKeyedList->Count, 1u);
  const SPECIAL_CONTROL_RECORD* special = reinterpret_cast<const SPECIAL_CONTROL_RECORD*>(
      reinterpret_cast<const UINT8*>(gSetupDatabase.GuidKeyedList) + SetupListEntry(gSetupDatabase.GuidKeyedList, 0));
  EXPECT_EQ(std::u16string(special->FileNames), u"a.efi|b.efi");
  EXPECT_EQ(special->Flags, 3);
  EXPECT_EQ(special->Kind, 2u);
  EXPECT_EQ(std::u16string(GetVariableRecord(3)->Name), u"Var3");
  EXPECT_EQ(GetVariableRecord(4), nullptr);
}

// Without tables the page accessors answer EFI_NOT_READY; once a database is loaded, an index past
// its three pages is EFI_INVALID_PARAMETER instead.
TEST_F(SetupDatabaseTest, PageAccessorsBeforeTheTablesExist) {
  PAGE_RECORD* page = nullptr;
  CONTROL_RECORD* control = nullptr;
  UINTN count = 0;
  EXPECT_EQ(GetPageRecord(0, &page), EFI_NOT_READY);
  EXPECT_EQ(GetPageControlCount(0, &count), EFI_NOT_READY);
  EXPECT_EQ(GetPageControl(0, 0, &control), EFI_NOT_READY);
  EXPECT_EQ(SetupDataBindTables(), nullptr);
  ASSERT_EQ(LoadDescription(RichDescription()), EFI_SUCCESS);
  EXPECT_EQ(GetPageRecord(3, &page), EFI_INVALID_PARAMETER);
}

// The search has to pass two freeform sections of another subtype and a raw one before it reaches
// the database, which is last in the file.
TEST_F(SetupDatabaseTest, SectionFoundAfterOtherFreeformSections) {
  Bytes db = BuildDatabase(RichDescription());
  PublishDriverFile({tfv::Freeform(kOtherSubtype, tfv::Text("first freeform section")),
                     tfv::Section(EFI_SECTION_RAW, tfv::Text("raw")),
                     tfv::Freeform(kOtherSubtype, tfv::Text("second")), tfv::Freeform(gSetupDatabaseSectionGuid, Body(db))});
  ASSERT_EQ(SetupDataLoadFromFv(Platform_->image()), EFI_SUCCESS);
  ASSERT_NE(gSetupDatabase.Section, nullptr);
  EXPECT_EQ(gSetupDatabase.SectionSize, db.size());
  EXPECT_EQ(memcmp(gSetupDatabase.Section, db.data(), db.size()), 0);
  // The page blob is set by the load itself, before SetupDataBindTables runs; the page and
  // variable tables are checked after that call.
  EXPECT_EQ(gSetupPageBlob, gSetupDatabase.Section + 16);
  VOID* state = SetupDataBindTables();
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(Bytes(static_cast<UINT8*>(state), static_cast<UINT8*>(state) + kPostScreenStateSize),
            Bytes(kPostScreenStateSize, 0));
  // The caller owns the state record, so the test has to free it.
  PoolFree(state);
  EXPECT_EQ(gSetupPageTable->Count, 3u);
  EXPECT_EQ(GetVariableCount(), 4u);
}

TEST_F(SetupDatabaseTest, MissingDatabaseFailsTheStart) {
  struct Case {
    const char* Name;
    std::function<void(SetupDatabaseTest*)> Publish;
    EFI_STATUS Expected;
  } cases[] = {
      {"only other freeform sections",
       [](SetupDatabaseTest* t) {
         t->PublishDriverFile({tfv::Freeform(kOtherSubtype, tfv::Text("a")), tfv::Freeform(kOtherSubtype, Bytes(64, 1))});
       },
       EFI_NOT_FOUND},
      {"no freeform section",
       [](SetupDatabaseTest* t) { t->PublishDriverFile({tfv::Section(EFI_SECTION_RAW, Bytes(200, 0))}); },
       EFI_NOT_FOUND},
      {"a freeform section shorter than its GUID",
       [](SetupDatabaseTest* t) { t->PublishDriverFile({tfv::Section(kSetupDatabaseSectionType, Bytes(8, 0x72))}); },
       EFI_NOT_FOUND},
  };
  // The last case holds 8 bytes where a 16-byte GUID is expected. It must count as no match, not
  // as a damaged database.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case needs a platform without the previous driver file. The fixture's own TearDown then
    // matches the SetUp of the last round.
    TearDown();
    SetUp();
    c.Publish(this);
    EXPECT_EQ(SetupDataLoadFromFv(Platform_->image()), c.Expected);
    EXPECT_EQ(gSetupPageBlob, nullptr);
    EXPECT_EQ(gSetupDatabase.Section, nullptr);
  }
}

// No driver file was published, so the search fails before any section is read. Only an error is
// required, because the status comes from whichever step fails.
TEST_F(SetupDatabaseTest, ImageWithoutItsFirmwareFileFailsTheStart) {
  EXPECT_TRUE(EFI_ERROR(SetupDataLoadFromFv(Platform_->image())));
  EXPECT_TRUE(EFI_ERROR(SetupDataLoadFromFv(nullptr)));
  EXPECT_EQ(gSetupPageBlob, nullptr);
}

TEST_F(SetupDatabaseTest, DamagedDatabaseInTheFirmwareFileFailsTheStart) {
  Bytes db = BuildDatabase(RichDescription());
  // Offsets count from the base, 16 bytes into the blob, so the blob's full size lies 16 bytes
  // beyond the last valid position.
  Put32(db, 16 + 52, (uint32_t)db.size());  // variable list past the end
  PublishDriverFile({tfv::Freeform(kOtherSubtype, tfv::Text("x")), tfv::Freeform(gSetupDatabaseSectionGuid, Body(db))});
  // The GUID matches, so the database was found, and its damage must be reported as such and not
  // as EFI_NOT_FOUND.
  EXPECT_EQ(SetupDataLoadFromFv(Platform_->image()), EFI_VOLUME_CORRUPTED);
  EXPECT_EQ(gSetupPageBlob, nullptr);
  EXPECT_EQ(gSetupVariableTable, nullptr);
}

TEST_F(SetupDatabaseTest, EveryTruncationIsRefused) {
  Bytes db = BuildDatabase(RichDescription());
  ASSERT_EQ(Validate(db), EFI_SUCCESS);
  // Starts with the empty buffer, whose data pointer may be null, and ends one byte short of the
  // whole, so no trailing byte may be optional.
  for (size_t len = 0; len < db.size(); len++) {
    Bytes cut(db.begin(), db.begin() + len);
    EFI_STATUS st = Validate(cut);
    // Below 16 bytes the GUID itself is incomplete and nothing identifies a database; from 16 on
    // it matches and what follows is cut.
    EXPECT_EQ(st, len < 16 ? EFI_NOT_FOUND : EFI_VOLUME_CORRUPTED) << "length " << len;
  }
}

// Some values aim at 32-bit arithmetic: a page count of 0x40000000 times 4 bytes is 0x100000000,
// which wraps to 0, and 0xFFFFFFF0 plus 16 wraps as well. Others leave a few bytes too little,
// such as a control block at size - 8, where a record needs 64.
TEST_F(SetupDatabaseTest, EveryDamagedOffsetOrCountIsRefused) {
  const Bytes good = BuildDatabase(RichDescription());
  ASSERT_EQ(Validate(good), EFI_SUCCESS);
  // The size that offsets are checked against: without the GUID, so an offset equal to it is the
  // first one outside.
  const uint32_t size = (uint32_t)good.size() - 16;
  struct Case {
    const char* Name;
    // The auxiliary block ends where the special list (field 60) begins. Starting it 8 bytes
    // before that leaves one entry for two classes; starting it 8 bytes after makes its length
    // negative.
    std::function<void(Bytes&, const Layout&)> Damage;
  } cases[] = {
      {"header cut short", [](Bytes& b, const Layout&) { b.resize(16 + 67); }},
      {"screen defaults past the end", [size](Bytes& b, const Layout&) { Put32(b, 16 + 40, size - 13); }},
      {"page list past the end", [size](Bytes& b, const Layout&) { Put32(b, 16 + 44, size); }},
      {"page list far past the end", [](Bytes& b, const Layout&) { Put32(b, 16 + 44, 0xFFFFFFF0); }},
      {"control block past the end", [size](Bytes& b, const Layout&) { Put32(b, 16 + 48, size - 8); }},
      {"variable list past the end", [size](Bytes& b, const Layout&) { Put32(b, 16 + 52, size); }},
      {"auxiliary block past the end", [](Bytes& b, const Layout&) { Put32(b, 16 + 56, 0xFFFFFFFF); }},
      {"auxiliary end before its start",
       [](Bytes& b, const Layout& l) { Put32(b, 16 + 56, (uint32_t)l.Header(60) + 8); }},
      {"auxiliary block too small for the classes",
       [](Bytes& b, const Layout& l) { Put32(b, 16 + 56, (uint32_t)l.Header(60) - 8); }},
      {"special list past the end", [size](Bytes& b, const Layout&) { Put32(b, 16 + 60, size - 2); }},
      {"class list past the end", [](Bytes& b, const Layout&) { Put32(b, 16 + 64, 0x80000000); }},
      {"page count too large", [](Bytes& b, const Layout& l) { Put32(b, l.Base(l.Header(44)), 0x40000000); }},
      {"no root page", [](Bytes& b, const Layout& l) { Put32(b, l.Base(l.Header(44)), 0); }},
      {"page offset past the end",
       [size](Bytes& b, const Layout& l) { Put32(b, l.Base(l.Header(44)) + 8, size - 16); }},
      {"page control count too large", [](Bytes& b, const Layout& l) { Put32(b, l.PageAt(1) + 28, 0xFFFFFFFF); }},
      {"page names a missing class", [](Bytes& b, const Layout& l) { Put16(b, l.PageAt(2) + 8, 3); }},
      {"control offset past the end", [](Bytes& b, const Layout& l) { Put32(b, l.PageAt(1) + 32, 0x7FFFFFF0); }},
      {"control default width past the end", [](Bytes& b, const Layout& l) { Put16(b, l.ControlAt(1, 1) + 58, 0xFFFF); }},
      {"control additional defaults past the end",
       [](Bytes& b, const Layout& l) {
         b[l.ControlAt(2, 0) + 16] = 255;  // 64 + 400 bytes alone would fit; 255 defaults of 202 do not
         Put16(b, l.ControlAt(2, 0) + 58, 200);
       }},
      {"control names a missing variable", [](Bytes& b, const Layout& l) { Put32(b, l.ControlAt(1, 0) + 8, 99); }},
      {"control goes to a missing page", [](Bytes& b, const Layout& l) { Put16(b, l.ControlAt(0, 0) + 24, 50); }},
      {"variable count too large", [](Bytes& b, const Layout& l) { Put32(b, l.Base(l.Header(52)), 0x10000000); }},
      {"variable offset past the end",
       [size](Bytes& b, const Layout& l) { Put32(b, l.Base(l.Header(52)) + 4, size - 100); }},
      {"variable name without its NUL",
       [](Bytes& b, const Layout& l) {
         // The name starts 16 bytes into the variable record. Forty 'A' units fill it, so a search
         // for the terminator has to stop at the end of the field.
         size_t at = l.ListRecord(52, 1) + 16;
         for (size_t i = 0; i < 80; i += 2) Put16(b, at + i, 'A');
       }},
      {"class count too large", [](Bytes& b, const Layout& l) { Put32(b, l.Base(l.Header(64)), 0x01000000); }},
      {"class offset past the end",
       [size](Bytes& b, const Layout& l) { Put32(b, l.Base(l.Header(64)) + 12, size); }},
      {"special count too large", [](Bytes& b, const Layout& l) { Put32(b, l.Base(l.Header(60)), 9); }},
      {"special offset past the end",
       [size](Bytes& b, const Layout& l) { Put32(b, l.Base(l.Header(60)) + 4, size - 50); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Bytes bad = good;
    // Built on the undamaged blob, so a case that makes several writes still finds its records
    // after the first one.
    Layout layout(good);
    c.Damage(bad, layout);
    EXPECT_EQ(Validate(bad), EFI_VOLUME_CORRUPTED);
    // The loader has to refuse what the validator refuses and leave the page blob null, so that no
    // table pointer leads into a rejected section.
    EXPECT_EQ(Load(bad), EFI_VOLUME_CORRUPTED);
    EXPECT_EQ(gSetupPageBlob, nullptr);
  }
}

TEST_F(SetupDatabaseTest, ReleasePointsTheCurrentTablesBackAtTheDatabase) {
  ASSERT_EQ(LoadDescription(RichDescription()), EFI_SUCCESS);
  SETUP_DATA_LIST* own = gSetupVariableTable;
  // A minimal list on the stack: one entry, whose offset 8 leads to the zero word after it. The
  // globals must not keep pointing here once the test returns, which the release takes care of.
  UINT32 merged[3] = {1, 8, 0};
  gSetupVariableTable = reinterpret_cast<SETUP_DATA_LIST*>(merged);
  gSetupPageTable = reinterpret_cast<SETUP_DATA_LIST*>(merged);
  EXPECT_EQ(SetupDataRelease(), EFI_SUCCESS);
  EXPECT_EQ(gSetupVariableTable, own);
  EXPECT_EQ(gSetupPageTable, gSetupDatabase.PageList);
  EXPECT_EQ(gSetupPageBlob, gSetupDatabase.Base);
}

}  // namespace
}  // namespace formstest
