// BrowserCallback of the Form Browser 2 service: a driver, while one of its
// callbacks runs, reads or changes the browser's copy of one of its buffer
// stores, in configuration-string form.
#pragma once

#include "engine/forms/variable_record.h"
#include "uefi/hii/hii_types.h"
#include "uefi/protocol/form_browser2.h"

// RetrieveData TRUE: *ResultsDataSize bytes of ResultsData receive the
// store's copy as "OFFSET=0&WIDTH=...&VALUE=..." (its size with the NUL in
// *ResultsDataSize). FALSE: ResultsData holds one or more
// "OFFSET=...&WIDTH=...&VALUE=..." blocks, each written at its offset.
// No VariableGuid: the store of the callback's own context.
// @retval EFI_UNSUPPORTED       Outside a driver callback, or a name/value store.
// @retval EFI_INVALID_PARAMETER No size, data missing, an EFI store, or a
//                               block outside the store (nothing written).
// @retval EFI_NOT_FOUND         No such store, no VariableName with a GUID,
//                               or nothing to retrieve.
// @retval EFI_BUFFER_TOO_SMALL  *ResultsDataSize is the size needed.
EFI_STATUS EFIAPI BrowserCallback(IN CONST EFI_FORM_BROWSER2_PROTOCOL* This, IN OUT UINTN* ResultsDataSize,
                                  IN OUT EFI_STRING ResultsData, IN BOOLEAN RetrieveData,
                                  IN EFI_GUID* VariableGuid OPTIONAL, IN CONST CHAR16* VariableName OPTIONAL);

// The configuration string of a buffer store's copy (Data, the store's
// size): Header, then "&OFFSET=0&WIDTH=<size>", through BlockToConfig.
// @retval EFI_UNSUPPORTED  A name/value store.
EFI_STATUS BrowserRetrieveConfig(const VARIABLE_RECORD* Variable, const UINT8* Data, const CHAR16* Header,
                                 CHAR16** Result);
