// Creating an object's own view.
#include "gui/runtime/view/object_view.h"

#include "gui/runtime/view/gui_object.h"
#include "gui/runtime/view/view.h"

// Gives an object its view, setting the listener before the parent's layout is told, so the layout
// meets a child whose object is already attached.
CView* CreateObjectView(CGuiObject* Object, CView* Parent) {
  CView* Own = new CView(Parent);
  if (Own == nullptr) {
    return nullptr;
  }
  Own->SetListener(Object);
  if (Parent != nullptr) {
    Parent->NotifyLayoutChildAdded(Own);
  }
  return Own;
}
