// The board's hook handlers: the setup requests of the OS indications, of
// a HOB and of the key-poll interface, the POST timer's end, the page
// fixups and the board's own hot keys.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "emu/testing/driver_test_platform.h"
#include "engine/core/driver_globals.h"
#include "engine/core/engine_hook_handlers.h"
#include "engine/core/post_flow_state.h"
#include "engine/forms/setup_data_header.h"
#include "engine/forms/setup_database.h"
#include "engine/forms/setup_page_fixups.h"
#include "engine/post/boot_flow_table.h"
#include "engine/post/platform_hot_keys.h"
#include "engine/post/post_hot_keys.h"
#include "engine/post/power_on_screen.h"
#include "engine/post/setup_request_sources.h"

namespace {


// Zero-initialising the record first means a field not set here reads as 0 in the handler under
// test.
HOOK_KEY_RECORD Key(UINT16 Scan, CHAR16 Char, UINT32 Shift = 0) {
  HOOK_KEY_RECORD key = {};
  key.ScanCode = Scan;
  key.UnicodeChar = Char;
  key.KeyShiftState = Shift;
  return key;
}

// EnterSetupFlag and BootFlowValue are globals that outlive the platform object, so both are
// zeroed before and after each test. Otherwise a setup request raised by one test would show up in
// the next.
class BoardHookPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnterSetupFlag = 0;
    BootFlowValue = 0;
  }
  void TearDown() override {
    EnterSetupFlag = 0;
    BootFlowValue = 0;
  }
  // Copies the number in host byte order, so on a little-endian host 0x5 becomes 05 followed by
  // seven zero bytes. Comparing whole vectors therefore checks the variable's length as well as
  // its value.
  std::vector<uint8_t> U64(uint64_t v) {
    std::vector<uint8_t> b(8);
    std::memcpy(b.data(), &v, 8);
    return b;
  }
  emu::DriverTestPlatform P;
};

constexpr EFI_GUID kBootFlowGuid = {0xEF152FB4, 0x7B2F, 0x427D, {0xBD, 0xB4, 0x7E, 0x0A, 0x05, 0x82, 0x6E, 0x64}};
constexpr UINT32 kNvBsRt = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

