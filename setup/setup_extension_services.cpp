// The graphical setup's part of the setup extension interface: see
// setup_extension_services.h. The user-profile launch stays unserved until
// the profile page exists.
#include "setup/setup_extension_services.h"

#include "engine/post/setup_extension.h"
#include "gui/widgets/widget_state.h"
#include "setup/edit_box.h"

namespace {

UINT64 EFIAPI WidgetState() { return WidgetStateMask; }

// The extension's five arguments: HII handle, title token, prompt token,
// buffer, its length in characters.
UINTN EFIAPI ExtensionEditBox(UINTN HiiHandle, UINTN TitleToken, UINTN PromptToken, UINTN Buffer, UINTN MaxLength) {
  if (Buffer == 0 || MaxLength == 0) return EFI_INVALID_PARAMETER;
  ShowEditBox(reinterpret_cast<EFI_HII_HANDLE>(HiiHandle), static_cast<UINT16>(TitleToken),
              static_cast<UINT16>(PromptToken), reinterpret_cast<CHAR16*>(Buffer), MaxLength);
  return EFI_SUCCESS;
}

}  // namespace

VOID ProvideSetupExtensionServices() {
  const SETUP_EXTENSION_GUI_SERVICES services = {&WidgetState, &ExtensionEditBox, nullptr};
  SetSetupExtensionGuiServices(&services);
}

VOID WithdrawSetupExtensionServices() { SetSetupExtensionGuiServices(nullptr); }
