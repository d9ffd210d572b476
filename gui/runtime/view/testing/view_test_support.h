// Test doubles for the view tree's tests: a render host, a listener object,
// a subscriber and a layout that write what happens to them into one
// ordered log, with names for the views involved.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "gui/runtime/view/gui_object.h"
#include "gui/runtime/view/layout.h"
#include "gui/runtime/view/view.h"
#include "gui/runtime/view/view_services.h"
#include "gui/runtime/view/view_subscriber.h"

namespace viewtest {

// Turns the calls that view code makes on its collaborators into text lines, so a test can compare
// a whole sequence by content and order. The doubles share one Log by raw pointer and do not own
// it, so it has to outlive their use. Views appear under the text given to Name, which MakeObject
// and MakeView set right after construction. These two also settle ownership: a parent keeps the
// view, and the view keeps its listener.
class Log {
 public:
  // Keyed by address and never dereferenced, so a destroyed view can still be looked up; a new
  // view at the same address needs its own Name call to replace the old text.
  VOID Name(CView* View, const std::string& Text) { Names[View] = Text; }
  std::string NameOf(CView* View) const {
    auto It = Names.find(View);
    return It != Names.end() ? It->second : (View == nullptr ? "null" : "?");
  }
  VOID Add(const std::string& Entry) { Entries.push_back(Entry); }
  // Names stay, so a test can drop the entries of its setup and go on.
  VOID Clear() { Entries.clear(); }
  std::vector<std::string> Entries;

 private:
  std::map<CView*, std::string> Names;
};

inline std::string Bounds(CView* View) {
  GUI_RECT R;
  View->GetBounds(&R);
  return std::to_string(static_cast<int>(R.Left)) + "," + std::to_string(static_cast<int>(R.Top)) + "," +
         std::to_string(static_cast<int>(R.Right)) + "," + std::to_string(static_cast<int>(R.Bottom));
}

// Invalidations carry the bounds at the time of the call.
class RecordingHost : public CViewRenderHost {
 public:
  explicit RecordingHost(Log* L) : L(L) {}
  VOID InvalidateView(CView* View) override {
    if (RecordInvalidate) {
      L->Add("invalidate " + L->NameOf(View) + " " + Bounds(View));
    }
  }
  VOID ScheduleLayoutPass(CView* View) override {
    if (RecordLayout) {
      L->Add("layout-pass " + L->NameOf(View));
    }
  }
  CView* GetRootView() override { return Root; }
  CView* Root = nullptr;
  BOOLEAN RecordInvalidate = TRUE;
  BOOLEAN RecordLayout = TRUE;

 private:
  Log* L;
};

// Installs a host for the lifetime of the object.
class HostScope {
 public:
  // Host is not owned and must outlive the scope. The destructor installs null, not the host that
  // was there before, so a nested scope leaves no host when it ends.
  explicit HostScope(CViewRenderHost* Host) { SetViewRenderHost(Host); }
  ~HostScope() { SetViewRenderHost(nullptr); }
};

class RecordingListener : public CGuiObject {
 public:
  RecordingListener(Log* L, std::string Name) : L(L), Name(std::move(Name)) { Live++; }
  ~RecordingListener() override {
    Live--;
    if (Destroyed != nullptr) {
      (*Destroyed)++;
    }
  }
  VOID OnPointerDown(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) override {
    Pointer("down", X, Y, Buttons, Hit);
    // With Handles false the event is logged and then takes the base class's course; with Handles
    // true it ends here. The other pointer handlers follow the same pattern, while OnKey only
    // returns the flag.
    if (!Handles) CGuiObject::OnPointerDown(X, Y, Buttons, Hit);
  }
  VOID OnPointerUp(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) override {
    Pointer("up", X, Y, Buttons, Hit);
    if (!Handles) CGuiObject::OnPointerUp(X, Y, Buttons, Hit);
  }
  VOID OnPointerUpOther(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) override {
    Pointer("up-other", X, Y, Buttons, Hit);
    if (!Handles) CGuiObject::OnPointerUpOther(X, Y, Buttons, Hit);
  }
  VOID OnClick(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) override {
    Pointer("click", X, Y, Buttons, Hit);
    if (!Handles) CGuiObject::OnClick(X, Y, Buttons, Hit);
  }
  VOID OnThirdButton(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) override {
    Pointer("third", X, Y, Buttons, Hit);
    if (!Handles) CGuiObject::OnThirdButton(X, Y, Buttons, Hit);
  }
  VOID OnPointerMove(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) override {
    Pointer("move", X, Y, Buttons, Hit);
    if (!Handles) CGuiObject::OnPointerMove(X, Y, Buttons, Hit);
  }
  VOID OnPointerEnter(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) override {
    Pointer("enter", X, Y, Buttons, Hit);
    if (!Handles) CGuiObject::OnPointerEnter(X, Y, Buttons, Hit);
  }
  VOID OnPointerLeave(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) override {
    Pointer("leave", X, Y, Buttons, Hit);
    if (!Handles) CGuiObject::OnPointerLeave(X, Y, Buttons, Hit);
  }
  BOOLEAN OnKey(UINT32 Action) override {
    L->Add(Name + " key " + std::to_string(Action));
    return Handles;
  }
  VOID OnXChanged() override { L->Add(Name + " x-changed"); }
  VOID OnYChanged() override { L->Add(Name + " y-changed"); }
  VOID OnWidthChanged() override { L->Add(Name + " width-changed"); }
  VOID OnHeightChanged() override { L->Add(Name + " height-changed"); }
  VOID OnEvent(UINT32 Code) override { L->Add(Name + " event " + std::to_string(Code)); }
  VOID OnActiveMarkChanged() override { L->Add(Name + " mark " + std::to_string(View->GetActiveMark())); }
  VOID OnTimer(UINT32 TimerId) override { L->Add(Name + " timer " + std::to_string(TimerId)); }

