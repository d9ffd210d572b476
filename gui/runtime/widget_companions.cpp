// CWidget's pointer-mode companions: the velocity tracker (move), the drag
// handler (resize) and the fling scroller, created with the widget and
// aimed at its view.
#include "gui/runtime/widget.h"

// Interim: the companions arrive with the pointer-tracking classes.
VOID CWidget::CreateCompanions() {}
VOID CWidget::DestroyCompanions() {}
VOID CWidget::PressCompanion(Companion Which) {}
VOID CWidget::ReleaseCompanion(Companion Which) {}
CVelocityTracker* CWidget::GetDragState(CVelocityTracker* Out) { return nullptr; }
