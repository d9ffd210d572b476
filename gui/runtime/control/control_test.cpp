// CControl: construction defaults, states, state colours, the hover,
// focus and navigation events, event forwarding, pointer images and the
// release of everything it owns.
#include "gui/runtime/control/control.h"

#include <string>
#include <vector>

#include "engine/core/pool_memory.h"
#include "gui/runtime/control/testing/control_test_support.h"

namespace {

using controltest::ControlFixture;
using controltest::RecordingImageSource;

// Exercises CControl inside a box view whose listener logs the event codes that reach it, written
// in decimal as Ev builds them. Some tests fire pointer, focus and key events at the control's
// view and compare that log; others call setters or write fields directly and look at the view,
// the image records or the pool. Tables of cases often run on one control, so a row may depend on
// what the row before it left behind. Tests that replace global objects put the old ones back at
// their end.
std::string Ev(UINT32 Code) { return "box event " + std::to_string(Code); }

using ControlTest = ControlFixture;

TEST_F(ControlTest, StartsWithTheControlDefaults) {
  CControl* C = Make();
  CView* V = C->GetView();
  ASSERT_NE(V, nullptr);
  EXPECT_EQ(V->GetParent(), BoxView);
  EXPECT_EQ(V->GetListener(), C);
  EXPECT_EQ(C->GetRefCount(), 1u) << "the view's reference is left";
  EXPECT_FALSE(V->GetBoxFill());
  EXPECT_FALSE(V->GetBoxFrame());
  EXPECT_FALSE(V->GetBoxGlow());
  EXPECT_TRUE(V->GetHitTestable());
  EXPECT_TRUE(V->GetHasContent());
  ASSERT_NE(C->GetContentView(), nullptr);
  EXPECT_EQ(C->GetContentView()->GetParent(), V);
  EXPECT_EQ(C->GetContentView()->GetX(), 0);
  EXPECT_EQ(C->GetContentView()->GetY(), 0);
  EXPECT_TRUE(C->GetContentView()->GetClipChildren());
  EXPECT_EQ(C->ContentInsetX, 0);
  EXPECT_EQ(C->FillColour, 0u);
  EXPECT_EQ(C->FrameColour, 0u);
  EXPECT_EQ(C->GlowColour, 0xFF000000u);
  EXPECT_EQ(C->CornerRadius, 0);
  EXPECT_EQ(C->BoxInset, 3);
  EXPECT_EQ(C->TextColour, 0xFF404040u);
  EXPECT_EQ(C->Metrics[0], 0xFFFFFFFFu);
  EXPECT_EQ(C->Metrics[1], 0u);
  for (UINT32 Index = 0; Index < kControlImageRecordCount; Index++) {
    // Asserted because the GUID is read through the pointer next. Property and image setters also
    // rely on this buffer, since they copy into it.
    ASSERT_NE(C->Images[Index].Guid, nullptr) << Index;
    EXPECT_TRUE(*C->Images[Index].Guid == gGuiImagePackageGuid) << Index;
    EXPECT_EQ(C->Images[Index].ImageId, 0) << Index;
  }
  ASSERT_NE(C->GetAnimation(), nullptr);
  EXPECT_EQ(C->GetAnimation()->GetRecord()->DurationMs, 100u);
  EXPECT_EQ(C->GetAnimation()->GetTarget() != nullptr, true);
}

TEST_F(ControlTest, StateDecidesVisibleAndEnabled) {
  struct Case {
    UINT32 State;
    BOOLEAN Visible;
    BOOLEAN Enabled;
  } const Cases[] = {{0, TRUE, TRUE}, {1, TRUE, FALSE}, {2, FALSE, FALSE}, {0, TRUE, TRUE}, {7, TRUE, FALSE}};
  // One control takes all the states in turn, so the second 0 shows that a hidden control comes
  // back. State 7 shows that an unknown value leaves the control visible but disabled.
  CControl* C = Make();
  for (const Case& K : Cases) {
    C->SetState(K.State);
    EXPECT_EQ(C->GetState(), K.State);
    EXPECT_EQ(C->GetView()->GetVisible(), K.Visible) << K.State;
    EXPECT_EQ(C->GetView()->GetEnabled(), K.Enabled) << K.State;
  }
}

TEST_F(ControlTest, TheFocusSearchSkipsDisabledAndHiddenControls) {
  CControl* A = Make();
  CControl* B = Make();
  A->SetFocusable(TRUE);
  B->SetFocusable(TRUE);
  // Both are focusable, but SetState has not run yet, and it is what enables the view.
  EXPECT_EQ(BoxView->FindNextFocusable(A->GetView()), nullptr) << "a view is enabled by the control's state";
  A->SetState(kControlStateEnabled);
  B->SetState(kControlStateEnabled);
  // The search counts the view it starts from, so A finds itself for as long as it is enabled and
  // visible. Once A is out, B is next.
  EXPECT_EQ(BoxView->FindNextFocusable(A->GetView()), A->GetView());
  for (UINT32 State : {kControlStateDisabled, kControlStateHidden}) {
    A->SetState(State);
    EXPECT_EQ(BoxView->FindNextFocusable(A->GetView()), B->GetView()) << State;
  }
  A->SetState(kControlStateEnabled);
  EXPECT_EQ(BoxView->FindNextFocusable(A->GetView()), A->GetView());
}

TEST_F(ControlTest, StateColoursFollowStateHoverAndFocus) {
  struct Case {
    UINT32 State;
    UINT32 Hovered;
    BOOLEAN Focused;
    UINT32 Frame;
    UINT32 Fill;
  } const Cases[] = {
      {0, 0, FALSE, 0xFFFFFFFF, 0x33FFFFFF},  // normal
      {1, 0, FALSE, 0xFFFFFFFF, 0x0CFFFFFF},  // disabled: a 0 frame keeps the colour
      {0, 0, TRUE, 0xFFF2B700, 0x33FFFFFF},   // focused
      {1, 1, TRUE, 0xFFF2B700, 0x0CFFFFFF},   // disabled wins over hover and focus
      {0, 1, FALSE, 0xFFF2B700, 0x33FFFFFF},  // hovered
      {0, 1, TRUE, 0xFFF2B700, 0x33FFFFFF},   // hovered and focused: both 0, nothing changes
  };
  // All rows share this control, so a colour of 0 shows up as the value left by the row before:
  // the disabled row keeps the normal frame 0xFFFFFFFF. Changing the order of the rows changes the
  // expected values.
  CControl* C = Make();
  // Entry 4 serves a control that is hovered and focused at once. With 0 here the last row must
  // keep the hover colours.
  C->StateFrameColours[4] = 0;
  for (const Case& K : Cases) {
    // The fields are written directly, without SetState or events, so that nothing but
    // ApplyStateColours acts on the colours.
    C->State = K.State;
    C->Hovered = K.Hovered;
    C->Focused = K.Focused;
    C->ApplyStateColours();
    EXPECT_EQ(C->FrameColour, K.Frame) << K.State << K.Hovered << int(K.Focused);
    EXPECT_EQ(C->FillColour, K.Fill) << K.State << K.Hovered << int(K.Focused);
  }
  C->StateFrameColours[4] = 0xFF112233;
  C->StateFillColours[4] = 0x44556677;
  // The control is still hovered and focused from the last row, so entry 4 is used again, this
  // time with real colours.
  C->ApplyStateColours();
  EXPECT_EQ(C->FrameColour, 0xFF112233u);
  EXPECT_EQ(C->FillColour, 0x44556677u);
}

TEST_F(ControlTest, AStateColourChangeRequestsALayoutAndNoChangeDoesNot) {
  viewtest::RecordingHost Host(&L);
  Host.RecordInvalidate = FALSE;
  CControl* C = Make();
  L.Name(C->GetView(), "c");
  // The host goes in after the control is built and named, and the log is cleared after that, so
  // construction leaves no lines in the comparison.
  viewtest::HostScope Scope(&Host);
  L.Clear();
  C->ApplyStateColours();  // frame and fill both change
  // One request comes from the frame colour and one from the fill colour. The second call finds
  // both unchanged and asks for nothing.
  EXPECT_EQ(Events(), (std::vector<std::string>{"layout-pass c", "layout-pass c"}));
  L.Clear();
  C->ApplyStateColours();
  EXPECT_TRUE(Events().empty());
}

TEST_F(ControlTest, HoverRaisesEnterOnceAndLeaveEveryTime) {
  CControl* C = Make();
  L.Clear();
  C->GetView()->FirePointerEnter(1, 1, 0, C->GetView());
  // Hovered is already 1, so this second enter raises no event. Leave has no such check, and two
  // leaves give two 0x10004 events.
  C->GetView()->FirePointerEnter(2, 2, 0, C->GetView());
  EXPECT_EQ(C->Hovered, 1u);
  C->GetView()->FirePointerLeave(3, 3, 0, C->GetView());
  EXPECT_EQ(C->Hovered, 0u);
  C->GetView()->FirePointerLeave(3, 3, 0, C->GetView());
  EXPECT_EQ(Events(), (std::vector<std::string>{Ev(0x10003), Ev(0x10004), Ev(0x10004)}));
  // The cursor is left on the ancestor that received the last event.
  EXPECT_EQ(C->AncestorCursor, BoxView);
}

TEST_F(ControlTest, FocusMarksTheControlAndTellsTheContainer) {
  CControl* C = Make();
  L.Clear();
  C->GetView()->FireSetFocus();
  EXPECT_TRUE(C->Focused);
  EXPECT_EQ(CurrentFocusView, C->GetView());
  C->GetView()->FireKillFocus();
  EXPECT_FALSE(C->Focused);
  EXPECT_EQ(CurrentFocusView, C->GetView()) << "kill-focus leaves the last focused view";
  // 0x10001 reports that focus was gained and 0x10002 that it was lost.
  EXPECT_EQ(Events(), (std::vector<std::string>{Ev(0x10001), Ev(0x10002)}));
}

TEST_F(ControlTest, CurrentFocusViewIsForgottenWithItsView) {
  CControl* C = Make();
  C->GetView()->FireSetFocus();
  ASSERT_EQ(CurrentFocusView, C->GetView());
  // This destroys the view and the control with it. CurrentFocusView lives on outside both, so it
  // must be cleared or it would point at freed memory.
  BoxView->RemoveChild(C->GetView());
  EXPECT_EQ(CurrentFocusView, nullptr);
}

TEST_F(ControlTest, EventsSkipAncestorsWithoutListener) {
  CView* Plain = new CView(BoxView);  // no listener between the box and the control
  CControl* C = Make(Plain);
  L.Clear();
  C->GetView()->FireSetFocus();
  EXPECT_EQ(Events(), (std::vector<std::string>{Ev(0x10001)}));
  // The walk up passes Plain, which has no listener, and stops at the box.
  EXPECT_EQ(C->AncestorCursor, BoxView);
}

TEST_F(ControlTest, NavigationActionsBecomeEventsToTheContainer) {
  struct Case {
    // The codes are no fixed offset from the actions: 4 gives 0x9009 but 5 gives 0x9010, and 7
    // gives 0x900D. Hence the full table.
    UINT32 Action;
    UINT32 Event;  // 0: not a navigation action
  } const Cases[] = {{1, 0x9006},  {2, 0x9007},  {3, 0x9008}, {4, 0x9009}, {5, 0x9010},  {6, 0x9011},
                     {7, 0x900D},  {18, 0x9012}, {19, 0x9013}, {8, 0},     {9, 0},       {13, 0},
                     {17, 0},      {20, 0},      {24, 0},      {0, 0}};
  CControl* C = Make();
  for (const Case& K : Cases) {
    L.Clear();
    // The return value tells whether the control used the key. It must be false for actions that
    // raise no event, so that the two never disagree.
    BOOLEAN Used = C->GetView()->FireKey(K.Action);
    EXPECT_EQ(Used, K.Event != 0) << K.Action;
    if (K.Event != 0) {
      EXPECT_EQ(Events(), (std::vector<std::string>{Ev(K.Event)})) << K.Action;
    } else {
      EXPECT_TRUE(Events().empty()) << K.Action;
    }
  }
}

TEST_F(ControlTest, OnEventPassesFocusAndChildNoticesUpOnly) {
  CControl* Outer = Make();
  CControl* Inner = Make(Outer->GetContentView());
  for (UINT32 Code : {0x900Cu, 0x10001u, 0x10002u, 0x10003u, 0x9006u, 9u}) {
    L.Clear();
    Inner->GetView()->SendEventToParent(Code);  // reaches Outer's OnEvent
    // Outer passes on three codes and swallows the rest, so hover (0x10003) and navigation
    // (0x9006) from an inner control stop at the control around it.
    BOOLEAN Forwarded = Code == 0x900C || Code == 0x10001 || Code == 0x10002;
    EXPECT_EQ(Events(), Forwarded ? std::vector<std::string>{Ev(Code)} : std::vector<std::string>{}) << Code;
  }
}

TEST_F(ControlTest, ActiveMarkCopiesTheViewsMark) {
  CControl* C = Make();
  C->GetView()->SetActiveMark(TRUE);
  // The control reads the mark from its view during this call, so the view has to be set first.
  C->OnActiveMarkChanged();
  EXPECT_TRUE(C->ActiveMark);
  C->GetView()->SetActiveMark(FALSE);
  C->OnActiveMarkChanged();
  EXPECT_FALSE(C->ActiveMark);
}

VOID IgnoreEvent(UINT64 Context, CONTROL_EVENT* Event, VOID* Extra) {}

TEST_F(ControlTest, PointerImageChangesOnlyForControlsThatReportEvents) {
  // The first row meets all the conditions: a callback, a context that is neither 0 nor all ones,
  // and a focusable view. Each later row breaks exactly one of them.
  struct Case {
    CONTROL_EVENT_CALLBACK Callback;
    UINT64 Context;
    BOOLEAN Focusable;
    BOOLEAN Changes;
  } const Cases[] = {
      {IgnoreEvent, 0x1234, TRUE, TRUE},
      {nullptr, 0x1234, TRUE, FALSE},
      {IgnoreEvent, 0, TRUE, FALSE},
      {IgnoreEvent, ~0ull, TRUE, FALSE},
      {IgnoreEvent, 0x1234, FALSE, FALSE},
  };
  RecordingImageSource Images;
  // The image source and the cursor view are global, and Images lives only in this function, so
  // both are put back before it returns.
  CViewImageSource* SavedSource = GetViewImageSource();
  CView* SavedCursor = GetRenderManager()->GetCursorView();
  SetViewImageSource(&Images);
  CView* Cursor = new CView(Root);
  GetRenderManager()->SetCursorView(Cursor);
  for (const Case& K : Cases) {
    CControl* C = Make();
    C->SetEventCallback(K.Callback);
    C->SetEventContext(K.Context);
    C->SetFocusable(K.Focusable);
    // Drops whatever was recorded while the control was being made and set up, leaving the ids
    // from enter and leave.
    Images.Ids.clear();
    C->OnPointerEnter(0, 0, 0, C->GetView());
    C->OnPointerLeave(0, 0, 0, C->GetView());
    if (K.Changes) {
      // Enter asks for image 2561 and leave for 2560, so a full pass over the control ends on
      // 2560.
      EXPECT_EQ(Images.Ids, (std::vector<UINT16>{2561, 2560})) << K.Context;
      EXPECT_TRUE(Images.Guids[0] == gGuiImagePackageGuid);
    } else {
      EXPECT_TRUE(Images.Ids.empty()) << K.Context << " " << int(K.Focusable);
    }
  }
  GetRenderManager()->SetCursorView(SavedCursor);
  SetViewImageSource(SavedSource);
}

TEST_F(ControlTest, SettersStoreTheirValues) {
  CControl* C = Make();
  C->SetEventContext(0x1122334455667788ull);
  EXPECT_EQ(C->GetEventContext(), 0x1122334455667788ull);
  C->SetValueKind(105);
  EXPECT_EQ(C->ValueKind, 105u);
  C->SetQuestionDataKind(202);
  EXPECT_EQ(C->QuestionDataKind, 202u);
  C->SetEventCallback(IgnoreEvent);
  EXPECT_EQ(C->EventCallback, &IgnoreEvent);
  // A value other than 1 must count as true as well.
  C->SetFocusable(2);
  EXPECT_TRUE(C->GetView()->GetFocusable());
  C->SetFocusable(0);
  EXPECT_FALSE(C->GetView()->GetFocusable());
  EXPECT_EQ(C->Reserved53(), nullptr);
  C->Activate();  // nothing in the base
}

// A holder is freed by the kind it carries in its first field, whatever
// kind the control was told last: an 8-byte length holder (201) that
// arrives after the one-of kind (202) was set is not freed as a one-of
// holder, and a lone option (203) that arrives under the length kind
// takes its text with it (the fixture checks that no pool block is left).
TEST_F(ControlTest, QuestionDataHoldersAreFreedByTheirOwnKind) {
  // Both holder layouts begin with the kind, which is what lets it be read before the rest of the
  // layout is known.
  struct Length {
    UINT32 Kind;
    UINT16 Min, Max;
  };
  struct Option {
    UINT32 Kind;
    UINT8 Flag;
    UINT32 ValueKind;
    CHAR16* Value;
  };
  auto MakeLength = [] {
    Length* H = static_cast<Length*>(PoolAllocZeroed(sizeof(Length)));
    H->Kind = 201;
    H->Max = 10;
    return H;
  };
  // The text is a pool block of its own, so freeing an option holder means freeing two blocks.
  auto MakeOption = [] {
    Option* H = static_cast<Option*>(PoolAllocZeroed(sizeof(Option)));
    H->Kind = 203;
    H->Value = static_cast<CHAR16*>(PoolAllocZeroed(8 * sizeof(CHAR16)));
    return H;
  };
  struct Case {
    UINT32 KindSet;
    bool LengthFirst;
  } const Cases[] = {{202, true}, {201, false}, {203, true}, {0, false}};
  for (const Case& K : Cases) {
    CControl* C = Make();
    C->SetQuestionDataKind(K.KindSet);
    // The control takes ownership of the holder. Setting the second one frees the first, so both
    // holders of a case are released, whatever KindSet says.
    C->SetQuestionData(K.LengthFirst ? static_cast<VOID*>(MakeLength()) : static_cast<VOID*>(MakeOption()));
    C->SetQuestionData(K.LengthFirst ? static_cast<VOID*>(MakeOption()) : static_cast<VOID*>(MakeLength()));
    BoxView->RemoveChild(C->GetView());  // the destructor frees the second holder
  }
}

TEST_F(ControlTest, ImagesByIdFillTheirRecordAndImagesByGuidTheirBuffer) {
  struct Case {
    VOID (CControl::*Set)(UINTN, const VOID*, UINT16);
    UINT32 Record;
    // Pointers to members let one loop cover three setters. The focus image uses record 3, not 2,
    // as the property tags do.
    VOID* CControl::*Data;
  } const Cases[] = {
      {&CControl::SetNormalImage, 0, &CControl::NormalImageData},
      {&CControl::SetPressedImage, 1, &CControl::PressedImageData},
      {&CControl::SetFocusImage, 3, &CControl::FocusImageData},
  };
  const EFI_GUID Set = {0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};
  for (const Case& K : Cases) {
    CControl* C = Make();
    (C->*K.Set)(sizeof(Set), &Set, 77);
    EXPECT_TRUE(*C->Images[K.Record].Guid == Set) << K.Record;
    EXPECT_EQ(C->Images[K.Record].ImageId, 77) << K.Record;
    // With an id other than 0 the GUID goes into the record and no separate buffer is made. The
    // call below, with id 0, fills the buffer instead.
    EXPECT_EQ(C->*K.Data, nullptr) << K.Record;
    (C->*K.Set)(sizeof(Set), &Set, 0);
    ASSERT_NE(C->*K.Data, nullptr) << K.Record;
    EXPECT_TRUE(*static_cast<EFI_GUID*>(C->*K.Data) == Set) << K.Record;
    // More than 16 bytes never overrun a record's GUID buffer.
    UINT8 Long[40] = {};
    // The marker in the first byte shows that the copy took place, although the 40 bytes given are
    // more than the 16 a GUID holds.
    Long[0] = 0xAB;
    (C->*K.Set)(sizeof(Long), Long, 5);
    EXPECT_EQ(reinterpret_cast<UINT8*>(C->Images[K.Record].Guid)[0], 0xAB);
  }
}

TEST_F(ControlTest, SetFontGuidReplacesAndFreesTheOldBuffer) {
  CControl* C = Make();
  const EFI_GUID A = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  const EFI_GUID B = {12, 13, 14, {15, 16, 17, 18, 19, 20, 21, 22}};
  // Counted after the control is built, so the differences below come from the font buffer alone.
  size_t Before = Platform->core().LivePoolAllocations();
  C->SetFontGuid(sizeof(A), &A);
  EXPECT_EQ(Platform->core().LivePoolAllocations(), Before + 1);
  C->SetFontGuid(sizeof(B), &B);
  EXPECT_EQ(Platform->core().LivePoolAllocations(), Before + 1) << "the old font buffer is freed";
  EXPECT_TRUE(*C->FontGuid == B);
  C->SetFontGuid(4, &A);  // a short value is zero-extended to a whole GUID
  EXPECT_EQ(C->FontGuid->Data1, 1u);
  // The font was B before, with 13 in this field. A 0 shows that the rest is cleared and not left
  // over from the old GUID.
  EXPECT_EQ(C->FontGuid->Data2, 0u);
}

}  // namespace