  BOOLEAN Handles = FALSE;
  // Optional counter that the destructor raises by one; it must outlive the object and may be
  // shared by several.
  INT32* Destroyed = nullptr;
  static inline INT32 Live = 0;

 private:
  VOID Pointer(const char* What, INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) {
    // A press at 10,20 with Buttons 1 on the view named page gives "tip down 10,20 b1 hit page"
    // for the listener tip.
    L->Add(Name + " " + What + " " + std::to_string(X) + "," + std::to_string(Y) + " b" + std::to_string(Buttons) +
           " hit " + L->NameOf(Hit));
  }
  Log* L;
  std::string Name;
};

class RecordingSubscriber : public CViewSubscriber {
 public:
  RecordingSubscriber(Log* L, std::string Name) : L(L), Name(std::move(Name)) {}
  // Only counts, so the object can live on the stack; AddSubscriber brings Refs to 1 and
  // RemoveSubscriber back to 0.
  VOID AddRef() override { Refs++; }
  VOID Release() override { Refs--; }
  VOID MarkPending() override { L->Add(Name + " pending"); }
  INT32 Refs = 0;

 private:
  Log* L;
  std::string Name;
};

// A layout on the stack: counts references, logs its calls.
class RecordingLayout : public CLayout {
 public:
  RecordingLayout(Log* L, std::string Name) : L(L), Name(std::move(Name)) {}
  VOID Arrange(CView* View) override { L->Add(Name + " arrange " + L->NameOf(View)); }
  VOID ChildAdded(CView* View, CView* Child) override { L->Add(Name + " added " + L->NameOf(Child)); }
  VOID ChildRemoved(CView* View, CView* Child) override { L->Add(Name + " removed " + L->NameOf(Child)); }
  VOID Release() override { RefCount--; }  // never deletes: it lives on the stack

 private:
  Log* L;
  std::string Name;
};

// A view with a listener that its constructor gives the usual two
// references, the creator's dropped at once.
inline RecordingListener* MakeObject(Log* L, const std::string& Name, CView* Parent) {
  CView* View = new CView(Parent);
  L->Name(View, Name);
  RecordingListener* Object = new RecordingListener(L, Name);
  View->SetListener(Object);
  // From here the view's reference is the only one, so the returned pointer is borrowed and dies
  // with the view.
  Object->Release();
  return Object;
}

inline CView* MakeView(Log* L, const std::string& Name, CView* Parent, INT32 X, INT32 Y, INT32 W, INT32 H) {
  // With a null Parent the caller owns the creation reference and has to Release the view;
  // otherwise the parent owns it.
  CView* View = new CView(Parent);
  // Named before the setters run, so entries they cause already show the name.
  L->Name(View, Name);
  View->SetX(X);
  View->SetY(Y);
  View->SetWidth(W);
  View->SetHeight(H);
  return View;
}

}  // namespace viewtest
