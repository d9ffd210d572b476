// The graphical message box: the buttons of each kind at their places and
// with their texts (one "Ok" at 480 without "Cancel", then both at 520 and
// 660 again), the result of each button, a text stored once in a reused
// string, a template of another package, the box over the current page and
// back, and the engine's confirmations answered by it.
#include "setup/message_box.h"

#include "engine/forms/exit_actions.h"
#include "engine/forms/form_strings.h"
#include "setup/testing/dialog_test_fixture.h"

namespace dialogtest {
namespace {

// Runs the message box without a user: Look stands in for the modal loop, records in gSeen what
// the open box shows and then presses the button named by gPress. A test therefore sets gPress
// first, calls a box function, and checks the returned answer together with gSeen after the box
// has closed. The last test opens its box without the modal loop and checks the drawn picture
// instead.
struct Seen {
  std::u16string Title, Text, First, Second;
  INT32 FirstX = -1, SecondX = -1;
  bool SecondShown = false;
  bool PageOnTop = false;
};
Seen gSeen;
UINT32 gPress = kMessageRowOk;

// Drawing comes first so that the views carry the texts and places of this box. The press comes
// last because it ends the box, after which a one-button page is rebuilt.
VOID Look() {
  gDialogTest->Draw();
  // Emptied so that nothing recorded from an earlier box can satisfy a check.
  gSeen = {};
  gSeen.Title = NodeText(MessageBoxRow(kMessageRowTitle));
  gSeen.Text = NodeText(MessageBoxRow(kMessageRowText));
  gSeen.First = NodeText(MessageBoxRow(kMessageRowOk));
  gSeen.Second = NodeText(MessageBoxRow(kMessageRowCancel));
  CView* Ok = SetupNodeView(MessageBoxRow(kMessageRowOk));
  CView* Cancel = SetupNodeView(MessageBoxRow(kMessageRowCancel));
  gSeen.FirstX = Ok != nullptr ? Ok->GetX() : -1;
  gSeen.SecondX = Cancel != nullptr ? Cancel->GetX() : -1;
  // An unlinked "Cancel" may have no view or a view without a parent; both count as not shown.
  gSeen.SecondShown = Cancel != nullptr && Cancel->GetParent() != nullptr;
  // The last child is drawn over its siblings, so this tells whether the box covers the current
  // page.
  gSeen.PageOnTop = GetRootWindow()->GetContentRootView()->GetLastChild() == SetupNodeView(gMessagePage);
  Press(gPress);
}

class MessageBox : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    gModalAction = &Look;
  }
};

// One-button cases stand before and after the two-button ones, so the move of "Ok" from 520 to 480
// and back is covered in both directions. Kinds 2 and 0 both take the branch for any other value.
TEST_F(MessageBox, EachKindShowsItsButtonsAndEachButtonItsResult) {
  const MESSAGE_TEMPLATE Save = kTemplateSaveAndExit;
  struct Case {
    UINT8 Kind;
    UINT32 Press;
    const char16_t* First;
    const char16_t* Second;
    INT32 FirstX;
    bool SecondShown;
    UINT32 Result;
  } Cases[] = {
      {kBoxOk, kMessageRowOk, u"Ok", u"<none>", 480, false, 0},
      {2, kMessageRowOk, u"Ok", u"Cancel", 520, true, 0},
      {2, kMessageRowCancel, u"Ok", u"Cancel", 520, true, 1},
      {kBoxYesNo, kMessageRowOk, u"Yes", u"No", 520, true, 0},
      {kBoxYesNo, kMessageRowCancel, u"Yes", u"No", 520, true, 1},
      {kBoxOk, kMessageRowOk, u"Ok", u"<none>", 480, false, 0},
      {0, kMessageRowCancel, u"Ok", u"Cancel", 520, true, 1},
  };
  for (const Case& C : Cases) {
    gPress = C.Press;
    UINT32 Result = ShowMessageBox(&Save, C.Kind);
    SCOPED_TRACE(testing::Message() << "kind " << int(C.Kind) << " press " << C.Press);
    EXPECT_EQ(Result, C.Result);
    EXPECT_EQ(gSeen.Title, u"Save & Exit Setup");
    EXPECT_EQ(gSeen.Text, u"Save configuration and exit?");
    EXPECT_EQ(gSeen.First, C.First);
    EXPECT_EQ(gSeen.SecondShown, C.SecondShown);
    if (C.SecondShown) {
      EXPECT_EQ(gSeen.Second, C.Second);
      // Scaled with whole numbers as the layout is: 660 becomes 825 on a screen 1280 wide.
      EXPECT_EQ(gSeen.SecondX, 660 * Width / 1024);
    }
    EXPECT_EQ(gSeen.FirstX, C.FirstX * Width / 1024);
    EXPECT_TRUE(gSeen.PageOnTop);
    EXPECT_EQ(gLastShownPage, Page) << "the current page is shown again";
    EXPECT_EQ(gSetupDialogOpen, 0);
  }
  // Each case must enter the modal loop exactly once.
  EXPECT_EQ(gModalRuns, sizeof Cases / sizeof Cases[0]);
}

