// The own view of a graphical object: created under a parent view with the
// object as its listener, the parent told of the new child.
#pragma once

#include "uefi/uefi_base.h"

class CGuiObject;
class CView;

// The new view (the object's View from then on), or null when memory runs
// out. With a parent, the parent holds the view's reference; without one,
// the caller does.
CView* CreateObjectView(CGuiObject* Object, CView* Parent);
