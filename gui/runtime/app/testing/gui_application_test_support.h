// Test doubles and a fixture for the application, the input dispatcher and
// the focus manager: views, key and pointer handlers, periodic objects and
// listeners that write what happens to them into one ordered log; a fake
// pointer driver the test moves by hand; and a fresh platform on the
// virtual clock with the singletons reset around each test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "emu/testing/driver_test_platform.h"
#include "engine/forms/package_change_queue.h"
#include "gui/runtime/app/focus_manager.h"
#include "gui/runtime/app/gui_application.h"
#include "gui/runtime/app/input_dispatcher.h"
#include "gui/runtime/app/pointer_device.h"
#include "gui/runtime/draw/render_manager.h"
#include "gui/runtime/draw/update_queue.h"
#include "gui/runtime/time/animation_manager.h"
#include "gui/runtime/time/testing/gui_clock_test_support.h"
#include "gui/runtime/view/view.h"

namespace guiapptest {

using Log = std::vector<std::string>;

inline std::string Xy(INT32 X, INT32 Y) { return "(" + std::to_string(X) + "," + std::to_string(Y) + ")"; }

// A view that logs the events the dispatcher and the focus manager send
// it, named so the log reads well. FireKey reports handled for the actions
// in Handles.
class RecordingView : public CView {
 public:
  RecordingView(Log* L, std::string Name, CView* Parent = nullptr) : CView(Parent), Name(std::move(Name)), L(L) {}

  VOID FirePointerDown(INT32 X, INT32 Y, UINT32 B, CView* Hit) override { Add("down", X, Y, Hit); }
  VOID FirePointerUp(INT32 X, INT32 Y, UINT32 B, CView* Hit) override { Add("up", X, Y, Hit); }
  VOID FireClick(INT32 X, INT32 Y, UINT32 B, CView* Hit) override { Add("click", X, Y, Hit); }
  VOID FirePointerUpOther(INT32 X, INT32 Y, UINT32 B, CView* Hit) override { Add("up-other", X, Y, Hit); }
  VOID FirePointerMove(INT32 X, INT32 Y, UINT32 B, CView* Hit) override { Add("move", X, Y, Hit); }
  VOID FirePointerEnter(INT32 X, INT32 Y, UINT32 B, CView* Hit) override { Add("enter", X, Y, Hit); }
  VOID FirePointerLeave(INT32 X, INT32 Y, UINT32 B, CView* Hit) override { Add("leave", X, Y, Hit); }
  VOID OnRightDown(INT32 X, INT32 Y, UINT32 B, CView* Hit) override { Add("right-down", X, Y, Hit); }
  VOID OnRightUp(INT32 X, INT32 Y, UINT32 B, CView* Hit) override { Add("right-up", X, Y, Hit); }
  VOID FireThirdButton(INT32 X, INT32 Y, UINT32 B, CView* Hit) override { Add("third", X, Y, Hit); }
  VOID FireSetFocus() override { L->push_back("set-focus " + Name); }
  VOID FireKillFocus() override { L->push_back("kill-focus " + Name); }
  BOOLEAN FireKey(UINT32 Action) override {
    L->push_back("key " + Name + " " + std::to_string(Action));
    return Handles.count(Action) != 0;
  }

  std::set<UINT32> Handles;
  std::string Name;

