// Tests of the application object: the order of one pass, the listener
// events, the periodic catch-up, the main and the modal loop, the keyboard
// poll (key-code and Simple Text Input Ex paths), the pointer poll with its
// button step, and the tables with their registrations.
#include "gui/runtime/app/gui_application.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "engine/core/engine_hooks.h"
#include "engine/forms/control_record.h"
#include "engine/forms/driver_callbacks.h"
#include "engine/forms/package_change_queue.h"
#include "engine/forms/setup_session_flags.h"
#include "gui/runtime/app/testing/gui_application_test_support.h"
#include "gui/runtime/time/animation_manager.h"
#include "gui/runtime/time/timer_manager.h"

// Drives the application object through a fixture and compares what its handlers recorded, in
// order, with an expected log. Recording listeners and handlers write to the log L, while a
// controlled clock, a console that takes pushed keys and a fake pointer driver supply the input.
// Tests raise the pending flags by hand or let a listener raise them again, since a pass delivers
// only events that are pending. The global switches gInDriverCallback and gModalSinglePass are put
// back by the tests that set them. The last tests cover the connection to the render, animation
// and timer managers.
extern std::size_t gTestNewBlocks;  // blocks of the test program's operator new (driver/test_support)

namespace guiapptest {
namespace {

class LoggingDelegate : public CDelegate {
 public:
  explicit LoggingDelegate(Log* L) : L(L) {}
  VOID Invoke() override {
    // The text depends on the flag at the moment of the call, so the log shows whether the
    // engine's queue had been applied before the update queue was flushed.
    L->push_back(gPackageChangePending ? "update-queue, engine changes pending" : "update-queue");
  }

