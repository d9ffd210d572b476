// CControl's use of the application: focusable registration, the focus
// navigation and focus-list requests sent to every key handler, and the
// last key record.
#include <string>
#include <vector>

#include "gui/runtime/app/gui_application.h"
#include "gui/runtime/control/control.h"
#include "gui/runtime/control/testing/control_test_support.h"

namespace {

using controltest::RecordingKeyHandler;

// Puts two recording key handlers, a and b, into the application around each test, so one call on
// a control shows up as log lines from both. The tests then either compare that log or write the
// application's key fields and read them back through the control. The key record and the key-code
// pointer belong to the application and not to the test, so SetUp saves them and TearDown puts
// them back.
class ControlFocusTest : public controltest::ControlFixture {
 protected:
  void SetUp() override {
    ControlFixture::SetUp();
    App = GetGuiApplication();
    SavedKey = App->KeyRecord;
    SavedKeyCode = App->KeyCodeInput;
    First = App->AddKeyHandler(&A);
    Second = App->AddKeyHandler(&B);
    ASSERT_GE(First, 0);
    // The expected logs name a before b, which holds only if b sits in a later slot than a.
    ASSERT_GT(Second, First);
  }
  void TearDown() override {
    // The handlers are members of the fixture, so the application must let go of them before they
    // are destroyed.
    App->ClearKeyHandler(Second);
    App->ClearKeyHandler(First);
    App->KeyRecord = SavedKey;
    App->KeyCodeInput = SavedKeyCode;
    ControlFixture::TearDown();
  }
  CGuiApplication* App = nullptr;
  std::vector<std::string> Log;
  RecordingKeyHandler A{&Log, "a"};
  RecordingKeyHandler B{&Log, "b"};
  INT32 First = -1;
  INT32 Second = -1;
  GUI_KEY_RECORD SavedKey = {};
  KEY_CODE_PROTOCOL* SavedKeyCode = nullptr;
};

TEST_F(ControlFocusTest, OnlyAFocusableControlRegistersEnabledByItsState) {
  CControl* C = Make();
  C->RegisterFocusable();
  EXPECT_TRUE(Log.empty()) << "not focusable";
  C->SetFocusable(TRUE);
  C->RegisterFocusable();
  C->SetState(kControlStateDisabled);
  C->RegisterFocusable();
  EXPECT_EQ(Log, (std::vector<std::string>{"a register 1", "b register 1", "a register 0", "b register 0"}));
  EXPECT_EQ(A.Registered, C->GetView());
}

TEST_F(ControlFocusTest, FocusNavigateAsksEveryHandlerInOrder) {
  CControl* C = Make();
  // Starts as a non-null view, so a search that finds nothing can be told from one that clears the
  // result.
  CView* Found = C->GetView();
  C->FocusNavigate(2, &Found);
  EXPECT_EQ(Found, C->GetView()) << "left alone when nothing is found";
  CView* FromA = new CView(BoxView);
  CView* FromB = new CView(BoxView);
  A.Answer = FromA;
  C->FocusNavigate(6, &Found);
  EXPECT_EQ(Found, FromA);
  // A still answers with FromA here, so both handlers have a result and b's overwrites a's.
  B.Answer = FromB;
  C->FocusNavigate(1, &Found);
  EXPECT_EQ(Found, FromB) << "the later handler answers last";
  EXPECT_EQ(Log, (std::vector<std::string>{"a find 2", "b find 2", "a find 6", "b find 6", "a find 1", "b find 1"}));
}

TEST_F(ControlFocusTest, FocusListRequestsGoToEveryHandler) {
  CControl* C = Make();
  CView* Views[3] = {new CView(BoxView), new CView(BoxView), new CView(BoxView)};
  C->ReorderFocusables(Views, 3);
  C->InsertFocusablesAfter(C->GetView(), Views, 2);
  C->RemoveFocusablesAfter(C->GetView(), Views, 1);
  EXPECT_EQ(Log, (std::vector<std::string>{"a reorder 3", "b reorder 3", "a insert 2", "b insert 2", "a remove 1",
                                           "b remove 1"}));
  EXPECT_EQ(B.LastAnchor, C->GetView());
  EXPECT_EQ(B.LastViews, Views);
}

TEST_F(ControlFocusTest, TheLastKeyComesFromTheApplication) {
  CControl* C = Make();
  App->KeyRecord.ScanCode = 0x17;
  App->KeyRecord.UnicodeChar = u'q';
  EXPECT_EQ(C->GetLastScanCode(), 0x17);
  EXPECT_EQ(C->GetLastUnicodeChar(), u'q');
  App->KeyCodeInput = nullptr;
  // Index 0 gives the key record even without a key-code protocol; index 1 gives the same record,
  // but only while KeyCodeInput is set.
  EXPECT_EQ(C->GetLastKeyData(0), &App->KeyRecord);
  EXPECT_EQ(C->GetLastKeyData(1), nullptr) << "no key-code protocol";
  KEY_CODE_PROTOCOL Dummy = {};
  App->KeyCodeInput = &Dummy;
  EXPECT_EQ(C->GetLastKeyData(1), &App->KeyRecord);
}

}  // namespace
