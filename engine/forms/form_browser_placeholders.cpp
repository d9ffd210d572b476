// Placeholders of the Form Browser 2 service: see form_browser_placeholders.h.
#include "engine/forms/form_browser_placeholders.h"

// Answers two methods of the Form Browser 2 protocol with an error status, raising a separate
// counter for each in one shared record.
FORM_BROWSER_PLACEHOLDER_RUNS gFormBrowserPlaceholderRuns = {};

// Reads none of its arguments and leaves ActionRequest unwritten.
EFI_STATUS EFIAPI SendForm(IN CONST EFI_FORM_BROWSER2_PROTOCOL* This, IN EFI_HII_HANDLE* Handle,
                           IN UINTN HandleCount, IN EFI_GUID* FormSetGuid, IN EFI_FORM_ID FormId,
                           IN CONST EFI_SCREEN_DESCRIPTOR* ScreenDimensions,
                           OUT EFI_BROWSER_ACTION_REQUEST* ActionRequest) {
  ++gFormBrowserPlaceholderRuns.SendForm;
  return EFI_UNSUPPORTED;
}

// Buffer and size stay as the caller set them, so the status is the whole answer.
EFI_STATUS EFIAPI BrowserCallback(IN CONST EFI_FORM_BROWSER2_PROTOCOL* This, IN OUT UINTN* ResultsDataSize,
                                  IN OUT EFI_STRING ResultsData, IN BOOLEAN RetrieveData,
                                  IN EFI_GUID* VariableGuid, IN CONST CHAR16* VariableName) {
  ++gFormBrowserPlaceholderRuns.BrowserCallback;
  return EFI_UNSUPPORTED;
}