 private:
  Log* L;
};

// Counts passes through the animation event, which it raises again every
// time; after Limit calls it sets the flag named by Exit.
class PassCounter : public CEventListener {
 public:
  PassCounter(BOOLEAN* Exit, UINT32 Limit) : Exit(Exit), Limit(Limit) {}
  VOID OnListenerEvent(UINT32 Event, UINT32 Param) override {
    Calls++;
    // Raised from inside the delivery, so the next pass finds the event pending again; without
    // this the count would stop at one.
    GetGuiApplication()->AnimationEventPending = TRUE;
    // Tests for equality, so the flag is set at one call only. A loop that is run again later is
    // not ended a second time by this object.
    if (Calls == Limit && Exit != nullptr) *Exit = TRUE;
    // Runs last, when the count is taken and the event is pending again, so a nested loop has work
    // in its first pass.
    if (Nested != nullptr && Calls == NestAt) Nested();
  }
  BOOLEAN* Exit;
  UINT32 Limit;
  UINT32 Calls = 0;
  UINT32 NestAt = 0;
  VOID (*Nested)() = nullptr;
};

// With Shift left at 0 the valid bit is missing too, so the key carries no shift information.
EFI_KEY_DATA Key(UINT16 Scan, CHAR16 Char, UINT32 Shift = 0) {
  EFI_KEY_DATA K{};
  K.Key.ScanCode = Scan;
  K.Key.UnicodeChar = Char;
  K.KeyState.KeyShiftState = Shift;
  return K;
}

class GuiApplicationTest : public AppFixture {
 protected:
  VOID Push(const EFI_KEY_DATA& K) { ASSERT_TRUE(Platform->consoles().PushKey(K)); }
  VOID ExposeKeyState() {
    // A Simple Text Input Ex device reports a partial keystroke, such as shift alone, only after
    // this exposed bit has been set.
    EFI_KEY_TOGGLE_STATE State = EFI_TOGGLE_STATE_VALID | EFI_KEY_STATE_EXPOSED;
    ASSERT_EQ(App->KeyCodeInput->SetState(App->KeyCodeInput, &State), EFI_SUCCESS);
  }
};

TEST_F(GuiApplicationTest, OnePassRunsItsStepsInOrder) {
  RecordingListener Layout(&L, "layout"), Paint(&L, "paint"), Frame(&L, "frame");
  // Registered out of order: the steps decide the order, not the slots.
  ASSERT_EQ(App->AddListener(&Frame, kGuiEventAnimationFrame, 7), 0u);
  ASSERT_EQ(App->AddListener(&Paint, kGuiEventPaint, 1), 1u);
  ASSERT_EQ(App->AddListener(&Layout, kGuiEventLayout, 0), 2u);
  RecordingKeyHandler Keys(&L, "keys");
  ASSERT_EQ(App->AddKeyHandler(&Keys), 1);  // the focus manager holds 0
  RecordingPointerHandler Ptr(&L, "pointer");
  ASSERT_EQ(App->AddPointerHandler(&Ptr), 1);  // the dispatcher holds 0
  RecordingPeriodic Tick(&L, "periodic");
  ASSERT_GE(App->AddPeriodic(&Tick, 10), 0);
  LoggingDelegate* Delegate = new LoggingDelegate(&L);
  Delegate->MarkPending();
  UseFakePointer();
  Driver.L = &L;
  Driver.Set(5, 6, kPointerButtonNone);
  Push(Key(0, u'x'));
  // Exactly one period of the 10 ms slot, so the log must hold "periodic" once.
  Clock->AdvanceMs(10);
  App->LayoutEventPending = App->PaintEventPending = App->AnimationEventPending = TRUE;
  // A forms package went away: the engine's queue holds a change.
  ASSERT_EQ(HiiPackageNotify(EFI_HII_PACKAGE_FORMS, nullptr, nullptr, reinterpret_cast<EFI_HII_HANDLE>(0x1234),
                             EFI_HII_DATABASE_NOTIFY_REMOVE_PACK),
            EFI_SUCCESS);

  App->RunPass();

  // The engine's queue is applied after the periodic slots and before the
  // update queue is flushed.
  EXPECT_EQ(L, (Log{"layout event 1 param 0", "paint event 2 param 1", "frame event 3 param 7",
                    "keys key scan=0 char=120", "pointer move(5,6)", "periodic", "update-queue",
                    "pointer-driver pass"}));
  EXPECT_FALSE(App->LayoutEventPending || App->PaintEventPending || App->AnimationEventPending);
  EXPECT_FALSE(gPackageChangePending);
  EXPECT_EQ(gPackageChangeQueue.Count, 0u);
  Delegate->Release();
}

TEST_F(GuiApplicationTest, ModalPassLeavesTheEngineQueueAndSoDoesADriverCallback) {
  LoggingDelegate* Delegate = new LoggingDelegate(&L);
  Delegate->MarkPending();
  ASSERT_EQ(HiiPackageNotify(EFI_HII_PACKAGE_FORMS, nullptr, nullptr, reinterpret_cast<EFI_HII_HANDLE>(0x1234),
                             EFI_HII_DATABASE_NOTIFY_REMOVE_PACK),
            EFI_SUCCESS);
  // The modal pass flushes the update queue but does not take the package change, which is why the
  // log has the longer text and the count stays at 1.
  App->RunModalPass();
  EXPECT_EQ(L, (Log{"update-queue, engine changes pending"}));
  EXPECT_EQ(gPackageChangeQueue.Count, 1u);
  gInDriverCallback = TRUE;
  App->RunPass();
  // Put back before the check, so that the next RunPass is an ordinary one and can empty the
  // queue.
  gInDriverCallback = FALSE;
  EXPECT_EQ(gPackageChangeQueue.Count, 1u) << "not while a driver's callback runs";
  App->RunPass();
  EXPECT_EQ(gPackageChangeQueue.Count, 0u);
  Delegate->Release();
}

TEST_F(GuiApplicationTest, ListenersHearOnlyTheirEventInSlotOrder) {
  RecordingListener A(&L, "a"), B(&L, "b"), C(&L, "c");
  App->AddListener(&A, kGuiEventPaint, 10);
  App->AddListener(&B, kGuiEventLayout, 11);
  App->AddListener(&C, kGuiEventPaint, 12);
  App->NotifyListeners(kGuiEventPaint);
  EXPECT_EQ(L, (Log{"a event 2 param 10", "c event 2 param 12"}));
  L.clear();
  // No slot is registered for 99, so an unknown event passes through the table without a call.
  App->NotifyListeners(99);
  EXPECT_TRUE(L.empty());
}

TEST_F(GuiApplicationTest, AFlagThatIsNotPendingDeliversNothing) {
  RecordingListener Any(&L, "any");
  // One object may hold several slots; here it would hear whichever of the three events was
  // delivered.
  for (UINT32 Event : {kGuiEventLayout, kGuiEventPaint, kGuiEventAnimationFrame}) App->AddListener(&Any, Event, 0);
  App->RunModalPass();
  EXPECT_TRUE(L.empty());
  App->PaintEventPending = TRUE;
  App->RunModalPass();
  // The flag was cleared by the pass before, so this one must add nothing to the log.
  App->RunModalPass();
  EXPECT_EQ(L, (Log{"any event 2 param 0"})) << "a pending event is delivered once";
}

TEST_F(GuiApplicationTest, PeriodicSlotsCatchUpWholePeriodsInOneBurst) {
  // The expected calls are the whole periods that fit: 350 / 100 gives 3 with 50 ms left, 100 / 30
  // gives 3 with 10 ms left, and 99 ms of a 100 ms period gives none.
  struct Case {
    INT32 Period;
    UINT64 AdvanceMs;
    UINT32 Calls;
  } Cases[] = {{100, 350, 3}, {100, 99, 0}, {100, 100, 1}, {30, 100, 3}, {1, 5, 5}};
  for (const Case& C : Cases) {
    RecordingPeriodic Object(nullptr, "p");
    INT32 Index = App->AddPeriodic(&Object, C.Period);
    ASSERT_GE(Index, 0);
    UINT64 Start = App->GetPeriodic(Index)->LastMs;
    Clock->AdvanceMs(C.AdvanceMs);
    App->RunPeriodic();
    EXPECT_EQ(Object.Calls, C.Calls) << C.Period << " ms after " << C.AdvanceMs;
    // LastMs moves by the periods delivered and not to the current time. For 350 ms it moves by
    // 300, which leaves the other 50 counting towards the next call.
    EXPECT_EQ(App->GetPeriodic(Index)->LastMs - Start, static_cast<UINT64>(C.Calls) * C.Period);
    // Gives the slot back, so that the next case does not run with this object still registered.
    App->ClearPeriodic(Index);
  }
}

TEST_F(GuiApplicationTest, APeriodicSlotKeepsTheRemainderForTheNextPass) {
  RecordingPeriodic Object(nullptr, "p");
  ASSERT_GE(App->AddPeriodic(&Object, 100), 0);
  Clock->AdvanceMs(350);
  App->RunPeriodic();
  // The 50 ms left from the first run and these 49 make 99, one short of a period.
  Clock->AdvanceMs(49);
  App->RunPeriodic();
  EXPECT_EQ(Object.Calls, 3u);
  Clock->AdvanceMs(1);
  App->RunPeriodic();
  EXPECT_EQ(Object.Calls, 4u) << "350 + 50 ms make the fourth period";
}

TEST_F(GuiApplicationTest, PeriodicRegistrationRefusesBadPeriodsAndFullTables) {
  RecordingPeriodic Object(nullptr, "p");
  EXPECT_EQ(App->AddPeriodic(&Object, 0), -1);
  EXPECT_EQ(App->AddPeriodic(&Object, -5), -1);
  EXPECT_EQ(App->AddPeriodic(nullptr, 100), -1);
  for (UINT32 Index = 0; Index < kGuiPeriodicSlotCount; Index++) {
    // The same object is accepted in slot after slot, so a caller that wants a single registration
    // has to look for it first, as ConnectGuiRuntimeManagers does.
    EXPECT_EQ(App->AddPeriodic(&Object, 100), static_cast<INT32>(Index));
  }
  EXPECT_EQ(App->AddPeriodic(&Object, 100), -1);
}

// Clears its own slot on the first call: the rest of the burst is dropped.
class SelfClearing : public CPeriodicHandler {
 public:
  VOID OnPeriod() override {
    Calls++;
    // Takes effect in the middle of a burst: the application has to look at the slot again after a
    // call before it makes the next one.
    GetGuiApplication()->ClearPeriodic(Index);
  }
  INT32 Index = -1;
  UINT32 Calls = 0;
};

TEST_F(GuiApplicationTest, ABurstStopsWhenItsSlotIsCleared) {
  SelfClearing Object;
  // The index must be stored before RunPeriodic, because OnPeriod uses it to clear the slot.
  Object.Index = App->AddPeriodic(&Object, 10);
  // Ten periods are due, yet one call is expected, since that call empties the slot.
  Clock->AdvanceMs(100);
  App->RunPeriodic();
  EXPECT_EQ(Object.Calls, 1u);
}

TEST_F(GuiApplicationTest, DestroyedObjectsLeaveEveryTable) {
  auto* Periodic = new RecordingPeriodic(&L, "p");
  auto* Listener = new RecordingListener(&L, "l");
  auto* Keys = new RecordingKeyHandler(&L, "k");
  auto* Ptr = new RecordingPointerHandler(&L, "ptr");
  INT32 P = App->AddPeriodic(Periodic, 10);
  UINT32 Li = App->AddListener(Listener, kGuiEventPaint, 0);
  INT32 K = App->AddKeyHandler(Keys);
  INT32 Pi = App->AddPointerHandler(Ptr);
  // Nothing is unregistered by hand: deleting an object is enough to empty its entry, so no table
  // keeps a pointer to freed memory.
  delete Periodic;
  delete Listener;
  delete Keys;
  delete Ptr;
  EXPECT_EQ(App->GetPeriodic(P)->Object, nullptr);
  EXPECT_EQ(App->GetListener(Li)->Object, nullptr);
  EXPECT_EQ(App->GetKeyHandler(K), nullptr);
  EXPECT_EQ(App->GetPointerHandler(Pi), nullptr);
  EXPECT_NE(App->GetKeyHandler(0), nullptr) << "the focus manager stays";
  // Makes the 10 ms period due and, with the paint flag below, would reach the deleted objects if
  // their entries had stayed.
  Clock->AdvanceMs(50);
  App->PaintEventPending = TRUE;
  App->RunModalPass();
  EXPECT_TRUE(L.empty());
}

TEST_F(GuiApplicationTest, HandlerAndListenerTablesHaveFixedSizes) {
  RecordingKeyHandler Keys(&L, "k");
  RecordingPointerHandler Ptr(&L, "p");
  RecordingListener Listener(&L, "l");
  // Counting starts at 1 because the fixture's focus manager, and in the pointer table the
  // dispatcher, already holds entry 0.
  for (UINT32 Index = 1; Index < kGuiKeyHandlerCount; Index++) EXPECT_EQ(App->AddKeyHandler(&Keys), (INT32)Index);
  for (UINT32 Index = 1; Index < kGuiPointerHandlerCount; Index++) EXPECT_EQ(App->AddPointerHandler(&Ptr), (INT32)Index);
  EXPECT_EQ(App->AddKeyHandler(&Keys), -1);
  EXPECT_EQ(App->AddPointerHandler(&Ptr), -1);
  // The listener table does not refuse a repeated pair of object and event; it fills up and then
  // answers kGuiListenerNone.
  for (UINT32 Index = 0; Index < kGuiListenerSlotCount; Index++) EXPECT_EQ(App->AddListener(&Listener, 1, 0), Index);
  EXPECT_EQ(App->AddListener(&Listener, 1, 0), kGuiListenerNone);
  App->ClearKeyHandler(2);
  EXPECT_EQ(App->AddKeyHandler(&Keys), 2) << "the first free entry is reused";
}

TEST_F(GuiApplicationTest, RunClearsTheExitFlagAndStopsAfterThePassThatSetsIt) {
  PassCounter Counter(&App->ExitRequested, 3);
  App->AddListener(&Counter, kGuiEventAnimationFrame, 0);
  App->AnimationEventPending = TRUE;
  // Set on purpose before the loop starts. If Run did not clear it, the loop would end before the
  // third call.
  App->ExitRequested = TRUE;
  App->Run();
  EXPECT_EQ(Counter.Calls, 3u);
}

TEST_F(GuiApplicationTest, ASingleModalPassWhileTheByteIsOne) {
  PassCounter Counter(&App->ModalExitRequested, 5);
  App->AddListener(&Counter, kGuiEventAnimationFrame, 0);
  App->AnimationEventPending = TRUE;
  // With 1 the loop ends after one pass although nobody has set ModalExitRequested; the counter
  // would do that only at its fifth call.
  gModalSinglePass = 1;
  App->RunModal();
  EXPECT_EQ(Counter.Calls, 1u);
  gModalSinglePass = 0;
  App->RunModal();
  // The counter is not reset between the two loops: it stands at 1, so four more passes bring it
  // to its limit of 5.
  EXPECT_EQ(Counter.Calls, 1u + 4u) << "with 0 it runs until the dialog ends it (at call 5)";
}

// Nested is a plain function pointer, so the lambda stored in it cannot capture; the inner counter
// reaches it through this variable.
PassCounter* gInner = nullptr;

TEST_F(GuiApplicationTest, ClosingANestedDialogEndsTheOuterOneToo) {
  // The outer dialog's third pass opens an inner dialog (a message box)
  // that ends itself after two passes; the exit request it leaves ends the
  // outer loop after that pass too, so that the outer page runs its loop
  // again when it still has work. The outer dialog would end itself only
  // at the tenth animation frame it hears.
  PassCounter Outer(nullptr, 0);
  PassCounter Inner(&App->ModalExitRequested, 2);
  gInner = &Inner;
  Outer.NestAt = 3;
  Outer.Nested = [] {
    CGuiApplication* A = GetGuiApplication();
    UINT32 Slot = A->AddListener(gInner, kGuiEventAnimationFrame, 0);
    A->RunModal();
    // Without this the inner counter would go on hearing the outer loop's frames, and its count
    // would pass 2.
    A->ForgetListener(gInner);
    (void)Slot;
  };
  struct Ender : CEventListener {
    UINT32 Calls = 0;
    VOID OnListenerEvent(UINT32, UINT32) override {
      if (++Calls >= 10) GetGuiApplication()->ModalExitRequested = TRUE;
    }
  } OuterEnd;
  App->AddListener(&Outer, kGuiEventAnimationFrame, 0);
  App->AddListener(&OuterEnd, kGuiEventAnimationFrame, 0);
  App->AnimationEventPending = TRUE;
  App->ModalExitRequested = TRUE;  // left from before: cleared on entry
  App->RunModal();
  EXPECT_EQ(Inner.Calls, 2u);
  // OuterEnd hears two frames before the nesting pass. The outer counter sits in an earlier slot
  // and opens the dialog first, so the two inner passes bring OuterEnd to 4; the interrupted outer
  // pass then goes on to its slot and makes 5.
  EXPECT_EQ(OuterEnd.Calls, 3u + 2u) << "the outer loop ended with the inner one";
  EXPECT_TRUE(App->ModalExitRequested);
  // Run again, the outer loop clears the request and runs on.
  App->AnimationEventPending = TRUE;
  App->RunModal();
  // Five more frames take the count from 5 to 10, where OuterEnd sets the request itself. The
  // outer counter is past its third call, so no inner dialog opens again.
  EXPECT_EQ(OuterEnd.Calls, 10u);
}

EFI_ALLOCATE_POOL gRealAllocatePool = nullptr;
UINTN gPoolAllocations = 0;
// Stands in for the boot service: it counts the request and hands it on, so callers still get real
// memory.
EFI_STATUS EFIAPI CountingAllocatePool(EFI_MEMORY_TYPE Type, UINTN Size, VOID** Buffer) {
  gPoolAllocations++;
  return gRealAllocatePool(Type, Size, Buffer);
}

// Pool blocks and (in the test program, where operator new is the host's)
// blocks of operator new: a pass with nothing to do takes none.
TEST_F(GuiApplicationTest, AnIdlePassAllocatesNothing) {
  App->RunModalPass();  // whatever a first pass sets up
  EFI_BOOT_SERVICES* Bs = Platform->bs();
  // Saved before the table entry is replaced: the counting function forwards through it, and it is
  // what goes back into the table afterwards.
  gRealAllocatePool = Bs->AllocatePool;
  gPoolAllocations = 0;
  Bs->AllocatePool = CountingAllocatePool;
  size_t NewBlocks = gTestNewBlocks;
  for (int Pass = 0; Pass < 5; Pass++) App->RunModalPass();
  // NewBlocks turns from the starting count into the difference here, before the checks below can
  // allocate anything of their own.
  NewBlocks = gTestNewBlocks - NewBlocks;
  Bs->AllocatePool = gRealAllocatePool;
  EXPECT_EQ(gPoolAllocations, 0u) << "passes with nothing to do leave the pool alone";
  EXPECT_EQ(NewBlocks, 0u) << "and make no objects";
}

TEST_F(GuiApplicationTest, FormChangesWaitForTheMainLoop) {
  CONTROL_RECORD Control{};
  // The refresh queue is global, so entries from earlier work would spoil the counts below.
  ClearPendingRefreshes();
  UseFakePointer();
  RefreshEventNotify(nullptr, &Control);
  App->RunModalPass();
  EXPECT_EQ(Driver.Passes, 0u) << "no pointer-driver call in a modal pass";
  // RunPendingRefreshes reports how many entries it ran and also empties the queue, so each check
  // leaves it clear for the next step.
  EXPECT_EQ(RunPendingRefreshes(), 1u) << "the modal pass left the queue alone";
  RefreshEventNotify(nullptr, &Control);
  gInDriverCallback = TRUE;
  App->RunPass();
  gInDriverCallback = FALSE;
  EXPECT_EQ(RunPendingRefreshes(), 1u) << "skipped while a driver callback runs";
  RefreshEventNotify(nullptr, &Control);
  App->RunPass();
  EXPECT_EQ(RunPendingRefreshes(), 0u) << "the main pass took the queue";
  // Both RunPass calls reached the pointer driver, including the one during the driver callback.
  // That flag holds back the refresh queue, not the pointer driver.
  EXPECT_EQ(Driver.Passes, 2u);
}

// --- Keyboard. --------------------------------------------------------------

TEST_F(GuiApplicationTest, KeysComeFromTheKeyCodeProtocolWhenItIsThere) {
  EXPECT_EQ(App->KeyCodeInput, Platform->consoles().KeyCode());
  EXPECT_EQ(App->TextInputEx, nullptr);
}

TEST_F(GuiApplicationTest, OnlyTheFirstOfTypedAheadKeysReachesTheHandlers) {
  RecordingKeyHandler Keys(&L, "k");
  App->AddKeyHandler(&Keys);
  Push(Key(0, u'a'));
  Push(Key(0, u'b'));
  Push(Key(0, u'c'));
  App->PollKeyboard();
  // The first poll delivers 'a' and reads away the two keys behind it, so this second poll finds
  // nothing.
  App->PollKeyboard();
  EXPECT_EQ(L, (Log{"k key scan=0 char=97"}));
}

TEST_F(GuiApplicationTest, AShiftOnlyStrokeReachesNoHandlerAndEndsTheDrain) {
  RecordingKeyHandler Keys(&L, "k");
  App->AddKeyHandler(&Keys);
  ExposeKeyState();
  UINT32 Shift = EFI_SHIFT_STATE_VALID | EFI_LEFT_SHIFT_PRESSED;
  Push(Key(0, 0, Shift));
  App->PollKeyboard();
  EXPECT_TRUE(L.empty()) << "a lone shift is no key";
  // Up is delivered and the drain then reads the lone shift and stops, so down is still queued for
  // the second poll. Without the shift between them, down would have been lost.
  Push(Key(SCAN_UP, 0));
  Push(Key(0, 0, Shift));
  Push(Key(SCAN_DOWN, 0));
  App->PollKeyboard();
  App->PollKeyboard();
  EXPECT_EQ(L, (Log{"k key scan=1 char=0", "k key scan=2 char=0"})) << "the drain stopped at the lone shift";
}

TEST_F(GuiApplicationTest, TheActionIsTheEngineKeyMappingOfTheWholeRecord) {
  RecordingKeyHandler Keys(&L, "k");
  App->AddKeyHandler(&Keys);
  Push(Key(SCAN_ESC, 0, EFI_SHIFT_STATE_VALID | EFI_LEFT_CONTROL_PRESSED));
  App->PollKeyboard();
  ASSERT_EQ(Keys.Actions.size(), 1u);
  EXPECT_EQ(App->KeyRecord.ScanCode, SCAN_ESC);
  EXPECT_EQ(App->KeyRecord.KeyShiftState, EFI_SHIFT_STATE_VALID | EFI_LEFT_CONTROL_PRESSED);
  EXPECT_NE(App->KeyRecord.Extended[0] | App->KeyRecord.Extended[1], 0) << "the physical key of the record";
  HOOK_KEY_RECORD Copy;
  // The mapping is run on a copy of the bytes, so the record that the poll left is not touched by
  // the comparison.
  std::memcpy(&Copy, &App->KeyRecord, sizeof(Copy));
  EXPECT_EQ(Keys.Actions[0], CallKeyHook(&Copy));
}

TEST_F(GuiApplicationTest, TheTextInputExPathReplacesTwelveBytesAndDrainsNothing) {
  // Taking away the key-code protocol makes the poll fall back to TextInputEx.
  App->KeyCodeInput = nullptr;
  App->TextInputEx = Platform->consoles().TextInEx();
  RecordingKeyHandler Keys(&L, "k");
  App->AddKeyHandler(&Keys);
  // A marker pattern: if this path wrote to the extended bytes, the loop at the end would find a
  // changed one.
  std::memset(App->KeyRecord.Extended, 0xA5, sizeof(App->KeyRecord.Extended));
  Push(Key(0, u'a'));
  Push(Key(0, u'b'));
  App->PollKeyboard();
  App->PollKeyboard();
  // Each poll delivers one key here, so 'b' survives the first; the third poll finds the queue
  // empty and logs nothing.
  App->PollKeyboard();
  EXPECT_EQ(L, (Log{"k key scan=0 char=97", "k key scan=0 char=98"}));
  for (UINT8 Byte : App->KeyRecord.Extended) EXPECT_EQ(Byte, 0xA5);
}

TEST_F(GuiApplicationTest, NoKeyDeviceReadsNothing) {
  App->KeyCodeInput = nullptr;
  App->TextInputEx = nullptr;
  RecordingKeyHandler Keys(&L, "k");
  App->AddKeyHandler(&Keys);
  Push(Key(0, u'a'));
  App->PollKeyboard();
  EXPECT_TRUE(L.empty());
}

// --- Pointer. ---------------------------------------------------------------

struct ButtonCase {
  const char* Name;
  std::vector<std::array<UINT32, 3>> Passes;  // x, y, button code
  Log Want;
};

TEST_F(GuiApplicationTest, TheButtonStepFollowsTheLatches) {
  // A press replaces the move of its pass, a held button gives moves, and a release gives the up
  // followed by a move at the same place. When another button takes over, its own event comes
  // before the up of the latched one.
  const ButtonCase Cases[] = {
      {"left pressed, moved twice, released",
       {{10, 10, kPointerButtonLeft}, {12, 10, kPointerButtonLeft}, {14, 10, kPointerButtonLeft}, {14, 10, 0}},
       {"p left-down(10,10)", "p move(12,10)", "p move(14,10)", "p left-up(14,10)", "p move(14,10)"}},
      {"right while left is latched",
       {{5, 5, kPointerButtonLeft}, {5, 5, kPointerButtonRight}},
       {"p left-down(5,5)", "p right-down(5,5)", "p left-up(5,5)"}},
      {"right held and moved, then released",
       {{5, 5, kPointerButtonRight}, {6, 5, kPointerButtonRight}, {6, 5, 0}},
       {"p right-down(5,5)", "p move(6,5)", "p right-up(6,5)", "p move(6,5)"}},
      {"third while right is latched",
       {{5, 5, kPointerButtonRight}, {5, 5, kPointerButtonThird}, {5, 6, kPointerButtonThird}},
       {"p right-down(5,5)", "p third(5,5)", "p right-up(5,5)", "p third(5,6)"}},
      {"third while left is latched sends no left-up",
       {{5, 5, kPointerButtonLeft}, {5, 5, kPointerButtonThird}, {5, 5, 0}},
       {"p left-down(5,5)", "p third(5,5)", "p move(5,5)"}},
      {"an unchanged state is no pass", {{7, 8, 0}, {7, 8, 0}, {7, 8, 0}}, {"p move(7,8)"}},
      {"an unknown code is no button", {{7, 8, 3}, {7, 8, kPointerButtonLeft}}, {"p move(7,8)", "p left-down(7,8)"}},
  };
  for (const ButtonCase& C : Cases) {
    // Some cases end with a button still latched, for example right after left. Without the resets
    // that latch would add an up event to the next case.
    App->Reset();
    Dispatcher->ResetState();
    UseFakePointer();
    RecordingPointerHandler Ptr(&L, "p");
    App->AddPointerHandler(&Ptr);
    // Drops anything logged during the set-up, so the comparison covers the passes alone.
    L.clear();
    for (const auto& P : C.Passes) Pointer(P[0], P[1], P[2]);
    EXPECT_EQ(L, C.Want) << C.Name;
  }
}

TEST_F(GuiApplicationTest, TheWheelGivesTheKeyHandlersUpAndDownAndLeavesTheCursor) {
  UseFakePointer();
  RecordingKeyHandler Keys(&L, "k");
  RecordingPointerHandler Ptr(&L, "p");
  App->AddKeyHandler(&Keys);
  App->AddPointerHandler(&Ptr);
  CView* Cursor = Top("cursor", 0, 0, 8, 8);
  GetRenderManager()->SetCursorView(Cursor);
  Pointer(30, 40, 0);
  App->KeyRecord.KeyShiftState = EFI_SHIFT_STATE_VALID;
  // Must be overwritten: a wheel step replaces the scan code and the character, so the handlers
  // see char=0 and not this 'q'.
  App->KeyRecord.UnicodeChar = u'q';
  L.clear();
  // The new coordinates are ignored along with the move: PointerX and the cursor stay at the 30,
  // 40 of the pass before.
  Pointer(90, 90, kPointerButtonWheelDown);
  Pointer(91, 90, kPointerButtonWheelUp);
  EXPECT_EQ(L, (Log{"k key scan=2 char=0", "k key scan=1 char=0"}));
  EXPECT_EQ(App->KeyRecord.KeyShiftState, EFI_SHIFT_STATE_VALID) << "the rest of the record is left";
  EXPECT_EQ(App->PointerX, 30u);
  EXPECT_EQ(Cursor->GetX(), 30);
  EXPECT_EQ(Cursor->GetY(), 40);
  Pointer(50, 60, 0);
  EXPECT_EQ(Cursor->GetX(), 50);
  EXPECT_EQ(Cursor->GetY(), 60);
}

TEST_F(GuiApplicationTest, AFailedPointerReadCallsNoHandler) {
  UseFakePointer();
  RecordingPointerHandler Ptr(&L, "p");
  App->AddPointerHandler(&Ptr);
  // The driver still supplies a left press, but a failed read must neither report it nor set the
  // latch, or a later pass would send an up without a down.
  Driver.Status = EFI_DEVICE_ERROR;
  Pointer(3, 4, kPointerButtonLeft);
  EXPECT_TRUE(L.empty());
  EXPECT_FALSE(App->LeftLatched);
}

TEST_F(GuiApplicationTest, FanOutsReachEveryHandlerInIndexOrder) {
  RecordingKeyHandler A(&L, "a"), B(&L, "b");
  RecordingPointerHandler P(&L, "p"), Q(&L, "q");
  App->ClearKeyHandler(0);  // the focus manager would not log
  App->AddKeyHandler(&A);
  App->AddKeyHandler(&B);
  App->AddPointerHandler(&P);
  App->AddPointerHandler(&Q);
  CView* V = Top("v", 0, 0, 1, 1);
  App->RegisterFocusable(V, TRUE);
  App->FocusFirst();
  App->SetFocus(V);
  App->ClearFocusLists();
  App->ResetPointerTargets();
  EXPECT_EQ(L, (Log{"a register", "b register", "a focus-first", "b focus-first", "a set-focus", "b set-focus",
                    "a clear", "b clear", "p reset", "q reset"}));
}

TEST_F(GuiApplicationTest, ReleasePointerHandlersSendsUpsAndKeepsOnlyTheDispatcher) {
  RecordingPointerHandler P(&L, "p"), Q(&L, "q");
  App->AddPointerHandler(&P);
  App->AddPointerHandler(&Q);
  // A position other than 0, 0, so that the checks at the end would notice if the release, which
  // sends its ups at 0, 0, changed it.
  Dispatcher->SetPressPosition(3, 4);
  App->ReleasePointerHandlers();
  EXPECT_EQ(L, (Log{"p left-up(0,0)", "q left-up(0,0)"}));
  EXPECT_EQ(App->GetPointerHandler(0), Dispatcher);
  EXPECT_EQ(App->GetPointerHandler(1), nullptr);
  EXPECT_EQ(App->GetPointerHandler(2), nullptr);
  EXPECT_EQ(Dispatcher->GetPressX(), 3);
  EXPECT_EQ(Dispatcher->GetPressY(), 4);
}

}  // namespace
}  // namespace guiapptest