 private:
  VOID Add(const char* What, INT32 X, INT32 Y, CView* Hit) {
    auto* R = static_cast<RecordingView*>(Hit);
    L->push_back(std::string(What) + " " + Name + Xy(X, Y) + (Hit == nullptr ? " null" : " " + R->Name));
  }
  Log* L;
};

inline RecordingView* MakeView(Log* L, const char* Name, CView* Parent, INT32 X, INT32 Y, INT32 W, INT32 H) {
  RecordingView* V = new RecordingView(L, Name, Parent);
  V->SetX(X);
  V->SetY(Y);
  V->SetWidth(W);
  V->SetHeight(H);
  V->SetHitTestable(TRUE);
  return V;
}

// Logs every key action with the key record the application held.
class RecordingKeyHandler : public CKeyHandler {
 public:
  RecordingKeyHandler(Log* L, std::string Name) : L(L), Name(std::move(Name)) {}
  VOID OnKeyAction(UINT32 Action) override {
    const GUI_KEY_RECORD& K = GetGuiApplication()->KeyRecord;
    L->push_back(Name + " key scan=" + std::to_string(K.ScanCode) + " char=" + std::to_string(K.UnicodeChar));
    Actions.push_back(Action);
  }
  VOID Register(CView*, BOOLEAN) override { L->push_back(Name + " register"); }
  VOID FocusFirst() override { L->push_back(Name + " focus-first"); }
  EFI_STATUS Reorder(CView**, UINT32) override { return EFI_SUCCESS; }
  EFI_STATUS InsertAfter(CView*, CView**, UINT32) override { return EFI_SUCCESS; }
  EFI_STATUS RemoveAfter(CView*, CView**, UINT32) override { return EFI_SUCCESS; }
  VOID Clear() override { L->push_back(Name + " clear"); }
  VOID EnsureFocus() override {}
  VOID SetFocus(CView*) override { L->push_back(Name + " set-focus"); }
  VOID KillFocus(CView*) override {}
  BOOLEAN FindTarget(UINT8, CView**) override { return FALSE; }

  std::vector<UINT32> Actions;

 private:
  Log* L;
  std::string Name;
};

class RecordingPointerHandler : public CPointerHandler {
 public:
  RecordingPointerHandler(Log* L, std::string Name) : L(L), Name(std::move(Name)) {}
  VOID OnPointerMove(INT32 X, INT32 Y, UINT32 V) override { Add("move", X, Y); }
  VOID OnLeftDown(INT32 X, INT32 Y, UINT32 V) override { Add("left-down", X, Y); }
  VOID OnLeftUp(INT32 X, INT32 Y, UINT32 V) override { Add("left-up", X, Y); }
  VOID OnRightDown(INT32 X, INT32 Y, UINT32 V) override { Add("right-down", X, Y); }
  VOID OnRightUp(INT32 X, INT32 Y, UINT32 V) override { Add("right-up", X, Y); }
  VOID OnThirdButton(INT32 X, INT32 Y, UINT32 V) override { Add("third", X, Y); }
  VOID Reset() override { L->push_back(Name + " reset"); }

 private:
  VOID Add(const char* What, INT32 X, INT32 Y) { L->push_back(Name + " " + What + Xy(X, Y)); }
  Log* L;
  std::string Name;
};

class RecordingPeriodic : public CPeriodicHandler {
 public:
  RecordingPeriodic(Log* L, std::string Name) : L(L), Name(std::move(Name)) {}
  VOID OnPeriod() override {
    Calls++;
    if (L != nullptr) L->push_back(Name);
  }
  UINT32 Calls = 0;

 private:
  Log* L;
  std::string Name;
};

class RecordingListener : public CEventListener {
 public:
  RecordingListener(Log* L, std::string Name) : L(L), Name(std::move(Name)) {}
  VOID OnListenerEvent(UINT32 Event, UINT32 Param) override {
    L->push_back(Name + " event " + std::to_string(Event) + " param " + std::to_string(Param));
  }

 private:
  Log* L;
  std::string Name;
};

// A pointer driver the test sets by hand; PassNotify writes to the log.
struct FakePointerDriver {
  POINTER_DRIVER_PROTOCOL Proto;  // first, so This is the record
  UINT32 X = 0;
  UINT32 Y = 0;
  UINT32 Code = 0;
  EFI_STATUS Status = EFI_SUCCESS;
  UINT32 Passes = 0;
  Log* L = nullptr;

