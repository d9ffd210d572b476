// The cursor object's view and image.
#include "gui/runtime/view/cursor_object.h"

#include "gui/runtime/view/object_view.h"
#include "gui/runtime/view/view.h"

// Gives a plain object a fixed-size view with the arrow as its background image, and
// CreateCursorObject wraps this around a new object. An object that already has a view is refused.
EFI_STATUS InitCursorObject(CGuiObject* Object, CView* Parent) {
  if (Object == nullptr || Object->GetView() != nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  Object->SetClassTag(nullptr);
  CView* Own = CreateObjectView(Object, Parent);
  if (Own == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  Own->SetWidth(kCursorSize);
  Own->SetHeight(kCursorSize);
  Own->SetImageById(&gGuiImagePackageGuid, kGuiPointerImageArrow);
  Own->SetBackgroundImageEnabled(TRUE);
  return EFI_SUCCESS;
}

CGuiObject* CreateCursorObject(CView* Parent) {
  CGuiObject* Object = new CGuiObject();
  if (Object == nullptr) {
    return nullptr;
  }
  if (EFI_ERROR(InitCursorObject(Object, Parent))) {
    // AttachView drops a reference only when a view leaves, so without a view both are dropped
    // here.
    Object->Release();
    Object->Release();
    return nullptr;
  }
  return Object;
}
