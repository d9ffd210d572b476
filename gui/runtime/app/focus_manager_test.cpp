// Tests of the focus manager: the focus order with registration, reorder,
// insert and remove (and the batch limit), focus moves with their events,
// FindTarget's modes as a table, clearing, views that go away, and key
// delivery with bubbling, the next-entry pass and the default key view.
#include "gui/runtime/app/focus_manager.h"

#include <gtest/gtest.h>

#include <map>

#include "gui/runtime/app/testing/gui_application_test_support.h"

namespace guiapptest {
namespace {

// Drives the focus manager through the application fixture and checks two things: the order of
// entries, spelled as a string such as ab*cde*, and the log of events and keys that the recording
// views write to L. A second fixture derives from this one and adds a small tree of views for the
// key tests. MakeFive makes new views under the same names, so a test that calls it again has to
// clear the list first.
class FocusManagerTest : public AppFixture {
 protected:
  // Views a to e, registered in that order; b and e disabled.
  VOID MakeFive() {
    for (const char* Name : {"a", "b", "c", "d", "e"}) {
      V[Name] = Top(Name, 0, 0, 10, 10);
      Focus->Register(V[Name], std::string(Name) != "b" && std::string(Name) != "e");
    }
  }
  // The focus order, disabled entries starred, checked in both directions.
  std::string Order() {
    std::string Forward, Backward;
    for (FOCUS_ENTRY* E = Focus->GetOldest(); E != nullptr; E = E->Later) {
      Forward += Name(E->View) + (E->Enabled ? "" : "*");
    }
    for (FOCUS_ENTRY* E = Focus->GetNewest(); E != nullptr; E = E->Earlier) {
      // Inserting at the front turns the walk from Newest around, so both strings read from oldest
      // to newest.
      Backward.insert(0, Name(E->View) + (E->Enabled ? "" : "*"));
    }
    EXPECT_EQ(Forward, Backward) << "the two link directions disagree";
    return Forward;
  }
  static std::string Name(CView* View) {
    // The cast is unchecked, so a view put in the order must be a RecordingView.
    return View == nullptr ? "none" : static_cast<RecordingView*>(View)->Name;
  }
  std::map<std::string, RecordingView*> V;
};

// The order is a b* c d e*: from c, mode 1 skips b and gives a, while mode 4 gives e although it
// is disabled. From d, mode 2 finds nothing, since e is the one entry left.
TEST_F(FocusManagerTest, FindTargetModes) {
  MakeFive();
  struct Case {
    const char* Focused;  // null: no focus
    UINT8 Mode;
    const char* Want;  // "unchanged": the out argument is left alone
  } Cases[] = {
      {"c", 1, "a"},    {"c", 2, "d"},    {"c", 3, "a"},         {"c", 4, "e"},         {"c", 5, "d"},
      {"c", 6, "a"},    {"c", 7, "c"},    {"c", 0, "unchanged"}, {"c", 8, "unchanged"}, {"c", 255, "unchanged"},
      {"a", 1, "unchanged"}, {"d", 2, "unchanged"}, {nullptr, 1, "unchanged"}, {nullptr, 2, "unchanged"},
      {nullptr, 7, "unchanged"}, {nullptr, 3, "a"}, {nullptr, 5, "d"},
  };
  // Sentinel is never registered, so finding it in Out afterwards shows that FindTarget did not
  // write there.
  RecordingView* Sentinel = Top("sentinel", 0, 0, 1, 1);
  for (const Case& C : Cases) {
    if (C.Focused != nullptr) {
      Focus->SetFocus(V[C.Focused]);
    } else {
      // From the second case without focus on, this passes null, which KillFocus ignores.
      Focus->KillFocus(Focus->GetFocusedView());
    }
    ASSERT_EQ(Name(Focus->GetFocusedView()), C.Focused != nullptr ? C.Focused : "none");
    CView* Out = Sentinel;
    BOOLEAN Found = Focus->FindTarget(C.Mode, &Out);
    std::string Want = C.Want;
    EXPECT_EQ(Name(Out), Want == "unchanged" ? "sentinel" : Want) << "mode " << int(C.Mode) << " focus " << (C.Focused ? C.Focused : "none");
    EXPECT_EQ(Found, Want != "unchanged");
  }
  // Mode 3 has an entry to return here, so FALSE comes from the null argument.
  EXPECT_FALSE(Focus->FindTarget(3, nullptr));
}

TEST_F(FocusManagerTest, FocusFirstSkipsDisabledEntries) {
  RecordingView* A = Top("a", 0, 0, 1, 1);
  RecordingView* B = Top("b", 0, 0, 1, 1);
  Focus->Register(A, FALSE);
  Focus->FocusFirst();
  EXPECT_EQ(Focus->GetFocusedView(), nullptr);
  Focus->Register(B, TRUE);
  Focus->FocusFirst();
  EXPECT_EQ(Focus->GetFocusedView(), B);
  Focus->Register(A, TRUE);  // enabled in place, not appended
  EXPECT_EQ(Order(), "ab");
  // A is now the first enabled entry, so a fresh FocusFirst would move the focus there.
  Focus->EnsureFocus();
  EXPECT_EQ(Focus->GetFocusedView(), B) << "an enabled focus stays";
}

TEST_F(FocusManagerTest, SetFocusSendsKillFocusFirst) {
  MakeFive();
  Focus->SetFocus(V["a"]);
  Focus->SetFocus(V["c"]);
  // Focusing the same view again is no no-op: it gives the last two entries of the expected log.
  Focus->SetFocus(V["c"]);
  Focus->SetFocus(V["b"]);  // disabled: nothing
  Focus->SetFocus(Top("stranger", 0, 0, 1, 1));
  Focus->SetFocus(nullptr);
  EXPECT_EQ(L, (Log{"set-focus a", "kill-focus a", "set-focus c", "kill-focus c", "set-focus c"}));
  EXPECT_EQ(Focus->GetFocusedView(), V["c"]);
  Focus->KillFocus(V["a"]);
  EXPECT_EQ(Focus->GetFocusedView(), V["c"]) << "only the focused view loses the focus";
  Focus->KillFocus(V["c"]);
  EXPECT_EQ(Focus->GetFocusedView(), nullptr);
}

// The accepted runs lie inside the order, at either end and across all of it. The request a c
// fails because b lies between, and a a fails as a repeat.
TEST_F(FocusManagerTest, ReorderRelinksOneRunInPlace) {
  struct Case {
    std::vector<const char*> Views;
    EFI_STATUS Status;
    const char* Want;
  } Cases[] = {
      {{"d", "b", "c"}, EFI_SUCCESS, "adb*ce*"},  {{"b", "a"}, EFI_SUCCESS, "b*acde*"},
      {{"e", "d"}, EFI_SUCCESS, "ab*ce*d"},        {{"e", "d", "c", "b", "a"}, EFI_SUCCESS, "e*dcb*a"},
      {{"a", "c"}, EFI_INVALID_PARAMETER, "ab*cde*"}, {{"a", "a"}, EFI_INVALID_PARAMETER, "ab*cde*"},
      {{"c"}, EFI_SUCCESS, "ab*cde*"},
  };
  for (const Case& C : Cases) {
    // Drops the entries of the previous case, which would otherwise stay in the order ahead of the
    // new ones.
    Focus->Clear();
    MakeFive();
    std::vector<CView*> Views;
    for (const char* N : C.Views) Views.push_back(V[N]);
    EXPECT_EQ(Focus->Reorder(Views.data(), static_cast<UINT32>(Views.size())), C.Status);
    EXPECT_EQ(Order(), C.Want);
  }
  CView* Stranger = Top("stranger", 0, 0, 1, 1);
  EXPECT_EQ(Focus->Reorder(&Stranger, 1), EFI_NOT_FOUND);
}

TEST_F(FocusManagerTest, InsertAfterLinksEnabledEntriesAfterTheView) {
  MakeFive();
  CView* X = Top("x", 0, 0, 1, 1);
  CView* Y = Top("y", 0, 0, 1, 1);
  CView* Both[] = {X, Y};
  EXPECT_EQ(Focus->InsertAfter(V["b"], Both, 2), EFI_SUCCESS);
  EXPECT_EQ(Order(), "ab*xycde*");
  CView* Z = Top("z", 0, 0, 1, 1);
  // Inserting after the newest entry must move Newest to z; the backward walk in Order checks its
  // links.
  EXPECT_EQ(Focus->InsertAfter(V["e"], &Z, 1), EFI_SUCCESS);
  EXPECT_EQ(Order(), "ab*xycde*z");
  EXPECT_EQ(Focus->GetNewest()->View, Z);
  CView* W = Top("w", 0, 0, 1, 1);
  EXPECT_EQ(Focus->InsertAfter(W, &Z, 1), EFI_SUCCESS) << "an anchor without entry changes nothing";
  EXPECT_EQ(Focus->InsertAfter(V["a"], &W, 0), EFI_SUCCESS);
  // Here x stays behind b rather than moving behind a.
  EXPECT_EQ(Focus->InsertAfter(V["a"], &X, 1), EFI_SUCCESS) << "a view keeps its one entry";
  EXPECT_EQ(Order(), "ab*xycde*z");
}

TEST_F(FocusManagerTest, RemoveAfterTakesTheRunThatFollowsTheView) {
  MakeFive();
  Focus->SetFocus(V["d"]);
  // Both views follow b but are named in the wrong order, so the first comparison meets c instead
  // of d. As c has an entry, the call does not end early as a success.
  CView* Wrong[] = {V["d"], V["c"]};
  EXPECT_EQ(Focus->RemoveAfter(V["b"], Wrong, 2), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Order(), "ab*cde*");
  CView* Run[] = {V["c"], V["d"], V["e"]};
  EXPECT_EQ(Focus->RemoveAfter(V["b"], Run, 3), EFI_SUCCESS);
  EXPECT_EQ(Order(), "ab*");
  EXPECT_EQ(Focus->GetNewest()->View, V["b"]);
  EXPECT_EQ(Focus->GetFocusedView(), nullptr) << "the focused entry went with the run";
  EXPECT_EQ(Focus->RemoveAfter(V["a"], Run, 0), EFI_SUCCESS);
  EXPECT_EQ(Order(), "ab*");
}

TEST_F(FocusManagerTest, BatchesOfMoreThanTwentyViewsAreRefused) {
  MakeFive();
  std::vector<CView*> Many;
  // The <= makes one view more than the limit, so the same list serves the refused and the
  // accepted batches.
  for (UINT32 Index = 0; Index <= kFocusMaxBatch; Index++) Many.push_back(Top("m", 0, 0, 1, 1));
  const UINT32 TooMany = kFocusMaxBatch + 1;
  EXPECT_EQ(Focus->InsertAfter(V["a"], Many.data(), TooMany), EFI_INVALID_PARAMETER);
  // These views have no entry, so a lookup ahead of the count check would give EFI_NOT_FOUND
  // instead.
  EXPECT_EQ(Focus->Reorder(Many.data(), TooMany), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Focus->RemoveAfter(V["a"], Many.data(), TooMany), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Order(), "ab*cde*");
  EXPECT_EQ(Focus->InsertAfter(V["a"], Many.data(), kFocusMaxBatch), EFI_SUCCESS) << "twenty are fine";
  EXPECT_EQ(Focus->GetEntryCount(), 5u + kFocusMaxBatch);
  EXPECT_EQ(Focus->RemoveAfter(V["a"], Many.data(), kFocusMaxBatch), EFI_SUCCESS);
  EXPECT_EQ(Order(), "ab*cde*");
}

TEST_F(FocusManagerTest, ClearSendsKillFocusUnlessTheApplicationIsExiting) {
  MakeFive();
  Focus->SetFocus(V["a"]);
  L.clear();
  Focus->Clear();
  EXPECT_EQ(L, (Log{"kill-focus a"}));
  EXPECT_EQ(Focus->GetEntryCount(), 0u);
  EXPECT_EQ(Focus->GetOldest(), nullptr);
  EXPECT_EQ(Focus->GetNewest(), nullptr);
  // Clear freed the entry, so the view must be registered again before it can take the focus.
  Focus->Register(V["a"], TRUE);
  Focus->SetFocus(V["a"]);
  L.clear();
  App->ExitRequested = TRUE;
  App->ClearFocusLists();
  EXPECT_TRUE(L.empty());
  EXPECT_EQ(Focus->GetFocusedView(), nullptr);
}

TEST_F(FocusManagerTest, AViewThatGoesAwayLeavesTheOrder) {
  MakeFive();
  RecordingView* Child = MakeView(&L, "child", V["a"], 0, 0, 1, 1);
  Focus->Register(Child, TRUE);
  Focus->SetFocus(Child);
  // The focused view goes away here, so both its entry and Current have to be dropped; a leftover
  // entry would show up in Order.
  V["a"]->RemoveChild(Child);  // the parent's reference was the last one
  EXPECT_EQ(Order(), "ab*cde*");
  EXPECT_EQ(Focus->GetFocusedView(), nullptr);
}

// --- Keys. ------------------------------------------------------------------

class FocusKeyTest : public FocusManagerTest {
 protected:
  // Page holds Group and Next, Group holds Button and Field. The focus order is Button, Field,
  // Next, with Next disabled. The log is emptied so that the tests start without entries from the
  // setup.
  void SetUp() override {
    FocusManagerTest::SetUp();
    Page = Top("page", 0, 0, 100, 100);
    Group = MakeView(&L, "group", Page, 0, 0, 50, 50);
    Button = MakeView(&L, "button", Group, 0, 0, 10, 10);
    Field = MakeView(&L, "field", Group, 0, 20, 10, 10);
    Next = MakeView(&L, "next", Page, 60, 0, 10, 10);
    Focus->Register(Button, TRUE);
    Focus->Register(Field, TRUE);
    Focus->Register(Next, FALSE);
    L.clear();
  }
  RecordingView *Page = nullptr, *Group = nullptr, *Button = nullptr, *Field = nullptr, *Next = nullptr;
};

TEST_F(FocusKeyTest, AnUnhandledKeyBubblesToTheAncestors) {
  Focus->SetFocus(Button);
  // Handles lists the actions a view accepts: 5 climbs from button past group to page, while 6
  // stops at group.
  Page->Handles = {5};
  Group->Handles = {6};
  L.clear();
  App->DispatchKey();  // the placeholder key mapping gives 0: nobody handles it
  Focus->OnKeyAction(5);
  Focus->OnKeyAction(6);
  EXPECT_EQ(L, (Log{"key button 0", "key group 0", "key page 0", "key button 5", "key group 5", "key page 5",
                    "key button 6", "key group 6"}));
}

TEST_F(FocusKeyTest, AFocusedViewThatHandlesTheKeyEndsTheWalk) {
  Focus->SetFocus(Button);
  Button->Handles = {9};
  L.clear();
  Focus->OnKeyAction(9);
  EXPECT_EQ(L, (Log{"key button 9"}));
}

TEST_F(FocusKeyTest, PassKeysToNextSendsTheKeyToTheNextEntryThenUpFromTheFocusedView) {
  Focus->SetFocus(Field);
  Field->SetPassKeysToNext(TRUE);
  L.clear();
  // Next does not handle 3, so the key climbs from Field's parent: group, then page. Field itself
  // is not asked and logs nothing.
  Focus->OnKeyAction(3);
  EXPECT_EQ(L, (Log{"key next 3", "key group 3", "key page 3"})) << "the next entry even when disabled";
  CView* Last = Next;
  // With Next gone, Field has no later entry and gets the key itself although it still passes keys
  // on.
  Focus->RemoveAfter(Field, &Last, 1);
  L.clear();
  Focus->OnKeyAction(4);
  EXPECT_EQ(L, (Log{"key field 4", "key group 4", "key page 4"})) << "the last entry keeps its keys";
}

TEST_F(FocusKeyTest, WithoutFocusKeysGoToTheDefaultKeyViewOrNowhere) {
  Focus->OnKeyAction(2);
  EXPECT_TRUE(L.empty()) << "dropped";
  // Next has page as its parent, so a bubbling key would log page as well.
  GetRenderManager()->SetDefaultKeyView(Next);
  Focus->OnKeyAction(2);
  EXPECT_EQ(L, (Log{"key next 2"})) << "only the default key view, no bubbling";
}

}  // namespace
}  // namespace guiapptest
