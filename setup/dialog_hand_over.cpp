// The hand-over of the engine's prompts: see dialog_hand_over.h.
#include "setup/dialog_hand_over.h"

#include "engine/core/post_manager_protocol.h"
#include "engine/forms/message_template.h"
#include "setup/edit_box.h"
#include "setup/menu_actions.h"
#include "setup/message_box.h"
#include "setup/popup_list.h"
#include "setup/progress_box.h"

namespace {

BOOLEAN gInstalled = FALSE;
POST_MESSAGE_BOX gEngineMessageBox = nullptr;
POST_MENU gEngineMenu = nullptr;
POST_PROGRESS_BOX gEngineProgressBox = nullptr;
MESSAGE_BOX_FUNCTION gEngineConfirmation = nullptr;

VOID ReleasePages() {
  ReleaseMessageBoxPage();
  ReleasePopupListPage();
  ReleaseProgressPage();
  ReleaseEditBoxPage();
}

}  // namespace

EFI_STATUS InstallDialogHandOver() {
  if (gInstalled) return EFI_SUCCESS;
  if (EFI_ERROR(BuildMessageBoxPage()) || EFI_ERROR(BuildPopupListPage()) || EFI_ERROR(BuildProgressPage())) {
    ReleasePages();
    return EFI_OUT_OF_RESOURCES;
  }
  InstallSetupHotKeys();
  gEngineMessageBox = gPostManager.PostMessageBox;
  gEngineMenu = gPostManager.PostMenu;
  gEngineProgressBox = gPostManager.PostProgressBox;
  gEngineConfirmation = gExitActionMessageBox;
  gPostManager.PostMessageBox = &MessageBoxTexts;
  gPostManager.PostMenu = &PopupSelectionList;
  gPostManager.PostProgressBox = &ProgressBoxService;
  gExitActionMessageBox = &SetupExitActionMessageBox;
  gInstalled = TRUE;
  return EFI_SUCCESS;
}

VOID RemoveDialogHandOver() {
  if (!gInstalled) return;
  gPostManager.PostMessageBox = gEngineMessageBox;
  gPostManager.PostMenu = gEngineMenu;
  gPostManager.PostProgressBox = gEngineProgressBox;
  gExitActionMessageBox = gEngineConfirmation;
  ReleasePages();
  gInstalled = FALSE;
}

BOOLEAN DialogHandOverInstalled() { return gInstalled; }
