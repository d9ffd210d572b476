// CRootWindow: the singleton object at the top of the view tree while the
// graphical setup runs: the screen view (no parent, the screen's size), the
// content root view under it (the root window's own view and listener
// target, under which every page hangs), the tooltip box and the cursor
// object, whose views are later children of the screen view.
#pragma once

#include "gui/runtime/view/gui_object.h"

class CRootWindow : public CGuiObject {
 public:
  // Releases the views it still holds.
  ~CRootWindow() override;  // slot 36

  // Creates the screen view (Width x Height, HasContent off) and the content
  // root view under it at the same size, and becomes the content root's
  // listener. Views of an earlier session are released first.
  // @retval EFI_SUCCESS           both views exist
  // @retval EFI_INVALID_PARAMETER a size is 0 or beyond kGuiCoordinateLimit
  // @retval EFI_OUT_OF_RESOURCES  a view could not be allocated (nothing is kept)
  EFI_STATUS InstallScreen(UINT32 Width, UINT32 Height);
  // Records the tooltip box and the cursor object, created by their
  // constructors under the screen view (their creators keep no reference;
  // the tree owns them). An object whose view is not a child of the screen
  // view is refused.
  // @retval EFI_SUCCESS           recorded
  // @retval EFI_INVALID_PARAMETER Object is null or not under the screen view
  EFI_STATUS SetTooltip(CGuiObject* Object);
  EFI_STATUS SetCursor(CGuiObject* Object);
  // Ends a session: stops listening to the content root and destroys the
  // screen view's subtree with every object that lives in it.
  VOID ReleaseScreen();

  CView* GetScreenView() const { return ScreenView; }
  CView* GetContentRootView() const { return View; }
  CGuiObject* GetTooltip() const { return Tooltip; }
  CGuiObject* GetCursor() const { return Cursor; }
  UINT32 GetScreenWidth() const { return ScreenWidth; }
  UINT32 GetScreenHeight() const { return ScreenHeight; }

 private:
  friend CRootWindow* GetRootWindow();
  CRootWindow() = default;
  static VOID ForgetView(CView* Dying);

  CView* ScreenView = nullptr;
  CGuiObject* Cursor = nullptr;
  CGuiObject* Tooltip = nullptr;
  UINT32 ScreenWidth = 0;
  UINT32 ScreenHeight = 0;
};

// The singleton, created on first use with one reference (the singleton's
// own) and never freed; null only when that allocation failed.
CRootWindow* GetRootWindow();