TEST_F(MessageBox, TextsGoIntoOneReusedStringAndForeignTemplatesAreCopied) {
  // Neither 0 nor 1, so an answer that was never written would be noticed.
  UINT8 Result = 7;
  gPress = kMessageRowCancel;
  EXPECT_EQ(MessageBoxTexts(const_cast<CHAR16*>(u"First title"), const_cast<CHAR16*>(u"First text"), kBoxYesNo, &Result),
            EFI_SUCCESS);
  EXPECT_EQ(Result, 1);
  EXPECT_EQ(gSeen.Title, u"First title");
  EXPECT_EQ(gSeen.Text, u"First text");
  // Remembered to show that the second call rewrites this string and does not add another.
  UINT16 FirstId = static_cast<SETUP_ROW_PAYLOAD*>(MessageBoxRow(kMessageRowText)->Item->Data)->StringId;
  gPress = kMessageRowOk;
  EXPECT_EQ(MessageBoxTexts(const_cast<CHAR16*>(u"Second"), const_cast<CHAR16*>(u"Other text"), 2, &Result), EFI_SUCCESS);
  EXPECT_EQ(Result, 0);
  EXPECT_EQ(gSeen.Text, u"Other text");
  EXPECT_EQ(static_cast<SETUP_ROW_PAYLOAD*>(MessageBoxRow(kMessageRowText)->Item->Data)->StringId, FirstId)
      << "one string id for every call";
  // A null result pointer is allowed; the answer is then dropped.
  EXPECT_EQ(MessageBoxTokenAndText(0x47, u"Something failed", kBoxOk, nullptr), EFI_SUCCESS);
  EXPECT_EQ(gSeen.Title, u"ERROR");
  EXPECT_EQ(gSeen.Text, u"Something failed");

  // A template whose strings live in another package list.
  EFI_STRING_ID ForeignTitle = HiiStoreStringAllLanguages(EngineHiiHandle, 0, u"Foreign title");
  EFI_STRING_ID ForeignText = HiiStoreStringAllLanguages(EngineHiiHandle, 0, u"Foreign text");
  const MESSAGE_TEMPLATE Foreign = {ForeignTitle, reinterpret_cast<UINT64>(EngineHiiHandle) ^ 0, ForeignText};
  EXPECT_EQ(ShowMessageBox(&Foreign, kBoxYesNo), 0u);
  EXPECT_EQ(gSeen.Title, u"Foreign title");
  EXPECT_EQ(gSeen.Text, u"Foreign text");
}

TEST_F(MessageBox, WithoutThePageNothingIsShownAndTheResultIsOne) {
  ReleaseMessageBoxPage();
  EXPECT_EQ(ShowMessageBox(&kTemplateSave, kBoxYesNo), 1u);
  EXPECT_EQ(gModalRuns, 0u);
  // The engine's entry must not return 1 here, since that would read as "No".
  EXPECT_EQ(SetupExitActionMessageBox(&kTemplateSave, kBoxYesNo), kMessageBoxNotShown);
  ShowMessageBoxAction(&kTemplateSave, kActionSaveChanges);
  // The page shown before is still the last one, so the call without a modal loop did nothing
  // either.
  EXPECT_EQ(gLastShownPage, Page);
}

TEST_F(MessageBox, EngineConfirmationsAreAnsweredByTheBox) {
  // The pointer is global, so it is put back at the end for the tests that follow.
  MESSAGE_BOX_FUNCTION Saved = gExitActionMessageBox;
  gExitActionMessageBox = &SetupExitActionMessageBox;
  gPress = kMessageRowCancel;
  EXPECT_FALSE(SaveChanges(&kTemplateSave)) << "No: nothing saved";
  EXPECT_EQ(gSeen.First, u"Yes");
  EXPECT_EQ(gSeen.Text, u"Save configuration?");
  uint8_t Nine = 9;
  // Changes the cached value only; the store keeps 2 until the "Yes" below writes the 9.
  ASSERT_EQ(WriteVariableSlice(2, 0, 1, &Nine), EFI_SUCCESS);
  EXPECT_EQ(Stored(2), 2);
  gPress = kMessageRowOk;
  EXPECT_TRUE(SaveChanges(&kTemplateSave)) << "Yes: saved";
  EXPECT_EQ(Stored(2), 9);
  gExitActionMessageBox = Saved;
}

TEST_F(MessageBox, ScreenshotOfTheSaveAndExitBox) {
  // ShowMessageBoxAction runs no modal loop, so the box stays open for the picture.
  gModalAction = nullptr;
  ShowMessageBoxAction(&kTemplateSaveAndExit, kActionSaveAndExit);
  Frame();
  Screenshot("save_and_exit_box");
  // At a height of 768 this samples row 234, above the title that starts at 239, so no letter can
  // colour the pixel.
  EXPECT_EQ(Fb(Width / 2, 229 * Height / 768 + 5), 0x2B2C2Du) << "the band";
  EXPECT_EQ(ShownActionCode(), kActionSaveAndExit);
}

}  // namespace
}  // namespace dialogtest
