// The class records of the widget library's containers: other classes find
// the nearest container of a kind by comparing a listener's class tag with
// one of these (CGuiObject::HasClassTag).
#pragma once

#include "gui/runtime/view/gui_object.h"

class CView;

extern const GUI_CLASS_RECORD gPageContainerClass;            // "CPageContainer"
extern const GUI_CLASS_RECORD gVelkSetupPageContainerClass;   // "CVelkSetupPageContainer"
extern const GUI_CLASS_RECORD gVerticalListContainerClass;    // "CVerticalListContainer"
extern const GUI_CLASS_RECORD gHorizontalListContainerClass;  // "CHorizontalListContainer"
extern const GUI_CLASS_RECORD gTreeNodeContainerClass;        // "CTreeNodeContainer"

// TRUE when View has a listener tagged with Record.
BOOLEAN ViewListenerHasClass(CView* View, const GUI_CLASS_RECORD* Record);
