// Sizing the content view of a control to the control less its margins,
// and the views that fill the content view to the content view.
#pragma once

#include "gui/runtime/control/widget.h"

// The content view as wide as the widget's view less twice its horizontal
// margin, and each of the Count views (null entries skipped) as wide as the
// content view. Returns the content width, or -1 when the widget has no
// views.
INT32 FitContentWidth(CWidget* Widget, CView* const* Views, UINTN Count);
// The same vertically.
INT32 FitContentHeight(CWidget* Widget, CView* const* Views, UINTN Count);
