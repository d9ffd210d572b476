// The slot order of the application's handler interfaces and of the
// pointer device: each operation is called here through its entry of the
// object's table of virtual operations, by slot number, as code that knows
// only the numbers would call it.
#include <gtest/gtest.h>

#include "gui/runtime/app/testing/gui_application_test_support.h"

namespace guiapptest {
namespace {

// Calls entry Slot of the object's table with the object first.
template <typename R, typename... A>
R CallSlot(VOID* Object, UINTN Slot, A... Args) {
  VOID** Table = *static_cast<VOID***>(Object);
  return reinterpret_cast<R (*)(VOID*, A...)>(Table[Slot])(Object, Args...);
}

using HandlerSlotTest = AppFixture;

TEST_F(HandlerSlotTest, TheFocusManagerAnswersAtItsKeyHandlerSlots) {
  RecordingView* A = Top("a", 0, 0, 10, 10);
  RecordingView* B = Top("b", 0, 0, 10, 10);
  CKeyHandler* Keys = Focus;
  CallSlot<VOID>(Keys, 2, static_cast<CView*>(A), static_cast<BOOLEAN>(TRUE));  // Register
  CallSlot<VOID>(Keys, 2, static_cast<CView*>(B), static_cast<BOOLEAN>(TRUE));
  CallSlot<VOID>(Keys, 3);  // FocusFirst
  EXPECT_EQ(Focus->GetFocusedView(), A);
  CView* Swap[] = {B, A};
  EXPECT_EQ(CallSlot<EFI_STATUS>(Keys, 4, Swap, 2u), EFI_SUCCESS);  // Reorder
  CView* Out = nullptr;
  EXPECT_TRUE(CallSlot<BOOLEAN>(Keys, 11, static_cast<UINT8>(kFocusFindOldest), &Out));  // FindTarget
  EXPECT_EQ(Out, B);
  CallSlot<VOID>(Keys, 9, static_cast<CView*>(B));  // SetFocus
  CallSlot<VOID>(Keys, 10, static_cast<CView*>(B));  // KillFocus
  CallSlot<VOID>(Keys, 8);  // EnsureFocus: the first enabled entry
  EXPECT_EQ(Focus->GetFocusedView(), B);
  L.clear();
  CallSlot<VOID>(Keys, 0, 42u);  // OnKeyAction
  EXPECT_EQ(L, (Log{"key b 42"}));
  CView* Removed[] = {A};
  EXPECT_EQ(CallSlot<EFI_STATUS>(Keys, 6, static_cast<CView*>(B), Removed, 1u), EFI_SUCCESS);  // RemoveAfter
  EXPECT_EQ(CallSlot<EFI_STATUS>(Keys, 5, static_cast<CView*>(B), Removed, 1u), EFI_SUCCESS);  // InsertAfter
  EXPECT_EQ(Focus->GetEntryCount(), 2u);
  CallSlot<VOID>(Keys, 7);  // Clear
  EXPECT_EQ(Focus->GetEntryCount(), 0u);
}

TEST_F(HandlerSlotTest, TheDispatcherAnswersAtItsPointerHandlerSlots) {
  RecordingView* Root = Top("root", 0, 0, 100, 100);
  Dispatcher->SetRootView(Root);
  CPointerHandler* Pointer = Dispatcher;
  CallSlot<VOID>(Pointer, 0, 5, 5, 0u);  // OnPointerMove
  CallSlot<VOID>(Pointer, 1, 6, 6, 0u);  // OnLeftDown
  CallSlot<VOID>(Pointer, 2, 6, 6, 0u);  // OnLeftUp
  CallSlot<VOID>(Pointer, 3, 7, 7, 0u);  // OnRightDown
  CallSlot<VOID>(Pointer, 4, 7, 7, 0u);  // OnRightUp
  CallSlot<VOID>(Pointer, 5, 8, 8, 0u);  // OnThirdButton
  EXPECT_EQ(L, (Log{"enter root(5,5) root", "down root(6,6) root", "up root(6,6) root", "click root(6,6) root",
                    "right-down root(7,7) root", "right-up root(7,7) root", "third root(8,8) root"}));
  ASSERT_EQ(Dispatcher->GetHoverView(), Root);
  CallSlot<VOID>(Pointer, 9);  // Reset
  EXPECT_EQ(Dispatcher->GetHoverView(), nullptr);
}

TEST_F(HandlerSlotTest, PeriodicListenerAndPointerDeviceOperationsAreSlotZero) {
  RecordingPeriodic Periodic(&L, "periodic");
  RecordingListener Listener(&L, "listener");
  CallSlot<VOID>(static_cast<CPeriodicHandler*>(&Periodic), 0);
  CallSlot<VOID>(static_cast<CEventListener*>(&Listener), 0, 3u, 9u);
  EXPECT_EQ(L, (Log{"periodic", "listener event 3 param 9"}));
  CPointerDevice Device(&Driver.Proto);
  Driver.Set(12, 13, kPointerButtonRight);
  POINTER_STATE State{};
  ASSERT_EQ(CallSlot<EFI_STATUS>(&Device, 0, &State), EFI_SUCCESS);
  EXPECT_EQ(State.X, 12u);
  EXPECT_TRUE(State.Right);
}

}  // namespace
}  // namespace guiapptest
