// The hand-over of the engine's prompts: see dialog_hand_over.h.
#include "setup/dialog_hand_over.h"

#include "engine/core/post_manager_protocol.h"
#include "engine/forms/message_template.h"
#include "gui/widgets/edit_box.h"
#include "setup/edit_box.h"
#include "setup/menu_actions.h"
#include "setup/message_box.h"
#include "setup/password_page.h"
#include "setup/popup_list.h"
#include "setup/progress_box.h"
#include "setup/setup_node_widgets.h"

namespace {

BOOLEAN gInstalled = FALSE;
POST_MESSAGE_BOX gEngineMessageBox = nullptr;
POST_MENU gEngineMenu = nullptr;
POST_PROGRESS_BOX gEngineProgressBox = nullptr;
MESSAGE_BOX_FUNCTION gEngineConfirmation = nullptr;
const EDIT_BOX_SERVICES* gEngineEditBoxServices = nullptr;

// The engine's strings of the range error: "ERROR", "Invalid Input Range".
constexpr UINT16 kStrError = 0x47;
constexpr UINT16 kStrInvalidInputRange = 0x4A;
const MESSAGE_TEMPLATE kRangeError = {kStrError, kMessageTemplateEngineHandle, kStrInvalidInputRange};

// An edit box's number out of its range: the error box with one Ok, then
// the page shown last again with the box's own item as its focus.
VOID ShowRangeError(CEditBox* Box) {
  ShowMessageBox(&kRangeError, kBoxOk);
  UINT64 Context = Box != nullptr ? Box->GetEventContext() : 0;
  SetupNodeShowPage(gLastShownPage, reinterpret_cast<SETUP_NODE_ITEM*>(static_cast<UINTN>(Context)));
}

// The input panel is not offered: no on-screen keyboard yet.
const EDIT_BOX_SERVICES kEditBoxServices = {&ShowRangeError, nullptr, nullptr, nullptr};

VOID ReleasePages() {
  ReleaseMessageBoxPage();
  ReleasePopupListPage();
  ReleaseProgressPage();
  ReleaseEditBoxPage();
  ReleasePasswordPage();
}

}  // namespace

EFI_STATUS InstallDialogHandOver() {
  if (gInstalled) return EFI_SUCCESS;
  if (EFI_ERROR(BuildMessageBoxPage()) || EFI_ERROR(BuildPasswordPage()) || EFI_ERROR(BuildPopupListPage()) ||
      EFI_ERROR(BuildProgressPage())) {
    ReleasePages();
    return EFI_OUT_OF_RESOURCES;
  }
  InstallSetupHotKeys();
  gEngineMessageBox = gPostManager.PostMessageBox;
  gEngineMenu = gPostManager.PostMenu;
  gEngineProgressBox = gPostManager.PostProgressBox;
  gEngineConfirmation = gExitActionMessageBox;
  gEngineEditBoxServices = gEditBoxServices;
  gPostManager.PostMessageBox = &MessageBoxTexts;
  gPostManager.PostMenu = &PopupSelectionList;
  gPostManager.PostProgressBox = &ProgressBoxService;
  gExitActionMessageBox = &SetupExitActionMessageBox;
  gEditBoxServices = &kEditBoxServices;
  gInstalled = TRUE;
  return EFI_SUCCESS;
}

VOID RemoveDialogHandOver() {
  if (!gInstalled) return;
  gPostManager.PostMessageBox = gEngineMessageBox;
  gPostManager.PostMenu = gEngineMenu;
  gPostManager.PostProgressBox = gEngineProgressBox;
  gExitActionMessageBox = gEngineConfirmation;
  gEditBoxServices = gEngineEditBoxServices;
  ReleasePages();
  gInstalled = FALSE;
}

BOOLEAN DialogHandOverInstalled() { return gInstalled; }
