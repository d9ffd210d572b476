// The engine's SETUP_EXTENSION_PROTOCOL: the cached setup variables by index
// or by name, the engine's message box, and the graphical setup's state,
// edit box and user-profile launch once the graphical setup has handed them
// in. Installed on the driver's image handle when the graphical setup first
// starts (InstallSetupExtension, a handler of ENGINE_HOOK_SETUP_GUI_START).
#pragma once

#include "engine/forms/setup_extension_protocol.h"

// What only the graphical setup can serve (a null entry answers as not
// ready: state 0, edit box EFI_NOT_READY, profile EFI_LOAD_ERROR).
struct SETUP_EXTENSION_GUI_SERVICES {
  SETUP_EXT_GET_STATE GetState;
  SETUP_EXT_EDIT_BOX EditBox;
  SETUP_EXT_LAUNCH_USER_PROFILE LaunchUserProfile;
};
// The graphical setup hands its services in when a session starts (null:
// none any more). The record is copied.
VOID SetSetupExtensionGuiServices(const SETUP_EXTENSION_GUI_SERVICES* Services);

// The cached copy of the first variable of the engine's list whose name
// equals Name exactly (same length, same characters) and whose GUID is
// VendorGuid: changes through *Buffer are what the next save writes.
// @retval EFI_SUCCESS            *Buffer and *Size are set.
// @retval EFI_NOT_FOUND          No such variable, or it has no cached value.
// @retval EFI_INVALID_PARAMETER  A pointer is null.
EFI_STATUS EFIAPI SetupExtFindVariable(const CHAR16* Name, const EFI_GUID* VendorGuid, VOID** Buffer, UINTN* Size);

// The title and text of Message (read from its package) in the POST
// manager's message box of BoxType: the chosen button, 255 on failure.
UINT8 EFIAPI SetupExtMessageBox(SETUP_EXTENSION_MESSAGE* Message, UINT8 BoxType);

// The interface the engine installs (once; a later start of the graphical
// setup only signals its listeners again).
extern SETUP_EXTENSION_PROTOCOL gSetupExtension;

// For the engine's own handlers: the cached variable Name/VendorGuid found
// through the installed SETUP_EXTENSION_PROTOCOL.
// @retval EFI_NOT_FOUND  No protocol, or no such cached variable.
EFI_STATUS FindSetupExtensionVariable(const CHAR16* Name, const EFI_GUID* VendorGuid, UINT8** Buffer, UINTN* Size);
