// Tests of the Form Browser 2 service's browser side: BrowserCallback reading
// and changing the browser's copy of a buffer store, the store it picks, the
// callback context stack, the page tree walks and the action requests of
// drivers.
#include "engine/forms/browser_callback.h"

#include "engine/core/wide_string.h"
#include "engine/forms/exit_actions.h"
#include "engine/forms/testing/question_value_test_support.h"

namespace qtest {
namespace {

// Exercises the browser's services in the simulated world that QuestionWorld provides. The
// fixtures build form opcodes and controls and fill the cached stores with known bytes; the tests
// then compare returned text, cached bytes and the variables held by the platform.
// BrowserCallbackTest works on one buffer store, while PageTreeTest works on two linked pages
// whose cached and stored values differ. The code under test keeps its state in globals, so the
// TearDown methods reset the callback flag and context stack, or restore the SetVariable hook and
// empty the visited list.
std::u16string WideText(const CHAR16* s) { return std::u16string(reinterpret_cast<const char16_t*>(s)); }

// A page with one numeric question on the 16-byte buffer store. Retrieve and Set wrap
// BrowserCallback and name that store unless a test passes something else.
class BrowserCallbackTest : public QuestionWorld {
 protected:
  void SetUp() override {
    QuestionWorld::SetUp();
    Ifr ifr;
    ifr.Op(EFI_IFR_FORM_OP, Le16(1) + Le16(1), true);
    q_ = ifr.Number(EFI_IFR_NUMERIC_OP, 1, kVarStoreBuffer, 2, 0, 1, 0, 0xFFFF, 1, false);
    ifr.End();
    ControlDef c;
    c.Opcode = q_;
    c.Variable = kVarBuffer;
    c.QuestionId = 1;
    Build(ifr, {{c}});
    Bytes image(16);
    // Byte i holds 0x10 + i, so a value tells its offset: byte 3 is 0x13 and the last byte is
    // 0x1f.
    for (size_t i = 0; i < 16; i++) image[i] = uint8_t(0x10 + i);
    SetCached(kVarBuffer, 0, image);
  }
  void TearDown() override {
    // The flag and the stack are globals; left as they are, they would let a later test's call
    // through or give it a wrong context.
    gCallbacksRunning = FALSE;
    CallbackContextReset();
    QuestionWorld::TearDown();
  }
  // Asks for the size first and then fetches the text. Any first status other than
  // EFI_BUFFER_TOO_SMALL goes back unchanged, even EFI_SUCCESS, and out is then left alone.
  EFI_STATUS Retrieve(std::u16string* out, const EFI_GUID* guid = &kStoreGuid, const CHAR16* name = u"Buf") {
    UINTN size = 0;
    EFI_STATUS st = BrowserCallback(nullptr, &size, nullptr, TRUE, const_cast<EFI_GUID*>(guid), name);
    if (st != EFI_BUFFER_TOO_SMALL) return st;
    // The size is in bytes and a CHAR16 takes two, so half of it is the number of characters,
    // terminator included.
    std::vector<CHAR16> buffer(size / 2);
    st = BrowserCallback(nullptr, &size, buffer.data(), TRUE, const_cast<EFI_GUID*>(guid), name);
    if (!EFI_ERROR(st)) *out = WideText(buffer.data());
    return st;
  }
  EFI_STATUS Set(const std::u16string& config, const EFI_GUID* guid = &kStoreGuid, const CHAR16* name = u"Buf") {
    // BrowserCallback takes a writable string, so it gets a copy instead of the test's constant.
    std::u16string copy = config;
    // Bytes including the terminator: 4 characters give (4 + 1) * 2 = 10.
    UINTN size = (copy.size() + 1) * 2;
    return BrowserCallback(nullptr, &size, reinterpret_cast<CHAR16*>(copy.data()), FALSE, const_cast<EFI_GUID*>(guid),
                           name);
  }
  size_t q_ = 0;
};

TEST_F(BrowserCallbackTest, OnlyInsideADriverCallback) {
  std::u16string out;
  EXPECT_EQ(Retrieve(&out), EFI_UNSUPPORTED);
  // The flags are raised one at a time, which shows that either is enough without the other.
  for (BOOLEAN* flag : {&gCallbacksRunning, &gInDriverCallback}) {
    *flag = TRUE;
    EXPECT_EQ(Retrieve(&out), EFI_SUCCESS);
    *flag = FALSE;
  }
}

TEST_F(BrowserCallbackTest, RetrieveAsksForRoomAndThenGivesTheCopy) {
  gCallbacksRunning = TRUE;
  UINTN size = 0;
  EXPECT_EQ(BrowserCallback(nullptr, &size, nullptr, TRUE, const_cast<EFI_GUID*>(&kStoreGuid), u"Buf"),
            EFI_BUFFER_TOO_SMALL);
  // Two bytes would be the terminator alone, so a larger size means there is text to fetch.
  EXPECT_GT(size, 2u);
  std::u16string out;
  ASSERT_EQ(Retrieve(&out), EFI_SUCCESS);
  // The text begins at the offset, with the GUID, NAME and PATH header already removed.
  EXPECT_EQ(out.find(u"OFFSET=0&WIDTH="), 0u) << std::string(out.begin(), out.end());
  EXPECT_EQ(FieldNumber(out, u"&WIDTH="), 16u);
  // Index 3 is the byte at offset 3, which SetUp filled with 0x13.
  EXPECT_EQ(ParseHexNumber(Field(out, u"&VALUE="), 16)[3], 0x13) << "the browser's copy, not the driver's store";
  // The size reported by the first call must fit the text exactly, terminator included.
  EXPECT_EQ((out.size() + 1) * 2, size);
  EXPECT_TRUE(Driver_.Requests.empty()) << "the driver is not asked";
}

TEST_F(BrowserCallbackTest, ArgumentsAndStoresThatAreRefused) {
  gCallbacksRunning = TRUE;
  UINTN size = 4;
  EXPECT_EQ(BrowserCallback(nullptr, nullptr, nullptr, TRUE, nullptr, nullptr), EFI_INVALID_PARAMETER);
  // A nonzero size promises a buffer, so the null pointer is refused before a store is looked up.
  EXPECT_EQ(BrowserCallback(nullptr, &size, nullptr, TRUE, nullptr, nullptr), EFI_INVALID_PARAMETER);
  std::u16string out;
  EXPECT_EQ(Retrieve(&out, &kStoreGuid, nullptr), EFI_NOT_FOUND) << "a GUID without a name";
  EXPECT_EQ(Retrieve(&out, &kStoreGuid, u"Nope"), EFI_NOT_FOUND);
  // The name exists, but under another GUID; both have to match.
  EXPECT_EQ(Retrieve(&out, &kListGuid, u"Buf"), EFI_NOT_FOUND);
  EXPECT_EQ(Retrieve(&out, &kStoreGuid, u"Efi"), EFI_NOT_FOUND) << "an EFI store is no buffer store";
  // The context's own store: an EFI store is refused, a name/value store is
  // not served, an index past the table does nothing.
  ASSERT_EQ(CallbackContextPushPop(Hii_, kVarEfi), EFI_SUCCESS);
  // With a null GUID the store comes from the context pushed just before, so the kind check in
  // BrowserCallback is reached instead of the name search.
  EXPECT_EQ(Retrieve(&out, nullptr, nullptr), EFI_INVALID_PARAMETER);
  CallbackContextPushPop(nullptr, 0);
  ASSERT_EQ(CallbackContextPushPop(Hii_, kVarNameValue), EFI_SUCCESS);
  // The store needs cached bytes here. Without a cached copy BrowserCallback returns success
  // before it reaches the check for name/value stores.
  SetCached(kVarNameValue, 0, {1, 2, 3, 4});
  EXPECT_EQ(Retrieve(&out, nullptr, nullptr), EFI_UNSUPPORTED);
  // Reading and writing refuse the store in different functions, so both directions are tried.
  EXPECT_EQ(Set(u"OFFSET=0&WIDTH=1&VALUE=01", nullptr, nullptr), EFI_UNSUPPORTED);
  CallbackContextPushPop(nullptr, 0);
  // No record has this index, which BrowserCallback answers with success and no data.
  ASSERT_EQ(CallbackContextPushPop(Hii_, 500), EFI_SUCCESS);
  EXPECT_EQ(Retrieve(&out, nullptr, nullptr), EFI_SUCCESS);
  CallbackContextPushPop(nullptr, 0);
  // The context's buffer store is served without naming it.
  ASSERT_EQ(CallbackContextPushPop(Hii_, kVarBuffer), EFI_SUCCESS);
  EXPECT_EQ(Retrieve(&out, nullptr, nullptr), EFI_SUCCESS);
  EXPECT_EQ(FieldNumber(out, u"&WIDTH="), 16u);
}

TEST_F(BrowserCallbackTest, SetWritesEachBlockAtItsOffsetAndRefusesOneOutside) {
  gCallbacksRunning = TRUE;
  // First4 is what the first four cached bytes must be afterwards. Digits run from the last byte
  // to the first, so "abcd" at offset 2 stores cd and then ab. Offset f with width 2 would end at
  // 17 in a store of 16 bytes, and the valid block before it must not be written either. The width
  // of 17 digits is only 1 in value, but a number may have at most 16 digits.
  struct Case {
    const char* Name;
    std::u16string Config;
    EFI_STATUS Status;
    Bytes First4;
  } cases[] = {
      {"one block at 2", u"OFFSET=2&WIDTH=2&VALUE=abcd", EFI_SUCCESS, {0x10, 0x11, 0xcd, 0xab}},
      {"two blocks", u"OFFSET=0&WIDTH=1&VALUE=01&OFFSET=3&WIDTH=1&VALUE=04", EFI_SUCCESS, {0x01, 0x11, 0x12, 0x04}},
      {"a block past the end", u"OFFSET=0&WIDTH=1&VALUE=01&OFFSET=f&WIDTH=2&VALUE=0102", EFI_INVALID_PARAMETER,
       {0x10, 0x11, 0x12, 0x13}},
      {"a value wider than its block", u"OFFSET=0&WIDTH=1&VALUE=0102", EFI_INVALID_PARAMETER, {0x10, 0x11, 0x12, 0x13}},
      {"no block at all", u"GARBAGE", EFI_INVALID_PARAMETER, {0x10, 0x11, 0x12, 0x13}},
      {"an offset that is no number", u"OFFSET=2x&WIDTH=1&VALUE=01", EFI_INVALID_PARAMETER, {0x10, 0x11, 0x12, 0x13}},
      {"a width of 17 digits", u"OFFSET=0&WIDTH=00000000000000001&VALUE=01", EFI_INVALID_PARAMETER,
       {0x10, 0x11, 0x12, 0x13}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Bytes image(16);
    for (size_t i = 0; i < 16; i++) image[i] = uint8_t(0x10 + i);
    // The pattern is restored for each case, so a write by one case cannot hide a failure in the
    // next.
    SetCached(kVarBuffer, 0, image);
    EXPECT_EQ(Set(c.Config), c.Status);
    EXPECT_EQ(Slice(kVarBuffer, 0, 4), c.First4);
    EXPECT_EQ(Slice(kVarBuffer, 15, 1), Bytes{0x1f}) << "nothing past the store";
  }
}

TEST_F(BrowserCallbackTest, SameStoreInTwoFormsetsIsTheCallbacksOwn) {
  gCallbacksRunning = TRUE;
  // Variable 15 becomes a second "Buf", of a second formset of the driver.
  Bytes list = ht::PackageListBytes(kPathGuid, {Package_});
  // A second package list gives a real handle that differs from Hii_.
  EFI_HII_HANDLE second = nullptr;
  EFI_HII_DATABASE_PROTOCOL* db = HiiDatabaseProtocol();
  ASSERT_EQ(db->NewPackageList(db, reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER*>(list.data()), Driver_.Handle,
                               &second),
            EFI_SUCCESS);
  VARIABLE_RECORD* other = GetVariableRecord(15);
  VARIABLE_RECORD* own = GetVariableRecord(kVarBuffer);
  *other = *own;
  // After the copy above, the two records share GUID and name, and the handle is what tells them
  // apart.
  other->HiiHandle = reinterpret_cast<UINT64>(second);
  // Every byte is 0xEE, so one byte is enough to show which store answered.
  SetCached(15, 0, Bytes(16, 0xEE));
  std::u16string out;
  struct Case {
    EFI_HII_HANDLE Context;
    uint8_t Byte;
  } cases[] = {{Hii_, 0x13}, {second, 0xEE}};
  for (const Case& c : cases) {
    // Retrieve names its store, so the pushed index 1 is not used; only the handle decides between
    // the two records.
    ASSERT_EQ(CallbackContextPushPop(c.Context, 1), EFI_SUCCESS);
    ASSERT_EQ(Retrieve(&out), EFI_SUCCESS);
    EXPECT_EQ(ParseHexNumber(Field(out, u"&VALUE="), 16)[3], c.Byte);
    CallbackContextPushPop(nullptr, 0);
  }
  // Without a match the last store of that GUID and name.
  ASSERT_EQ(CallbackContextPushPop(reinterpret_cast<EFI_HII_HANDLE>(0x999), 1), EFI_SUCCESS);
  // Handle 0x999 belongs to neither record, so the search runs to the end of the table. The 0x13
  // expected below shows that kVarBuffer comes after variable 15.
  ASSERT_EQ(Retrieve(&out), EFI_SUCCESS);
  EXPECT_EQ(ParseHexNumber(Field(out, u"&VALUE="), 16)[3], 0x13);
}

TEST_F(BrowserCallbackTest, ContextStackRefusesAnEleventhContext) {
  // Counting starts at 1 because a null handle would pop instead of push. The numbers are not real
  // handles; the stack only stores them.
  for (UINTN i = 1; i <= kCallbackContextDepth; i++) {
    ASSERT_EQ(CallbackContextPushPop(reinterpret_cast<EFI_HII_HANDLE>(i), i), EFI_SUCCESS);
    EXPECT_EQ(gCallbackContext.VariableIndex, i);
  }
  EXPECT_EQ(CallbackContextPushPop(reinterpret_cast<EFI_HII_HANDLE>(99), 99), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(gCallbackContextDepth, kCallbackContextDepth);
  EXPECT_EQ(gCallbackContext.VariableIndex, kCallbackContextDepth) << "the refused push changes nothing";
  CallbackContextPushPop(nullptr, 0);
  // The refused push added nothing, so a single pop leads back to the ninth entry.
  EXPECT_EQ(gCallbackContext.VariableIndex, kCallbackContextDepth - 1);
  // Nine entries are left and twelve pops follow, so the last three meet an empty stack and must
  // do nothing.
  for (UINTN i = 0; i < kCallbackContextDepth + 2; i++) CallbackContextPushPop(nullptr, 0);
  EXPECT_EQ(gCallbackContextDepth, 0u);
  EXPECT_EQ(gCallbackContext.Handle, nullptr);
  // A driver callback nested one deeper than the stack is not made.
  for (UINTN i = 1; i <= kCallbackContextDepth; i++) CallbackContextPushPop(reinterpret_cast<EFI_HII_HANDLE>(i), i);
  // The stack was filled again just before, so the control cannot push its context and must report
  // that without calling the driver.
  EXPECT_EQ(ControlInvokeCallback(Control(1, 0), 1, kEngineActionRetrieve), EFI_OUT_OF_RESOURCES);
  EXPECT_TRUE(Driver_.Calls.empty());
  // A refused push must not be followed by a pop, or the depth would now be 9.
  EXPECT_EQ(gCallbackContextDepth, kCallbackContextDepth);
}

// Two pages that link to each other, each with a question of the EFI store.
class PageTreeTest : public QuestionWorld {
 protected:
  // Question 1 is at offset 0 on page 1 and question 2 at offset 4 on page 2. Cached and stored
  // values differ at both offsets, and at offset 8, which no question covers.
  void SetUp() override {
    QuestionWorld::SetUp();
    Ifr ifr;
    ifr.Op(EFI_IFR_FORM_OP, Le16(1) + Le16(1), true);
    size_t a = ifr.Number(EFI_IFR_NUMERIC_OP, 1, kVarStoreEfi, 0, 0, 1, 0, 0xFFFF, 1, false);
    size_t ref1 = ifr.Op(EFI_IFR_REF_OP, Ifr::QHdr(0x10, 9, 0, 0, 0) + Le16(2));
    size_t b = ifr.Number(EFI_IFR_NUMERIC_OP, 2, kVarStoreEfi, 4, 0, 1, 0, 0xFFFF, 1, false);
    size_t ref2 = ifr.Op(EFI_IFR_REF_OP, Ifr::QHdr(0x10, 10, 0, 0, 0) + Le16(1));
    ifr.End();
    ControlDef qa, qb, la, lb;
    qa.Opcode = a, qa.QuestionId = 1;
    qb.Opcode = b, qb.QuestionId = 2;
    la.Opcode = ref1, la.Type = ControlType::Goto, la.Variable = 0;
    lb.Opcode = ref2, lb.Type = ControlType::Goto, lb.Variable = 0;
    Build(ifr, {{qa, la}, {qb, lb}});
    // The two links form a cycle, so a walk that did not remember its pages would not end.
    Control(1, 1)->DestinationPageId = 2;
    Control(2, 1)->DestinationPageId = 1;
    Bytes stored(32, 0);
    stored[0] = 1, stored[4] = 2, stored[8] = 0x77;
    Store(stored);
    // The whole stored image is cached first; the three calls below then change single bytes to
    // 0x11, 0x22 and 0x88.
    SetCached(kVarEfi, 0, stored);
    SetCached(kVarEfi, 0, {0x11});
    SetCached(kVarEfi, 4, {0x22});
    SetCached(kVarEfi, 8, {0x88});  // no question here
    // The real function is kept before the hook goes in, since CountingSet forwards to it and
    // TearDown puts it back.
    gRealSet = gRT->SetVariable;
    gRT->SetVariable = &CountingSet;
    // Counting starts at zero for every test; the static counter would otherwise carry over.
    gEfiWrites = 0;
  }
  void TearDown() override {
    // The hook is removed before the base class tears its world down.
    gRT->SetVariable = gRealSet;
    VisitedPagesClear();
    QuestionWorld::TearDown();
  }
  // Writes through the platform object, not through gRT, so preparing a test does not add to
  // gEfiWrites.
  void Store(const Bytes& b) {
    ASSERT_EQ(Platform_->SetVariable(u"Efi", kStoreGuid, EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS, b),
              EFI_SUCCESS);
  }
  Bytes Stored() {
    Bytes b;
    EXPECT_TRUE(Platform_->GetVariable(u"Efi", kStoreGuid, &b));
    return b;
  }
  static inline EFI_SET_VARIABLE gRealSet = nullptr;
  static inline size_t gEfiWrites = 0;
  // Counts writes to the "Efi" variable only and passes every call on, so the stored bytes still
  // change.
  static EFI_STATUS EFIAPI CountingSet(CHAR16* Name, EFI_GUID* Guid, UINT32 Attributes, UINTN Size, VOID* Data) {
    if (std::u16string(reinterpret_cast<const char16_t*>(Name)) == u"Efi") gEfiWrites++;
    return gRealSet(Name, Guid, Attributes, Size, Data);
  }
};

TEST_F(PageTreeTest, SubmitWritesEveryPageOfTheTreeOnce) {
  EXPECT_EQ(PageSubmitTree(1), EFI_SUCCESS);
  Bytes s = Stored();
  EXPECT_EQ(s[0], 0x11);
  EXPECT_EQ(s[4], 0x22) << "the linked page's question too";
  EXPECT_EQ(s[8], 0x77) << "bytes of no question keep their stored value";
  // One write for each of the two questions. Writing a page again on the way back through the link
  // would raise the count.
  EXPECT_EQ(gEfiWrites, 2u) << "each question once, though the pages link back";
  EXPECT_TRUE(VisitedPagesContains(1) && VisitedPagesContains(2));
}

TEST_F(PageTreeTest, DiscardPutsTheStoredValuesBackOnEveryPageOfTheTree) {
  // Starts at page 2 this time, so page 1 is reached through the link from the other side.
  EXPECT_EQ(PageDiscardTree(2), EFI_SUCCESS);
  EXPECT_EQ(Slice(kVarEfi, 0, 1), Bytes{1});
  EXPECT_EQ(Slice(kVarEfi, 4, 1), Bytes{2});
  // Offset 8 keeps its edited 0x88 although 0x77 is stored, because the discard goes question by
  // question.
  EXPECT_EQ(Slice(kVarEfi, 8, 1), Bytes{0x88}) << "only the questions' bytes";
  EXPECT_EQ(gEfiWrites, 0u);
}

TEST_F(PageTreeTest, RemovedPagesAreNotWalked) {
  PAGE_RECORD* page = nullptr;
  ASSERT_EQ(GetPageRecord(2, &page), EFI_SUCCESS);
  // The link from page 1 still names page 2; only this mark keeps the walk out.
  page->HiiHandle = kPageHandleRemoved;
  EXPECT_EQ(PageSubmitTree(1), EFI_SUCCESS);
  EXPECT_EQ(Stored()[0], 0x11);
  // The cached 0x22 was not written, so the stored 2 stands.
  EXPECT_EQ(Stored()[4], 2);
}

UINT8 gAnswer = 0;
// Stands in for the confirmation box. In the cases below, answer 0 confirms and 1 refuses.
UINT8 AnsweringBox(const MESSAGE_TEMPLATE*, UINT8) { return gAnswer; }

TEST_F(PageTreeTest, ActionRequestsOfDrivers) {
  // Each case starts with stored bytes 1 and 2 and cached bytes 0x11 and 0x22. Stored0 turning
  // 0x11 shows a submit, and Cached4 turning 2 shows that a discard also reached page 2 from page
  // 1. A refused box leaves both sides as they were. Discarded is expected for the form discards
  // only, not for a confirmed exit or reset.
  struct Case {
    const char* Name;
    EFI_BROWSER_ACTION_REQUEST Request;
    UINT8 Answer;
    uint8_t Stored0;  // the stored byte of question 1 afterwards
    uint8_t Cached4;  // the current byte of question 2 afterwards
    bool Leave, Discarded, Reset;
  } cases[] = {
      {"apply", EFI_BROWSER_ACTION_REQUEST_FORM_APPLY, 0, 0x11, 0x22, false, false, false},
      {"form discard", EFI_BROWSER_ACTION_REQUEST_FORM_DISCARD, 0, 1, 2, false, true, false},
      {"form submit and exit", EFI_BROWSER_ACTION_REQUEST_FORM_SUBMIT_EXIT, 0, 0x11, 0x22, true, false, false},
      {"form discard and exit", EFI_BROWSER_ACTION_REQUEST_FORM_DISCARD_EXIT, 0, 1, 2, true, true, false},
      {"submit, confirmed", EFI_BROWSER_ACTION_REQUEST_SUBMIT, 0, 0x11, 0x22, true, false, false},
      {"submit, refused", EFI_BROWSER_ACTION_REQUEST_SUBMIT, 1, 1, 0x22, false, false, false},
      {"exit, confirmed", EFI_BROWSER_ACTION_REQUEST_EXIT, 0, 1, 2, true, false, false},
      {"exit, refused", EFI_BROWSER_ACTION_REQUEST_EXIT, 1, 1, 0x22, false, false, false},
      {"reset, confirmed", EFI_BROWSER_ACTION_REQUEST_RESET, 0, 1, 2, true, false, true},
      {"none", EFI_BROWSER_ACTION_REQUEST_NONE, 0, 1, 0x22, false, false, false},
  };
  // Replaces the message box, so the requests that ask for confirmation are answered without a
  // user.
  gExitActionMessageBox = &AnsweringBox;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Bytes stored(32, 0);
    stored[0] = 1, stored[4] = 2;
    Store(stored);
    SetCached(kVarEfi, 0, {0x11});
    SetCached(kVarEfi, 4, {0x22});
    gAnswer = c.Answer;
    // The requests name no page; the walk begins at the current one.
    gGuiCurrentPageId = 1;
    // The flags are globals that a case may raise, so they are lowered before the next request.
    gSetupLeaveRequested = gDiscardedByDriver = gResetOnExit = gChangesSaved = FALSE;
    EXPECT_EQ(BrowserApplyActionRequest(c.Request), EFI_SUCCESS);
    EXPECT_EQ(Stored()[0], c.Stored0);
    EXPECT_EQ(Slice(kVarEfi, 4, 1), Bytes{c.Cached4});
    EXPECT_EQ(gSetupLeaveRequested, c.Leave);
    EXPECT_EQ(gDiscardedByDriver, c.Discarded);
    EXPECT_EQ(gResetOnExit, c.Reset);
    EXPECT_EQ(gVisitedPageCount, 0u) << "the visited list is emptied";
  }
}

}  // namespace
}  // namespace qtest
