// Tests of the action reader and of the timed key read under it.
#include "engine/browser/action_reader.h"

#include "engine/browser/control_base.h"
#include "engine/browser/testing/popup_test_fixture.h"
#include "engine/post/read_key_stroke_timed.h"

namespace {

using namespace popuptest;

// Drives a newly created reader with scripted keys and simulated delays, checking which action
// comes out and how long it stays pending. Setup creates the reader after the popup platform, and
// teardown releases it before that platform goes. The last test uses the plain popup fixture and
// calls the timed key read directly, so no reader or tick timer is involved.
class ActionReaderTest : public PopupTest {
 protected:
  // Must start as null, since ActionReaderCreate allocates only for a null pointer.
  ACTION_READER* Reader = nullptr;
  void SetUp() override {
    PopupTest::SetUp();
    ASSERT_EQ(ActionReaderCreate(&Reader), EFI_SUCCESS);
  }
  void TearDown() override {
    ActionReaderRelease(&Reader);
    PopupTest::TearDown();
  }
};

TEST_F(ActionReaderTest, APendingKeyStaysUntilCleared) {
  Press({Char(u'a'), Char(u'b')});
  ASSERT_EQ(ActionReaderGetAction(Reader), EFI_SUCCESS);
  EXPECT_EQ(Reader->Action.Kind, ACTION_KIND_KEY);
  EXPECT_EQ(Reader->Action.Data.Key.Key.UnicodeChar, u'a');
  // Repeated polls must not take the waiting 'b' from the keyboard while 'a' is still pending.
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(ActionReaderGetAction(Reader), EFI_SUCCESS);
    EXPECT_EQ(Reader->Action.Data.Key.Key.UnicodeChar, u'a') << "the same action again";
  }
  EXPECT_EQ(ActionReaderKeyCode(Reader), (UINT32)ACTION_LETTER);
  ActionReaderClearAction(Reader);
  EXPECT_EQ(Reader->Action.Kind, ACTION_KIND_NONE);
  ASSERT_EQ(ActionReaderGetAction(Reader), EFI_SUCCESS);
  EXPECT_EQ(Reader->Action.Data.Key.Key.UnicodeChar, u'b');
  ActionReaderClearAction(Reader);
  EXPECT_EQ(ActionReaderGetAction(Reader), EFI_UNSUPPORTED) << "no action, tick or key";
}

TEST_F(ActionReaderTest, TicksOfAnUnreadPeriodFoldIntoOneTimerAction) {
  // Drops anything gathered since setup, so the count below covers only the stall.
  ActionReaderClearAction(Reader);
  Reader->TickCount = 0;
  P.bs()->Stall(350000);  // 350 ms without reading
  Press(Char(u'a'));
  ASSERT_EQ(ActionReaderGetAction(Reader), EFI_SUCCESS);
  EXPECT_EQ(Reader->Action.Kind, ACTION_KIND_TIMER) << "ticks come before keys";
  // The timer has been running since setup, so 350 ms can span three or four 100 ms ticks
  // depending on its phase.
  EXPECT_GE(Reader->Action.Data.Ticks, 3u);
  EXPECT_EQ(Reader->TickCount, 0u);
  ActionReaderClearAction(Reader);
  // The key is still available because the previous poll returned its timer action before reading
  // the keyboard.
  ASSERT_EQ(ActionReaderGetAction(Reader), EFI_SUCCESS);
  EXPECT_EQ(Reader->Action.Kind, ACTION_KIND_KEY) << "one timer action, then the key";
}

TEST_F(ActionReaderTest, DestroyClosesTheTimer) {
  // The event is saved first because releasing the reader frees the structure that holds it.
  EFI_EVENT timer = Reader->TimerEvent;
  ASSERT_NE(timer, nullptr);
  ActionReaderRelease(&Reader);
  EXPECT_EQ(Reader, nullptr);
  EXPECT_EQ(P.bs()->CheckEvent(timer), EFI_INVALID_PARAMETER) << "the event is gone";
}

TEST_F(PopupTest, TimedReadWaitsFiftyMillisecondsAndDropsTypeAhead) {
  keytest::FakeKeyCode plain(P.bs(), P.st());  // serves every key at once
  KEY_CODE_DATA key = {};
  EXPECT_EQ(ReadKeyStrokeTimed(&key), EFI_NOT_READY);
  // Three keys are queued before a single read: '1' is returned, while '2' and '3' must be
  // discarded.
  plain.Push(Char(u'1'));
  plain.Push(Char(u'2'));
  plain.Push(Char(u'3'));
  ASSERT_EQ(ReadKeyStrokeTimed(&key), EFI_SUCCESS);
  EXPECT_EQ(key.Key.UnicodeChar, u'1');
  EXPECT_TRUE(plain.Keys.empty()) << "the keys typed ahead were dropped";
  plain.Push(keytest::ShiftOnly());
  EXPECT_EQ(ReadKeyStrokeTimed(&key), EFI_NOT_READY) << "a shift key alone";
  EXPECT_EQ(ReadKeyStrokeTimed(nullptr), EFI_INVALID_PARAMETER);
}

}  // namespace
