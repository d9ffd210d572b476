// Tests of the formset loader: formsets published in the platform's HII
// database, the forms-package notifications it registers, the database's
// pages reused for an unchanged formset and parsed again for a changed
// one, "DynamicPageCount", the merged tables and the release.
#include "engine/forms/formset_loader.h"

#include <algorithm>

#include "engine/core/hii_protocols.h"
#include "engine/core/hii_utilities.h"
#include "engine/forms/control_defaults.h"
#include "engine/forms/form_strings.h"
#include "engine/forms/package_change_queue.h"
#include "engine/forms/question_conditions.h"
#include "engine/forms/setup_pages.h"
#include "engine/forms/setup_table_merge.h"
#include "engine/forms/testing/ifr_test_support.h"
#include "uefi/protocol/hii_database.h"

namespace ifrtest {
namespace {

// The same GUID is spelled out as text in the form sources below that need a second formset. The
// two spellings must stay equal, or the look-ups through this constant stop matching the published
// formset.
constexpr EFI_GUID kOtherFormset = {0x0A0B0C0D, 0x0506, 0x0708, {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10}};

// The helpers report a failed look-up with EXPECT, which does not end the test, and then return
// the null pointer. A caller that dereferences the result at once relies on the look-up having
// succeeded.
class LoaderTest : public PublishingTest {
 protected:
  // Walks the opcodes from offset 4, just behind the package header. The low seven bits of an
  // opcode's second byte are its length and the top bit its scope flag, hence the 0x7F. A length
  // below 2 ends the walk, which could not advance otherwise.
  static size_t FindOp(const Bytes& p, uint8_t op) {
    for (size_t at = 4; at + 1 < p.size() && (p[at + 1] & 0x7F) >= 2; at += p[at + 1] & 0x7F)
      if (p[at] == op) return at;
    // Zero can stand for "not found" because offset 0 lies in the package header, where no opcode
    // starts.
    return 0;
  }
  // Takes the page id and the zero-based position of the control within that page, not a position
  // in the whole control table.
  static const CONTROL_RECORD* Control(UINTN page, UINTN i) {
    CONTROL_RECORD* c = nullptr;
    EXPECT_EQ(GetPageControl(page, i, &c), EFI_SUCCESS);
    return c;
  }
  static const PAGE_RECORD* MergedPage(UINTN id) {
    PAGE_RECORD* p = nullptr;
    EXPECT_EQ(GetPageRecord(id, &p), EFI_SUCCESS);
    return p;
  }
  // A database with class 1 for kFormsetGuid (package length `length`),
  // its page 1 (form 1) and a checkbox control at `opcode`.
  std::string DatabaseFor(size_t length, size_t opcode, uint64_t condition = 0) {
    // The root link's opcode=27 is the first byte after the root's FORM_SET: 4 bytes of package
    // header plus 23 bytes of FORM_SET. The checkbox has page position 0, since it is the one
    // control given to page 1. A condition of 0 means that it has none.
    return "database root-formset=0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0\n"
           "class 0 guid=0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0\n"
           "class 1 guid=01020304-0506-0708-090A-0B0C0D0E0F10 package-length=" + std::to_string(length) + "\n" +
           formstest::VariableLines(2, 4) +
           "page 0 class=0\n"
           "page 1 class=1 form=1 title=3 parent=0\n"
           "control page=0 type=goto dest=1 opcode=27\n"
           "control page=1 type=checkbox var=1 question=0x40 prompt=4 help=5 opcode=" + std::to_string(opcode) +
           " condition=" + std::to_string(condition) + "\n";
  }
};

// No database is described here, so both formsets must come from parsing their streams. Expected
// page ids follow the publishing order: root 0, first formset 1, second formset 2.
TEST_F(LoaderTest, PublishedFormsetsBecomePagesOfTheCurrentTables) {
  EFI_HII_HANDLE a = Publish(FormsWith("subtitle text = 4;\ncheckbox varid = S.Flag, prompt = 4, help = 5, endcheckbox;"));
  // The second formset needs another GUID than the default one, because the class list is expected
  // to hold two entries at the end.
  EFI_HII_HANDLE b = Publish(FormsWith("text help = 5, text = 4;", "{0x0A0B0C0D, 0x0506, 0x0708, {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10}}"));
  ASSERT_EQ(SetupDataLoad(), EFI_SUCCESS);
  // Fatal on purpose: the checks below index gFormsets[2] and gFormsetHandles[1], which exist only
  // when the table has three records.
  ASSERT_EQ(gFormsetCount, 3u) << "two formsets and the root";
  EXPECT_EQ(gFormsetHandles[0], a);
  EXPECT_EQ(gFormsetHandles[1], b);
  // The root record has no package from the HII database; its stream is the buffer the loader
  // built, and the record sits last in the table.
  EXPECT_EQ(gFormsets[2].FormsPackage, gRootFormsetBuffer);
  EXPECT_EQ(gFormsets[2].HiiHandle, reinterpret_cast<UINT64>(a)) << "the root takes the first formset's handle";
  EXPECT_EQ(gDynamicPageCount, 2u);
  Bytes count;
  ASSERT_TRUE(GetVar(u"DynamicPageCount", gDynamicPageCountGuid, &count));
  // The variable holds the full 64-bit count, low byte first, so 2 is stored as eight bytes
  // beginning with 2.
  EXPECT_EQ(count, (Bytes{2, 0, 0, 0, 0, 0, 0, 0}));
  ASSERT_NE(gSetupPageTable, nullptr);
  ASSERT_EQ(gSetupPageTable->Count, 3u);
  EXPECT_EQ(UINT64(MergedPage(1)->HiiHandle), reinterpret_cast<UINT64>(a));
  EXPECT_EQ(UINT64(MergedPage(2)->HiiHandle), reinterpret_cast<UINT64>(b));
  UINTN n = 0;
  ASSERT_EQ(GetPageControlCount(1, &n), EFI_SUCCESS);
  ASSERT_EQ(n, 2u);
  // Control types in these tests: 10 is a checkbox, 3 a text, 8 a subtitle and 1 a goto. Position
  // 1 is the checkbox because the subtitle stands before it in the source.
  EXPECT_EQ(Control(1, 1)->Type, 10);
  EXPECT_EQ(reinterpret_cast<const UINT8*>(Control(1, 1)->Opcode)[0], EFI_IFR_CHECKBOX_OP);
  EXPECT_EQ(Control(2, 0)->Type, 3);
  // The root page: offset 0 and a link per formset.
  const PAGE_RECORD* root = MergedPage(0);
  // Four controls put the last one at position 3. It is the second formset's link and so must lead
  // to page 2.
  ASSERT_EQ(root->ControlCount, 4u);
  // The record is reached through the merged control blob: the page gives a byte offset for
  // position 3, and the blob's base is added to it.
  const CONTROL_RECORD* link = reinterpret_cast<const CONTROL_RECORD*>(gSetupControlBlob + PageControlOffset(root, 3));
  EXPECT_EQ(link->DestinationPageId, 2);
  // The variables and classes of both formsets are in the merged tables.
  EXPECT_EQ(GetVariableCount(), 4u) << "Setup and S of each";
  ASSERT_NE(gFormsetClassList, nullptr);
  EXPECT_EQ(gFormsetClassList->Count, 2u);
  EXPECT_EQ(memcmp(&gFirstFormsetClassRecord->FormsetGuid, &kFormsetGuid, 16), 0);
}

// Three lists fail for different reasons: a stream that cannot be walked, a stream that does not
// start with FORM_SET, and a list without any forms package. The good list is published last and
// must still become record 0.
TEST_F(LoaderTest, ListsWithoutUsableFormsAreLeftOut) {
  Bytes good = FormsWith("subtitle text = 4;");
  Bytes damaged = good;
  // The byte after the opcode holds both length and scope flag. Clearing it leaves a length of 0,
  // with which a walk would stay on the same opcode, so the stream check has to refuse the
  // package.
  damaged[FindOp(damaged, EFI_IFR_SUBTITLE_OP) + 1] = 0;  // a zero-length opcode
  Bytes notFormSet = good;
  // Byte 4 is the first opcode, right behind the 4-byte package header. FindFormsPackage turns the
  // package down as soon as this is not FORM_SET.
  notFormSet[4] = EFI_IFR_GUID_OP;
  TryPublish(damaged);  // the platform may refuse these itself
  TryPublish(notFormSet);
  Publish(Bytes{});  // a list with nothing but its end
  EFI_HII_HANDLE ok = Publish(good);
  ASSERT_EQ(SetupDataLoad(), EFI_SUCCESS);
  ASSERT_EQ(gFormsetCount, 2u);
  EXPECT_EQ(gFormsetHandles[0], ok);
  EXPECT_EQ(FormsetExportForms(nullptr, nullptr), nullptr);
  UINT64 size = 0;
  UINT8* copy = FormsetExportForms(ok, &size);
  ASSERT_NE(copy, nullptr);
  // Only the package's own length is compared. The size handed back is that of the whole exported
  // list, so it must not be used as the length of the copy.
  EXPECT_EQ(Bytes(copy, copy + good.size()), good);
  // The 24 extra bytes are the 20-byte package list header (a 16-byte GUID and a 4-byte length)
  // and the 4-byte end package.
  EXPECT_EQ(size, good.size() + 24) << "the exported list: header, package, end";
  PoolFree(copy);
}

TEST_F(LoaderTest, RegistersFormsNotificationsUntilReleased) {
  // Nothing has been published by this test yet, and the load must still succeed and register its
  // notifications. The changes made afterwards are then the ones that reach the queue.
  ASSERT_EQ(SetupDataLoad(), EFI_SUCCESS);
  for (EFI_HANDLE h : gFormsNotifyHandles) EXPECT_NE(h, nullptr);
  EFI_HII_HANDLE h = Publish(FormsWith("subtitle text = 4;"));
  ASSERT_EQ(gPackageChangeQueue.Count, 1u);
  EXPECT_EQ(gPackageChangeQueue.Last->NotifyType, EFI_HII_DATABASE_NOTIFY_NEW_PACK);
  EXPECT_EQ(gPackageChangeQueue.Last->Handle, h);
  EXPECT_NE(gPackageChangeQueue.Last->FormsPackage, nullptr) << "a new list's forms travel with the change";
  EXPECT_TRUE(gPackageChangePending);
  // A removal is queued as a second entry and does not cancel the earlier addition. Its entry
  // carries no forms, in contrast to the one for a new list.
  ASSERT_EQ(Db()->RemovePackageList(Db(), h), EFI_SUCCESS);
  ASSERT_EQ(gPackageChangeQueue.Count, 2u);
  EXPECT_EQ(gPackageChangeQueue.Last->NotifyType, EFI_HII_DATABASE_NOTIFY_REMOVE_PACK);
  EXPECT_EQ(gPackageChangeQueue.Last->FormsPackage, nullptr);
  Publish(Bytes{});  // no forms package: no notification
  EXPECT_EQ(gPackageChangeQueue.Count, 2u);
  // The release unregisters the notifications but leaves the queued changes alone: the count is
  // still 2 below. That is why the test empties the queue itself at the end.
  ASSERT_EQ(SetupTablesRelease(), EFI_SUCCESS);
  for (EFI_HANDLE n : gFormsNotifyHandles) EXPECT_EQ(n, nullptr);
  Publish(FormsWith("subtitle text = 4;"));
  EXPECT_EQ(gPackageChangeQueue.Count, 2u) << "unregistered";
  PackageQueueClear();
}

// Calling the load twice without a release between must not double anything: still one page and
// one formset besides the root.
TEST_F(LoaderTest, SecondLoadReleasesTheFirst) {
  Publish(FormsWith("subtitle text = 4;"));
  ASSERT_EQ(SetupDataLoad(), EFI_SUCCESS);
  ASSERT_EQ(SetupDataLoad(), EFI_SUCCESS);
  EXPECT_EQ(gSetupPageTable->Count, 2u);
  EXPECT_EQ(gFormsetCount, 2u);
  Publish(FormsWith("subtitle text = 4;"));
  // Had the first load's notifications stayed registered next to the second's, this one
  // publication would have been queued more than once.
  EXPECT_EQ(gPackageChangeQueue.Count, 1u) << "one set of notifications";
  PackageQueueClear();
}

// "DynamicPageCount" is written when it does not hold the count, and left
// alone when it does.
TEST_F(LoaderTest, PageCountIsWrittenOnlyWhenItChanges) {
  Publish(FormsWith("subtitle text = 4;"));
  // Counts the recorded variable writes that name DynamicPageCount. The recorder keeps adding up
  // over the whole test, so each case compares the number before its load with the number after
  // it.
  auto writes = [&] {
    size_t n = 0;
    for (const std::string& line : Platform_->recorder().LinesOf("variable_set"))
      n += line.find("\"DynamicPageCount\"") != std::string::npos;
    return n;
  };
  // One published formset is parsed, so the count is 1, stored as a 64-bit value with the low byte
  // first.
  const Bytes one{1, 0, 0, 0, 0, 0, 0, 0};
  struct Case {
    const char* Name;
    Bytes Stored;  // empty: no variable
    UINT32 Attributes;
    // The last case has the right leading bytes but only four of them. A comparison that ignored
    // the stored size would take it for equal and leave the short value in place.
    size_t Writes;
  } cases[] = {{"absent", {}, 0, 1},
               {"the same count", one, EFI_VARIABLE_BOOTSERVICE_ACCESS, 0},
               {"another count", {2, 0, 0, 0, 0, 0, 0, 0}, EFI_VARIABLE_BOOTSERVICE_ACCESS, 1},
               {"a shorter value", {1, 0, 0, 0}, EFI_VARIABLE_BOOTSERVICE_ACCESS, 1}};
  for (const Case& c : cases) {
    SetupTablesRelease();
    // Setting a variable with no attributes and no data deletes it, so that each case starts from
    // its own stored value and not from the one the previous load wrote.
    Platform_->SetVariable(u"DynamicPageCount", gDynamicPageCountGuid, 0, {});  // deleted
    if (!c.Stored.empty()) SetVar(u"DynamicPageCount", gDynamicPageCountGuid, c.Stored, c.Attributes);
    // Taken after the variable has been prepared, so that neither the deletion nor the case's own
    // stored value counts as a write of the loader.
    size_t before = writes();
    ASSERT_EQ(SetupDataLoad(), EFI_SUCCESS) << c.Name;
    EXPECT_EQ(writes() - before, c.Writes) << c.Name;
    Bytes count;
    ASSERT_TRUE(GetVar(u"DynamicPageCount", gDynamicPageCountGuid, &count)) << c.Name;
    // The stored value ends up the same in each case, whether the load had to write it or found it
    // there already.
    EXPECT_EQ(count, one) << c.Name;
  }
}

// The database names exactly the length of the published package, and its opcode offset points at
// a real checkbox. Under these conditions the database page is bound to the formset and the stream
// is not parsed for pages.
TEST_F(LoaderTest, UnchangedFormsetTakesTheDatabasePages) {
  Bytes forms = FormsWith("subtitle text = 4;\ncheckbox varid = S.Flag, prompt = 4, help = 5, endcheckbox;");
  size_t checkbox = FindOp(forms, EFI_IFR_CHECKBOX_OP);
  ASSERT_EQ(LoadDescription(DatabaseFor(forms.size(), checkbox)), EFI_SUCCESS);
  EFI_HII_HANDLE h = Publish(forms);
  ASSERT_EQ(SetupDataLoad(), EFI_SUCCESS);
  EXPECT_EQ(gDynamicPageCount, 0u) << "nothing parsed";
  ASSERT_EQ(gSetupPageTable->Count, 2u);
  const PAGE_RECORD* page = MergedPage(1);
  EXPECT_EQ(UINT64(page->HiiHandle), reinterpret_cast<UINT64>(h));
  ASSERT_EQ(page->ControlCount, 1u);
  const CONTROL_RECORD* c = Control(1, 0);
  EXPECT_EQ(UINT64(c->HiiHandle), reinterpret_cast<UINT64>(h));
  // The database stores an offset from the start of the package, header included. The load turns
  // it into a pointer by adding the address of the formset's own copy, which is why FindOp counts
  // from the package header too.
  EXPECT_EQ(UINT64(c->Opcode), reinterpret_cast<UINT64>(gFormsets[0].FormsPackage + checkbox));
  EXPECT_EQ(c->QuestionId, 0x40);
  EXPECT_EQ(UINT64(GetVariableRecord(1)->HiiHandle), reinterpret_cast<UINT64>(h)) << "the unbound variable is bound";
  // The root page's database link points at the root formset's first REF.
  const PAGE_RECORD* root = MergedPage(0);
  ASSERT_EQ(root->ControlCount, 1u);
  const CONTROL_RECORD* link = reinterpret_cast<const CONTROL_RECORD*>(gSetupControlBlob + PageControlOffset(root, 0));
  // The offset of a root-page control is relative to the root formset's buffer, not to a published
  // package. Offset 27 is where the first REF follows the FORM_SET.
  EXPECT_EQ(UINT64(link->Opcode), reinterpret_cast<UINT64>(gRootFormsetBuffer + 27));
  EXPECT_EQ(UINT64(link->HiiHandle), reinterpret_cast<UINT64>(h));
  // The parsed flag tells the two origins apart: a control taken from the database must not carry
  // it.
  EXPECT_EQ(link->Flags & CONTROL_FLAG_PARSED, 0u);
  EXPECT_EQ(gRootFormsetBuffer[27], EFI_IFR_REF_OP);
  // 15 is the whole length of a plain REF, 13 bytes of question opcode and a 2-byte form id. As
  // the byte reads exactly 15, the scope bit is clear and no END has to follow.
  EXPECT_EQ(gRootFormsetBuffer[28], 15);
  // Offset 29 is byte 2 of the REF at 27, the low byte of its prompt string id.
  EXPECT_EQ(gRootFormsetBuffer[29], 1) << "the formset's title";
}

// The release gives back every pool block a load took (the root formset's
// block with the links, GUIDs and scratch it carries among them), and a
// load again releases the previous one first: with database pages used,
// with a changed formset parsed instead, and with no database pages.
TEST_F(LoaderTest, ReleaseGivesBackEveryBlockOfTheLoad) {
  Bytes forms = FormsWith("subtitle text = 4;\ncheckbox varid = S.Flag, prompt = 4, help = 5, endcheckbox;");
  size_t checkbox = FindOp(forms, EFI_IFR_CHECKBOX_OP);
  // The second case differs from the first by one byte in the length the database names. That is
  // enough to drop the database page and have the formset parsed, so Parsed changes from 0 to 1.
  struct Case {
    const char* Name;
    bool Database;
    size_t Length;  // the package length the database names
    UINT64 Parsed;
  } cases[] = {
      {"database pages used", true, forms.size(), 0},
      {"formset changed since the database", true, forms.size() + 1, 1},
      {"no database", false, 0, 1},
  };
  // Published once before the loop: the list stays in the HII database for all cases, and only the
  // setup database and the tables change.
  Publish(forms);
  for (const Case& c : cases) {
    // Drops the database of the previous case, so that the case without a database really runs
    // without one.
    SetupDataFree();
    if (c.Database) ASSERT_EQ(LoadDescription(DatabaseFor(c.Length, checkbox)), EFI_SUCCESS) << c.Name;
    // The starting count is taken after the setup database is in memory. Its blocks belong to
    // neither the load nor the release and must not enter the comparison.
    size_t before = Platform_->core().LivePoolAllocations();
    ASSERT_EQ(SetupDataLoad(), EFI_SUCCESS) << c.Name;
    EXPECT_EQ(gDynamicPageCount, c.Parsed) << c.Name;
    size_t loaded = Platform_->core().LivePoolAllocations();
    EXPECT_GT(loaded, before) << c.Name;
    ASSERT_EQ(SetupDataLoad(), EFI_SUCCESS) << c.Name;
    // Equal counts after one load and after two mean that the second load returned as many blocks
    // as it took.
    EXPECT_EQ(Platform_->core().LivePoolAllocations(), loaded) << c.Name << ": the second load freed the first";
    SetupTablesRelease();
    // The variable caches have a release call of their own. Their blocks must be gone as well
    // before the count can be compared with the starting one.
    FreeVariableCaches();
    EXPECT_EQ(Platform_->core().LivePoolAllocations(), before) << c.Name;
  }
}

// The root formset's block (its REFs and the special pages' links) is told
// from the formsets' packages and from what lies around it; after the
// release there is none.
TEST_F(LoaderTest, TheRootFormsetBlockHoldsOnlyItsOwn) {
  Bytes forms = FormsWith("subtitle text = 4;\ncheckbox varid = S.Flag, prompt = 4, help = 5, endcheckbox;");
  ASSERT_EQ(LoadDescription(DatabaseFor(forms.size(), FindOp(forms, EFI_IFR_CHECKBOX_OP))), EFI_SUCCESS);
  Publish(forms);
  ASSERT_EQ(SetupDataLoad(), EFI_SUCCESS);
  ASSERT_EQ(gFormsetCount, 2u);
  // The address is kept because the release ends the block's life. Afterwards it serves as a plain
  // value to ask about and is not read through.
  const UINT8* root = gRootFormsetBuffer;
  const UINT8* package = gFormsets[0].FormsPackage;
  // The cases stand on both edges of the block: offset 0 and size minus 1 belong to it, the byte
  // before does not. A formset's package is a separate pool block and must be told apart from it
  // at both ends.
  struct Case {
    const char* Name;
    const UINT8* At;
    bool Inside;
  } cases[] = {
      {"the root formset's start", root, true},
      {"its first REF", root + 27, true},
      {"its last byte", root + gRootFormsetSize - 1, true},
      {"the byte before it", root - 1, false},
      {"far past it", root + 65536, false},
      {"a formset's package", package, false},
      {"a formset's last byte", package + forms.size() - 1, false},
      {"null", nullptr, false},
  };
  for (const Case& c : cases) EXPECT_EQ(InRootFormsetBlock(c.At), c.Inside) << c.Name;
  SetupTablesRelease();
  EXPECT_FALSE(InRootFormsetBlock(root + 27)) << "released";
}

// Two drivers publish the same formset (one GUID, class and subclass) with
// other second forms: each database page goes to the first formset whose
// stream holds its form, and both formsets keep their database pages.
TEST_F(LoaderTest, PagesOfOneClassGoToTheFormsetHoldingTheirForm) {
  // Each formset gets form 1 from the common source plus one further form with the given id, so
  // that the two streams differ in that id alone.
  auto withForm = [](int second) {
    return CompileForms(Source("", "subtitle text = 4;",
                               "  form formid = " + std::to_string(second) +
                                   ", title = STRING_TOKEN(3);\n  subtitle text = 4;\n  endform;"));
  };
  Bytes first = withForm(2), second = withForm(3);
  // Both formsets are measured against the single package length of class 1. With different
  // lengths, one of them would count as changed and be parsed, and the choice by form id would not
  // be reached.
  ASSERT_EQ(first.size(), second.size());
  // Pages 2 and 3 name forms 3 and 2, the reverse of the publishing order. Giving pages out in the
  // order of the formsets would therefore fail here.
  ASSERT_EQ(LoadDescription("database root-formset=0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0\n"
                            "class 0 guid=0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0\n"
                            "class 1 guid=01020304-0506-0708-090A-0B0C0D0E0F10 package-length=" +
                            std::to_string(first.size()) + "\n" + formstest::VariableLines(2, 4) +
                            "page 0 class=0\n"
                            "page 1 class=1 form=1 title=3 parent=0\n"
                            "page 2 class=1 form=3 title=3 parent=1\n"
                            "page 3 class=1 form=2 title=3 parent=1\n"
                            "page 4 class=1 form=9 title=3 parent=1\n"
                            "control page=0 type=goto dest=1 opcode=27\n"),
            EFI_SUCCESS);
  // The order of the two calls matters: it makes the formset with form 2 the first in the table,
  // which decides who gets the page of the shared form 1.
  EFI_HII_HANDLE a = Publish(first), b = Publish(second);
  ASSERT_EQ(SetupDataLoad(), EFI_SUCCESS);
  EXPECT_EQ(gDynamicPageCount, 0u) << "both formsets take database pages";
  struct Case {
    UINTN Page;
    UINT64 Handle;
  } cases[] = {{1, reinterpret_cast<UINT64>(a)},  // both hold form 1: the first
               {2, reinterpret_cast<UINT64>(b)},
               {3, reinterpret_cast<UINT64>(a)},
               {4, kPageHandleNone}};  // no formset holds form 9
  for (const Case& c : cases) EXPECT_EQ(UINT64(MergedPage(c.Page)->HiiHandle), c.Handle) << "page " << c.Page;
}

// Lists exported in turn through one buffer give the same forms packages
// as exports of their own; the buffer grows only for a larger list.
TEST_F(LoaderTest, ExportsThroughOneBufferGrowItOnlyForLargerLists) {
  Bytes small = FormsWith("subtitle text = 4;");
  Bytes large = FormsWith("subtitle text = 4;\ncheckbox varid = S.Flag, prompt = 4, help = 5, endcheckbox;");
  // The larger list comes first. The buffer then has room for both lists after it, and growth is
  // expected once, from empty to the size of the first.
  EFI_HII_HANDLE handles[] = {Publish(large), Publish(small), Publish(Bytes{})};
  EXPORT_BUFFER buffer{};
  struct Case {
    EFI_HII_HANDLE Handle;
    const Bytes* Forms;  // null: no forms package
    bool Grows;
  } cases[] = {{handles[0], &large, true}, {handles[1], &small, false}, {handles[2], nullptr, false}};
  for (const Case& c : cases) {
    // Compared by address below. That is reliable because a growing buffer allocates its new block
    // before it frees the old one, so the two addresses cannot be the same.
    const UINT8* before = buffer.Base;
    UINT64 size = 0, ownSize = 0;
    // The result is a block of its own and not a pointer into the buffer, so the next export may
    // overwrite the buffer while the copy stays valid. The caller frees both.
    UINT8* copy = FormsetExportFormsInto(&buffer, c.Handle, &size);
    UINT8* own = FormsetExportForms(c.Handle, &ownSize);
    EXPECT_EQ(buffer.Base != before, c.Grows);
    // The export itself works for this list; it is the search for a forms package that finds none.
    // Both functions then return null and leave nothing to free.
    if (c.Forms == nullptr) {
      EXPECT_EQ(copy, nullptr);
      EXPECT_EQ(own, nullptr);
      continue;
    }
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(Bytes(copy, copy + c.Forms->size()), *c.Forms);
    EXPECT_EQ(Bytes(own, own + c.Forms->size()), *c.Forms);
    EXPECT_EQ(size, ownSize) << "the list's exported size";
    EXPECT_EQ(size, 20 + c.Forms->size() + 4);
    PoolFree(copy);
    PoolFree(own);
  }
  // A missing buffer gives null even with a good handle, and the optional size pointer may be null
  // too.
  EXPECT_EQ(FormsetExportFormsInto(nullptr, handles[0], nullptr), nullptr);
  PoolFree(buffer.Base);
}

// The controls of a page that follow one another in the database's block
// sit in the control table at 8-byte slots as single appends put them,
// with zeros between them whatever the database's padding holds.
TEST_F(LoaderTest, DatabaseControlsKeepTheirSlotsAndZeroPadding) {
  // The three added checkboxes carry extra fields, width and std, which make their records end off
  // an 8-byte boundary. The gap up to the next slot is what this test looks at.
  Bytes forms = FormsWith("subtitle text = 4;\ncheckbox varid = S.Flag, prompt = 4, help = 5, endcheckbox;");
  size_t checkbox = FindOp(forms, EFI_IFR_CHECKBOX_OP);
  std::string control =
      "control page=1 type=checkbox var=1 question=0x40 prompt=4 help=5 width=1 std=1 opcode=" +
      std::to_string(checkbox) + "\n";
  Bytes db = formstest::BuildDatabase(DatabaseFor(forms.size(), checkbox) + control + control + control);
  SETUP_DATA_HEADER header;
  // The header follows a GUID at the start of the database, and the control block's offset counts
  // from the header. Both have to be added to find the block.
  memcpy(&header, db.data() + sizeof(EFI_GUID), sizeof header);
  size_t block = sizeof(EFI_GUID) + header.ControlBlockOffset;
  // The spacer at 0, the goto of the root page, the checkbox of the page
  // and the three padded ones.
  std::vector<size_t> at{0};
  // Five steps give six offsets: at[0] is the spacer, at[1] the goto, at[2] the plain checkbox and
  // at[3] to at[5] the padded ones. Each step moves on by the record's size rounded up to its
  // slot, not by the bare size.
  for (int i = 0; i < 5; i++) {
    CONTROL_RECORD c;
    memcpy(&c, db.data() + block + at.back(), sizeof c);
    at.push_back(at.back() + ControlRecordSlot(ControlRecordSize(&c)));
  }
  CONTROL_RECORD first;
  memcpy(&first, db.data() + block + at[3], sizeof first);
  size_t size = ControlRecordSize(&first);
  // Without a gap behind the records the zero checks below would compare empty ranges and prove
  // nothing.
  ASSERT_NE(size % 8, 0u) << "the checkbox records are padded";
  for (int i = 3; i < 6; i++) {
    // Fills just the bytes between a record's end and its slot's end with a non-zero value. If the
    // load copied whole slots as they are, these bytes would show up in the control table.
    std::fill(db.begin() + block + at[i] + size, db.begin() + block + at[i] + ControlRecordSlot(size), 0xEE);
  }
  ASSERT_EQ(Load(db), EFI_SUCCESS);
  Publish(forms);
  ASSERT_EQ(SetupDataLoad(), EFI_SUCCESS);
  ASSERT_EQ(gDynamicPageCount, 0u) << "the database page is used";
  // The plain checkbox from DatabaseFor sits at position 0 and the three padded ones follow, which
  // is why the checks start at position 1.
  ASSERT_EQ(MergedPage(1)->ControlCount, 4u);
  const UINT8* c0 = reinterpret_cast<const UINT8*>(Control(1, 1));
  for (UINTN i = 0; i < 3; i++) {
    const UINT8* c = reinterpret_cast<const UINT8*>(Control(1, 1 + i));
    // Distances are measured from the first padded record, so control 2 must begin exactly two
    // slots behind it.
    EXPECT_EQ(size_t(c - c0), i * ControlRecordSlot(size)) << "control " << i;
    EXPECT_EQ((c - gSetupControlBlob) % 8, 0) << "control " << i;
    EXPECT_EQ(Bytes(c + size, c + ControlRecordSlot(size)), Bytes(ControlRecordSlot(size) - size, 0)) << "control " << i;
    EXPECT_EQ(UINT64(Control(1, 1 + i)->Opcode), reinterpret_cast<UINT64>(gFormsets[0].FormsPackage + checkbox));
  }
}

// A page's controls copied as one run or as several (a control of another
// page between them in the database's block) land alike: one after another
// at 8-byte slots, zeros between them whatever the database's padding
// holds, each relocated.
TEST_F(LoaderTest, APagesControlsLandAlikeInOneRunOrSeveral) {
  Bytes forms = FormsWith("subtitle text = 4;\ncheckbox varid = S.Flag, prompt = 4, help = 5, endcheckbox;");
  size_t checkbox = FindOp(forms, EFI_IFR_CHECKBOX_OP);
  auto control = [&](int page) {
    return "control page=" + std::to_string(page) +
           " type=checkbox var=1 question=0x40 prompt=4 help=5 width=1 std=1 opcode=" + std::to_string(checkbox) +
           "\n";
  };
  // Order lists the pages in the order their checkboxes lie in the database's block. In the last
  // case no two neighbours share a page, so page 1 gets four controls and page 2 three, each from
  // a run of its own.
  struct Case {
    const char* Name;
    std::vector<int> Order;  // the page of each checkbox in the database's block
  } cases[] = {
      {"one run", {1, 1, 1, 1, 2}},
      {"two runs", {1, 1, 2, 1, 1}},
      {"a run of one each", {1, 2, 1, 2, 1, 2, 1}},
  };
  Publish(forms);
  for (const Case& c : cases) {
    // Takes down the tables of the previous case before another database is loaded. The published
    // formset stays, as it was published once for all cases.
    SetupTablesRelease();
    std::string description = "database root-formset=0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0\n"
                              "class 0 guid=0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0\n"
                              "class 1 guid=01020304-0506-0708-090A-0B0C0D0E0F10 package-length=" +
                              std::to_string(forms.size()) + "\n" + formstest::VariableLines(2, 4) +
                              "page 0 class=0\n"
                              "page 1 class=1 form=1 title=3 parent=0\n"
                              "page 2 class=1 form=1 title=3 parent=1\n"
                              "control page=0 type=goto dest=1 opcode=27\n";
    for (int page : c.Order) description += control(page);
    Bytes db = formstest::BuildDatabase(description);
    SETUP_DATA_HEADER header;
    memcpy(&header, db.data() + sizeof(EFI_GUID), sizeof header);
    size_t block = sizeof(EFI_GUID) + header.ControlBlockOffset;
    // Garbage in the padding of every record: the spacer, the goto, then
    // the checkboxes.
    size_t at = 0, size = 0;
    // The spacer and the goto come before the checkboxes, hence the 2. When the loop ends, size
    // holds the size of the last record, a checkbox; all checkboxes here have the same fields, so
    // it serves for each of them.
    for (size_t i = 0; i < 2 + c.Order.size(); i++) {
      CONTROL_RECORD r;
      memcpy(&r, db.data() + block + at, sizeof r);
      size = ControlRecordSize(&r);
      std::fill(db.begin() + block + at + size, db.begin() + block + at + ControlRecordSlot(size), 0xEE);
      at += ControlRecordSlot(size);
    }
    ASSERT_NE(size % 8, 0u) << c.Name << ": the checkbox records are padded";
    ASSERT_EQ(Load(db), EFI_SUCCESS) << c.Name;
    ASSERT_EQ(SetupDataLoad(), EFI_SUCCESS) << c.Name;
    ASSERT_EQ(gDynamicPageCount, 0u) << c.Name << ": the database pages are used";
    // Both pages belong to class 1 and form 1, so they go to the same formset and their controls
    // are relocated against the same package.
    for (UINTN page : {1u, 2u}) {
      UINTN want = std::count(c.Order.begin(), c.Order.end(), int(page));
      ASSERT_EQ(MergedPage(page)->ControlCount, want) << c.Name;
      const UINT8* c0 = reinterpret_cast<const UINT8*>(Control(page, 0));
      for (UINTN i = 0; i < want; i++) {
        const UINT8* r = reinterpret_cast<const UINT8*>(Control(page, i));
        // In the case with two runs, page 1's third checkbox lies behind one of page 2 in the
        // database. In the table it must still follow its page's second one directly, at two slots
        // from the start.
        EXPECT_EQ(size_t(r - c0), i * ControlRecordSlot(size)) << c.Name << " page " << page << " control " << i;
        EXPECT_EQ((r - gSetupControlBlob) % 8, 0) << c.Name << " page " << page << " control " << i;
        EXPECT_EQ(Bytes(r + size, r + ControlRecordSlot(size)), Bytes(ControlRecordSlot(size) - size, 0))
            << c.Name << " page " << page << " control " << i;
        EXPECT_EQ(UINT64(Control(page, i)->Opcode), reinterpret_cast<UINT64>(gFormsets[0].FormsPackage + checkbox))
            << c.Name << " page " << page << " control " << i;
      }
    }
  }
}

TEST_F(LoaderTest, DatabaseConditionBeforeItsQuestionIsRelocated) {
  // Conditions enclose their questions: the offset from the opcode is
  // negative and wraps around in the record.
  Bytes forms = FormsWith("subtitle text = 4;\ncheckbox varid = S.Flag, prompt = 4, help = 5, endcheckbox;");
  size_t checkbox = FindOp(forms, EFI_IFR_CHECKBOX_OP), subtitle = FindOp(forms, EFI_IFR_SUBTITLE_OP);
  ASSERT_LT(subtitle, checkbox);
  // Unsigned arithmetic stands in for a negative offset. Were the subtitle 9 bytes before the
  // checkbox, the stored value would be 2 to the 64th minus 9, and adding it to the opcode's
  // position wraps round to 9 bytes before it.
  uint64_t back = static_cast<uint64_t>(0) - (checkbox - subtitle);
  ASSERT_EQ(LoadDescription(DatabaseFor(forms.size(), checkbox, back)), EFI_SUCCESS);
  Publish(forms);
  ASSERT_EQ(SetupDataLoad(), EFI_SUCCESS);
  EXPECT_EQ(gDynamicPageCount, 0u) << "the database page is used";
  // The subtitle is no condition; it is just a whole opcode in front of the checkbox, which makes
  // it a valid target for checking the address.
  EXPECT_EQ(UINT64(Control(1, 0)->Condition), reinterpret_cast<UINT64>(gFormsets[0].FormsPackage + subtitle));
}

TEST_F(LoaderTest, RootLinkConditionOffsetIsNotKept) {
  // The root formset holds nothing but its REFs: a condition offset stored
  // with a root-page control leads nowhere and is not followed.
  Bytes forms = FormsWith("subtitle text = 4;\ncheckbox varid = S.Flag, prompt = 4, help = 5, endcheckbox;");
  std::string db = DatabaseFor(forms.size(), FindOp(forms, EFI_IFR_CHECKBOX_OP));
  // The first match is the root page's goto, whose line stands before the checkbox's line in the
  // description.
  size_t at = db.find("opcode=27");
  ASSERT_NE(at, std::string::npos);
  // The searched text is nine characters long, so the condition lands directly behind it, on the
  // goto's own line.
  db.insert(at + 9, " condition=40");
  ASSERT_EQ(LoadDescription(db), EFI_SUCCESS);
  Publish(forms);
  ASSERT_EQ(SetupDataLoad(), EFI_SUCCESS);
  const PAGE_RECORD* root = MergedPage(0);
  ASSERT_EQ(root->ControlCount, 1u);
  CONTROL_RECORD* link = reinterpret_cast<CONTROL_RECORD*>(gSetupControlBlob + PageControlOffset(root, 0));
  // The opcode offset of the same control is still honoured; the condition alone is dropped.
  EXPECT_EQ(UINT64(link->Opcode), reinterpret_cast<UINT64>(gRootFormsetBuffer + 27));
  EXPECT_EQ(UINT64(link->Condition), 0u);
  // A control without a condition evaluates as shown, so the link stays visible on the root page.
  EXPECT_EQ(ControlEvalConditions(link), kConditionShown);
}

// A GUID opcode whose last byte reads as an opcode just before the final
// END: a database opcode offset there names no whole opcode of the stream
// (read from there, its length would run past the package). The database
// page is not used: the formset is parsed, and nothing past the package
// is read.
struct TailCase {
  const char* Name;
  uint8_t Opcode;
  // Written into the control's description in place of its variable reference, so these controls
  // name no variable.
  uint32_t Flags;
  const char* Type = "checkbox";
};
// GoogleTest finds this function through the parameter's type and prints the case's name in its
// messages instead of the raw bytes of the struct.
void PrintTo(const TailCase& c, std::ostream* os) { *os << c.Name; }

class OpcodeAtThePackageTail : public LoaderTest, public ::testing::WithParamInterface<TailCase> {};

TEST_P(OpcodeAtThePackageTail, IsReadWithinThePackage) {
  Bytes forms = FormsWith("subtitle text = 4;\ncheckbox varid = S.Flag, prompt = 4, help = 5, endcheckbox;");
  Bytes guid(20, 0);
  guid[0] = EFI_IFR_GUID_OP;
  guid[1] = 20;
  guid[19] = GetParam().Opcode;
  // The last two bytes are the END that closes the formset. The new opcode goes in front of it, so
  // the stream remains well formed when it is walked from its start.
  forms.insert(forms.end() - 2, guid.begin(), guid.end());
  // The package header keeps the length in its first three bytes, low byte first, and the type in
  // the fourth. The length must grow with the inserted opcode or the package would end too early.
  forms[0] = uint8_t(forms.size());
  forms[1] = uint8_t(forms.size() >> 8);
  forms[2] = uint8_t(forms.size() >> 16);
  // Three bytes from the end is the last byte of the GUID opcode, with the 2-byte END behind it.
  // Read as an opcode there, END's code 0x29 would become the length: 41 bytes where 3 are left.
  std::string db = DatabaseFor(forms.size(), forms.size() - 3);
  size_t var = db.find(" var=1");
  ASSERT_NE(var, std::string::npos);
  db.replace(var, 6, " flags=" + std::to_string(GetParam().Flags));
  size_t type = db.find("type=checkbox");
  ASSERT_NE(type, std::string::npos);
  // Skips the five characters of "type=" and replaces the eight of "checkbox" with the case's
  // control type.
  db.replace(type + 5, 8, GetParam().Type);
  ASSERT_EQ(LoadDescription(db), EFI_SUCCESS);
  Publish(forms);
  ASSERT_EQ(SetupDataLoad(), EFI_SUCCESS);
  EXPECT_EQ(gDynamicPageCount, 1u) << "the formset is parsed instead";
  const UINT8* package = gFormsets[0].FormsPackage;
  size_t checked = 0;
  // Starts at 1 because the root page's links point into the root formset's buffer and not into
  // this package.
  for (UINTN id = 1; id < gSetupPageTable->Count; id++) {
    // Leaves out pages not bound to this formset, such as the database page that was dropped.
    if (MergedPage(id)->HiiHandle != gFormsets[0].HiiHandle) continue;
    for (UINTN i = 0; i < MergedPage(id)->ControlCount; i++) {
      const UINT8* op = reinterpret_cast<const UINT8*>(Control(id, i)->Opcode);
      if (op == nullptr) continue;
      // Fatal, since the next check reads the opcode's length byte through this pointer. Offset 4
      // is the first place behind the package header where an opcode can start.
      ASSERT_GE(op, package + 4);
      EXPECT_LE(op + (op[1] & 0x7F), package + forms.size()) << "every control names a whole opcode";
      checked++;
    }
  }
  // Guards against a loop that passes because it found no controls to look at.
  EXPECT_GE(checked, 2u) << "the subtitle and the checkbox";
}

// Each case puts another opcode at the tail, and the REF case also needs a goto control. The case
// names become part of the test names, for which GoogleTest accepts letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Tails, OpcodeAtThePackageTail,
                         ::testing::Values(TailCase{"QuestionVarstore", EFI_IFR_ONE_OF_OP, 0},
                                           TailCase{"RefreshGroup", EFI_IFR_REFRESH_ID_OP, CONTROL_FLAG_REFRESH_ID},
                                           TailCase{"CrossFormsetRef", EFI_IFR_REF_OP, 0, "goto"}),
                         [](const ::testing::TestParamInfo<TailCase>& i) { return std::string(i.param.Name); });

struct ChangedCase {
  const char* Name;
  int LengthDelta;
  int OpcodeDelta;  // from the checkbox; pushed past the package when large
  int64_t Condition = 0;  // from the checkbox (0: none); below the package start when very negative
};
void PrintTo(const ChangedCase& c, std::ostream* os) { *os << c.Name; }

class ChangedFormset : public LoaderTest, public ::testing::WithParamInterface<ChangedCase> {};

TEST_P(ChangedFormset, IsParsedAndItsDatabasePageDropped) {
  Bytes forms = FormsWith("subtitle text = 4;\ncheckbox varid = S.Flag, prompt = 4, help = 5, endcheckbox;");
  size_t checkbox = FindOp(forms, EFI_IFR_CHECKBOX_OP);
  // The opcode offset is summed as an unsigned value: where a negative delta takes it below zero,
  // it wraps to a very large offset. The negative condition is cast the same way and reaches the
  // database as a huge number.
  ASSERT_EQ(LoadDescription(DatabaseFor(forms.size() + GetParam().LengthDelta, checkbox + GetParam().OpcodeDelta,
                                        static_cast<uint64_t>(GetParam().Condition))),
            EFI_SUCCESS);
  EFI_HII_HANDLE h = Publish(forms);
  ASSERT_EQ(SetupDataLoad(), EFI_SUCCESS);
  EXPECT_EQ(gDynamicPageCount, 1u);
  ASSERT_EQ(gSetupPageTable->Count, 3u) << "root, the dropped database page, the parsed page";
  // The dropped page keeps its place in the table, without a handle and without controls, so that
  // page ids from the database do not shift. The parsed page is added behind it as page 2.
  EXPECT_EQ(UINT64(MergedPage(1)->HiiHandle), kPageHandleNone);
  EXPECT_EQ(MergedPage(1)->ControlCount, 0u);
  EXPECT_EQ(UINT64(MergedPage(2)->HiiHandle), reinterpret_cast<UINT64>(h));
  EXPECT_EQ(MergedPage(2)->PageId, 2);
  EXPECT_EQ(Types(MergedPage(2)), (std::vector<uint16_t>{8, 10}));
}

// The first case alone changes the package length. The others pass the length comparison, so it is
// the range checks on the opcode and condition offsets that must reject the page.
INSTANTIATE_TEST_SUITE_P(Changes, ChangedFormset,
                         ::testing::Values(ChangedCase{"PackageLengthDiffers", 1, 0},
                                           ChangedCase{"OpcodeOffsetOutsideThePackage", 0, 0x10000},
                                           ChangedCase{"OpcodeOffsetInsideTheHeader", 0, -static_cast<int>(1000)},
                                           ChangedCase{"ConditionBeforeThePackage", 0, 0, -100000},
                                           ChangedCase{"ConditionPastThePackage", 0, 0, 100000}),
                         [](const ::testing::TestParamInfo<ChangedCase>& i) { return std::string(i.param.Name); });

TEST_F(LoaderTest, ReferenceToAnotherFormsetIsResolved) {
  std::string goto3 = std::string("goto formsetguid = ") +
                      "{0x0A0B0C0D, 0x0506, 0x0708, {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10}}" +
                      ", formid = 1, question = 0x77, prompt = 4, help = 5;";
  // The formset with the goto is published first, so the page it leads to belongs to a formset
  // that comes later in the table.
  Publish(FormsWith(goto3));
  Publish(FormsWith("checkbox questionid = 0x77, varid = S.Flag, prompt = 4, help = 5, endcheckbox;",
                    "{0x0A0B0C0D, 0x0506, 0x0708, {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10}}"));
  ASSERT_EQ(SetupDataLoad(), EFI_SUCCESS);
  const CONTROL_RECORD* ref = Control(1, 0);
  EXPECT_EQ(ref->Type, 1);
  // The REF names its target by GUID and form id; the page id comes from looking up the other
  // formset's page.
  EXPECT_EQ(ref->DestinationPageId, 2) << "the other formset's form 1";
  EXPECT_EQ(ref->TargetQuestionId, 0x77);
  EXPECT_EQ(MergedPage(2)->ParentPageId, 1) << "the found page hangs under the REF's page";
  EXPECT_EQ(FindPageByFormsetForm(&kOtherFormset, 1), 2);
  // Form 9 does not exist there, and page id 0 stands for "no such page".
  EXPECT_EQ(FindPageByFormsetForm(&kOtherFormset, 9), 0);
}

TEST_F(LoaderTest, ReleasePointsTheTablesBackAtTheDatabase) {
  ASSERT_EQ(LoadDescription(formstest::Description(formstest::VariableLines(3, 4))), EFI_SUCCESS);
  // Remembers the database's own page table, to tell it from the merged one after the load and to
  // find it again after the release.
  SETUP_DATA_LIST* dbPages = gSetupPageTable;
  Publish(FormsWith("subtitle text = 4;"));
  ASSERT_EQ(SetupDataLoad(), EFI_SUCCESS);
  EXPECT_NE(gSetupPageTable, dbPages);
  EXPECT_EQ(GetVariableCount(), 5u) << "three of the database, Setup and S";
  // The formset's variables are added behind the three of the database, so index 3 is the first of
  // them. Twelve bytes cover five 16-bit characters and the terminator, which makes this a
  // comparison of the whole name.
  EXPECT_EQ(memcmp(GetVariableRecord(3)->Name, u"Setup", 12), 0) << "database indices stay";
  ASSERT_EQ(SetupTablesRelease(), EFI_SUCCESS);
  EXPECT_EQ(gSetupPageTable, dbPages);
  EXPECT_EQ(GetVariableCount(), 3u);
  EXPECT_EQ(gFormsets, nullptr);
  EXPECT_EQ(gFormsetCount, 0u);
}

// The counter works as a cursor. The first call looks for match number 0 and moves the counter to
// 1; the second looks for match number 1, finds none, returns all ones and leaves the counter
// where it is.
TEST_F(LoaderTest, ListsFoundByTheirGuid) {
  Publish(Bytes{});
  EFI_HII_HANDLE wanted = Publish(Bytes{}, &gSetupPackageListGuid);
  Publish(Bytes{});
  UINTN occurrence = 0;
  EXPECT_EQ(HiiFindListByGuid(&occurrence), wanted);
  EXPECT_EQ(occurrence, 1u);
  EXPECT_EQ(HiiFindListByGuid(&occurrence), reinterpret_cast<EFI_HII_HANDLE>(~static_cast<UINTN>(0)));
  EXPECT_EQ(occurrence, 1u);
}

TEST_F(LoaderTest, ClassAndSubclassAreRead) {
  std::string ext = "0x22, 0xA4, 0x01, 0x49, 0x34, 0x60, 0x17, 0x46, 0x92, 0xC5, 0x0A, 0xB8, 0x06, 0x1F, 0x11, 0xD1";
  // Each extension is a GUID opcode of 21 bytes: 2 of header, 16 of GUID, then at offset 18 the
  // kind (3 for class, 4 for subclass) and at 19 a 16-bit value, low byte first. So 0x34, 0x12
  // reads as 0x1234.
  Bytes forms = CompileForms(Source("opcode 0x5F {" + ext + ", 3, 0x09, 0x00};\nopcode 0x5F {" + ext + ", 4, 0x34, 0x12};",
                                    "subtitle text = 4;"));
  Publish(forms);
  ASSERT_EQ(SetupDataLoad(), EFI_SUCCESS);
  EXPECT_EQ(gFormsets[0].Class, 9);
  EXPECT_EQ(gFormsets[0].Subclass, 0x1234);
  FORMSET_CLASS_RECORD want{kFormsetGuid, 9, 0x1234};
  EXPECT_EQ(FormsetFindIndex(&want, 9, 0x1234, 1), 0u);
  // With one published formset the root's index is 1, and that index is the answer whenever
  // nothing matches.
  EXPECT_EQ(FormsetFindIndex(&want, 9, 0x1234, 2), 1u) << "no form 2: the root";
  // The class and subclass are taken from the arguments; from the record only the GUID is used.
  // The record still says class 9 here, yet the look-up fails.
  EXPECT_EQ(FormsetFindIndex(&want, 0, 0, 1), 1u) << "other class: the root";
}

TEST_F(LoaderTest, FormIndexAnswersAsTheStreamWalk) {
  // The forms come in the order 1, 7, 3, so the answers cannot depend on ascending ids.
  Bytes forms = CompileForms(Source("", "subtitle text = 4;",
                                    "  form formid = 7, title = STRING_TOKEN(3);\n  endform;\n"
                                    "  form formid = 3, title = STRING_TOKEN(3);\n  endform;"));
  // Has the same GUID and class but holds form 1 alone, so only the form list can tell the two
  // packages apart.
  Bytes other = CompileForms(Source("", "subtitle text = 4;"));
  Publish(forms);
  ASSERT_EQ(SetupDataLoad(), EFI_SUCCESS);
  ASSERT_EQ(gFormsetCount, 2u);
  FORMSET_CLASS_RECORD want{kFormsetGuid, gFormsets[0].Class, gFormsets[0].Subclass};
  struct Case {
    UINT16 FormId;
    UINTN Formset;
  } cases[] = {{1, 0}, {7, 0}, {3, 0}, {2, 1}, {0, 1}, {0xFFFF, 1}};
  // The same questions are asked first by walking the stream and then through the index. Index 1
  // is the root, the expected answer for ids that no formset holds, including 0 and 0xFFFF.
  for (bool indexed : {false, true}) {
    if (indexed) FormsetFormIndexOpen();
    for (const Case& c : cases) {
      EXPECT_EQ(FormsetFindIndex(&want, want.Class, want.Subclass, c.FormId), c.Formset)
          << "form " << c.FormId << (indexed ? " with the index" : " walked");
    }
  }
  // A formset whose package is replaced while the index is open is walked.
  UINT8* kept = gFormsets[0].FormsPackage;
  // The index remembers the package pointer it was built from. With another pointer in the record
  // its list no longer counts, and the stream is walked instead.
  gFormsets[0].FormsPackage = other.data();
  EXPECT_EQ(FormsetFindIndex(&want, want.Class, want.Subclass, 7), 1u) << "form 7 is gone";
  EXPECT_EQ(FormsetFindIndex(&want, want.Class, want.Subclass, 1), 0u);
  // The replacement bytes belong to a local vector, so the record must get its own block back
  // before the tables are released. With the old pointer the indexed list applies again.
  gFormsets[0].FormsPackage = kept;
  EXPECT_EQ(FormsetFindIndex(&want, want.Class, want.Subclass, 7), 0u);
  FormsetFormIndexClose();
  EXPECT_EQ(FormsetFindIndex(&want, want.Class, want.Subclass, 3), 0u) << "closed: walked again";
}

TEST_F(LoaderTest, ControlDefaultsFillTheDefaultImages) {
  // Thirty database variables first: the formset's store gets an index
  // that is reached through configuration routing.
  ASSERT_EQ(LoadDescription(formstest::Description(formstest::VariableLines(30, 4))), EFI_SUCCESS);
  Publish(FormsWith("numeric varid = S.U16, prompt = 4, help = 5, flags = NUMERIC_SIZE_2, minimum = 0, maximum = 900,\n"
                    " default = 300, default = 600, defaultstore = MANUFACTURING, endnumeric;\n"
                    "checkbox varid = S.Flag, prompt = 4, help = 5, flags = CHECKBOX_DEFAULT, endcheckbox;"));
  ASSERT_EQ(SetupDataLoad(), EFI_SUCCESS);
  int s = -1;
  for (UINTN i = 0; i < GetVariableCount(); i++)
    if (std::u16string(GetVariableRecord(i)->Name) == u"S") s = static_cast<int>(i);
  // Checked before s is used as an index into the cache array, which is ordered like the variable
  // table.
  ASSERT_GE(s, 0);
  // One pass collects the standard defaults and one the manufacturing defaults, from the same
  // controls.
  for (UINTN flags : {UINTN{0}, kCollectManufacturingDefaults}) {
    VARIABLE_CACHE_ENTRY* cache = nullptr;
    ASSERT_EQ(CollectControlDefaults(&cache, flags), EFI_SUCCESS);
    ASSERT_NE(cache, nullptr);
    ASSERT_GE(cache[s].Size, 16u);
    const uint8_t* image = static_cast<const uint8_t*>(cache[s].Image);
    uint16_t u16;
    // The 16-bit field starts at offset 1 of the store and is therefore unaligned, so it is copied
    // out instead of being read through a pointer.
    memcpy(&u16, image + 1, 2);
    EXPECT_EQ(u16, flags ? 600 : 300);
    // The checkbox sits at offset 15, so the image has to be at least 16 bytes long. Its flag sets
    // the standard default only, and the manufacturing image stays 0 there.
    EXPECT_EQ(image[15], flags ? 0 : 1) << "the checkbox's default of that set";
    FreeVariableCacheArray(&cache, GetVariableCount());
  }
  EXPECT_EQ(CollectControlDefaults(nullptr, 0), EFI_INVALID_PARAMETER);
}

TEST_F(LoaderTest, StringColumnsOfAFormsetString) {
  // The second string has two lines, of two and six characters. Its widest line must therefore be
  // at least six columns, and less than the text measured as a whole.
  std::string uni = "#langdef en-US \"English\"\n#string STR_ONE #language en-US \"Hello\"\n"
                    "#string STR_TWO #language en-US \"ab\\r\\nabcdef\"\n";
  vfrc::VfrCompiler c;
  ASSERT_TRUE(c.Compile({vfrc::SourceText{"t.vfr", Source("", "subtitle text = STRING_TOKEN(STR_ONE);")}},
                        {vfrc::SourceText{"t.uni", uni}}))
      << c.Error();
  Bytes list = c.PackageList(kListGuid);
  EFI_HII_HANDLE h = nullptr;
  // The list comes straight from the compiler with its string package included, because the checks
  // below need real strings behind the ids.
  ASSERT_EQ(Db()->NewPackageList(Db(), (EFI_HII_PACKAGE_LIST_HEADER*)list.data(), nullptr, &h), EFI_SUCCESS);
  SetVar(u"PlatformLang", formstest::kGlobalGuid, Bytes{'e', 'n', '-', 'U', 'S', 0});
  // The cached platform language has to be refreshed after the variable is set, before strings are
  // fetched in that language.
  RefreshPlatformLangCache();
  ASSERT_EQ(HiiLocateProtocols(), EFI_SUCCESS);
  UINTN one = HiiStringColumns(h, 1);
  EXPECT_GE(one, 5u) << "five characters take at least five columns";
  UINTN two = HiiStringMaxLineColumns(h, 2);
  EXPECT_GE(two, 6u);
  EXPECT_LT(two, HiiStringColumns(h, 2)) << "the widest line is narrower than the whole text";
  EXPECT_EQ(HiiStringColumns(h, 0xFFFF), 0u);
  // A new string in every engine language takes the first new id.
  CHAR16 code[] = u"en-US";
  LANGUAGE_ENTRY languages[2] = {};
  // Both entries name the same language, so the string is stored for each entry in turn while a
  // single id must come back.
  languages[0].WideCode = code;
  languages[1].WideCode = code;
  EngineLanguageList = languages;
  EngineLanguageCount = 2;
  // Id 0 asks for a new string. The call further down passes an existing id and gets the same id
  // back.
  EFI_STRING_ID id = HiiStoreStringAllLanguages(h, 0, u"Stored");
  EXPECT_NE(id, 0);
  EXPECT_NE(id, 0xFFFF);
  CHAR16* back = HiiFetchString(h, id, nullptr);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(std::u16string(back), u"Stored");
  // The fetched text is a pool block that the caller owns.
  PoolFree(back);
  EXPECT_EQ(HiiStoreStringAllLanguages(h, 1, u"Changed"), 1) << "an existing id stays";
  // The list points at arrays local to this test, so the globals must be cleared before they go
  // out of scope.
  EngineLanguageList = nullptr;
  EngineLanguageCount = 0;
  EXPECT_EQ(HiiStringColumns(h, 77), 0u) << "a missing string";
}

}  // namespace
}  // namespace ifrtest
