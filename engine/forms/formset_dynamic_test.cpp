// Tests of forms packages that drivers publish or remove while setup runs:
// the notifications queued, their coalescing, a formset added with the next
// page ids and its variables cached, a removed one keeping its page ids, and
// "DynamicPageCount".
#include "engine/forms/formset_dynamic.h"

#include "engine/forms/formset_loader.h"
#include "engine/forms/package_change_queue.h"
#include "engine/forms/setup_pages.h"
#include "engine/forms/testing/ifr_test_support.h"
#include "engine/forms/variable_cache.h"
#include "uefi/protocol/hii_database.h"

#include <set>

namespace ifrtest {
namespace {

// Exercises run-time formset changes against the global setup tables. The fixture publishes one
// formset and loads it, which gives page 1; the tests then publish, remove or report package lists
// and let the change queue bring the tables up to date. Publishing fills the queue and leaves the
// tables alone until ApplyPackageChangeQueue runs, so tests can look at the state before and
// after. One test also swaps the platform's FreePool for a recording one, to show which packages
// stay allocated.
const char kSecondGuid[] = "{0x0A0B0C0D, 0x0506, 0x0708, {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10}}";
const char kThirdGuid[] = "{0x1A1B1C1D, 0x1516, 0x1718, {0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0x20}}";

// The pool blocks freed while a test watches.
std::set<const VOID*>* gFreedBlocks = nullptr;
// The real function has to be saved here before the swap, because the recorder forwards each free
// to it.
EFI_FREE_POOL gRealFreePool = nullptr;
// The boot services table takes a plain function pointer, so the recorder reaches the test's set
// through a global.
EFI_STATUS EFIAPI RecordingFreePool(VOID* Buffer) {
  if (gFreedBlocks != nullptr) gFreedBlocks->insert(Buffer);
  return gRealFreePool(Buffer);
}

// Every test starts with the root page, one loaded formset and a filled variable cache.
class FormsetDynamicTest : public PublishingTest {
 protected:
  void SetUp() override {
    PublishingTest::SetUp();
    First_ = Publish(FormsWith("subtitle text = 4;\ncheckbox varid = S.Flag, prompt = 4, help = 5, endcheckbox;"));
    ASSERT_EQ(SetupDataLoad(), EFI_SUCCESS);
    ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
    // Page ids start at 0 with the root, so this count is also the id that the next page gets.
    Pages_ = gSetupPageTable->Count;
    ASSERT_EQ(gDynamicPageCount, 1u);
  }
  void TearDown() override {
    // The real FreePool goes back first, so that the clean-up below is not recorded and no pointer
    // to Freed_ outlives the test.
    StopWatchingFrees();
    PackageQueueClear();
    PublishingTest::TearDown();
  }
  void WatchFrees() {
    gRealFreePool = Platform_->bs()->FreePool;
    gFreedBlocks = &Freed_;
    Platform_->bs()->FreePool = RecordingFreePool;
  }
  void StopWatchingFrees() {
    // Makes a second call harmless: TearDown calls this even when the test has stopped watching or
    // never began.
    if (gFreedBlocks == nullptr) return;
    Platform_->bs()->FreePool = gRealFreePool;
    gFreedBlocks = nullptr;
  }
  // The opcode of every control of page `id` (none for a removed page).
  static std::vector<const UINT8*> OpcodesOf(UINTN id) {
    std::vector<const UINT8*> ops;
    const PAGE_RECORD* page = Page(id);
    for (UINTN i = 0; i < page->ControlCount; i++) {
      // Read by offset from the control blob because GetPageControl reports EFI_NOT_FOUND on a
      // removed page, while the records there keep their opcode pointers.
      const CONTROL_RECORD* c =
          reinterpret_cast<const CONTROL_RECORD*>(gSetupControlBlob + PageControlOffset(page, i));
      if (c->Opcode != 0) ops.push_back(reinterpret_cast<const UINT8*>(c->Opcode));
    }
    return ops;
  }
  std::set<const VOID*> Freed_;
  static const PAGE_RECORD* Page(UINTN id) {
    PAGE_RECORD* p = nullptr;
    EXPECT_EQ(GetPageRecord(id, &p), EFI_SUCCESS);
    return p;
  }
  uint64_t StoredPageCount() {
    Bytes count;
    // A missing variable or one of another length gives the largest 64-bit value, which no test
    // expects as a count.
    if (!GetVar(u"DynamicPageCount", gDynamicPageCountGuid, &count) || count.size() != 8) return ~0ull;
    uint64_t v;
    memcpy(&v, count.data(), 8);
    return v;
  }
  std::vector<UINTN> PagesOf(EFI_HII_HANDLE h) {
    std::vector<UINTN> ids;
    // The root page is left out.
    for (UINTN id = 1; id < gSetupPageTable->Count; id++)
      if (Page(id)->HiiHandle == reinterpret_cast<UINT64>(h)) ids.push_back(id);
    return ids;
  }
  EFI_HII_HANDLE First_ = nullptr;
  UINTN Pages_ = 0;
};

TEST_F(FormsetDynamicTest, PublishedFormsetGetsTheNextPageIdsAndItsVariablesCached) {
  EFI_HII_HANDLE added = Publish(FormsWith("checkbox varid = S.Flag, prompt = 4, help = 5, endcheckbox;", kSecondGuid));
  ASSERT_EQ(gPackageChangeQueue.Count, 1u) << "the tables wait for the loop";
  EXPECT_EQ(gSetupPageTable->Count, Pages_);
  // Counted while the change is still queued, so that the growth below is due to the added
  // formset.
  UINTN variables = GetVariableCount();
  ApplyPackageChangeQueue();
  EXPECT_EQ(gPackageChangeQueue.Count, 0u);
  EXPECT_FALSE(gPackageChangePending);
  ASSERT_EQ(gSetupPageTable->Count, Pages_ + 1);
  EXPECT_EQ(PagesOf(added), std::vector<UINTN>{Pages_});
  EXPECT_EQ(Page(Pages_)->PageId, Pages_);
  EXPECT_EQ(PagesOf(First_), std::vector<UINTN>{1}) << "the other pages keep their ids";
  // The addition puts the new formset in the root's old slot and the root one further, hence the
  // last index here and the one before it below.
  EXPECT_EQ(gFormsets[gFormsetCount - 1].FormsPackage, gRootFormsetBuffer) << "the root formset stays last";
  EXPECT_EQ(gFormsetHandles[gFormsetCount - 2], added);
  EXPECT_EQ(gDynamicPageCount, 2u);
  EXPECT_EQ(StoredPageCount(), 2u);
  EXPECT_GT(GetVariableCount(), variables) << "its stores are variables now";
  EXPECT_GE(gCurrentValueCount, GetVariableCount()) << "with cache entries";
  // The added page's controls are usable.
  UINTN n = 0;
  ASSERT_EQ(GetPageControlCount(Pages_, &n), EFI_SUCCESS);
  // At least one control is needed, since n - 1 would wrap around for an empty page. The checkbox
  // is the last control of the form, whatever comes before it.
  ASSERT_GE(n, 1u);
  CONTROL_RECORD* c = nullptr;
  ASSERT_EQ(GetPageControl(Pages_, n - 1, &c), EFI_SUCCESS);
  EXPECT_EQ(reinterpret_cast<const UINT8*>(c->Opcode)[0], EFI_IFR_CHECKBOX_OP);
}

TEST_F(FormsetDynamicTest, RemovedFormsetKeepsItsPageIdsUntilTheNextCallbackFinishes) {
  EFI_HII_HANDLE added = Publish(FormsWith("subtitle text = 4;", kSecondGuid));
  ApplyPackageChangeQueue();
  ASSERT_EQ(PagesOf(added), std::vector<UINTN>{Pages_});
  ASSERT_EQ(Db()->RemovePackageList(Db(), added), EFI_SUCCESS);
  // Removing the list from the database only queues a notification; the page is marked when the
  // queue is applied.
  ApplyPackageChangeQueue();
  EXPECT_EQ(gSetupPageTable->Count, Pages_ + 1) << "the page id stays reserved";
  EXPECT_EQ(Page(Pages_)->HiiHandle, kPageHandleRemoved);
  UINTN n = 0;
  EXPECT_NE(GetPageControlCount(Pages_, &n), EFI_SUCCESS) << "a removed page is walked by nobody";
  CONTROL_RECORD* c = nullptr;
  EXPECT_EQ(GetPageControl(Pages_, 0, &c), EFI_NOT_FOUND);
  EXPECT_EQ(gDynamicPageCount, 1u);
  EXPECT_EQ(StoredPageCount(), 1u);
  // Finishing the pending changes turns the removed marker into the empty one, but the slot still
  // counts.
  EXPECT_EQ(ApplyPendingSetupChanges(), EFI_SUCCESS);
  EXPECT_EQ(Page(Pages_)->HiiHandle, kPageHandleNone);
  // A formset published next comes after the reserved id.
  EFI_HII_HANDLE third = Publish(FormsWith("subtitle text = 4;", kThirdGuid));
  ApplyPackageChangeQueue();
  // With Pages_ at 2, the removed formset had page 2 and this one gets page 3, although page 2 is
  // empty by now.
  EXPECT_EQ(PagesOf(third), std::vector<UINTN>{Pages_ + 1});
  // The count fell from 2 to 1 with the removal and rises again here, so it does not follow the
  // number of page slots.
  EXPECT_EQ(gDynamicPageCount, 2u);
}

TEST_F(FormsetDynamicTest, NewAndRemoveOfTheSameHandleInOneBatchCancelOut) {
  EFI_HII_HANDLE gone = Publish(FormsWith("subtitle text = 4;", kSecondGuid));
  ASSERT_EQ(Db()->RemovePackageList(Db(), gone), EFI_SUCCESS);
  // Both notifications are still queued at this point; they cancel when the queue is processed, so
  // no page id is used up.
  ASSERT_EQ(gPackageChangeQueue.Count, 2u);
  ApplyPackageChangeQueue();
  EXPECT_EQ(gSetupPageTable->Count, Pages_);
  EXPECT_EQ(gDynamicPageCount, 1u);
  // The first formset and the root.
  EXPECT_EQ(gFormsetCount, 2u);
}

TEST_F(FormsetDynamicTest, CoalescingKeepsTheChangesThatMatter) {
  // Makes a handle from a bare number, for package lists that have no formset in the tables.
  auto Handle = [](uintptr_t v) { return reinterpret_cast<EFI_HII_HANDLE>(v); };
  constexpr UINTN kNew = EFI_HII_DATABASE_NOTIFY_NEW_PACK, kRemove = EFI_HII_DATABASE_NOTIFY_REMOVE_PACK,
                  kAdd = EFI_HII_DATABASE_NOTIFY_ADD_PACK;
  EFI_HII_HANDLE known = First_;
  struct Change {
    EFI_HII_HANDLE Handle;
    UINTN Type;
  };
  // Each case gives the changes in the order they arrive and those that should be left, also in
  // order.
  struct Case {
    const char* Name;
    std::vector<Change> Queued;
    std::vector<Change> Left;
  } cases[] = {
      {"repeated removes of a known list", {{known, kRemove}, {known, kRemove}}, {{known, kRemove}}},
      {"repeated adds of a known list", {{known, kAdd}, {known, kAdd}}, {{known, kAdd}}},
      {"an add before a remove", {{known, kAdd}, {known, kRemove}}, {{known, kRemove}}},
      {"changes of an unknown list", {{Handle(0x99), kRemove}, {Handle(0x98), kAdd}}, {}},
      {"new, then an add of it", {{Handle(0x97), kNew}, {Handle(0x97), kAdd}}, {{Handle(0x97), kNew}}},
      {"new and remove cancel, others stay",
       {{Handle(0x96), kNew}, {known, kAdd}, {Handle(0x96), kRemove}},
       {{known, kAdd}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The notification function is called directly, so a case needs no real change in the
    // database.
    for (const Change& q : c.Queued)
      ASSERT_EQ(HiiPackageNotify(EFI_HII_PACKAGE_FORMS, nullptr, nullptr, q.Handle, q.Type), EFI_SUCCESS);
    // Reduces the queue without applying it, so the entries that are left can be read from the
    // list.
    PackageQueueProcess();
    std::vector<std::pair<EFI_HII_HANDLE, UINTN>> left, expected;
    for (PACKAGE_CHANGE* n = gPackageChangeQueue.First; n != nullptr; n = n->Next) left.push_back({n->Handle, n->NotifyType});
    for (const Change& e : c.Left) expected.push_back({e.Handle, e.Type});
    EXPECT_EQ(left, expected);
    EXPECT_EQ(gPackageChangeQueue.Count, expected.size());
    // Each case has to start with an empty queue, or entries left by one would show up in the
    // next.
    PackageQueueClear();
  }
  EXPECT_EQ(PackageQueueDrop(0, nullptr, nullptr), EFI_INVALID_PARAMETER);
  // The last case left the queue empty, so there is no entry to drop for a known handle either.
  EXPECT_EQ(PackageQueueDrop(1, known, nullptr), EFI_NOT_FOUND);
}

TEST_F(FormsetDynamicTest, ChangedFormsIsParsedAgainInItsOwnSlot) {
  // A forms package added to the first list (type 8) parses it again.
  UINTN before = gSetupPageTable->Count;
  // The list itself is unchanged, so the second parse finds the same form again and gives it a new
  // page.
  ASSERT_EQ(HiiPackageNotify(EFI_HII_PACKAGE_FORMS, nullptr, nullptr, First_, EFI_HII_DATABASE_NOTIFY_ADD_PACK),
            EFI_SUCCESS);
  ApplyPackageChangeQueue();
  EXPECT_EQ(gFormsetCount, 2u) << "no new formset slot";
  EXPECT_EQ(gSetupPageTable->Count, before + 1) << "its new pages come after the others";
  // The page from the first parse stays beside the new one; the old record is not replaced.
  EXPECT_EQ(PagesOf(First_).size(), 2u);
}

// The records of a formset's earlier pages point into the forms package
// they were parsed from: a package given up by a re-parse or a removal
// stays allocated as long as the tables do.
TEST_F(FormsetDynamicTest, PackagesGivenUpStayWhileTheirPagesPointIntoThem) {
  // The goto puts a link into this package, so the merge after its removal has a link of a removed
  // page to follow.
  EFI_HII_HANDLE second =
      Publish(FormsWith("goto 1, prompt = 4, help = 5;\ncheckbox varid = S.Flag, prompt = 4, help = 5, endcheckbox;",
                        kSecondGuid));
  ApplyPackageChangeQueue();
  ASSERT_EQ(PagesOf(second), std::vector<UINTN>{Pages_});
  // The order works because parsing the first formset again appends its page, which leaves Pages_
  // as the id of the second formset's page.
  struct Case {
    const char* Name;
    EFI_HII_HANDLE Handle;
    UINTN Page;
    bool Remove;
  } cases[] = {{"a changed formset (add notification)", First_, 1, false},
               {"a removed formset", second, Pages_, true}};
  // Watching starts after both formsets are in the tables, so the set holds the frees made by the
  // cases and the later publish.
  WatchFrees();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const UINT8* package = nullptr;
    for (UINTN f = 0; f + 1 < gFormsetCount; f++)
      if (gFormsetHandles[f] == c.Handle) package = gFormsets[f].FormsPackage;
    ASSERT_NE(package, nullptr);
    // Pointers taken before the change, to be compared with those in the same page afterwards.
    std::vector<const UINT8*> ops = OpcodesOf(c.Page);
    ASSERT_FALSE(ops.empty());
    EFI_HII_PACKAGE_HEADER header;
    memcpy(&header, package, sizeof header);
    // Checks that the opcodes lie inside this very copy; otherwise the test could pass with a
    // package nobody points into.
    for (const UINT8* op : ops) ASSERT_TRUE(op > package && op < package + header.Length) << "parsed from that copy";
    if (c.Remove) {
      ASSERT_EQ(Db()->RemovePackageList(Db(), c.Handle), EFI_SUCCESS);
    } else {
      ASSERT_EQ(HiiPackageNotify(EFI_HII_PACKAGE_FORMS, nullptr, nullptr, c.Handle, EFI_HII_DATABASE_NOTIFY_ADD_PACK),
                EFI_SUCCESS);
    }
    ApplyPackageChangeQueue();
    // Addresses are never taken out of the set, so a block freed and handed out again would still
    // be noticed.
    EXPECT_EQ(Freed_.count(package), 0u) << "page " << c.Page << " still points into it";
    EXPECT_EQ(OpcodesOf(c.Page), ops);
  }
  // A later merge walks the REFs of every page, the removed ones' too.
  Publish(FormsWith("subtitle text = 4;", kThirdGuid));
  ApplyPackageChangeQueue();
  // Stopped before the release, which frees the kept packages along with the tables.
  StopWatchingFrees();
  EXPECT_EQ(SetupTablesRelease(), EFI_SUCCESS) << "the kept copies go with the tables";
}

// Without tables an addition has nothing to do and succeeds, a removal finds no formset, and
// pending changes are not supported.
TEST_F(FormsetDynamicTest, NothingToDoWithoutTables) {
  ASSERT_EQ(SetupTablesRelease(), EFI_SUCCESS);
  EXPECT_EQ(FormsetAddDynamic(First_, nullptr), EFI_SUCCESS);
  EXPECT_EQ(FormsetRemoveDynamic(First_), EFI_NOT_FOUND);
  EXPECT_EQ(ApplyPendingSetupChanges(), EFI_UNSUPPORTED);
}

}  // namespace
}  // namespace ifrtest
