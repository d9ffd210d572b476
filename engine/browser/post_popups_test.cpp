// Tests of the POST message box with buttons and hot keys, the progress
// box and the information box.
#include "engine/post/post_popups.h"

#include "engine/browser/testing/popup_test_fixture.h"

namespace {

using namespace popuptest;

// Drives the box functions against the fixture's console and checks their status, their output
// parameters and the text left on the screen, where FindRow gives -1 for text that is absent. Keys
// are queued with Press before the call that should read them, since a message box returns only
// when it has ended. The timed information boxes are moved on with Stall, whose argument is in
// microseconds. A progress box lives across several calls, tied together by the handle that its
// open call stores.
class PostBoxTest : public PopupTest {};

// A zero Scan or Char leaves that half of the key unused, so the tests can name a hot key by scan
// code alone or by character alone.
POST_HOT_KEY HotKey(UINT16 Scan, CHAR16 Char, UINT32 Shift = 0) { return POST_HOT_KEY{Scan, Char, Shift}; }

// The cases run in turn on one screen and one key queue, so a case that leaves a key or a box
// behind would disturb the next one.
TEST_F(PostBoxTest, MessageBoxExEndsAsItsKindAndHotKeysSay) {
  const UINT16 buttons[3] = {0x38, 0x39, 0x3A};
  const POST_HOT_KEY keys[2] = {HotKey(0x0B, 0), HotKey(0, u'y', 0)};
  struct Case {
    const char* Name;
    UINT8 Kind;
    UINT16 ButtonCount;
    UINT16 KeyCount;
    std::vector<KEY_CODE_DATA> Keys;
    UINT8 Button;       // 0xEE: none reported
    UINT16 HotKeyScan;  // 0: none reported
    CHAR16 HotKeyChar;
  } cases[] = {
      {"kind 0 without hot keys ends at any key", 0, 0, 0, {Char(u'q')}, 0xEE, 0, 0},
      {"kind 0 with hot keys waits for one", 0, 0, 2, {Char(u'q'), Enter(), keytest::Key(0x0B, 0)}, 0xEE, 0x0B, 0},
      {"a character hot key", 0, 0, 2, {Char(u'y')}, 0xEE, 0, u'y'},
      {"custom buttons: right twice, enter", 4, 3, 0, {Right(), Right(), Right(), Enter()}, 2, 0, 0},
      {"custom buttons: escape is button 1", 4, 3, 0, {Esc()}, 1, 0, 0},
      {"yes/no with hot keys: a button still ends it", 3, 0, 2, {Right(), Enter()}, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The number of keys matters: in the second case u'q' and Enter must be passed over before
    // scan code 0x0B ends the box.
    for (const KEY_CODE_DATA& k : c.Keys) Press(k);
    // Preset to a value that no button has, so an output left untouched can be told from button 0.
    UINT8 button = 0xEE;
    POST_HOT_KEY pressed = {};
    EXPECT_EQ(ShowPostMessageBoxEx(u"Title", u"Message", u"Legend", 0, c.Kind, c.ButtonCount ? buttons : nullptr,
                                   c.ButtonCount, c.KeyCount ? keys : nullptr, c.KeyCount, &button, &pressed),
              EFI_SUCCESS);
    // With the selection starting at button 0, three Rights and Enter must give 2 of the three
    // custom buttons: it stops at the last one and does not wrap round to 0.
    EXPECT_EQ(button, c.Button);
    EXPECT_EQ(pressed.ScanCode, c.HotKeyScan);
    EXPECT_EQ(pressed.UnicodeChar, c.HotKeyChar);
    // An empty queue shows that the box read as far as the key that ended it.
    EXPECT_TRUE(Keys->Keys.empty());
    EXPECT_EQ(FindRow("Message"), -1) << "the screen under the box is back";
  }
}

// No key is queued here, and the checks at the end show that a refused call neither reads the
// keyboard nor draws.
TEST_F(PostBoxTest, MessageBoxExRefusesBadArgumentsBeforeDrawing) {
  const UINT16 five[5] = {0x38, 0x39, 0x3A, 0x3B, 0x38};
  EXPECT_EQ(ShowPostMessageBoxEx(nullptr, u"m", nullptr, 0, 1, nullptr, 0, nullptr, 0, nullptr, nullptr),
            EFI_INVALID_PARAMETER);
  // Kind 4 takes its buttons from the caller, so it is refused without any.
  EXPECT_EQ(ShowPostMessageBoxEx(u"t", u"m", nullptr, 0, 4, nullptr, 0, nullptr, 0, nullptr, nullptr),
            EFI_INVALID_PARAMETER);
  // A count above zero with a null array is refused, for buttons here and for hot keys in the next
  // call.
  EXPECT_EQ(ShowPostMessageBoxEx(u"t", u"m", nullptr, 0, 1, nullptr, 2, nullptr, 0, nullptr, nullptr),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(ShowPostMessageBoxEx(u"t", u"m", nullptr, 0, 1, nullptr, 0, nullptr, 1, nullptr, nullptr),
            EFI_INVALID_PARAMETER);
  // Well-formed but too many buttons gives a different status from a malformed argument.
  EXPECT_EQ(ShowPostMessageBoxEx(u"t", u"m", nullptr, 0, 4, five, 5, nullptr, 0, nullptr, nullptr), EFI_UNSUPPORTED);
  EXPECT_EQ(Keys->Reads, 0);
  EXPECT_EQ(FindRow("m"), -1);
}

TEST_F(PostBoxTest, ProgressBoxOpensUpdatesAndCloses) {
  VOID* box = nullptr;
  POST_HOT_KEY key = {};
  ASSERT_EQ(ShowPostProgressBox(POST_PROGRESS_OPEN, u"Update", u"Writing", u"Please wait", 0, &box, &key),
            EFI_SUCCESS);
  // The later calls need this handle, hence an assertion that ends the test.
  ASSERT_NE(box, nullptr);
  int row = FindRow("Writing");
  ASSERT_GE(row, 0);
  EXPECT_GE(FindRow("0%"), 0);
  // Queued ahead of the update, which has to hand it back through key.
  Press(keytest::Key(0x0C, 0));
  EXPECT_EQ(ShowPostProgressBox(POST_PROGRESS_UPDATE, nullptr, u"Verifying", nullptr, 37, &box, &key), EFI_SUCCESS);
  EXPECT_GE(FindRow("37%"), 0);
  EXPECT_GE(FindRow("Verifying"), 0) << "the new message";
  EXPECT_EQ(key.ScanCode, 0x0C) << "the key read during the update";
  EXPECT_GE(FindRow("Please"), 0) << "the legend under the bar (cut to the box)";
  // A valid address that was never returned by an open call, so being non-null is not enough to
  // pass as a handle.
  VOID* unknown = &key;
  EXPECT_EQ(ShowPostProgressBox(POST_PROGRESS_UPDATE, nullptr, nullptr, nullptr, 50, &unknown, &key), EFI_UNSUPPORTED)
      << "a handle that is no open box";
  EXPECT_EQ(ShowPostProgressBox(POST_PROGRESS_UPDATE, nullptr, nullptr, nullptr, 50, nullptr, &key), EFI_UNSUPPORTED);
  EXPECT_EQ(ShowPostProgressBox(7, nullptr, nullptr, nullptr, 0, &box, &key), EFI_SUCCESS) << "other actions do nothing";
  // Succeeds only if the box is still open after the unknown action; it also clears the handle,
  // which makes the second close below fail.
  EXPECT_EQ(ShowPostProgressBox(POST_PROGRESS_CLOSE, nullptr, nullptr, nullptr, 0, &box, &key), EFI_SUCCESS);
  EXPECT_EQ(box, nullptr);
  EXPECT_EQ(FindRow("Verifying"), -1) << "the screen under the box is back";
  EXPECT_EQ(ShowPostProgressBox(POST_PROGRESS_CLOSE, nullptr, nullptr, nullptr, 0, &box, &key), EFI_UNSUPPORTED);
}

TEST_F(PostBoxTest, InformationBoxClosesOnItsTimerOrStays) {
  EFI_EVENT timer = nullptr;
  ASSERT_EQ(ShowPostInfoBox(u"Notice", u"Three seconds", 3, &timer), EFI_SUCCESS);
  ASSERT_NE(timer, nullptr);
  EXPECT_TRUE(PostInfoBoxShown());
  EXPECT_GE(FindRow("Three seconds"), 0);
  // Stops at 2.9 s of the 3 s; the next Stall brings the total to 3.1 s, past the limit.
  P.bs()->Stall(2900000);
  EXPECT_TRUE(PostInfoBoxShown()) << "not yet";
  P.bs()->Stall(200000);
  EXPECT_FALSE(PostInfoBoxShown()) << "closed after 3 s";
  EXPECT_EQ(FindRow("Three seconds"), -1) << "and the screen under it is back";
  ASSERT_EQ(ShowPostInfoBox(u"Notice", u"Stays", 0, nullptr), EFI_SUCCESS);
  P.bs()->Stall(30000000);
  EXPECT_TRUE(PostInfoBoxShown()) << "0 seconds: until replaced";
  // A box with a time limit needs somewhere to store its timer event, while the 0-second box above
  // did without.
  EXPECT_EQ(ShowPostInfoBox(u"Notice", u"Next", 1, nullptr), EFI_INVALID_PARAMETER);
  // A new box replaces the old one; the old box's timer leaves the new one.
  ASSERT_EQ(ShowPostInfoBox(u"Notice", u"First", 1, &timer), EFI_SUCCESS);
  ASSERT_EQ(ShowPostInfoBox(u"Notice", u"Second", 5, &timer), EFI_SUCCESS);
  EXPECT_EQ(FindRow("First"), -1);
  // Passes the 1 s of the first box but not the 5 s of the second; the 4 s added below make 6 s
  // and close it.
  P.bs()->Stall(2000000);
  EXPECT_TRUE(PostInfoBoxShown()) << "the first box's timer does not close the second";
  EXPECT_GE(FindRow("Second"), 0);
  P.bs()->Stall(4000000);
  EXPECT_FALSE(PostInfoBoxShown());
}

// One Right from the first button of kind 3 gives button 1; a null title is then refused, and the
// final check covers both calls.
TEST_F(PostBoxTest, MessageBoxStoresTheButton) {
  Press({Right(), Enter()});
  UINT8 button = 0;
  EXPECT_EQ(ShowPostMessageBox(u"Question", u"Go on?", 3, &button), EFI_SUCCESS);
  EXPECT_EQ(button, 1);
  EXPECT_EQ(ShowPostMessageBox(nullptr, u"Go on?", 3, &button), EFI_INVALID_PARAMETER);
  EXPECT_EQ(FindRow("Go on?"), -1);
}

}  // namespace
