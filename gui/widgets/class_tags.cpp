// The class records of the containers.
#include "gui/widgets/class_tags.h"

#include "gui/runtime/view/view.h"

// Defines the records that tag the container classes and tells whether the listener of a view
// carries a given one; a null view or one without a listener simply gives FALSE.
const GUI_CLASS_RECORD gPageContainerClass = {u"CPageContainer"};
const GUI_CLASS_RECORD gVelkSetupPageContainerClass = {u"CVelkSetupPageContainer"};
const GUI_CLASS_RECORD gVerticalListContainerClass = {u"CVerticalListContainer"};
const GUI_CLASS_RECORD gHorizontalListContainerClass = {u"CHorizontalListContainer"};
const GUI_CLASS_RECORD gTreeNodeContainerClass = {u"CTreeNodeContainer"};

BOOLEAN ViewListenerHasClass(CView* View, const GUI_CLASS_RECORD* Record) {
  if (View == nullptr || View->GetListener() == nullptr) {
    return FALSE;
  }
  return View->GetListener()->HasClassTag(Record);
}
