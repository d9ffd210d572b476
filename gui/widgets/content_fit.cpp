// Sizing the content view and its filling views: see content_fit.h.
#include "gui/widgets/content_fit.h"

#include "gui/runtime/view/view.h"

// Both functions derive the content view's size from the widget's own view, then pass it on to the
// listed views. With a width of 200 and a horizontal inset of 5, the content view is set to 190.
INT32 FitContentWidth(CWidget* Widget, CView* const* Views, UINTN Count) {
  CView* Own = Widget != nullptr ? Widget->GetView() : nullptr;
  CView* Content = Widget != nullptr ? Widget->GetContentView() : nullptr;
  if (Own == nullptr || Content == nullptr) return -1;
  Content->SetWidth(Own->GetWidth() - 2 * Widget->ContentInsetX);
  for (UINTN i = 0; i < Count; ++i) {
    // The width is read back from the content view, so the fillers match what it really holds.
    if (Views[i] != nullptr) Views[i]->SetWidth(Content->GetWidth());
  }
  return Content->GetWidth();
}

INT32 FitContentHeight(CWidget* Widget, CView* const* Views, UINTN Count) {
  CView* Own = Widget != nullptr ? Widget->GetView() : nullptr;
  CView* Content = Widget != nullptr ? Widget->GetContentView() : nullptr;
  if (Own == nullptr || Content == nullptr) return -1;
  Content->SetHeight(Own->GetHeight() - 2 * Widget->ContentInsetY);
  for (UINTN i = 0; i < Count; ++i) {
    if (Views[i] != nullptr) Views[i]->SetHeight(Content->GetHeight());
  }
  return Content->GetHeight();
}
