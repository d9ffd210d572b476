// The remembered-child chain of a container: when the focus enters a view
// somewhere below a container's view, every view on the way down from the
// container remembers the child the focus came through, so that searches
// and the chain's mark start from there.
#pragma once

#include "uefi/uefi_base.h"

class CView;

// Records the path from Container down to Focused (each view's remembered
// child the next one on the path). FALSE, and nothing recorded, when
// Focused is not below Container.
BOOLEAN RememberFocusPath(CView* Container, CView* Focused);

// TRUE when View lies below Ancestor (not Ancestor itself).
BOOLEAN IsInside(CView* View, CView* Ancestor);
