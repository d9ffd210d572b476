// CRootWindow: the singleton, the screen and content root views of a
// session, and forgetting views and objects that the tree destroys.
#include "gui/runtime/view/root_window.h"

#include "engine/core/cxx_runtime.h"
#include "gui/runtime/view/view.h"
#include "gui/runtime/view/view_services.h"

namespace {

CRootWindow* gRootWindow = nullptr;

}  // namespace

CRootWindow* GetRootWindow() {
  if (gRootWindow != nullptr) {
    return gRootWindow;
  }
  CRootWindow* Window = new CRootWindow();
  if (Window == nullptr) {
    return nullptr;
  }
  if (AddViewReleaseHook(&CRootWindow::ForgetView) != EFI_SUCCESS) {
    delete Window;
    return nullptr;
  }
  Window->Release();  // the creation reference; the singleton keeps the other
  gRootWindow = Window;
  return Window;
}

// A view of the root window going away (outside ReleaseScreen) is forgotten
// with the object that lived in it.
VOID CRootWindow::ForgetView(CView* Dying) {
  CRootWindow* Window = gRootWindow;
  if (Window == nullptr) {
    return;
  }
  if (Window->ScreenView == Dying) {
    Window->ScreenView = nullptr;
  }
  if (Window->Tooltip != nullptr && Window->Tooltip->GetView() == Dying) {
    Window->Tooltip = nullptr;
  }
  if (Window->Cursor != nullptr && Window->Cursor->GetView() == Dying) {
    Window->Cursor = nullptr;
  }
}

CRootWindow::~CRootWindow() {
  ReleaseScreen();
  if (gRootWindow == this) {
    RemoveViewReleaseHook(&CRootWindow::ForgetView);
    gRootWindow = nullptr;
  }
}

EFI_STATUS CRootWindow::InstallScreen(UINT32 Width, UINT32 Height) {
  if (Width == 0 || Height == 0 || Width > static_cast<UINT32>(kGuiCoordinateLimit) ||
      Height > static_cast<UINT32>(kGuiCoordinateLimit)) {
    return EFI_INVALID_PARAMETER;
  }
  ReleaseScreen();
  CView* Screen = new CView(nullptr);
  if (Screen == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  Screen->SetWidth(static_cast<INT32>(Width));
  Screen->SetHeight(static_cast<INT32>(Height));
  Screen->SetHasContent(FALSE);
  CView* Content = new CView(Screen);
  if (Content == nullptr) {
    Screen->Release();
    return EFI_OUT_OF_RESOURCES;
  }
  Content->SetWidth(static_cast<INT32>(Width));
  Content->SetHeight(static_cast<INT32>(Height));
  ScreenView = Screen;
  ScreenWidth = Width;
  ScreenHeight = Height;
  // The content root holds a reference of its own on the singleton, which
  // it gives back if it is ever destroyed before ReleaseScreen.
  AddRef();
  Content->SetListener(this);
  return EFI_SUCCESS;
}

EFI_STATUS CRootWindow::SetTooltip(CGuiObject* Object) {
  if (Object == nullptr || ScreenView == nullptr || Object->GetView() == nullptr ||
      Object->GetView()->GetParent() != ScreenView) {
    return EFI_INVALID_PARAMETER;
  }
  Tooltip = Object;
  return EFI_SUCCESS;
}

EFI_STATUS CRootWindow::SetCursor(CGuiObject* Object) {
  if (Object == nullptr || ScreenView == nullptr || Object->GetView() == nullptr ||
      Object->GetView()->GetParent() != ScreenView) {
    return EFI_INVALID_PARAMETER;
  }
  Cursor = Object;
  return EFI_SUCCESS;
}

VOID CRootWindow::ReleaseScreen() {
  CView* Content = View;
  if (Content != nullptr && Content->GetListener() == this) {
    Content->SetListener(nullptr);  // hands the content root's reference back
    View = nullptr;
    Release();
  }
  View = nullptr;
  Tooltip = nullptr;
  Cursor = nullptr;
  CView* Screen = ScreenView;
  ScreenView = nullptr;
  if (Screen != nullptr) {
    Screen->Release();
  }
  ScreenWidth = 0;
  ScreenHeight = 0;
}
