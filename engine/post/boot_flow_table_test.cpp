// The boot-flow table: the effective flow ("TPMBootFlow" over "BootFlow"),
// the POST-time and the failure-time results of its rows, and the row
// handlers that set the flow or launch a hot key's option.
#include "engine/post/boot_flow_table.h"

#include "engine/post/boot_flow_message.h"

#include "engine/post/testing/post_flow_test_fixture.h"

namespace postflowtest {
namespace {

using BootFlowTableTest = PostFlowTest;

// Drives the boot-flow table through its public entry points, both with the built-in rows and with
// rows made here. The first test writes the two flow variables, runs the POST step and then the
// failure step, and compares statuses and globals. The others check the row search, a made-up row
// with a message and a handler, and the hot-key handler. EnterSetupFlag, BootFlowValue,
// gHotKeyBootOptionNumber and the message box operations are globals, so each test sets the ones
// it relies on or puts them back.
TEST_F(BootFlowTableTest, RowsGiveTheirResultsAtPostAndAfterAFailure) {
  struct Case {
    const char* Name;
    Bytes BootFlow;  // empty: missing
    Bytes TpmFlow;   // empty: missing
    EFI_STATUS AtPost, OnFailure;
    UINT8 SetupAfterPost;  // EnterSetupFlag is 1 before the call
    // Expected BootFlowValue after the POST step; only flow 7 moves it from 0, which shows that
    // the row's handler ran.
    UINT32 FlowValueAfterPost;
  } cases[] = {
      {"missing: row 0", {}, {}, EFI_SUCCESS, EFI_UNSUPPORTED, 1, 0},
      {"short value counts as 0", {5, 0}, {}, EFI_SUCCESS, EFI_UNSUPPORTED, 1, 0},
      {"5 skips setup and retries", U32(5), {}, EFI_NOT_STARTED, EFI_NOT_STARTED, 0, 0},
      {"TPM 0 leaves BootFlow 5", U32(5), U32(0), EFI_NOT_STARTED, EFI_NOT_STARTED, 0, 0},
      {"TPM 5 over BootFlow 0", U32(0), U32(5), EFI_NOT_STARTED, EFI_NOT_STARTED, 0, 0},
      {"1 is not handled, names a page", U32(1), {}, EFI_UNSUPPORTED, EFI_NOT_STARTED, 1, 0},
      {"0xA001 without its page", U32(0xA001), {}, EFI_SUCCESS, EFI_NOT_STARTED, 1, 0},
      {"0x1005 plain row", U32(0x1005), {}, EFI_SUCCESS, EFI_UNSUPPORTED, 1, 0},
      {"7 sets flow 7 and skips setup", U32(7), {}, EFI_NOT_STARTED, EFI_UNSUPPORTED, 0, 7},
      {"0xA without a hot-key option", U32(0xA), {}, EFI_NOT_FOUND, EFI_UNSUPPORTED, 1, 0},
      {"an id no row holds", U32(0x1234), {}, EFI_SUCCESS, EFI_SUCCESS, 1, 0},
      {"the end id is no row", U32(0xFFFFFFFF), {}, EFI_SUCCESS, EFI_SUCCESS, 1, 0},
  };
  for (const Case& c : cases) {
    // Each case gets its own SetUp and TearDown, besides the pair googletest runs around the whole
    // body. The 0xA case expects BootFlowValue 0 right after the case that set it to 7.
    SetUp();
    if (!c.BootFlow.empty())
      SetVar(kBootFlowVariableName, gBootFlowVariableGuid, c.BootFlow, EFI_VARIABLE_BOOTSERVICE_ACCESS);
    // U32(0) is four bytes and not empty, so that case does write the variable; a present zero
    // must still give way to "BootFlow".
    if (!c.TpmFlow.empty()) SetVar(kTpmBootFlowVariableName, gTpmBootFlowVariableGuid, c.TpmFlow);
    // Starting from 1 makes the clearing by a skip row visible and shows that other rows leave the
    // flag alone.
    EnterSetupFlag = 1;
    EXPECT_EQ(ApplyBootFlow(), c.AtPost) << c.Name;
    EXPECT_EQ(EnterSetupFlag, c.SetupAfterPost) << c.Name;
    EXPECT_EQ(BootFlowValue, c.FlowValueAfterPost) << c.Name;
    // The failure result does not follow from the POST result: flow 1 gives EFI_UNSUPPORTED first
    // and EFI_NOT_STARTED here, because its row names a page.
    EXPECT_EQ(ApplyBootFlowOnBootFailure(), c.OnFailure) << c.Name;
    TearDown();
  }
}

TEST_F(BootFlowTableTest, TableEndsWithItsTerminatorAndFindsTheFirstMatch) {
  // The row count includes the terminator, so with 14 rows it sits at index 13.
  EXPECT_EQ(gBootFlowTable[kBootFlowTableRows - 1].FlowId, kBootFlowTableEnd);
  EXPECT_EQ(FindBootFlowRow(gBootFlowTable, 0), &gBootFlowTable[0]);
  EXPECT_EQ(FindBootFlowRow(gBootFlowTable, 7)->Handler, &SetBootFlowSeven);
  // The search has to test for the end id before it compares, or a stored 0xFFFFFFFF would match
  // the terminator.
  EXPECT_EQ(FindBootFlowRow(gBootFlowTable, kBootFlowTableEnd), nullptr);
  EXPECT_EQ(FindBootFlowRow(nullptr, 0), nullptr);
  // Two rows share id 9 and differ only in Handled, so comparing addresses tells which one was
  // found.
  BOOT_FLOW_ENTRY twice[] = {{9, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, nullptr},
                             {9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr},
                             {kBootFlowTableEnd, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr}};
  EXPECT_EQ(FindBootFlowRow(twice, 9), &twice[0]);
}

TEST_F(BootFlowTableTest, RowWithAMessageShowsItAndAHandlerRunsFirst) {
  // The handler is a plain function pointer, so its lambda cannot capture and counts in a static;
  // the reset matters when the test is repeated in one process.
  static UINTN handlerRuns;
  handlerRuns = 0;
  // Message 0x12 for 3 seconds, Handled 1, no page, no retry and no skip.
  BOOT_FLOW_ENTRY row = {0x77, 0, 0, 0, 0x12, 3, 0, 1, 0, 0, 0,
                         [](const BOOT_FLOW_ENTRY*) -> EFI_STATUS {
                           ++handlerRuns;
                           return EFI_ABORTED;
                         }};
  static EFI_STRING_ID shown;
  shown = 0;
  const BOOT_FLOW_MESSAGE_BOX_OPS saved = gBootFlowMessageBoxOps;
  // The first operation notes the id and returns null instead of a box. The table is global, hence
  // the saved copy that goes back below.
  gBootFlowMessageBoxOps = {[](EFI_STRING_ID Id) -> VOID* {
                              shown = Id;
                              return nullptr;
                            },
                            nullptr};
  EXPECT_EQ(ApplyBootFlowRow(&row), EFI_ABORTED) << "a handled row returns its handler's status";
  EXPECT_EQ(handlerRuns, 1u);
  EXPECT_EQ(shown, 0x12);
  row.Handled = 0;
  EXPECT_EQ(ApplyBootFlowRow(&row), EFI_UNSUPPORTED) << "whatever the handler returned";
  gBootFlowMessageBoxOps = saved;
  EXPECT_EQ(ApplyBootFlowRow(nullptr), EFI_SUCCESS);
  EXPECT_EQ(ApplyBootFlowRowOnBootFailure(nullptr), EFI_SUCCESS);
}

TEST_F(BootFlowTableTest, KeyOptionRowLaunchesTheChosenOption) {
  SeedBootable(2);
  StartDriver();
  P_->Run([] { EnumerateLoadOptions(); });
  const BOOT_FLOW_ENTRY* row = FindBootFlowRow(gBootFlowTable, 0xA);
  ASSERT_NE(row, nullptr);
  // -1 stands for no option chosen by a hot key, so nothing may be launched.
  gHotKeyBootOptionNumber = -1;
  EXPECT_EQ(BootFlowLaunchKeyOption(row), EFI_NOT_FOUND);
  EXPECT_TRUE(Launches().empty());
  gHotKeyBootOptionNumber = 2;
  EFI_STATUS status = EFI_SUCCESS;
  P_->Run([&] { status = BootFlowLaunchKeyOption(row); });
  // The launch is expected to end in an error, so the file list is what proves that option 2, and
  // no other, was tried.
  EXPECT_TRUE(EFI_ERROR(status));
  EXPECT_EQ(LaunchedFiles(), std::vector<std::u16string>({u"\\opt2"}));
}

}  // namespace
}  // namespace postflowtest