  static FakePointerDriver* Of(POINTER_DRIVER_PROTOCOL* This) { return reinterpret_cast<FakePointerDriver*>(This); }
  static EFI_STATUS EFIAPI Reset(POINTER_DRIVER_PROTOCOL* This) { return EFI_SUCCESS; }
  static EFI_STATUS EFIAPI GetPosition(POINTER_DRIVER_PROTOCOL* This, UINT32* X, UINT32* Y, UINT32* Z) {
    FakePointerDriver* F = Of(This);
    if (EFI_ERROR(F->Status)) return F->Status;
    *X = F->X;
    *Y = F->Y;
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI GetButtonCode(POINTER_DRIVER_PROTOCOL* This, UINT32* Code) {
    *Code = Of(This)->Code;
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI Reserved(POINTER_DRIVER_PROTOCOL* This) { return EFI_UNSUPPORTED; }
  static EFI_STATUS EFIAPI PassNotify(POINTER_DRIVER_PROTOCOL* This) {
    FakePointerDriver* F = Of(This);
    F->Passes++;
    if (F->L != nullptr) F->L->push_back("pointer-driver pass");
    return EFI_SUCCESS;
  }

  FakePointerDriver() : Proto{} {
    Proto.Reset = Reset;
    Proto.GetPosition = GetPosition;
    Proto.GetButtonCode = GetButtonCode;
    Proto.Reserved5 = Proto.Reserved7 = Reserved;
    Proto.PassNotify = PassNotify;
  }
  VOID Set(UINT32 NewX, UINT32 NewY, UINT32 NewCode) {
    X = NewX;
    Y = NewY;
    Code = NewCode;
  }
};
static_assert(offsetof(FakePointerDriver, Proto) == 0, "This is the record");

// A fresh platform on the virtual clock; the application bound to its
// console input with empty tables; the dispatcher (handler 0) and its
// focus manager (key handler 0) registered again with no state.
class AppFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Platform = std::make_unique<emu::DriverTestPlatform>();
    Clock = std::make_unique<guiclocktest::ScopedPlatformClock>(Platform->core().GetClock());
    gModalSinglePass = 0;
    GetRenderManager()->Reset();
    GetUpdateQueue()->Reset();
    App = GetGuiApplication();
    App->Reset();
    Dispatcher = GetInputDispatcher();
    Dispatcher->ResetState();
    Focus = Dispatcher->GetFocusManager();
  }
  void TearDown() override {
    for (auto It = Views.rbegin(); It != Views.rend(); ++It) (*It)->Release();
    Views.clear();
    Dispatcher->ResetState();
    App->Reset();
    if (CAnimationManager* Animations = PeekAnimationManager()) Animations->SetFrameRequestHandler(nullptr);
    GetRenderManager()->Reset();
    GetUpdateQueue()->Reset();
    SetViewRenderHost(nullptr);
    gModalSinglePass = 0;
    PackageQueueClear();  // what a test queued in the engine lives in this platform's pool
    Clock.reset();
    Platform.reset();
  }
  // A top-level view kept for release at the end of the test.
  RecordingView* Top(const char* Name, INT32 X, INT32 Y, INT32 W, INT32 H) {
    RecordingView* V = MakeView(&L, Name, nullptr, X, Y, W, H);
    Views.push_back(V);
    return V;
  }
  VOID UseFakePointer() {
    Device = std::make_unique<CPointerDevice>(&Driver.Proto);
    App->PointerDevice = Device.get();
  }
  // One pointer pass with the pointer at (X, Y) and the button code.
  VOID Pointer(UINT32 X, UINT32 Y, UINT32 Code) {
    Driver.Set(X, Y, Code);
    App->PollPointer();
  }

  std::unique_ptr<emu::DriverTestPlatform> Platform;
  std::unique_ptr<guiclocktest::ScopedPlatformClock> Clock;
  CGuiApplication* App = nullptr;
  CInputDispatcher* Dispatcher = nullptr;
  CFocusManager* Focus = nullptr;
  FakePointerDriver Driver;
  std::unique_ptr<CPointerDevice> Device;
  std::vector<CView*> Views;
  Log L;
};

}  // namespace guiapptest
