// Tests of the POST manager's methods: the message methods, the graphics
// text, the switch to the text screen, the cursor, the progress bar, the
// popup methods without and with a POST display override.
#include "engine/core/post_manager_protocol.h"

#include <vector>

#include "engine/post/testing/key_code_test_support.h"
#include "engine/post/testing/text_screen_test_fixture.h"

namespace {

using posttest::PostScreenTest;

// Calls the manager's methods through its protocol table and checks the returned status together
// with what the call left behind: pending text rows, screen pixels, console rows and the engine's
// globals. Tests set those globals by hand to reach a state, such as the logo screen or a later
// POST state, before the call. A derived fixture installs a display override whose functions log
// into a record, so a test can tell forwarded calls from the engine's own drawing. The override
// functions find that record through a global pointer, which has to be set before the manager
// looks the override up.
class PostManagerTest : public PostScreenTest {
 protected:
  POST_MANAGER_PROTOCOL& M = gPostManager;
};

TEST_F(PostManagerTest, ShowPostMessageWritesIntoTheArea) {
  EXPECT_EQ(M.ShowPostMessage((CHAR16*)u"Hello POST"), EFI_SUCCESS);
  EXPECT_EQ(PendingRow(0, 0, 10), u"Hello POST");
  // Row 0 took the text, so the cursor waits on row 1 for the next message.
  EXPECT_EQ(gPostCursorRow, 1u);
  EXPECT_EQ(M.ShowPostMessage(nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(PostManagerTest, MessageMethodsRefuseWhileSwitchedOffOrWithoutConsole) {
  // The console is still present here, so the refusal can only come from the switch. Without a
  // console the same methods answer EFI_NOT_READY instead.
  gPostMessagesEnabled = 0;
  EXPECT_EQ(M.ShowPostMessage((CHAR16*)u"x"), EFI_UNSUPPORTED);
  EXPECT_EQ(M.ShowPostMessageAtCursor((CHAR16*)u"x", 1), EFI_UNSUPPORTED);
  EXPECT_EQ(M.SwitchToPostTextScreen(), EFI_UNSUPPORTED);
  gPostMessagesEnabled = 1;
  // The pointer is kept and put back below, so the system table is whole again before the fixture
  // is torn down.
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = P.st()->ConOut;
  P.st()->ConOut = nullptr;
  EXPECT_EQ(M.ShowPostMessage((CHAR16*)u"x"), EFI_NOT_READY);
  EXPECT_EQ(M.ShowPostMessageAtCursor((CHAR16*)u"x", 1), EFI_NOT_READY);
  EXPECT_EQ(M.DrawPostGraphicsText((CHAR16*)u"x", 0, 0, 0, 0xFFFFFF, 0), EFI_NOT_READY);
  // The popup methods get mostly null arguments from here on and still answer EFI_NOT_READY, so a
  // missing console is reported ahead of bad parameters.
  EXPECT_EQ(M.PostMessageBox((CHAR16*)u"t", (CHAR16*)u"m", 0, nullptr), EFI_NOT_READY);
  EXPECT_EQ(M.PostInfoBox((CHAR16*)u"t", (CHAR16*)u"m", 1, nullptr), EFI_NOT_READY);
  EXPECT_EQ(M.PostMenu(nullptr, 1, 2, nullptr, 0, nullptr), EFI_NOT_READY);
  EXPECT_EQ(M.PostMessageBoxEx(nullptr, nullptr, nullptr, 0, 0, nullptr, 0, nullptr, 0, nullptr, nullptr),
            EFI_NOT_READY);
  EXPECT_EQ(M.PostProgressBox(0, nullptr, nullptr, nullptr, 0, nullptr, nullptr), EFI_NOT_READY);
  EXPECT_EQ(M.PostEntryForm(nullptr, 0, nullptr, 0, nullptr), EFI_NOT_READY);
  P.st()->ConOut = out;
  // A blank first cell shows that none of the refused calls wrote text before failing.
  EXPECT_EQ(PendingRow(0, 0, 1), u" ");
}

TEST_F(PostManagerTest, AtCursorAcceptsOnlyModeOne) {
  EXPECT_EQ(M.ShowPostMessageAtCursor((CHAR16*)u"zero", 0), EFI_UNSUPPORTED);
  EXPECT_EQ(M.ShowPostMessageAtCursor((CHAR16*)u"two", 2), EFI_UNSUPPORTED);
  // Three characters from column 10 leave the cursor on column 13 of the same row, because this
  // method does not move to a new line after the text.
  ASSERT_EQ(M.SetPostCursor(10, 4), EFI_SUCCESS);
  EXPECT_EQ(M.ShowPostMessageAtCursor((CHAR16*)u"one", 1), EFI_SUCCESS);
  EXPECT_EQ(PendingRow(4, 10, 3), u"one");
  UINTN column = 0, row = 0;
  ASSERT_EQ(M.GetPostCursor(&column, &row), EFI_SUCCESS);
  EXPECT_EQ(column, 13u);
  EXPECT_EQ(row, 4u);
}

TEST_F(PostManagerTest, CursorBoundsAndClipping) {
  // Columns and rows count from zero, so the column count itself is the first value outside the
  // screen.
  EXPECT_EQ(M.SetPostCursor(gTextColumns, 0), EFI_UNSUPPORTED);
  EXPECT_EQ(M.SetPostCursor(0, gTextRows), EFI_UNSUPPORTED);
  EXPECT_EQ(M.SetPostCursor(99, 30), EFI_SUCCESS);
  UINTN column = 0, row = 0;
  EXPECT_EQ(M.GetPostCursor(nullptr, &row), EFI_INVALID_PARAMETER);
  EXPECT_EQ(M.GetPostCursor(&column, nullptr), EFI_INVALID_PARAMETER);
  // The stored cursor (99, 30) now lies outside. Reading it gives the last cell of the smaller
  // screen, 80 - 1 = 79 and 25 - 1 = 24, rather than an error.
  gTextRows = 25;
  gTextColumns = 80;  // the screen shrank
  ASSERT_EQ(M.GetPostCursor(&column, &row), EFI_SUCCESS);
  EXPECT_EQ(column, 79u);
  EXPECT_EQ(row, 24u);
}

TEST_F(PostManagerTest, GraphicsTextNeedsTheLogoScreen) {
  // Valid text is refused while the logo screen is not shown, and the same call succeeds below
  // once the flag is set.
  EXPECT_EQ(M.DrawPostGraphicsText((CHAR16*)u"AB", 10, 10, 0, 0xFFFFFF, 0x000080), EFI_UNSUPPORTED);
  gLogoScreenShown = 1;
  // Empty text is a success with nothing to draw, while null text is an error.
  EXPECT_EQ(M.DrawPostGraphicsText((CHAR16*)u"", 10, 10, 0, 0xFFFFFF, 0), EFI_SUCCESS);
  EXPECT_EQ(M.DrawPostGraphicsText(nullptr, 10, 10, 0, 0xFFFFFF, 0), EFI_INVALID_PARAMETER);
  ASSERT_EQ(M.DrawPostGraphicsText((CHAR16*)u"AB", 10, 10, 0, 0xFFFFFF, 0x000080), EFI_SUCCESS);
  // A 16 x 19 image of navy background with white glyph pixels.
  int white = 0, navy = 0;
  // Two glyphs of 8 pixels span x 10 to 25, and a height of 19 spans y 10 to 28.
  for (UINT32 y = 10; y < 29; ++y)
    for (UINT32 x = 10; x < 26; ++x) {
      UINT32 c = Rgb(Pixel(x, y));
      white += c == 0xFFFFFF;
      navy += c == 0x000080;
    }
  // The two limits are loose so that the exact glyph shapes do not matter. The sum below is
  // strict: 16 * 19 = 304 pixels, so no third colour may appear.
  EXPECT_GT(white, 10);
  EXPECT_GT(navy, 100);
  EXPECT_EQ(white + navy, 16 * 19);
  // The first column to the right of the image and the first row below it must stay black.
  EXPECT_EQ(Rgb(Pixel(26, 15)), 0u);
  EXPECT_EQ(Rgb(Pixel(15, 29)), 0u);
}

TEST_F(PostManagerTest, GraphicsTextWithoutGraphicsOutputIsUnsupported) {
  gLogoScreenShown = 1;
  EFI_HANDLE gop = P.consoles().GopHandle();
  // The logo flag stays set while the protocol is gone, so the refusals below come from the
  // missing graphics output and not from the screen state.
  ASSERT_EQ(P.bs()->UninstallProtocolInterface(gop, GuidPtr(gEfiGraphicsOutputProtocolGuid), P.consoles().Gop()),
            EFI_SUCCESS);
  EXPECT_EQ(M.DrawPostGraphicsText((CHAR16*)u"AB", 0, 0, 0, 0xFFFFFF, 0), EFI_UNSUPPORTED);
  EXPECT_EQ(M.SwitchToPostTextScreen(), EFI_UNSUPPORTED);
  // A failed switch must not clear the flag, or the engine would take the logo screen as left.
  EXPECT_EQ(gLogoScreenShown, 1);
  // The handle is not null, so the interface goes back onto the same handle instead of a new one.
  ASSERT_EQ(P.bs()->InstallProtocolInterface(&gop, GuidPtr(gEfiGraphicsOutputProtocolGuid), EFI_NATIVE_INTERFACE,
                                             P.consoles().Gop()),
            EFI_SUCCESS);
}

TEST_F(PostManagerTest, SwitchToTextScreenLeavesTheLogoScreen) {
  EXPECT_EQ(M.SwitchToPostTextScreen(), EFI_UNSUPPORTED);  // no logo screen
  gLogoScreenShown = 1;
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL white = {0xFF, 0xFF, 0xFF, 0};
  FillRect(0, 0, 50, 50, &white);
  // Written before the area is placed, so the text is in the pending buffer but not on the
  // console. Finding it on the console below shows that the switch sent it.
  PostMessageWrite(u"kept message", TRUE);
  ASSERT_EQ(M.SwitchToPostTextScreen(), EFI_SUCCESS);
  EXPECT_EQ(gLogoScreenShown, 0);
  EXPECT_EQ(PostState, 1u);  // the text POST screen was drawn
  EXPECT_EQ(Screen()[0], "kept message");  // every row was flushed
}

TEST_F(PostManagerTest, ProgressBarStartRoundsTheWidthToTheSteps) {
  EXPECT_EQ(M.ProgressBarAdvance(), EFI_UNSUPPORTED);  // none started
  // Zero steps cannot divide the width, and a width of 2 over 3 steps would give steps of 0
  // pixels. Both are refused.
  EXPECT_EQ(M.ProgressBarStart(0, 0, 100, 10, 0), EFI_INVALID_PARAMETER);
  EXPECT_EQ(M.ProgressBarStart(0, 0, 2, 10, 3), EFI_INVALID_PARAMETER);
  // 100 / 3 gives steps of 33 pixels, and 3 * 33 = 99 becomes the width, so the last step ends
  // exactly at the bar's end.
  ASSERT_EQ(M.ProgressBarStart(300, 400, 100, 12, 3), EFI_SUCCESS);
  EXPECT_EQ(gPostProgressBar.Width, 99u);
  EXPECT_EQ(gPostProgressBar.Step, 33u);
  EXPECT_EQ(gPostProgressBar.Active, 1);
  EXPECT_EQ(gPostProgressBar.LogoDrawn, 0);
  gLogoScreenShown = 1;
  // The length still grows from 0 to 33, so steps made before the logo are not lost.
  EXPECT_EQ(M.ProgressBarAdvance(), EFI_SUCCESS);  // not drawn before the logo
  EXPECT_EQ(Rgb(Pixel(305, 405)), 0u);
  EXPECT_EQ(gPostProgressBar.Current, 33u);
  // Set by hand to stand for a drawn logo, after which an advance also paints.
  gPostProgressBar.LogoDrawn = 1;
  EXPECT_EQ(M.ProgressBarAdvance(), EFI_SUCCESS);
  // With 66 of 99 pixels filled, x 305 lies in the filled part and x 380, 80 pixels in, does not.
  // Row 400 is the top edge of the frame.
  EXPECT_EQ(gPostProgressBar.Current, 66u);
  EXPECT_EQ(Rgb(Pixel(305, 405)), 0xC0C0C0u);  // the bar
  EXPECT_EQ(Rgb(Pixel(380, 405)), 0u);         // the black background
  EXPECT_EQ(Rgb(Pixel(380, 400)), 0xC0C0C0u);  // the frame
  // A second start keeps the drawn length.
  ASSERT_EQ(M.ProgressBarStart(300, 400, 100, 12, 3), EFI_SUCCESS);
  EXPECT_EQ(gPostProgressBar.Current, 66u);
}

TEST_F(PostManagerTest, MenuRefusesBeforeThePostFlowAndWithoutItems) {
  EXPECT_EQ(M.PostMenu(nullptr, 1, 2, nullptr, 0, nullptr), EFI_NOT_READY);  // before the POST flow
  // State 3 gets past the check of the POST flow, so the missing items and selection pointer are
  // what is refused next.
  PostState = 3;
  EXPECT_EQ(M.PostMenu(nullptr, 1, 2, nullptr, 0, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(M.GetPostState(), 3u);
}

TEST_F(PostManagerTest, TextAttributeMethods) {
  EXPECT_EQ(M.SetPostTextAttribute(0x1F), EFI_SUCCESS);
  UINT8 attribute = 0;
  EXPECT_EQ(M.GetPostTextAttribute(&attribute), EFI_SUCCESS);
  EXPECT_EQ(attribute, 0x1F);
  EXPECT_EQ(M.GetPostTextAttribute(nullptr), EFI_INVALID_PARAMETER);
}

// A POST display override that records what it is given and called with.
struct OverrideRecord {
  // Runs in parallel with DataPointers: entry n of both belongs to the n-th SetData call.
  std::vector<UINTN> DataIndices;
  std::vector<std::pair<VOID*, VOID*>> DataPointers;
  int Initialized = 0;
  int MessageBoxes = 0;
  // Holds the five arguments of the latest start, in call order, and is empty until then.
  std::vector<UINTN> BarStart;
  int Advances = 0;
  int Menus = 0;
  // The answer to index 13 alone; the other indices succeed.
  EFI_STATUS DataStatus = EFI_SUCCESS;
};
// The override functions take no context pointer, so they reach the record through this global. It
// must point to a live record whenever one of them runs.
OverrideRecord* gRecord = nullptr;

EFI_STATUS EFIAPI OvSetData(UINTN Index, UINTN Set, VOID* First, VOID* Second) {
  gRecord->DataIndices.push_back(Index);
  gRecord->DataPointers.push_back({First, Second});
  return Index == 13 ? gRecord->DataStatus : EFI_SUCCESS;
}
EFI_STATUS EFIAPI OvInitialize(EFI_HANDLE, EFI_SYSTEM_TABLE*) { return ++gRecord->Initialized, EFI_SUCCESS; }
// EFI_ABORTED and Type + 1 are easy to recognise, so a test can see that both the status and the
// button come back unchanged through the manager.
EFI_STATUS EFIAPI OvMessageBox(CHAR16*, CHAR16*, UINT8 Type, UINT8* Button) {
  ++gRecord->MessageBoxes;
  if (Button != nullptr) *Button = (UINT8)(Type + 1);
  return EFI_ABORTED;
}
EFI_STATUS EFIAPI OvBarStart(UINTN X, UINTN Y, UINTN W, UINTN H, UINTN S) {
  gRecord->BarStart = {X, Y, W, H, S};
  return EFI_SUCCESS;
}
// The engine's own bar does not give EFI_TIMEOUT in these tests, which marks the result as the
// override's.
EFI_STATUS EFIAPI OvAdvance() { return ++gRecord->Advances, EFI_TIMEOUT; }
EFI_STATUS EFIAPI OvMenu(EFI_HII_HANDLE, EFI_STRING_ID, EFI_STRING_ID, VOID*, UINT16, UINT16* Selection) {
  ++gRecord->Menus;
  *Selection = 4;
  return EFI_SUCCESS;
}

class PostOverrideTest : public PostManagerTest {
 protected:
  OverrideRecord Record;
  // Value initialisation leaves the entries that SetUp does not fill at null, which is how an
  // override says it does not provide them.
  POST_DISPLAY_OVERRIDE_PROTOCOL Override = {};
  // A null handle makes the install create a new one.
  EFI_HANDLE Handle = nullptr;
  void SetUp() override {
    PostManagerTest::SetUp();
    gRecord = &Record;
    Override.SetData = OvSetData;
    Override.Initialize = OvInitialize;
    Override.MessageBox = OvMessageBox;
    Override.ProgressBarStart = OvBarStart;
    Override.ProgressBarAdvance = OvAdvance;
    Override.Menu = OvMenu;
    ASSERT_EQ(P.bs()->InstallProtocolInterface(&Handle, GuidPtr(gPostDisplayOverrideProtocolGuid),
                                               EFI_NATIVE_INTERFACE, &Override),
              EFI_SUCCESS);
  }
  void TearDown() override {
    // Record ends with the fixture object, so the pointer must not outlive the test.
    gRecord = nullptr;
    PostManagerTest::TearDown();
  }
};

TEST_F(PostOverrideTest, LookupHandsOverTheEngineDataInOrderAndInitialises) {
  ASSERT_EQ(LocatePostDisplayOverride(), EFI_SUCCESS);
  EXPECT_EQ(gPostDisplayOverride, &Override);
  // The positions in the record are not the indices: DataPointers[2] belongs to index 4 and
  // DataPointers[9] to index 13. The addresses of engine variables are handed over, so the
  // override can follow later changes.
  EXPECT_EQ(Record.DataIndices, (std::vector<UINTN>{0, 3, 4, 5, 6, 7, 8, 9, 12, 13}));
  EXPECT_EQ(Record.DataPointers[0].first, (VOID*)&EngineHiiHandle);
  EXPECT_EQ(Record.DataPointers[2].first, (VOID*)&gGraphicsOutput);
  EXPECT_EQ(Record.DataPointers[3].second, (VOID*)&PostState);
  EXPECT_EQ(Record.DataPointers[4].second, (VOID*)&gLogoScreenShown);
  EXPECT_EQ(Record.DataPointers[8].second, (VOID*)&gBootLogoTable);
  EXPECT_EQ(Record.DataPointers[9].second, (VOID*)&gBootLogoTableKey);
  EXPECT_EQ(Record.Initialized, 1);
  Record.DataStatus = EFI_DEVICE_ERROR;  // the last hand-over decides
  EXPECT_EQ(LocatePostDisplayOverride(), EFI_DEVICE_ERROR);
}

TEST_F(PostOverrideTest, PopupAndProgressMethodsGoToTheOverride) {
  UINT8 button = 0;
  // No lookup is called here, so the manager must find the override itself. The button is 4 + 1 =
  // 5.
  EXPECT_EQ(M.PostMessageBox((CHAR16*)u"t", (CHAR16*)u"m", 4, &button), EFI_ABORTED);
  EXPECT_EQ(button, 5);
  // Five steps over a width of 3 leave less than a pixel for a step, yet the values arrive as
  // given, so the engine's own check is not applied first.
  EXPECT_EQ(M.ProgressBarStart(1, 2, 3, 4, 5), EFI_SUCCESS);
  EXPECT_EQ(Record.BarStart, (std::vector<UINTN>{1, 2, 3, 4, 5}));
  EXPECT_EQ(gPostProgressBar.Active, 0);  // the engine's bar is not used
  EXPECT_EQ(M.ProgressBarAdvance(), EFI_TIMEOUT);
  PostState = 3;
  UINT16 selection = 0;
  // The engine's menu refuses zero items, so success and selection 4 can only come from the
  // override.
  EXPECT_EQ(M.PostMenu(nullptr, 1, 2, nullptr, 0, &selection), EFI_SUCCESS);
  EXPECT_EQ(selection, 4);
  // Entries the override leaves empty go to the engine's own popups.
  EXPECT_EQ(M.PostInfoBox((CHAR16*)u"t", (CHAR16*)u"m", 1, nullptr), EFI_INVALID_PARAMETER);
  // Text methods never go to the override.
  EXPECT_EQ(M.ShowPostMessage((CHAR16*)u"own"), EFI_SUCCESS);
  EXPECT_EQ(PendingRow(0, 0, 3), u"own");
}

TEST_F(PostOverrideTest, AFailedDataHandOverKeepsTheEngineDrawing) {
  // Index 13 now fails, so the lookup fails and the override stays unused although it is
  // installed.
  Record.DataStatus = EFI_DEVICE_ERROR;
  keytest::FakeKeyCode keys(P.bs(), P.st());
  // The key has to be queued beforehand, because the box reads its keys inside the call.
  keys.Push(keytest::Key(0x17, 0));  // Escape closes the engine's box
  UINT8 button = 0;
  EXPECT_EQ(M.PostMessageBox((CHAR16*)u"t", (CHAR16*)u"m", 0, &button), EFI_SUCCESS);
  EXPECT_EQ(button, 1);
  EXPECT_EQ(Record.MessageBoxes, 0);
}

}  // namespace