TEST_F(BoardHookPlatformTest, OsIndicationsAskForSetupThroughTheBootFlow) {
  struct Case {
    const char* Name;
    bool Present;
    uint64_t Indications;
    uint64_t After;
    int BootFlow;  // -1: not written
  } cases[] = {
      {"missing: created as 0", false, 0, 0, -1},
      {"bits 0 and 2: boot flow 4, bit 2 kept", true, 0x5, 0x4, 4},
      {"bit 0 alone", true, 0x1, 0x0, 4},
      {"bit 2 alone: nothing asked", true, 0x4, 0x4, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Empty data with no attributes deletes a variable. The platform lives through the whole loop,
    // so without these two deletions a BootFlow written by one case would be found by the next.
    // The status is ignored because there may be nothing to delete.
    P.SetVariable(u"BootFlow", kBootFlowGuid, 0, {});
    P.SetVariable(u"OsIndications", gEfiGlobalVariableGuid, 0, {});
    if (c.Present) ASSERT_EQ(P.SetVariable(u"OsIndications", gEfiGlobalVariableGuid, kNvBsRt, U64(c.Indications)), 0u);
    // One call has to consume the request and leave the other bits alone: 0x5 has bit 0 set, so it
    // becomes 0x4 and boot flow 4 is stored. With 0x4 alone bit 0 is clear, so the value stays and
    // no boot flow is written.
    EXPECT_EQ(DriverEntryDefaults(), EFI_SUCCESS);
    std::vector<uint8_t> value;
    UINT32 attributes = 0;
    ASSERT_TRUE(P.GetVariable(u"OsIndications", gEfiGlobalVariableGuid, &value, &attributes));
    EXPECT_EQ(value, U64(c.After));
    EXPECT_EQ(attributes, kNvBsRt);
    // The supported mask is expected in every case, whatever was asked. It has no non-volatile
    // attribute, so it has to be published again on each boot.
    ASSERT_TRUE(P.GetVariable(u"OsIndicationsSupported", gEfiGlobalVariableGuid, &value, &attributes));
    EXPECT_EQ(value, U64(1));
    EXPECT_EQ(attributes, EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS);
    bool flow = P.GetVariable(u"BootFlow", kBootFlowGuid, &value);
    EXPECT_EQ(flow, c.BootFlow >= 0);
    // The flow is stored as a 32-bit little-endian number, so 4 reads back as 04 00 00 00. The
    // boot-flow table's reader rejects fewer than four bytes.
    if (flow) EXPECT_EQ(value, std::vector<uint8_t>({(uint8_t)c.BootFlow, 0, 0, 0}));
  }
}

TEST(SetupRequestHobTest, TheHobAsksForSetupWhenItsFirstByteIsSet) {
  const EFI_GUID other = {0x1, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}};
  struct Hob {
    const EFI_GUID* Name;
    std::vector<uint8_t> Data;
  };
  struct Case {
    const char* Name;
    std::vector<Hob> Hobs;
    // The handler's return value carries either a status or the 0/1 answer, hence the casts of
    // EFI_NOT_FOUND in the table. A data byte of 2 still gives 1, so the answer is normalised and
    // is not the raw byte.
    UINTN Result;
    UINT8 Setup;
  } cases[] = {
      {"no HOB: the end of the list", {}, (UINTN)EFI_NOT_FOUND, 0},
      {"byte 1", {{&gSetupRequestHobGuid, {1}}}, 1, 1},
      {"byte 0", {{&gSetupRequestHobGuid, {0, 1}}}, 0, 0},
      {"another GUID's byte 1 first", {{&other, {1}}, {&gSetupRequestHobGuid, {2}}}, 1, 1},
      {"only another GUID", {{&other, {1}}}, (UINTN)EFI_NOT_FOUND, 0},
      {"no data byte", {{&gSetupRequestHobGuid, {}}}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // A new platform for each case starts with an empty HOB list, since HOBs added for one case
    // would otherwise be found by the next.
    emu::DriverTestPlatform platform;
    for (const Hob& h : c.Hobs)
      ASSERT_EQ(platform.core().AddGuidHob(*h.Name, h.Data.data(), h.Data.size()), EFI_SUCCESS);
    // A case that asks for setup leaves the flag at 1, so it must be cleared before the next call
    // for an expected 0 to mean anything.
    EnterSetupFlag = 0;
    EXPECT_EQ(CheckSetupRequestHob(0, 0), c.Result);
    EXPECT_EQ(EnterSetupFlag, c.Setup);
  }
  // This test has no fixture to clean up after it, so it clears the global itself.
  EnterSetupFlag = 0;
}

// Poll receives no interface pointer, only its argument, so the call record has to be static.
// Interface is the only per-object member, which lets the object's own address be installed as the
// protocol.
struct FakeKeyPoll {
  KEY_POLL_INTERFACE Interface;
  static UINTN Calls;
  static UINTN LastArgument;
  static EFI_STATUS EFIAPI Poll(UINTN Argument) {
    ++Calls;
    LastArgument = Argument;
    // Neither success nor the EFI_NOT_FOUND of a missing interface, so the test can tell that this
    // status came back through the caller.
    return EFI_NOT_READY;
  }
};
UINTN FakeKeyPoll::Calls = 0;
// Starts at a value the test doesn't expect, so a later 0 can only come from a real call.
UINTN FakeKeyPoll::LastArgument = 99;

TEST_F(BoardHookPlatformTest, TheKeyPollInterfaceIsCalledWithZeroWhenPresent) {
  EXPECT_EQ(CallKeyPollInterface(0, 0), (UINTN)EFI_NOT_FOUND);
  FakeKeyPoll poll{{&FakeKeyPoll::Poll}};
  EFI_HANDLE handle = nullptr;
  ASSERT_EQ(P.bs()->InstallProtocolInterface(&handle, GuidPtr(gKeyPollInterfaceGuid), EFI_NATIVE_INTERFACE, &poll),
            EFI_SUCCESS);
  FakeKeyPoll::Calls = 0;
  // The handler's own arguments 5 and 6 must not reach the interface: Poll is expected to see 0,
  // and its status is returned unchanged.
  EXPECT_EQ(CallKeyPollInterface(5, 6), (UINTN)EFI_NOT_READY);
  EXPECT_EQ(FakeKeyPoll::Calls, 1u);
  EXPECT_EQ(FakeKeyPoll::LastArgument, 0u);
}

TEST_F(BoardHookPlatformTest, CancelPostTimerClosesTheTimer) {
  EXPECT_EQ(CancelPostTimer(), EFI_SUCCESS) << "no timer: nothing to do";
  ASSERT_EQ(P.bs()->CreateEvent(EVT_TIMER, TPL_CALLBACK, nullptr, nullptr, &gPostTimer), EFI_SUCCESS);
  // Timer units are 100 ns, so 10000000 is one second. The timer is armed and still pending when
  // it is cancelled.
  ASSERT_EQ(P.bs()->SetTimer(gPostTimer, TimerRelative, 10000000), EFI_SUCCESS);
  // CancelPostTimer clears the global, so the handle is kept here to ask the firmware afterwards
  // whether the event itself is gone.
  EFI_EVENT timer = gPostTimer;
  EXPECT_EQ(CancelPostTimer(), EFI_SUCCESS);
  EXPECT_EQ(gPostTimer, nullptr);
  EXPECT_EQ(P.bs()->CheckEvent(timer), EFI_INVALID_PARAMETER) << "the event is closed";
}

// A page list of the given pages (form id, class index, parent, flags) over
// a class list of the given formset GUIDs.
class PageFixupTest : public ::testing::Test {
 protected:
  struct Page {
    UINT16 FormId;
    UINT16 ClassIndex;
    UINT16 Parent;
    UINT32 Flags;
  };
  // Both lists start with a 32-bit count followed by one 32-bit offset per entry. Class offsets
  // count from the start of the class list, so with four classes the first record is at 4 + 16 =
  // 20. Page offsets count from the start of the separate blob, so the first is 0.
  void Build(const std::vector<EFI_GUID>& Classes, const std::vector<Page>& Pages) {
    ClassList_.assign(4 + 4 * Classes.size() + sizeof(FORMSET_CLASS_RECORD) * Classes.size(), 0);
    for (size_t i = 0; i < Classes.size(); ++i) {
      UINT32 offset = (UINT32)(4 + 4 * Classes.size() + sizeof(FORMSET_CLASS_RECORD) * i);
      std::memcpy(&ClassList_[4 + 4 * i], &offset, 4);
      std::memcpy(&ClassList_[offset], &Classes[i], sizeof(EFI_GUID));
    }
    UINT32 count = (UINT32)Classes.size();
    std::memcpy(ClassList_.data(), &count, 4);
    PageList_.assign(4 + 4 * Pages.size(), 0);
    count = (UINT32)Pages.size();
    std::memcpy(PageList_.data(), &count, 4);
    Blob_.assign(kPageRecordHeaderSize * Pages.size(), 0);
    for (size_t i = 0; i < Pages.size(); ++i) {
      UINT32 offset = (UINT32)(kPageRecordHeaderSize * i);
      std::memcpy(&PageList_[4 + 4 * i], &offset, 4);
      PAGE_RECORD* record = (PAGE_RECORD*)&Blob_[offset];
      record->HiiHandle = 0x1234;
      record->FormId = Pages[i].FormId;
      record->FormsetClassIndex = Pages[i].ClassIndex;
      record->ParentPageId = Pages[i].Parent;
      record->Flags = Pages[i].Flags;
    }
    // The globals point into the vectors' storage, so the vectors must not be resized after this
    // without setting the pointers again.
    gFormsetClassList = (SETUP_DATA_LIST*)ClassList_.data();
    gSetupPageTable = (SETUP_DATA_LIST*)PageList_.data();
    gSetupPageBlob = Blob_.data();
  }
  // Drops the pointers before the vectors they refer to are destroyed with the fixture.
  void TearDown() override {
    gFormsetClassList = nullptr;
    gSetupPageTable = nullptr;
    gSetupPageBlob = nullptr;
  }
  PAGE_RECORD* At(size_t i) { return (PAGE_RECORD*)&Blob_[kPageRecordHeaderSize * i]; }
  std::vector<uint8_t> ClassList_, PageList_, Blob_;
};

constexpr EFI_GUID kMain = {0x7B59104A, 0xC00D, 0x4158, {0x87, 0xFF, 0xF0, 0x4D, 0x63, 0x96, 0xA9, 0x15}};
constexpr EFI_GUID kAdded = {0x941BC855, 0xBF7E, 0x4FCB, {0x88, 0x2F, 0x7A, 0xEA, 0xD1, 0x5C, 0x9D, 0x47}};
constexpr EFI_GUID kOther = {0x11111111, 0x2222, 0x3333, {4, 4, 4, 4, 4, 4, 4, 4}};
// An all-zero GUID with form 0 matches zero-filled rows of the fixup tables, which page 5 shows.
constexpr EFI_GUID kZero = {};

TEST_F(PageFixupTest, SpecialPagesMoveToTheTopOrAreMarkedAsAdded) {
  Build({kMain, kAdded, kOther, kZero}, {
                                            {10002, 0, 7, 0x20},  // 0: main 10002 under another parent
                                            {10002, 2, 7, 0x20},  // 1: same form, other formset
                                            {10013, 0, 7, 0x20},  // 2: main 10013: added
                                            {0, 1, 7, 0x22},      // 3: added formset, form 0
                                            {5, 1, 7, 0x20},      // 4: added formset, form 5: no row
                                            {0, 3, 7, 0x20},      // 5: zero GUID, form 0: the zero rows
                                            {0, 2, 7, 0x20},      // 6: other formset, form 0
                                            {10017, 9, 7, 0x20},  // 7: a class index past the list
                                        });
  // Two independent effects are checked. A move sets the parent to 0 and keeps the flags, as on
  // page 0. Marking as added clears 0x20 and sets 0x01 but keeps other bits, so 0x22 becomes 0x03
  // on page 3. Page 5 gets both. Page 7 has class index 9 in a list of four and must stay
  // untouched.
  FixupSetupPages();
  struct Want {
    UINT16 Parent;
    UINT32 Flags;
  } want[] = {{0, 0x20}, {7, 0x20}, {7, 0x01}, {7, 0x03}, {7, 0x20}, {0, 0x01}, {7, 0x20}, {7, 0x20}};
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(At(i)->ParentPageId, want[i].Parent) << "page " << i;
    EXPECT_EQ(At(i)->Flags, want[i].Flags) << "page " << i;
  }
}

