// The Form Browser 2 service's methods whose own code is not built yet. Each
// counts its runs (tests read the counts) and returns EFI_UNSUPPORTED. Real
// code replaces an entry here.
#pragma once

#include "uefi/hii/hii_types.h"
#include "uefi/protocol/form_browser2.h"
#include "uefi/uefi_base.h"

struct FORM_BROWSER_PLACEHOLDER_RUNS {
  UINTN SendForm;
  UINTN BrowserCallback;
};
extern FORM_BROWSER_PLACEHOLDER_RUNS gFormBrowserPlaceholderRuns;

EFI_STATUS EFIAPI SendForm(IN CONST EFI_FORM_BROWSER2_PROTOCOL* This, IN EFI_HII_HANDLE* Handle,
                           IN UINTN HandleCount, IN EFI_GUID* FormSetGuid OPTIONAL, IN EFI_FORM_ID FormId OPTIONAL,
                           IN CONST EFI_SCREEN_DESCRIPTOR* ScreenDimensions OPTIONAL,
                           OUT EFI_BROWSER_ACTION_REQUEST* ActionRequest OPTIONAL);
EFI_STATUS EFIAPI BrowserCallback(IN CONST EFI_FORM_BROWSER2_PROTOCOL* This, IN OUT UINTN* ResultsDataSize,
                                  IN OUT EFI_STRING ResultsData, IN BOOLEAN RetrieveData,
                                  IN EFI_GUID* VariableGuid OPTIONAL, IN CONST CHAR16* VariableName OPTIONAL);
