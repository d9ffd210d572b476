// CView: the tree: parent and child links, adding, inserting, removing and
// reordering children, and the links by position.
#include "gui/runtime/view/gui_object.h"
#include "gui/runtime/view/layout.h"
#include "gui/runtime/view/view.h"
#include "gui/runtime/view/view_subscriber.h"

CView* CView::GetParent() { return Parent; }

// The origin follows the parent: its child origin when it names one (unless
// this view already has an origin or measures from the parent), else the
// parent itself.
VOID CView::SetParent(CView* NewParent) {
  Parent = NewParent;
  if (NewParent != nullptr && NewParent->ChildOrigin != nullptr && Origin == nullptr && !UseParentOrigin) {
    SetOrigin(NewParent->ChildOrigin);
  } else {
    SetOrigin(NewParent);
  }
}

CView* CView::GetNextSibling() { return NextSibling; }
VOID CView::SetNextSibling(CView* Sibling) { NextSibling = Sibling; }
CView* CView::GetPrevSibling() { return PrevSibling; }
VOID CView::SetPrevSibling(CView* Sibling) { PrevSibling = Sibling; }
CView* CView::GetFirstChild() { return FirstChild; }
VOID CView::SetFirstChild(CView* Child) { FirstChild = Child; }
CView* CView::GetLastChild() { return LastChild; }
VOID CView::SetLastChild(CView* Child) { LastChild = Child; }

BOOLEAN CView::IsInSubtree(CView* Other) {
  for (CView* Walk = Other; Walk != nullptr; Walk = Walk->Parent) {
    if (Walk == this) {
      return TRUE;
    }
  }
  return FALSE;
}

// A child must exist and must not be this view or one of its ancestors
// (which would make the tree a loop).
BOOLEAN CView::CanAdopt(CView* Child) { return Child != nullptr && !Child->IsInSubtree(this); }

VOID CView::LinkAtEnd(CView* Child) {
  Child->NextSibling = nullptr;
  Child->PrevSibling = LastChild;
  if (LastChild != nullptr) {
    LastChild->NextSibling = Child;
  } else {
    FirstChild = Child;
  }
  LastChild = Child;
}

VOID CView::LinkBefore(CView* Child, CView* Before) {
  if (Before == nullptr) {
    LinkAtEnd(Child);
    return;
  }
  Child->NextSibling = Before;
  Child->PrevSibling = Before->PrevSibling;
  if (Before->PrevSibling != nullptr) {
    Before->PrevSibling->NextSibling = Child;
  } else {
    FirstChild = Child;
  }
  Before->PrevSibling = Child;
}

// Takes Child out of the list and clears its own sibling links.
VOID CView::Unlink(CView* Child) {
  if (FirstChild == Child) {
    FirstChild = Child->NextSibling;
  }
  if (LastChild == Child) {
    LastChild = Child->PrevSibling;
  }
  if (Child->PrevSibling != nullptr) {
    Child->PrevSibling->NextSibling = Child->NextSibling;
  }
  if (Child->NextSibling != nullptr) {
    Child->NextSibling->PrevSibling = Child->PrevSibling;
  }
  Child->NextSibling = nullptr;
  Child->PrevSibling = nullptr;
}

// Marks of this view and its ancestors that point into Subtree (which is
// leaving the tree) are cleared.
VOID CView::ForgetMarksInto(CView* Subtree) {
  if (ActiveChild != nullptr && Subtree->IsInSubtree(ActiveChild)) {
    ActiveChild = nullptr;
  }
  for (CView* Above = this; Above != nullptr; Above = Above->Parent) {
    if (Above->ActiveLeaf != nullptr && Subtree->IsInSubtree(Above->ActiveLeaf)) {
      Above->ActiveLeaf = nullptr;
    }
  }
}

CView* CView::AddChild(CView* Child) {
  if (!CanAdopt(Child)) {
    return nullptr;
  }
  Child->AddRef();
  if (Child->Parent != nullptr) {
    Child->Parent->RemoveChild(Child);  // the new parent's reference keeps it
  }
  LinkAtEnd(Child);
  Child->SetParent(this);
  return Child;
}

EFI_STATUS CView::InsertChildAt(CView* Child, UINT32 Index) {
  if (!CanAdopt(Child)) {
    return EFI_INVALID_PARAMETER;
  }
  UINT32 Count = GetChildCount();
  if (Child->Parent == this) {
    Count--;  // it leaves its place first
  }
  if (Index > Count) {
    return EFI_NOT_FOUND;
  }
  Child->AddRef();
  if (Child->Parent != nullptr) {
    Child->Parent->RemoveChild(Child);
  }
  LinkBefore(Child, GetChildAt(Index));
  Child->SetParent(this);
  return EFI_SUCCESS;
}

VOID CView::NotifyLayoutChildAdded(CView* Child) {
  if (Layout != nullptr) {
    Layout->ChildAdded(this, Child);
  }
}

VOID CView::RemoveChild(CView* Child) {
  if (Child == nullptr || Child->Parent != this) {
    return;
  }
  ForgetMarksInto(Child);
  Unlink(Child);
  Child->SetParent(nullptr);
  if (Layout != nullptr) {
    Layout->ChildRemoved(this, Child);
  }
  Child->Release();
}

// A view being destroyed leaves its parent's list without a release (the
// count that brought it here is already spent).
VOID CView::DetachFromParent() {
  CView* Old = Parent;
  Old->ForgetMarksInto(this);
  Old->Unlink(this);
  Parent = nullptr;
  Origin = nullptr;
  if (Old->Layout != nullptr) {
    Old->Layout->ChildRemoved(Old, this);
  }
}

VOID CView::MoveChildToEnd(CView* Child) {
  if (Child == nullptr || Child->Parent != this || LastChild == Child) {
    return;
  }
  Unlink(Child);
  LinkAtEnd(Child);
}

VOID CView::MoveChildToHead(CView* Child) {
  if (Child == nullptr || Child->Parent != this || FirstChild == Child) {
    return;
  }
  Unlink(Child);
  LinkBefore(Child, FirstChild);
}

// An order change repaints the view's area (what overlaps it is drawn in
// the new order) and drops the caches above it.
VOID CView::BringToFront() {
  if (Parent == nullptr) {
    return;
  }
  Parent->MoveChildToEnd(this);
  Invalidate();
  ClearCachesUpward(Parent);
  Notify(kViewNotifyBroughtToFront);
}

VOID CView::SendToBack() {
  if (Parent != nullptr) {
    Parent->MoveChildToHead(this);
    Invalidate();
    ClearCachesUpward(Parent);
  }
}

UINT32 CView::GetChildCount() {
  UINT32 Count = 0;
  for (CView* Child = FirstChild; Child != nullptr; Child = Child->NextSibling) {
    Count++;
  }
  return Count;
}

CView* CView::GetChildAt(UINT32 Index) {
  CView* Child = FirstChild;
  for (UINT32 Step = 0; Child != nullptr && Step < Index; Step++) {
    Child = Child->NextSibling;
  }
  return Child;
}

CView* CView::GetActiveChild() { return ActiveChild; }

// Only a child of this view (or null) can be its active child.
VOID CView::SetActiveChild(CView* Child) {
  if (Child != nullptr && Child->Parent != this) {
    return;
  }
  ActiveChild = Child;
}