// A board hot key: F12 claims the key with a handler that counts its runs.
UINTN gBoardHandlerRuns = 0;
// Returns an error on purpose: the boot-flow row gives EFI_SUCCESS when no handler is recorded, so
// EFI_ABORTED proves this one ran.
EFI_STATUS BoardHandler(const BOOT_FLOW_ENTRY*) {
  ++gBoardHandlerRuns;
  return EFI_ABORTED;
}
// Scan code 0x16 is F12. The handler is written only when the key is claimed.
BOOLEAN ClaimF12(CHAR16 Character, UINT16 ScanCode, UINT32, BOOT_FLOW_HANDLER* Handler) {
  if (Character != 0 || ScanCode != 0x16) return FALSE;
  *Handler = &BoardHandler;
  return TRUE;
}
// Claims F11 (0x15) but never writes a handler, to show that a TRUE result alone is not enough.
BOOLEAN ClaimWithoutHandler(CHAR16, UINT16 ScanCode, UINT32, BOOT_FLOW_HANDLER*) { return ScanCode == 0x15; }
// The null entry ends the list. F12 is declined by the first callback, so claiming it also shows
// that the search goes on to the second.
const PLATFORM_HOT_KEY_CALLBACK kBoardKeys[] = {&ClaimWithoutHandler, &ClaimF12, nullptr};

