// The cursor object: a plain graphical object whose 32 x 32 view shows the
// pointer image (the arrow of the runtime's image package); the
// pointer dispatcher moves the view and controls switch its image.
#pragma once

#include "gui/runtime/view/gui_image_package.h"
#include "gui/runtime/view/gui_object.h"

constexpr INT32 kCursorSize = 32;

/**
  Makes Object, a plain CGuiObject that has no view yet, into the cursor
  object: its class tag cleared, a reference count of 2 and a 32 x 32 view
  under Parent (Object its listener, the parent told of the child) showing
  the arrow image.

  @retval EFI_SUCCESS           Object is the cursor object
  @retval EFI_INVALID_PARAMETER Object is null or already has a view
  @retval EFI_OUT_OF_RESOURCES  no memory for the view; Object is unchanged
**/
EFI_STATUS InitCursorObject(CGuiObject* Object, CView* Parent);

// A new cursor object under Parent (with its creation reference), or null.
CGuiObject* CreateCursorObject(CView* Parent);
