// The view tree: adding, inserting, removing and reordering children,
// reference counts and live objects around creation and release, and the
// registrations a view clears when it goes away.
#include <gtest/gtest.h>

#include <memory>

#include "gui/runtime/view/testing/view_test_support.h"

namespace {

using namespace viewtest;

// Exercises the view tree through real views whose names and events go into a shared log, so that
// an expected order is a short string such as "ABC". The fixture notes the live view and object
// counts before each test and compares them afterwards, which turns a missing or extra release
// into a failure. Each test must therefore release the roots it made and the extra references it
// took. A view created under a parent belongs to that parent and goes with it.
class ViewTreeTest : public ::testing::Test {
 protected:
  VOID SetUp() override {
    // Baselines rather than zero, so that views or objects alive before the test do not count
    // against it.
    Views = CView::LiveCount();
    Objects = CGuiObject::LiveCount();
  }
  VOID TearDown() override {
    EXPECT_EQ(CView::LiveCount(), Views) << "views leaked or freed twice";
    EXPECT_EQ(CGuiObject::LiveCount(), Objects) << "objects leaked or freed twice";
  }
  // The children of Parent by name, checked in both directions.
  std::string Order(CView* Parent) {
    std::string Forward;
    for (CView* C = Parent->GetFirstChild(); C != nullptr; C = C->GetNextSibling()) {
      EXPECT_EQ(C->GetParent(), Parent);
      Forward += L.NameOf(C);
    }
    std::string Backward;
    for (CView* C = Parent->GetLastChild(); C != nullptr; C = C->GetPrevSibling()) {
      // Walking back from the last child and inserting at the front gives first-to-last order
      // again, so a wrong PrevSibling or LastChild shows up as a difference from the forward
      // string.
      Backward.insert(0, L.NameOf(C));
    }
    EXPECT_EQ(Forward, Backward) << "sibling links disagree";
    return Forward;
  }
  // With a null parent the caller owns the creation reference and must release it; with a parent
  // that reference is the parent's, and releasing it here would take it away from the tree.
  CView* Named(const std::string& Name, CView* Parent) {
    CView* V = new CView(Parent);
    L.Name(V, Name);
    return V;
  }
  UINTN Views = 0;
  UINTN Objects = 0;
  Log L;
};

TEST_F(ViewTreeTest, CountsAroundCreateAddAndRelease) {
  CView* Root = Named("R", nullptr);
  EXPECT_EQ(Root->GetRefCount(), 1);
  CView* A = Named("A", Root);
  EXPECT_EQ(A->GetRefCount(), 1) << "a view made under a parent gives it the creation reference";
  CView* Loose = Named("B", nullptr);
  EXPECT_EQ(Root->AddChild(Loose), Loose);
  EXPECT_EQ(Loose->GetRefCount(), 2) << "AddChild takes its own reference";
  // Drops the creation reference, 2 to 1. Only the tree's reference is left, so releasing Root
  // below frees all three views.
  Loose->Release();
  EXPECT_EQ(Order(Root), "AB");
  EXPECT_EQ(CView::LiveCount(), Views + 3);
  Root->Release();
  EXPECT_EQ(CView::LiveCount(), Views);
}

TEST_F(ViewTreeTest, RemoveChildDestroysItAndReleasesItsListenerOnce) {
  CView* Root = Named("R", nullptr);
  // The counter lives in the test because the object itself is gone by the time the result is
  // checked.
  INT32 Destroyed = 0;
  RecordingListener* Object = MakeObject(&L, "A", Root);
  Object->Destroyed = &Destroyed;
  EXPECT_EQ(Object->GetRefCount(), 1u);
  CView* A = Object->GetView();
  Named("A1", A);
  EXPECT_EQ(CView::LiveCount(), Views + 3);
  // The parent's reference is the last one on A, so this call destroys A together with A1 and the
  // listener. A and Object must not be used after it.
  Root->RemoveChild(A);
  EXPECT_EQ(Destroyed, 1);
  EXPECT_EQ(CView::LiveCount(), Views + 1) << "the child and its subtree are gone";
  EXPECT_EQ(Root->GetFirstChild(), nullptr);
  EXPECT_EQ(Root->GetLastChild(), nullptr);
  Root->Release();
}

TEST_F(ViewTreeTest, ObjectHeldElsewhereForgetsItsDestroyedView) {
  CView* Root = Named("R", nullptr);
  RecordingListener* Object = MakeObject(&L, "A", Root);
  // The second reference lets the object outlive its view: the view gives back one on destruction,
  // 2 to 1, and the object can still be questioned.
  Object->AddRef();
  Root->Release();
  EXPECT_EQ(Object->GetRefCount(), 1u);
  EXPECT_EQ(Object->GetView(), nullptr) << "no pointer to the destroyed view is left";
  Object->Release();
}

struct InsertCase {
  UINT32 Index;
  EFI_STATUS Status;
  const char* Order;
};

TEST_F(ViewTreeTest, InsertChildAtChecksTheIndex) {
  // Three children allow the indexes 0 to 3, where 3 appends. Index 4 is the first one refused,
  // and the largest UINT32 shows that the bound holds at the far end of the range.
  const InsertCase Cases[] = {
      {0, EFI_SUCCESS, "DABC"}, {1, EFI_SUCCESS, "ADBC"},   {2, EFI_SUCCESS, "ABDC"},
      {3, EFI_SUCCESS, "ABCD"}, {4, EFI_NOT_FOUND, "ABC"}, {0xFFFFFFFF, EFI_NOT_FOUND, "ABC"},
  };
  for (const InsertCase& Case : Cases) {
    CView* Root = Named("R", nullptr);
    Named("A", Root);
    Named("B", Root);
    Named("C", Root);
    CView* D = Named("D", nullptr);
    EXPECT_EQ(Root->InsertChildAt(D, Case.Index), Case.Status) << Case.Index;
    EXPECT_EQ(Order(Root), Case.Order) << Case.Index;
    // The index is checked before AddRef, so a refused D still has only its creation reference,
    // while an inserted one has the parent's as well.
    EXPECT_EQ(D->GetRefCount(), Case.Status == EFI_SUCCESS ? 2 : 1);
    // After a refusal this destroys D; after an insertion Root still holds it until the next line.
    D->Release();
    Root->Release();
  }
}

TEST_F(ViewTreeTest, MovingAChildWithinItsParentKeepsItsCount) {
  CView* Root = Named("R", nullptr);
  CView* A = Named("A", Root);
  Named("B", Root);
  Named("C", Root);
  // A leaves its place before the index is applied, so the limit is 3 - 1 = 2. With A out the list
  // is B, C; position 2 is past its end and A is appended. The count goes from 1 to 2 and back to
  // 1.
  EXPECT_EQ(Root->InsertChildAt(A, 2), EFI_SUCCESS);
  EXPECT_EQ(Order(Root), "BCA");
  EXPECT_EQ(A->GetRefCount(), 1);
  EXPECT_EQ(Root->InsertChildAt(A, 3), EFI_NOT_FOUND) << "the last place of 3 children is 2";
  EXPECT_EQ(Order(Root), "BCA");
  Root->Release();
}

TEST_F(ViewTreeTest, LoopsAreRefused) {
  CView* Root = Named("R", nullptr);
  CView* A = Named("A", Root);
  CView* A1 = Named("X", A);
  // The check climbs from the adopting view: X, A, R. It meets Root there and refuses before any
  // reference or link changes.
  EXPECT_EQ(A1->AddChild(Root), nullptr);
  // The climb starts at the view itself, so adopting oneself is caught by the same check.
  EXPECT_EQ(A->AddChild(A), nullptr);
  EXPECT_EQ(A1->InsertChildAt(A, 0), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Root->AddChild(nullptr), nullptr);
  EXPECT_EQ(Order(Root), "A");
  EXPECT_EQ(Order(A), "X");
  Root->Release();
}

TEST_F(ViewTreeTest, RemoveUnlinksAndClearsTheChildsOwnLinks) {
  CView* Root = Named("R", nullptr);
  Named("A", Root);
  CView* B = Named("B", Root);
  Named("C", Root);
  // Keeps B alive past its removal; without it the link checks below would read a destroyed view.
  B->AddRef();
  Root->RemoveChild(B);
  EXPECT_EQ(Order(Root), "AC");
  EXPECT_EQ(B->GetParent(), nullptr);
  EXPECT_EQ(B->GetNextSibling(), nullptr);
  EXPECT_EQ(B->GetPrevSibling(), nullptr);
  EXPECT_EQ(B->GetRefCount(), 1);
  Root->RemoveChild(B);  // no longer a child: nothing happens
  EXPECT_EQ(B->GetRefCount(), 1);
  CView* Other = Named("O", nullptr);
  // A is a child of Root and not of Other, so the call returns before it touches a link or a
  // count.
  Other->RemoveChild(Root->GetFirstChild());
  EXPECT_EQ(Order(Root), "AC");
  B->Release();
  Other->Release();
  Root->Release();
}

TEST_F(ViewTreeTest, ReparentingMovesTheChildAndItsReference) {
  CView* P1 = Named("P", nullptr);
  CView* P2 = Named("Q", nullptr);
  CView* A = Named("A", P1);
  Named("B", P1);
  RecordingLayout Layout1(&L, "L1");
  P1->SetLayout(&Layout1);
  // Setting a layout logs an arrange entry, which would otherwise stand before the one expected
  // below.
  L.Clear();
  // The new parent takes its reference before the old one lets go. A has a count of 1, so the
  // opposite order would destroy it in the middle of the move.
  EXPECT_EQ(P2->AddChild(A), A);
  EXPECT_EQ(A->GetRefCount(), 1);
  EXPECT_EQ(Order(P1), "B");
  EXPECT_EQ(Order(P2), "A");
  EXPECT_EQ(A->GetOrigin(), P2);
  // AddChild does not tell a layout about the new child; that is left to NotifyLayoutChildAdded.
  // Only the removal from P1 is logged.
  EXPECT_EQ(L.Entries, std::vector<std::string>({"L1 removed A"}));
  P1->Release();
  P2->Release();
  EXPECT_EQ(Layout1.GetRefCount(), 1u) << "the view gave its layout reference back";
}

struct ReorderCase {
  const char* Name;
  // Lambdas without captures convert to this plain function pointer, so the views of each round
  // are passed in as arguments.
  VOID (*Apply)(CView* Root, CView* A, CView* B, CView* C);
  const char* Order;
};

TEST_F(ViewTreeTest, Reordering) {
  // The rows "last to end" and "not a child" take the early return of MoveChildToEnd and must
  // leave ABC as it was.
  const ReorderCase Cases[] = {
      {"first to end", [](CView* R, CView* A, CView*, CView*) { R->MoveChildToEnd(A); }, "BCA"},
      {"middle to end", [](CView* R, CView*, CView* B, CView*) { R->MoveChildToEnd(B); }, "ACB"},
      {"last to end", [](CView* R, CView*, CView*, CView* C) { R->MoveChildToEnd(C); }, "ABC"},
      {"last to head", [](CView* R, CView*, CView*, CView* C) { R->MoveChildToHead(C); }, "CAB"},
      {"middle to head", [](CView* R, CView*, CView* B, CView*) { R->MoveChildToHead(B); }, "BAC"},
      {"bring to front", [](CView*, CView* A, CView*, CView*) { A->BringToFront(); }, "BCA"},
      {"send to back", [](CView*, CView*, CView*, CView* C) { C->SendToBack(); }, "CAB"},
      {"not a child", [](CView* R, CView* A, CView*, CView*) { A->MoveChildToEnd(R); }, "ABC"},
  };
  for (const ReorderCase& Case : Cases) {
    CView* Root = Named("R", nullptr);
    CView* A = Named("A", Root);
    CView* B = Named("B", Root);
    CView* C = Named("C", Root);
    Case.Apply(Root, A, B, C);
    EXPECT_EQ(Order(Root), Case.Order) << Case.Name;
    EXPECT_EQ(Root->GetChildCount(), 3u);
    Root->Release();
  }
}

TEST_F(ViewTreeTest, BringToFrontNotifiesAndAViewWithoutParentStays) {
  CView* Root = Named("R", nullptr);
  CView* A = Named("A", Root);
  Named("B", Root);
  RecordingSubscriber Front(&L, "front");
  A->AddSubscriber(&Front, kViewNotifyBroughtToFront);
  A->BringToFront();
  EXPECT_EQ(L.Entries, std::vector<std::string>({"front pending"}));
  L.Clear();
  Root->BringToFront();
  Root->SendToBack();
  EXPECT_TRUE(L.Entries.empty());
  Root->Release();
  // Releasing Root destroys A, which must give back the reference it held on its subscriber.
  EXPECT_EQ(Front.Refs, 0);
}

TEST_F(ViewTreeTest, ChildAtIsBoundsChecked) {
  CView* Root = Named("R", nullptr);
  CView* A = Named("A", Root);
  CView* B = Named("B", Root);
  EXPECT_EQ(Root->GetChildAt(0), A);
  EXPECT_EQ(Root->GetChildAt(1), B);
  EXPECT_EQ(Root->GetChildAt(2), nullptr);
  // The walk stops at the end of the list, so even the largest index costs two steps here.
  EXPECT_EQ(Root->GetChildAt(0xFFFFFFFF), nullptr);
  Root->Release();
}

TEST_F(ViewTreeTest, DestroyingAViewDirectlyLeavesItsParentConsistent) {
  CView* Root = Named("R", nullptr);
  RecordingLayout Layout(&L, "L");
  Root->SetLayout(&Layout);
  Named("A", Root);
  CView* B = Named("B", Root);
  Named("C", Root);
  L.Clear();
  // Deleting skips RemoveChild: the destructor has to unlink B itself, without a release on a view
  // already being destroyed, and leave Root no pointer to it.
  delete B;
  EXPECT_EQ(Order(Root), "AC");
  EXPECT_EQ(L.Entries, std::vector<std::string>({"L removed B"})) << "the layout hears of it once";
  Root->Release();
}

TEST_F(ViewTreeTest, ReleaseDuringDestructionIsIgnored) {
  // A listener that releases its view again while the view is being
  // destroyed must not cause a second destruction.
  struct Greedy : public CGuiObject {
    VOID AttachView(CView* NewView) override {
      if (NewView == nullptr && View != nullptr) {
        // Runs while View still names the dying view, before the base class is given the null.
        View->Release();
      }
      CGuiObject::AttachView(NewView);
    }
  };
  CView* Root = Named("R", nullptr);
  CView* A = Named("A", Root);
  Greedy* Object = new Greedy();
  A->SetListener(Object);
  Object->Release();
  Root->Release();  // ASan reports a double free if the guard fails
}

TEST_F(ViewTreeTest, MarksIntoARemovedSubtreeAreCleared) {
  CView* Root = Named("R", nullptr);
  Root->SetActiveMarkGroup(TRUE);
  CView* Page = Named("P", Root);
  CView* Item = Named("I", Page);
  Root->SetActiveChild(Page);
  Page->SetActiveChild(Item);
  // Follows the active children from Root over Page to Item and keeps Item as the leaf, so Root
  // now points two levels down.
  Root->UpdateActiveMark();
  EXPECT_EQ(Root->GetActiveLeaf(), Item);
  // Both marks lie in Page's subtree and are cleared before the release that frees Page and Item.
  Root->RemoveChild(Page);
  EXPECT_EQ(Root->GetActiveChild(), nullptr);
  EXPECT_EQ(Root->GetActiveLeaf(), nullptr);
  Root->UpdateActiveMark();  // must not touch the destroyed item
  Root->Release();
}

TEST_F(ViewTreeTest, ActiveChildMustBeAChild) {
  CView* Root = Named("R", nullptr);
  CView* A = Named("A", Root);
  CView* A1 = Named("X", A);
  // A1 is a grandchild: its parent is A, so Root ignores the call and keeps null.
  Root->SetActiveChild(A1);
  EXPECT_EQ(Root->GetActiveChild(), nullptr);
  Root->SetActiveChild(A);
  EXPECT_EQ(Root->GetActiveChild(), A);
  A->SetActiveLeaf(Root);
  EXPECT_EQ(A->GetActiveLeaf(), nullptr) << "a leaf outside the subtree is refused";
  Root->Release();
}

VOID ForgetInto(CView* Dying);
CView* gWatched = nullptr;
// Compares addresses and never reads through the pointer, since the view is already being
// destroyed. R and P pass through here as well and must leave the watched pointer alone.
VOID ForgetInto(CView* Dying) {
  if (gWatched == Dying) {
    gWatched = nullptr;
  }
}

TEST_F(ViewTreeTest, ReleaseHooksLetRegistriesForgetAView) {
  ASSERT_EQ(AddViewReleaseHook(&ForgetInto), EFI_SUCCESS);
  EXPECT_EQ(AddViewReleaseHook(&ForgetInto), EFI_SUCCESS) << "a second add is harmless";
  EXPECT_EQ(AddViewReleaseHook(nullptr), EFI_INVALID_PARAMETER);
  CView* Root = Named("R", nullptr);
  gWatched = Named("A", Named("P", Root));
  Root->Release();
  EXPECT_EQ(gWatched, nullptr);
  // The hook table outlives the test, so a hook left in it would run for the views of later tests.
  // One removal is enough because the repeated add took no second entry.
  RemoveViewReleaseHook(&ForgetInto);
}

TEST_F(ViewTreeTest, SubscribersAreCountedReusedAndReleased) {
  CView* V = Named("V", nullptr);
  // The view keeps the plain pointers, so each subscriber is allocated on its own; stored by value
  // they would move when the vector grows.
  std::vector<std::unique_ptr<RecordingSubscriber>> Subs;
  for (int I = 0; I < 150; I++) {
    Subs.push_back(std::make_unique<RecordingSubscriber>(&L, "s" + std::to_string(I)));
    V->AddSubscriber(Subs.back().get(), kViewNotifyX);
  }
  EXPECT_EQ(V->GetSubscriberCount(), 150);
  EXPECT_EQ(V->GetSubscriberCapacity(), 200) << "grows in steps of 100";
  V->RemoveSubscriber(Subs[10].get());
  V->RemoveSubscriber(Subs[10].get());  // not registered any more: nothing
  EXPECT_EQ(V->GetSubscriberCount(), 149);
  EXPECT_EQ(Subs[10]->Refs, 0);
  RecordingSubscriber Late(&L, "late");
  V->AddSubscriber(&Late, kViewNotifyY);
  L.Clear();
  V->Notify(kViewNotifyY);
  EXPECT_EQ(L.Entries, std::vector<std::string>({"late pending"}));
  L.Clear();
  V->Notify(kViewNotifyX);
  // One of the 150 was removed, and the late subscriber's mask of 2 shares no bit with the value
  // 1.
  EXPECT_EQ(L.Entries.size(), 149u);
  EXPECT_EQ(L.Entries.back(), "s149 pending") << "the walk reaches past the refilled hole";
  V->Release();
  for (auto& S : Subs) {
    EXPECT_EQ(S->Refs, 0);
  }
  EXPECT_EQ(Late.Refs, 0);
}

TEST_F(ViewTreeTest, LayoutReferencesAndCalls) {
  RecordingLayout First(&L, "L1");
  RecordingLayout Second(&L, "L2");
  CView* V = Named("V", nullptr);
  EXPECT_EQ(V->SetLayout(nullptr), nullptr);
  V->SetLayout(&First);
  // One reference is the test's own and one is the view's. The layouts are locals, so the view
  // must have returned its share before they go out of scope.
  EXPECT_EQ(First.GetRefCount(), 2u);
  V->SetLayout(&Second);
  EXPECT_EQ(First.GetRefCount(), 1u) << "a replaced layout is released";
  EXPECT_EQ(Second.GetRefCount(), 2u);
  CView* A = Named("A", V);
  V->NotifyLayoutChildAdded(A);
  V->RemoveChild(A);
  // Setting a layout arranges at once, and setting null logs nothing. The removal entry can still
  // name A because the layout is told before the child is released.
  EXPECT_EQ(L.Entries, std::vector<std::string>({"L1 arrange V", "L2 arrange V", "L2 added A", "L2 removed A"}));
  V->Release();
  EXPECT_EQ(Second.GetRefCount(), 1u);
}

}  // namespace