namespace guiapptest {
namespace {

class TimedView : public RecordingView {
 public:
  using RecordingView::RecordingView;
  // Keeps the timer ids apart from the log, so the test can compare just the timers that fired.
  VOID FireTimer(UINT32 TimerId) override { Fired.push_back(TimerId); }
  std::vector<UINT32> Fired;
};

TEST_F(GuiApplicationTest, TheRuntimeManagersAreConnectedOnce) {
  ASSERT_EQ(ConnectGuiRuntimeManagers(), EFI_SUCCESS);
  INT32 Layout = GetRenderManager()->GetLayoutListenerIndex();
  INT32 Paint = GetRenderManager()->GetPaintListenerIndex();
  ASSERT_EQ(ConnectGuiRuntimeManagers(), EFI_SUCCESS);
  EXPECT_EQ(GetRenderManager()->GetLayoutListenerIndex(), Layout);
  EXPECT_EQ(GetRenderManager()->GetPaintListenerIndex(), Paint);
  UINT32 Listeners = 0, Periodic = 0;
  // Each comparison adds 0 or 1, so the sums are the numbers of occupied slots; a second
  // registration by the repeated call would raise them.
  for (UINT32 Index = 0; Index < kGuiListenerSlotCount; Index++) Listeners += App->GetListener(Index)->Object != nullptr;
  for (UINT32 Index = 0; Index < kGuiPeriodicSlotCount; Index++) Periodic += App->GetPeriodic(Index)->Object != nullptr;
  EXPECT_EQ(Listeners, 3u) << "layout, paint and the animation frame";
  EXPECT_EQ(Periodic, 1u) << "the timer manager";
  const LISTENER_SLOT* PaintSlot = App->GetListener(static_cast<UINT32>(Paint));
  EXPECT_EQ(PaintSlot->Event, kGuiEventPaint);
  EXPECT_EQ(PaintSlot->Param, 1u);
}

TEST_F(GuiApplicationTest, ManagerRequestsRaiseThePendingEventsAndTheTimerTicksEvery100Ms) {
  ASSERT_EQ(ConnectGuiRuntimeManagers(), EFI_SUCCESS);
  // The timer manager is shared and outlives a test, so it is emptied before use and again at the
  // end, when it would otherwise still know the view.
  GetTimerManager()->Reset();
  GetRenderManager()->RequestLayout(nullptr);
  EXPECT_TRUE(App->LayoutEventPending);
  GetAnimationManager()->RequestFrame();
  EXPECT_TRUE(App->AnimationEventPending);
  App->RunModalPass();
  EXPECT_FALSE(App->LayoutEventPending);
  EXPECT_FALSE(GetRenderManager()->IsLayoutRequested()) << "the render manager heard event 1";
  EXPECT_FALSE(GetAnimationManager()->IsFrameRequested()) << "nothing runs: the tick stopped asking";
  TimedView* View = new TimedView(&L, "timed");
  Views.push_back(View);
  ASSERT_NE(GetTimerManager()->AddViewTimer(View, 2, 77), kTimerHandleNone);
  // One 100 ms tick is delivered and 99 ms stay in the periodic slot. The timer needs two ticks,
  // so it fires when the next millisecond completes the second.
  Clock->AdvanceMs(199);
  App->RunPeriodic();
  EXPECT_TRUE(View->Fired.empty());
  Clock->AdvanceMs(1);
  App->RunPeriodic();
  EXPECT_EQ(View->Fired, (std::vector<UINT32>{77})) << "two ticks of 100 ms";
  GetTimerManager()->Reset();
}

}  // namespace
}  // namespace guiapptest
