// Routines of the power-on screen, the POST flow, the passwords and the
// Form Browser 2 service whose own code is not built yet, in one place.
// Each counts its runs (tests read the counts) and returns the neutral value
// its caller expects: EFI_UNSUPPORTED for a protocol method, nothing for the
// screen routines. Real code replaces an entry here.
#pragma once

#include "uefi/hii/hii_types.h"
#include "uefi/protocol/form_browser2.h"
#include "uefi/uefi_base.h"

struct POST_PLACEHOLDER_RUNS {
  UINTN GetPasswordState;
  UINTN SendForm;
  UINTN BrowserCallback;
  UINTN PostPopups;  // every popup, message and progress method of the POST manager
};
extern POST_PLACEHOLDER_RUNS gPostPlaceholderRuns;

// 0 no password, 1 user only, 2 administrator only, 3 both.
UINT8 GetPasswordState();


// Form Browser 2.
EFI_STATUS EFIAPI SendForm(IN CONST EFI_FORM_BROWSER2_PROTOCOL* This, IN EFI_HII_HANDLE* Handle,
                           IN UINTN HandleCount, IN EFI_GUID* FormSetGuid OPTIONAL, IN EFI_FORM_ID FormId OPTIONAL,
                           IN CONST EFI_SCREEN_DESCRIPTOR* ScreenDimensions OPTIONAL,
                           OUT EFI_BROWSER_ACTION_REQUEST* ActionRequest OPTIONAL);
EFI_STATUS EFIAPI BrowserCallback(IN CONST EFI_FORM_BROWSER2_PROTOCOL* This, IN OUT UINTN* ResultsDataSize,
                                  IN OUT EFI_STRING ResultsData, IN BOOLEAN RetrieveData,
                                  IN EFI_GUID* VariableGuid OPTIONAL, IN CONST CHAR16* VariableName OPTIONAL);
