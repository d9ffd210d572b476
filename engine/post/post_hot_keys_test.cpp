// The POST hot keys through a key-code reader on the console-input handle:
// the setup keys and their shift states, the boot menu key and its message,
// the Key#### keys, shift-only records, typed-ahead keys, TAB on the logo
// screen, and the poll's early returns.
#include "engine/post/post_hot_keys.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "engine/boot/key_options.h"
#include "engine/core/engine_hook_handlers.h"
#include "engine/post/platform_hot_keys.h"
#include "engine/post/testing/key_code_test_support.h"
#include "engine/post/testing/text_screen_test_fixture.h"
#include "uefi/protocol/hii_database.h"

namespace {

using keytest::FakeKeyCode;
using keytest::Key;

constexpr UINT32 kShiftValid = 0x80000000;
constexpr UINT32 kLeftControl = 0x00000008;
constexpr UINT32 kRightShift = 0x00000001;

// A board callback list of one that counts the keys it is asked about and
// claims none.
UINTN gCheckPlatformHotKeyRuns = 0;
BOOLEAN CountingPlatformHotKey(CHAR16, UINT16, UINT32, BOOT_FLOW_HANDLER*) {
  ++gCheckPlatformHotKeyRuns;
  return FALSE;
}
const PLATFORM_HOT_KEY_CALLBACK kCountingCallbacks[] = {&CountingPlatformHotKey, nullptr};

class PostHotKeysTest : public posttest::PostScreenTest {
 protected:
  FakeKeyCode* Keys = nullptr;
  const PLATFORM_HOT_KEY_CALLBACK* SavedCallbacks = gPlatformHotKeyCallbacks;

