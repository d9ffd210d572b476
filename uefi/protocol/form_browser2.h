// EFI_FORM_BROWSER2_PROTOCOL: showing forms of HII package lists to the
// user (SendForm) and a driver's access to the browser's question values
// while a form is up (BrowserCallback).
#pragma once

#include "uefi/hii/hii_types.h"

inline constexpr EFI_GUID gEfiFormBrowser2ProtocolGuid = {
    0xB9D4C360, 0xBCFB, 0x4F9B, {0x92, 0x98, 0x53, 0xC1, 0x36, 0x98, 0x22, 0x58}};

// The part of the screen the browser may use (columns and rows, inclusive
// left/top, exclusive right/bottom).
struct EFI_SCREEN_DESCRIPTOR {
  UINTN LeftColumn;
  UINTN RightColumn;
  UINTN TopRow;
  UINTN BottomRow;
};

struct EFI_FORM_BROWSER2_PROTOCOL;

typedef EFI_STATUS(EFIAPI* EFI_SEND_FORM2)(IN CONST EFI_FORM_BROWSER2_PROTOCOL* This, IN EFI_HII_HANDLE* Handle,
                                           IN UINTN HandleCount, IN EFI_GUID* FormSetGuid OPTIONAL,
                                           IN EFI_FORM_ID FormId OPTIONAL,
                                           IN CONST EFI_SCREEN_DESCRIPTOR* ScreenDimensions OPTIONAL,
                                           OUT EFI_BROWSER_ACTION_REQUEST* ActionRequest OPTIONAL);
typedef EFI_STATUS(EFIAPI* EFI_BROWSER_CALLBACK2)(IN CONST EFI_FORM_BROWSER2_PROTOCOL* This,
                                                  IN OUT UINTN* ResultsDataSize, IN OUT EFI_STRING ResultsData,
                                                  IN BOOLEAN RetrieveData, IN EFI_GUID* VariableGuid OPTIONAL,
                                                  IN CONST CHAR16* VariableName OPTIONAL);

struct EFI_FORM_BROWSER2_PROTOCOL {
  EFI_SEND_FORM2 SendForm;
  EFI_BROWSER_CALLBACK2 BrowserCallback;
};

static_assert(sizeof(EFI_SCREEN_DESCRIPTOR) == 32, "screen descriptor layout");
static_assert(sizeof(EFI_FORM_BROWSER2_PROTOCOL) == 16, "form browser protocol size");
