// CGuiObject: class tags, the view attachment and its reference, and
// events that a listener does not handle bubbling to the parent view.
#include <gtest/gtest.h>

#include <functional>

#include "gui/runtime/view/testing/view_test_support.h"

namespace {

using namespace viewtest;
using Entries = std::vector<std::string>;

// Checks how an object and its view share references, how class tags compare, and which events
// travel up the view tree. The lifetime tests read reference counts, a destruction counter and the
// live counts before and after a view goes away. The event tests build a chain of views, raise an
// event on one of them and compare a shared log with the exact entries expected, so a missing,
// extra or reordered call fails. Releasing the top view takes down the views and objects below it,
// so logs and counts are read before that.
const GUI_CLASS_RECORD kPageClass = {u"CPageContainer"};
const GUI_CLASS_RECORD kListClass = {u"CVerticalListContainer"};

TEST(GuiObjectTest, ClassTags) {
  CGuiObject* Object = new CGuiObject();
  EXPECT_FALSE(Object->HasClassTag(nullptr)) << "no tag answers false even for null";
  EXPECT_FALSE(Object->HasClassTag(&kPageClass));
  Object->SetClassTag(&kPageClass);
  EXPECT_TRUE(Object->HasClassTag(&kPageClass));
  EXPECT_FALSE(Object->HasClassTag(&kListClass));
  EXPECT_FALSE(Object->HasClassTag(nullptr));
  const GUI_CLASS_RECORD SameName = {u"CPageContainer"};
  EXPECT_FALSE(Object->HasClassTag(&SameName)) << "only the record's address counts";
  EXPECT_EQ(Object->GetClassTag(), &kPageClass);
  EXPECT_EQ(Object->GetRefCount(), 2u);
  // Two releases are needed because no view ever took over the second reference.
  Object->Release();
  Object->Release();
}

TEST(GuiObjectTest, AttachViewNullWithoutViewDoesNotRelease) {
  UINTN Before = CGuiObject::LiveCount();
  CGuiObject* Object = new CGuiObject();
  Object->AttachView(nullptr);
  // With no view attached there is no view reference to give back, so the count stays at 2; the
  // later detach from V takes it to 1.
  EXPECT_EQ(Object->GetRefCount(), 2u);
  EXPECT_EQ(Object->GetView(), nullptr);
  CView* V = new CView();
  Object->AttachView(V);
  EXPECT_EQ(Object->GetView(), V);
  Object->AttachView(nullptr);  // the view's reference given back
  EXPECT_EQ(Object->GetRefCount(), 1u);
  EXPECT_EQ(Object->GetView(), nullptr);
  Object->Release();
  // The count went 2, 1, 0, so the object is gone while V still exists; V is released separately
  // because attaching did not make the object its owner.
  EXPECT_EQ(CGuiObject::LiveCount(), Before);
  V->Release();
}

TEST(GuiObjectTest, CreatedWithTwoFreedOnceWithItsView) {
  Log L;
  INT32 Destroyed = 0;
  UINTN Before = CGuiObject::LiveCount();
  CView* V = new CView();
  RecordingListener* Object = new RecordingListener(&L, "O");
  Object->Destroyed = &Destroyed;
  V->SetListener(Object);
  // Leaves 1, the view's reference, so the object lives exactly as long as V.
  Object->Release();  // the creation reference
  EXPECT_EQ(Destroyed, 0);
  V->Release();
  EXPECT_EQ(Destroyed, 1);
  EXPECT_EQ(CGuiObject::LiveCount(), Before);
}

TEST(GuiObjectTest, ReplacingAListenerGivesTheOldOneItsReferenceBack) {
  Log L;
  INT32 Destroyed = 0;
  CView* V = new CView();
  RecordingListener* First = new RecordingListener(&L, "1");
  First->Destroyed = &Destroyed;
  V->SetListener(First);
  First->Release();
  RecordingListener* Second = new RecordingListener(&L, "2");
  Second->Destroyed = &Destroyed;
  V->SetListener(Second);
  Second->Release();
  EXPECT_EQ(Destroyed, 1) << "the first listener had only the view's reference left";
  V->SetListener(Second);  // the same object again changes no count
  EXPECT_EQ(Second->GetRefCount(), 1u);
  // Clearing the listener differs from replacing it: the count stays at 1 and the caller now owes
  // the Release. That is why V's end leaves Destroyed at 1 and only the last line brings it to 2.
  V->SetListener(nullptr);  // hands the reference to the caller
  EXPECT_EQ(Second->GetRefCount(), 1u);
  V->Release();
  EXPECT_EQ(Destroyed, 1);
  Second->Release();
  EXPECT_EQ(Destroyed, 2);
}

// Grandparent G (listener "G") > parent P (listener "P" or none) > child C
// (listener "C", unhandled). The dispatcher raises an event on C.
struct BubbleCase {
  const char* Name;
  std::function<VOID(CView*, CView*)> Raise;  // (view raised on, hit view)
  // FALSE makes P a bare view, which shows whether an event passes over a view without a listener
  // or ends there.
  BOOLEAN ParentListens;
  Entries Expected;
};

TEST(GuiObjectBubbleTest, UnhandledEventsReachTheParent) {
  // Down, up, up elsewhere, enter and leave pass over a bare parent and reach G. Click and the
  // third button end at a bare parent, and a move stays on C even when P listens. Each entry says
  // "hit C" because the hit view is passed on unchanged.
  const BubbleCase Cases[] = {
      {"down", [](CView* V, CView* H) { V->FirePointerDown(3, 4, 1, H); }, TRUE,
       {"C down 3,4 b1 hit C", "P down 3,4 b1 hit C", "G down 3,4 b1 hit C"}},
      {"down past a parent without listener", [](CView* V, CView* H) { V->FirePointerDown(3, 4, 1, H); }, FALSE,
       {"C down 3,4 b1 hit C", "G down 3,4 b1 hit C"}},
      {"up", [](CView* V, CView* H) { V->FirePointerUp(1, 2, 0, H); }, FALSE,
       {"C up 1,2 b0 hit C", "G up 1,2 b0 hit C"}},
      {"up elsewhere", [](CView* V, CView* H) { V->FirePointerUpOther(1, 2, 0, H); }, FALSE,
       {"C up-other 1,2 b0 hit C", "G up-other 1,2 b0 hit C"}},
      {"enter", [](CView* V, CView* H) { V->FirePointerEnter(5, 5, 0, H); }, FALSE,
       {"C enter 5,5 b0 hit C", "G enter 5,5 b0 hit C"}},
      {"leave", [](CView* V, CView* H) { V->FirePointerLeave(5, 5, 0, H); }, TRUE,
       {"C leave 5,5 b0 hit C", "P leave 5,5 b0 hit C", "G leave 5,5 b0 hit C"}},
      {"click", [](CView* V, CView* H) { V->FireClick(7, 8, 1, H); }, TRUE,
       {"C click 7,8 b1 hit C", "P click 7,8 b1 hit C", "G click 7,8 b1 hit C"}},
      {"click stops at a parent without listener", [](CView* V, CView* H) { V->FireClick(7, 8, 1, H); }, FALSE,
       {"C click 7,8 b1 hit C"}},
      {"third button", [](CView* V, CView* H) { V->FireThirdButton(0, 0, 4, H); }, FALSE,
       {"C third 0,0 b4 hit C"}},
      {"move does not bubble", [](CView* V, CView* H) { V->FirePointerMove(9, 9, 0, H); }, TRUE,
       {"C move 9,9 b0 hit C"}},
  };
  for (const BubbleCase& Case : Cases) {
    Log L;
    CView* G = MakeObject(&L, "G", nullptr)->GetView();
    CView* P = Case.ParentListens ? MakeObject(&L, "P", G)->GetView() : new CView(G);
    CView* C = MakeObject(&L, "C", P)->GetView();
    // C is both the view the event is raised on and the hit view.
    Case.Raise(C, C);
    EXPECT_EQ(L.Entries, Case.Expected) << Case.Name;
    G->Release();
  }
}

TEST(GuiObjectBubbleTest, AHandlingListenerStopsTheEvent) {
  Log L;
  CView* G = MakeObject(&L, "G", nullptr)->GetView();
  RecordingListener* P = MakeObject(&L, "P", G);
  // P still logs the event, but handling it keeps it from G, so the log ends at P.
  P->Handles = TRUE;
  CView* C = MakeObject(&L, "C", P->GetView())->GetView();
  C->FirePointerDown(1, 1, 1, C);
  EXPECT_EQ(L.Entries, Entries({"C down 1,1 b1 hit C", "P down 1,1 b1 hit C"}));
  G->Release();
}

TEST(GuiObjectBubbleTest, TopWithoutParentGoesNowhere) {
  Log L;
  CView* Top = MakeObject(&L, "T", nullptr)->GetView();
  Top->FirePointerDown(1, 1, 1, Top);
  // With neither listener nor parent, the Fire calls must simply return and add nothing to the
  // log.
  CView* Bare = new CView();
  Bare->FirePointerDown(1, 1, 1, Bare);
  Bare->FirePointerUp(1, 1, 1, Bare);
  EXPECT_EQ(L.Entries, Entries({"T down 1,1 b1 hit T"}));
  Top->Release();
  Bare->Release();
}

TEST(GuiObjectEventTest, EventsKeysAndTimers) {
  Log L;
  CView* G = MakeObject(&L, "G", nullptr)->GetView();
  CView* P = new CView(G);
  RecordingListener* CObject = MakeObject(&L, "C", P);
  CView* C = CObject->GetView();
  CView* D = MakeObject(&L, "D", C)->GetView();
  // 0x10001 is 65537 in the log, which prints codes in decimal.
  C->SendEventToParent(0x10001);  // P has no listener: G gets it
  // The broadcast starts with G itself, then goes down through the bare P to C and D, parents
  // before children.
  G->BroadcastEvent(5);
  EXPECT_FALSE(C->FireKey(9));
  // The listener is called for both keys and logs "C key 9" twice; only the returned answer
  // changes.
  CObject->Handles = TRUE;
  EXPECT_TRUE(C->FireKey(9));
  // G listens above P yet logs no key, so keys do not bubble.
  EXPECT_FALSE(P->FireKey(9)) << "no listener: not handled";
  D->FireTimer(3);
  G->SendEventToParent(1);  // nothing above
  EXPECT_EQ(L.Entries, Entries({"G event 65537", "G event 5", "C event 5", "D event 5", "C key 9", "C key 9",
                                "D timer 3"}));
  G->Release();
}

TEST(GuiObjectEventTest, BroadcastSurvivesAHandlerThatRemovesItsView) {
  struct Remover : public CGuiObject {
    VOID OnEvent(UINT32 Code) override {
      // A view without a parent has nothing to be removed from. Nothing may touch the object after
      // RemoveChild, since the view's end can take the object's last reference while this handler
      // is still running.
      if (View != nullptr && View->GetParent() != nullptr) {
        View->GetParent()->RemoveChild(View);
      }
    }
  };
  UINTN Views = CView::LiveCount();
  CView* R = new CView();
  CView* A = new CView(R);
  Remover* Object = new Remover();
  A->SetListener(Object);
  Object->Release();
  // A gets a child and R a second one, so the walk has somewhere to go both below and after the
  // removed view. The parents own these views, so no pointers are kept.
  new CView(A);
  new CView(R);
  R->BroadcastEvent(1);  // ASan catches a walk over the freed child
  // R had two children and A removed itself, so only the sibling remains.
  EXPECT_EQ(R->GetChildCount(), 1u);
  R->Release();
  EXPECT_EQ(CView::LiveCount(), Views);
}

}  // namespace
