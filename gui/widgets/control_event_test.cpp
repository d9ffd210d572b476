// Raising a control's events: the guard's conditions and the control kept
// alive while its callback runs.
#include "gui/widgets/control_event.h"

#include "gui/widgets/testing/widget_test_fixture.h"

namespace {

using widgettest::gEvents;

// Checks what RaiseControlEvent returns and whether the callback ran. A table varies one guard
// condition at a time on a fresh control, and a second test lets the callback take the control out
// of the view tree.
class ControlEventTest : public widgettest::WidgetFixture {};

TEST_F(ControlEventTest, TheFullGuardWantsACallbackAUsableContextAndAFocusableView) {
  struct Case {
    const char* Name;
    UINT64 Context;
    bool Callback;
    bool Focusable;
    RaiseGuard Guard;
    bool Raised;
  };
  const Case Cases[] = {
      {"all set", 5, true, true, RaiseGuard::Full, true},
      {"context 0", 0, true, true, RaiseGuard::Full, false},
      {"context all ones", ~0ull, true, true, RaiseGuard::Full, false},
      {"no callback", 5, false, true, RaiseGuard::Full, false},
      {"not focusable", 5, true, false, RaiseGuard::Full, false},
      {"callback only, not focusable", 5, true, false, RaiseGuard::CallbackOnly, true},
      {"callback only, context 0", 0, true, false, RaiseGuard::CallbackOnly, true},
      {"callback only, no callback", 5, false, true, RaiseGuard::CallbackOnly, false},
  };
  for (const Case& C : Cases) {
    CControl* Control = Make<CControl>(nullptr);
    Control->SetEventContext(C.Context);
    Control->SetEventCallback(C.Callback ? widgettest::RecordEvent : nullptr);
    Control->SetFocusable(C.Focusable);
    gEvents.clear();
    // The result is TRUE on blocked rows too, since it reports that the control is alive; the
    // event log tells whether the callback ran.
    EXPECT_TRUE(RaiseControlEvent(Control, 9, nullptr, C.Guard)) << C.Name;
    EXPECT_EQ(gEvents.size(), C.Raised ? 1u : 0u) << C.Name;
  }
  EXPECT_FALSE(RaiseControlEvent(nullptr, 9, nullptr));
}

TEST_F(ControlEventTest, AControlReleasedByItsCallbackIsReportedGone) {
  CControl* Control = Report(Make<CControl>(nullptr), 3);
  Control->SetFocusable(TRUE);
  // Statics let the reaction below reach the views without capturing anything.
  static CView* sRoot;
  static CView* sView;
  sRoot = Root;
  sView = Control->GetView();
  widgettest::gEventReaction = [](UINT64, UINT32) { sRoot->RemoveChild(sView); };
  // Counted before the raise, so the drop by one shows that the control was freed by the time
  // RaiseControlEvent returned, with no further release by the test.
  UINTN Live = CGuiObject::LiveCount();
  EXPECT_FALSE(RaiseControlEvent(Control, 9, nullptr));
  EXPECT_EQ(CGuiObject::LiveCount(), Live - 1) << "destroyed once the raise let it go";
}

}  // namespace
