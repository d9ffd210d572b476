// SETUP_EXTENSION_PROTOCOL: the engine's extension interface, through which
// the graphical setup, its tools and other drivers reach the setup
// variables held in the engine's variable cache. Ten operations, called
// without an instance pointer; the record of slot 0 names the cache.
#pragma once

#include "uefi/hii/hii_types.h"
#include "uefi/uefi_base.h"

inline constexpr EFI_GUID gSetupExtensionProtocolGuid = {
    0x451175CF, 0x377B, 0x4BBC, {0xB0, 0xC3, 0xF5, 0x92, 0xC4, 0x92, 0x08, 0x71}};
// Woken (installed and uninstalled at once) after the protocol is installed.
inline constexpr EFI_GUID gSetupExtensionReadyGuid = {
    0x56A12F31, 0x1AE8, 0x47E8, {0xAB, 0x28, 0x4A, 0xAF, 0x6B, 0xDA, 0xA8, 0x34}};

// The message record of slot 3: the title and the text as string ids of
// the package list HiiHandle.
struct SETUP_EXTENSION_MESSAGE {
  UINT16 Reserved;  // not read
  UINT16 TitleStringId;
  EFI_HII_HANDLE HiiHandle;
  UINT16 TextStringId;
};

// What slot 0 hands out: the current-value cache and the variable list.
struct SETUP_EXTENSION_CACHE_INFO {
  VOID* CurrentValues;  // VARIABLE_CACHE_ENTRY array
  VOID* VariableTable;  // the engine's variable list
};

typedef EFI_STATUS(EFIAPI* SETUP_EXT_GET_VARIABLE_CACHE)(OUT SETUP_EXTENSION_CACHE_INFO* Info);
typedef EFI_STATUS(EFIAPI* SETUP_EXT_WRITE_VARIABLE)(IN UINTN Index, IN CONST VOID* Data, IN UINTN Size);
typedef VOID*(EFIAPI* SETUP_EXT_READ_VARIABLE)(IN UINTN Index, OUT UINTN* Size);
// The chosen button of an engine message box, 255 when it could not be shown.
typedef UINT8(EFIAPI* SETUP_EXT_MESSAGE_BOX)(IN SETUP_EXTENSION_MESSAGE* Message, IN UINT8 BoxType);
/**
  The engine's cached copy of variable Name of VendorGuid: writes through
  *Buffer change what the next save stores.

  @retval EFI_SUCCESS            *Buffer and *Size describe the copy.
  @retval EFI_NOT_FOUND          No variable of the list has that name and GUID,
                                 or it has no cached value.
  @retval EFI_INVALID_PARAMETER  A pointer is null.
**/
typedef EFI_STATUS(EFIAPI* SETUP_EXT_FIND_VARIABLE)(IN CONST CHAR16* Name, IN CONST EFI_GUID* VendorGuid,
                                                    OUT VOID** Buffer, OUT UINTN* Size);
typedef UINT64(EFIAPI* SETUP_EXT_GET_STATE)();
typedef UINTN(EFIAPI* SETUP_EXT_RETURN_ZERO)();
typedef UINTN(EFIAPI* SETUP_EXT_EDIT_BOX)(IN UINTN Arg1, IN UINTN Arg2, IN UINTN Arg3, IN UINTN Arg4, IN UINTN Arg5);
typedef EFI_STATUS(EFIAPI* SETUP_EXT_LAUNCH_USER_PROFILE)(IN VOID* ProfileCallback);
typedef VOID(EFIAPI* SETUP_EXT_LOAD_STD_DEFAULTS)();

struct SETUP_EXTENSION_PROTOCOL {
  SETUP_EXT_GET_VARIABLE_CACHE GetVariableCache;
  SETUP_EXT_WRITE_VARIABLE WriteVariableByIndex;
  SETUP_EXT_READ_VARIABLE ReadVariableByIndex;
  SETUP_EXT_MESSAGE_BOX MessageBox;
  SETUP_EXT_FIND_VARIABLE FindVariable;
  SETUP_EXT_GET_STATE GetState;
  SETUP_EXT_RETURN_ZERO ReturnZero;
  SETUP_EXT_EDIT_BOX EditBox;
  SETUP_EXT_LAUNCH_USER_PROFILE LaunchUserProfile;
  SETUP_EXT_LOAD_STD_DEFAULTS LoadStdDefaults;
};