TEST(PlatformHotKeyTest, AClaimedKeyGivesBootFlowRowItsHandler) {
  // The callback list is a global shared with other tests, so the original pointer is put back at
  // the end.
  const PLATFORM_HOT_KEY_CALLBACK* saved = gPlatformHotKeyCallbacks;
  HOOK_KEY_RECORD f12 = Key(0x16, 0), f11 = Key(0x15, 0), f10 = Key(0x14, 0);
  EXPECT_FALSE(CheckPlatformHotKey(&f12)) << "the built-in list is empty";
  gPlatformHotKeyCallbacks = kBoardKeys;
  EXPECT_FALSE(CheckPlatformHotKey(&f10));
  EXPECT_FALSE(CheckPlatformHotKey(&f11)) << "a claim without a handler does not count";
  const BOOT_FLOW_ENTRY* row = FindBootFlowRow(gBootFlowTable, kBootFlowPlatformHotKey);
  ASSERT_NE(row, nullptr);
  gBoardHandlerRuns = 0;
  EXPECT_EQ(ApplyBootFlowRow(row), EFI_SUCCESS) << "no key claimed yet: nothing to run";
  // Claiming only records the handler. It runs when the row is applied, which is why the run count
  // is 1 after both calls.
  EXPECT_TRUE(CheckPlatformHotKey(&f12));
  EXPECT_EQ(ApplyBootFlowRow(row), EFI_ABORTED);
  EXPECT_EQ(gBoardHandlerRuns, 1u);
  BootFlowValue = 0;
  EnterSetupFlag = 0;
  ActOnPostHotKey(&f12);
  EXPECT_EQ(BootFlowValue, kBootFlowPlatformHotKey);
  gPlatformHotKeyCallbacks = saved;
  // The recorded handler outlives the callback list it came from, so it is cleared separately.
  gPlatformHotKeyHandler = nullptr;
  BootFlowValue = 0;
}

}  // namespace
