// CListContainer: the build and the sizing of the list containers.
#include "gui/widgets/list_container.h"

#include "gui/runtime/view/gui_scale.h"
#include "gui/runtime/view/view.h"
#include "gui/widgets/focus_path.h"
#include "gui/widgets/linear_layout.h"
#include "gui/widgets/scroll_bar.h"
#include "gui/widgets/widget_property_tags.h"

namespace {

// Builds a scrolling list as a chain of views and keeps that chain sized to its control. The
// constructor hangs a scroll bar under the content view, the list's own view under the scroll
// bar's, and a linear layout on the list view; later size changes pass from the control inwards. A
// build that stops early leaves the remaining members null, which is why the sizing and property
// methods test them.
constexpr UINT32 kMetricStart = kPropListStart - kPropMetricFirst;
constexpr UINT32 kMetricSpacing = kPropListSpacing - kPropMetricFirst;

}  // namespace

CListContainer::CListContainer(CView* Parent, const GUI_CLASS_RECORD* Tag, UINT32 Mode, UINT32 Orientation)
    : CControl(Parent) {
  SetClassTag(Tag);
  if (ContentView == nullptr) {
    return;
  }
  ScrollBar = new CScrollBar(ContentView, Mode);
  if (ScrollBar == nullptr || ScrollBar->GetView() == nullptr) {
    return;
  }
  // From here on the member is a plain pointer without a reference of its own.
  ScrollBar->Release();  // the viewport holds it
  ListContent = new CView(ScrollBar->GetView());
  if (ListContent == nullptr) {
    return;
  }
  ScrollBar->SetContent(ListContent);
  if (Orientation == 0) {
    ListContent->SetAutoSize(TRUE);
  } else {
    // In a column the height follows the rows, while the width is left to OnWidthChanged.
    ListContent->SetAutoSize(FALSE);
    ListContent->SetAutoHeight(TRUE);
  }
  Layout = new CLinearLayout(Orientation);
  if (Layout != nullptr) {
    ListContent->SetLayout(Layout);
    Layout->Release();  // the content view holds it
  }
}

CView* CListContainer::Reserved53() { return ListContent; }

CView* CListContainer::GetRemembered() const { return ListContent != nullptr ? ListContent->GetActiveChild() : nullptr; }

VOID CListContainer::OnWidthChanged() {
  if (View == nullptr || ContentView == nullptr) {
    return;
  }
  ContentView->SetWidth(View->GetWidth() - 2 * ContentInsetX);
  // A width that follows the children must not be overwritten by the viewport's.
  if (ListContent != nullptr && !ListContent->GetAutoSize() && !ListContent->GetAutoWidth()) {
    ListContent->SetWidth(ContentView->GetWidth());
  }
  if (ScrollBar != nullptr && ScrollBar->GetView() != nullptr) {
    ScrollBar->GetView()->SetWidth(ContentView->GetWidth());
  }
}

VOID CListContainer::OnHeightChanged() {
  if (View == nullptr || ContentView == nullptr) {
    return;
  }
  ContentView->SetHeight(View->GetHeight() - 2 * ContentInsetY);
  if (ListContent != nullptr && !ListContent->GetAutoSize() && !ListContent->GetAutoHeight()) {
    ListContent->SetHeight(ContentView->GetHeight());
  }
  if (ScrollBar != nullptr && ScrollBar->GetView() != nullptr) {
    ScrollBar->GetView()->SetHeight(ContentView->GetHeight());
  }
}

VOID CListContainer::SetProperties(PROPERTY_ENTRY* List) {
  // The base call comes first because the metrics read below are set from the tags.
  CControl::SetProperties(List);
  if (Layout == nullptr || ListContent == nullptr) {
    return;
  }
  Layout->SetStart(GuiScaleSigned(static_cast<INT32>(Metrics[kMetricStart]), GuiScaleX));
  Layout->SetSpacing(GuiScaleSigned(static_cast<INT32>(Metrics[kMetricSpacing]), GuiScaleX));
  Layout->Arrange(ListContent);
}

INT32 CListContainer::Margin(float Scale) const {
  // The layout's spacing is scaled by GuiScaleX, so a caller passing another factor can get a
  // margin that differs from the gap between rows.
  return GuiScaleSigned(static_cast<INT32>(Metrics[kMetricSpacing]), Scale);
}

VOID CListContainer::RecordFocusIn() {
  // The path has to be recorded before the next line replaces CurrentFocusView, or its inner end
  // is lost. View must not be null here.
  RememberFocusPath(View, CurrentFocusView);
  CurrentFocusView = View;
  View->SendEventToParent(kControlEventFocusIn);
  View->UpdateActiveMark();
}
