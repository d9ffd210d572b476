// What the two list containers share: their build (scroll bar, list content,
// linear layout), their sizing and property handling, and the restoring of
// the parent's child order on event 3.
#pragma once

#include "gui/runtime/control/control.h"

class CLinearLayout;
class CScrollBar;

struct LIST_PARTS {
  CScrollBar* ScrollBar;
  CView* Content;
  CLinearLayout* Layout;
};

// Builds the parts under Control's content view: a scroll bar of Mode, the
// list content under its viewport and a linear layout of Orientation on it.
// A part that could not be created is null.
LIST_PARTS BuildListParts(CControl* Control, UINT32 Mode, UINT32 Orientation);
// The content view, viewport and (unless the list content follows its
// children on that axis) the list content take the control's size less
// its margins.
VOID SizeListWidth(CControl* Control, const LIST_PARTS& Parts);
VOID SizeListHeight(CControl* Control, const LIST_PARTS& Parts);
// Layout start and spacing from the control's metrics 346 and 347, scaled
// by the x factor; then the content is arranged.
VOID ApplyListMetrics(CControl* Control, const LIST_PARTS& Parts);
// Event 3: the parent's recorded order restored and the event fired on the
// nearest view with a listener from the parent up.
VOID RestoreParentOrder(CView* View);
