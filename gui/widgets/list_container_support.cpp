// The shared build, sizing and order restoring of the list containers.
#include "gui/widgets/list_container_support.h"

#include "gui/runtime/view/gui_scale.h"
#include "gui/runtime/view/layout.h"
#include "gui/runtime/view/view.h"
#include "gui/widgets/linear_layout.h"
#include "gui/widgets/scroll_bar.h"

namespace {

// Offers the building and sizing of a scrolling list as free functions for a control that keeps
// its parts in a LIST_PARTS. BuildListParts fills the struct once, and the sizing and metric
// functions take it back later, passing over parts that are null. RestoreParentOrder stands apart:
// it works on a view's parent and does not use the struct.
constexpr UINT32 kMetricStart = 346 - 340;
// Metrics is indexed by the tag less 340, so the spacing is entry 7.
constexpr UINT32 kMetricSpacing = 347 - 340;
constexpr UINT32 kEventOrderRestored = 3;

}  // namespace

LIST_PARTS BuildListParts(CControl* Control, UINT32 Mode, UINT32 Orientation) {
  // All three start as null, so an early return hands back just what was built: if Content fails,
  // ScrollBar is set and Layout is still null.
  LIST_PARTS Parts = {nullptr, nullptr, nullptr};
  if (Control->GetContentView() == nullptr) {
    return Parts;
  }
  Parts.ScrollBar = new CScrollBar(Control->GetContentView(), Mode);
  if (Parts.ScrollBar == nullptr || Parts.ScrollBar->GetView() == nullptr) {
    return Parts;
  }
  Parts.ScrollBar->Release();  // the viewport holds it
  Parts.Content = new CView(Parts.ScrollBar->GetView());
  if (Parts.Content == nullptr) {
    return Parts;
  }
  Parts.ScrollBar->SetContent(Parts.Content);
  if (Orientation == 0) {
    Parts.Content->SetAutoSize(TRUE);
  } else {
    Parts.Content->SetAutoSize(FALSE);
    Parts.Content->SetAutoHeight(TRUE);
  }
  Parts.Layout = new CLinearLayout(Orientation);
  if (Parts.Layout != nullptr) {
    Parts.Content->SetLayout(Parts.Layout);
    Parts.Layout->Release();  // the content view holds it
  }
  return Parts;
}

VOID SizeListWidth(CControl* Control, const LIST_PARTS& Parts) {
  CView* View = Control->GetView();
  CView* Inner = Control->GetContentView();
  if (View == nullptr || Inner == nullptr) {
    return;
  }
  // The inset counts on both sides: a width of 400 with an inset of 5 leaves 390.
  Inner->SetWidth(View->GetWidth() - 2 * Control->ContentInsetX);
  if (Parts.Content != nullptr && !Parts.Content->GetAutoSize() && !Parts.Content->GetAutoWidth()) {
    Parts.Content->SetWidth(Inner->GetWidth());
  }
  if (Parts.ScrollBar != nullptr && Parts.ScrollBar->GetView() != nullptr) {
    Parts.ScrollBar->GetView()->SetWidth(Inner->GetWidth());
  }
}

VOID SizeListHeight(CControl* Control, const LIST_PARTS& Parts) {
  CView* View = Control->GetView();
  CView* Inner = Control->GetContentView();
  if (View == nullptr || Inner == nullptr) {
    return;
  }
  Inner->SetHeight(View->GetHeight() - 2 * Control->ContentInsetY);
  // In a column this keeps the height given by the rows. Rows of 600 in a viewport of 240 must
  // stay 600, or there would be nothing to scroll.
  if (Parts.Content != nullptr && !Parts.Content->GetAutoSize() && !Parts.Content->GetAutoHeight()) {
    Parts.Content->SetHeight(Inner->GetHeight());
  }
  if (Parts.ScrollBar != nullptr && Parts.ScrollBar->GetView() != nullptr) {
    Parts.ScrollBar->GetView()->SetHeight(Inner->GetHeight());
  }
}

VOID ApplyListMetrics(CControl* Control, const LIST_PARTS& Parts) {
  if (Parts.Layout == nullptr || Parts.Content == nullptr) {
    return;
  }
  Parts.Layout->SetStart(GuiScaleSigned(static_cast<INT32>(Control->Metrics[kMetricStart]), GuiScaleX));
  Parts.Layout->SetSpacing(GuiScaleSigned(static_cast<INT32>(Control->Metrics[kMetricSpacing]), GuiScaleX));
  Parts.Layout->Arrange(Parts.Content);
}

VOID RestoreParentOrder(CView* View) {
  CView* Parent = View != nullptr ? View->GetParent() : nullptr;
  if (Parent == nullptr || Parent->GetLayout() == nullptr) {
    return;
  }
  // The order is restored before the event goes out, so the listener already finds the children in
  // place.
  Parent->GetLayout()->ApplyOrder(Parent);
  // The search begins at the parent, so the view's own listener is not asked. The first listener
  // found ends it, and without one no event is fired.
  for (CView* Above = Parent; Above != nullptr; Above = Above->GetParent()) {
    if (Above->GetListener() != nullptr) {
      Above->FireEvent(kEventOrderRestored);
      return;
    }
  }
}
