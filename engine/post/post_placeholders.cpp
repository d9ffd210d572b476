// Placeholders of routines not built yet: see post_placeholders.h.
#include "engine/post/post_placeholders.h"

#include "engine/core/driver_globals.h"
#include "engine/post/power_on_screen.h"
#include "uefi/protocol/console_control.h"

POST_PLACEHOLDER_RUNS gPostPlaceholderRuns = {};

UINT8 GetPasswordState() {
  ++gPostPlaceholderRuns.GetPasswordState;
  return 0;
}

EFI_STATUS EFIAPI SendForm(IN CONST EFI_FORM_BROWSER2_PROTOCOL* This, IN EFI_HII_HANDLE* Handle,
                           IN UINTN HandleCount, IN EFI_GUID* FormSetGuid, IN EFI_FORM_ID FormId,
                           IN CONST EFI_SCREEN_DESCRIPTOR* ScreenDimensions,
                           OUT EFI_BROWSER_ACTION_REQUEST* ActionRequest) {
  ++gPostPlaceholderRuns.SendForm;
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI BrowserCallback(IN CONST EFI_FORM_BROWSER2_PROTOCOL* This, IN OUT UINTN* ResultsDataSize,
                                  IN OUT EFI_STRING ResultsData, IN BOOLEAN RetrieveData,
                                  IN EFI_GUID* VariableGuid, IN CONST CHAR16* VariableName) {
  ++gPostPlaceholderRuns.BrowserCallback;
  return EFI_UNSUPPORTED;
}