  void SetUp() override {
    PostScreenTest::SetUp();
    EnterSetupFlag = 0;
    BootFlowValue = 0;
    gHotKeyBootOptionNumber = -1;
    gBootMenuMessageShown = 0;
    gCheckPlatformHotKeyRuns = 0;
    gPlatformHotKeyCallbacks = kCountingCallbacks;
    Keys = new FakeKeyCode(P.bs(), P.st());
  }
  void TearDown() override {
    delete Keys;
    gPlatformHotKeyCallbacks = SavedCallbacks;
    gPlatformHotKeyHandler = nullptr;
    ClearKeyOptions();
    EnterSetupFlag = 0;
    BootFlowValue = 0;
    gHotKeyBootOptionNumber = -1;
    gBootMenuMessageShown = 0;
    EngineHiiHandle = nullptr;
    PostScreenTest::TearDown();
  }
  UINTN Poll() { return PollPostHotKeys(0, 0); }
};

struct KeyCase {
  const char* Name;
  UINT16 ScanCode;
  CHAR16 Character;
  UINT32 ShiftState;
  UINT8 WantSetup;
};

class SetupKeyTest : public PostHotKeysTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(SetupKeyTest, SetsTheSetupRequestOnlyWithoutModifiers) {
  const KeyCase& c = GetParam();
  Keys->Push(Key(c.ScanCode, c.Character, c.ShiftState));
  Poll();
  EXPECT_EQ(EnterSetupFlag, c.WantSetup) << c.Name;
  EXPECT_EQ(BootFlowValue, 0u);
  // A key that is no setup key goes on to the platform check.
  EXPECT_EQ(gCheckPlatformHotKeyRuns, c.WantSetup ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, SetupKeyTest,
    ::testing::Values(KeyCase{"DEL", 0x08, 0, 0, 1}, KeyCase{"F2", 0x0C, 0, 0, 1}, KeyCase{"dot", 0, u'.', 0, 1},
                      KeyCase{"DEL valid bit only", 0x08, 0, kShiftValid, 1},
                      KeyCase{"Ctrl+DEL", 0x08, 0, kShiftValid | kLeftControl, 0},
                      KeyCase{"Shift+F2", 0x0C, 0, kShiftValid | kRightShift, 0},
                      KeyCase{"dot with a scan code", 0x08, u'.', 0, 0}, KeyCase{"F3", 0x0D, 0, 0, 0},
                      KeyCase{"letter", 0, u'd', 0, 0}),
    [](const ::testing::TestParamInfo<KeyCase>& info) {
      std::string name;
      for (const char* c = info.param.Name; *c; ++c) name += isalnum((unsigned char)*c) ? *c : '_';
      return name;
    });

TEST_F(PostHotKeysTest, F8ShowsTheBootMenuMessageOnce) {
  RegisterEngineStrings();
  Keys->Push(Key(0x12, 0));
  Poll();
  EXPECT_EQ(BootFlowValue, 6u);
  EXPECT_EQ(PendingRow(0, 0, 21), u"Entering Boot Menu...");
  UINTN column = gPostCursorColumn, row = gPostCursorRow;
  BootFlowValue = 0;  // as if the flow took the request
  Keys->Push(Key(0x12, 0));
  Poll();
  EXPECT_EQ(BootFlowValue, 6u);
  EXPECT_EQ(gPostCursorColumn, column);  // not shown again
  EXPECT_EQ(gPostCursorRow, row);
  EXPECT_EQ(PendingRow(0, 21, 8), u"        ");
}

TEST_F(PostHotKeysTest, AShiftOnlyRecordIsNoKey) {
  Keys->Push(keytest::ShiftOnly());
  Keys->Push(Key(0x08, 0));
  EXPECT_EQ(Poll(), EFI_NOT_READY);
  EXPECT_EQ(EnterSetupFlag, 0);
  EXPECT_EQ(Keys->Keys.size(), 1u);  // the poll ended at the shift-only record
  Poll();
  EXPECT_EQ(EnterSetupFlag, 1);
}

TEST_F(PostHotKeysTest, KeysTypedAheadAreDrained) {
  Keys->Push(Key(0x12, 0));  // F8 is acted on
  Keys->Push(Key(0x08, 0));  // DEL is dropped
  Keys->Push(Key(0, u'x'));
  Poll();
  EXPECT_EQ(BootFlowValue, 6u);
  EXPECT_EQ(EnterSetupFlag, 0);
  EXPECT_TRUE(Keys->Keys.empty());
}

TEST_F(PostHotKeysTest, TheDrainEndsAtAShiftOnlyRecordAndThePollGoesOn) {
  Keys->Push(Key(0, u'a'));
  Keys->Push(Key(0x08, 0));  // dropped with the typed-ahead keys of 'a'
  Keys->Push(keytest::ShiftOnly());
  Keys->Push(Key(0x12, 0));  // read as the next key
  Poll();
  EXPECT_EQ(EnterSetupFlag, 0);
  EXPECT_EQ(BootFlowValue, 6u);
  EXPECT_TRUE(Keys->Keys.empty());
}

TEST_F(PostHotKeysTest, AKeyOptionChoosesItsBootOption) {
  static HOT_KEY_OPTION options[2] = {
      {0, u'b', kShiftValid | 0x0C, 0x0003, 0},  // either Ctrl + b
      {0x0B, 0, kShiftValid, 0x0007, 0},         // F1
  };
  gHotKeyOptions = (HOT_KEY_OPTION*)PoolAlloc(sizeof options);
  memcpy(gHotKeyOptions, options, sizeof options);
  gHotKeyOptionCount = 2;
  Keys->Push(Key(0, u'b', kShiftValid | kLeftControl));
  Poll();
  EXPECT_EQ(BootFlowValue, 10u);
  EXPECT_EQ(gHotKeyBootOptionNumber, 3);
  BootFlowValue = 0;
  Keys->Push(Key(0, u'b'));  // without Ctrl: no option
  Poll();
  EXPECT_EQ(BootFlowValue, 0u);
  Keys->Push(Key(0x0B, 0));
  Poll();
  EXPECT_EQ(gHotKeyBootOptionNumber, 7);
}

TEST_F(PostHotKeysTest, TabLeavesTheLogoScreenForTheTextScreen) {
  Keys->Push(Key(0, 0x09));
  Poll();  // text POST screen already: nothing
  EXPECT_EQ(PostState, 0u);
  gLogoScreenShown = 1;
  PostState = 2;
  Keys->Push(Key(0, 0x09));
  Poll();
  EXPECT_EQ(gLogoScreenShown, 0);
  EXPECT_EQ(PostState, 1u);  // the text POST screen was drawn
  EXPECT_TRUE(gMessageAreaPlaced);
}

TEST_F(PostHotKeysTest, APendingRequestOrAMissingReaderReadsNothing) {
  Keys->Push(Key(0x0C, 0));
  BootFlowValue = 0xA001;
  Poll();
  EXPECT_EQ(Keys->Reads, 0);
  BootFlowValue = 0;
  EFI_HANDLE reader = P.st()->ConsoleInHandle;
  P.st()->ConsoleInHandle = P.consoles().GopHandle();  // a handle without the reader
  EXPECT_EQ(Poll(), EFI_NOT_READY);
  P.st()->ConsoleInHandle = reader;
  EXPECT_EQ(Keys->Reads, 0);
  EXPECT_EQ(EnterSetupFlag, 0);
  Poll();
  EXPECT_EQ(EnterSetupFlag, 1);
}

}  // namespace
