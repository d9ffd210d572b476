// CView: searches of the tree: hit testing, the view by id, focus search
// forward and backward, and the active mark of a mark group.
#include "gui/runtime/view/gui_object.h"
#include "gui/runtime/view/view.h"

namespace {

// The chain of active children is followed at most this far (a chain that
// loops through raw links ends here).
constexpr UINT32 kMaxActiveChain = 4096;

}  // namespace

CView* CView::HitTest(INT32 PX, INT32 PY, BOOLEAN HitTestableOnly) {
  if (!Visible) {
    return nullptr;
  }
  if (!ClipChildren || ContainsPoint(PX, PY)) {
    for (CView* Child = LastChild; Child != nullptr; Child = Child->PrevSibling) {
      CView* Found = Child->HitTest(PX, PY, HitTestableOnly);
      if (Found != nullptr && (!HitTestableOnly || Found->HitTestable)) {
        return Found;
      }
    }
  }
  return ContainsPoint(PX, PY) ? this : nullptr;
}

CView* CView::FindById(INT32 ViewId) {
  if (Id == ViewId) {
    return this;
  }
  for (CView* Child = FirstChild; Child != nullptr; Child = Child->NextSibling) {
    CView* Found = Child->FindById(ViewId);
    if (Found != nullptr) {
      return Found;
    }
  }
  return nullptr;
}

// From Start along the next siblings: the first visible view with a
// listener that is focusable and enabled; inside each visible view its
// active child's run first, then its children.
CView* CView::FindNextFocusable(CView* Start) {
  for (CView* Walk = Start; Walk != nullptr; Walk = Walk->NextSibling) {
    if (!Walk->Visible) {
      continue;
    }
    if (Walk->Listener != nullptr && Walk->Focusable && Walk->Enabled) {
      return Walk;
    }
    CView* Found = Walk->ActiveChild != nullptr ? Walk->FindNextFocusable(Walk->ActiveChild) : nullptr;
    if (Found == nullptr && Walk->FirstChild != nullptr) {
      Found = Walk->FindNextFocusable(Walk->FirstChild);
    }
    if (Found != nullptr) {
      return Found;
    }
  }
  return nullptr;
}

CView* CView::FindPrevFocusable(CView* Start) {
  for (CView* Walk = Start; Walk != nullptr; Walk = Walk->PrevSibling) {
    if (!Walk->Visible) {
      continue;
    }
    if (Walk->Listener != nullptr && Walk->Focusable && Walk->Enabled) {
      return Walk;
    }
    CView* Found = Walk->ActiveChild != nullptr ? Walk->FindPrevFocusable(Walk->ActiveChild) : nullptr;
    if (Found == nullptr && Walk->LastChild != nullptr) {
      Found = Walk->FindPrevFocusable(Walk->LastChild);
    }
    if (Found != nullptr) {
      return Found;
    }
  }
  return nullptr;
}

// A mark group moves its active mark to the end of its active-child chain.
VOID CView::UpdateActiveMark() {
  if (!ActiveMarkGroup) {
    return;
  }
  if (ActiveLeaf != nullptr) {
    CView* Old = ActiveLeaf;
    ActiveLeaf = nullptr;
    Old->SetActiveMark(FALSE);
    if (Old->Listener != nullptr) {
      Old->Listener->OnActiveMarkChanged();
    }
  }
  CView* Leaf = ActiveChild;
  for (UINT32 Step = 0; Leaf != nullptr && Leaf->ActiveChild != nullptr && Step < kMaxActiveChain; Step++) {
    Leaf = Leaf->ActiveChild;
  }
  if (Leaf == nullptr) {
    return;
  }
  ActiveLeaf = Leaf;
  Leaf->SetActiveMark(TRUE);
  if (Leaf->Listener != nullptr) {
    Leaf->Listener->OnActiveMarkChanged();
  }
}
