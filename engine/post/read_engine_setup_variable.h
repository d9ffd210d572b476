// Reading VIRERIDivev, the engine's own variable (the two setup passwords
// and the quiet-boot byte), for the power-on screen and the password code:
// the cached current image when it is whole, else the stored value.
#pragma once

#include "uefi/uefi_base.h"

// A new pool copy of VIRERIDivev (variable #5; the caller frees it). When
// the variable list holds more than five variables, the cached current image
// is taken if it is 81 bytes; otherwise the stored value is read.
// @retval EFI_SUCCESS            *Record and *Size written (Size may be
//                                below 81 for a short stored value).
// @retval EFI_INVALID_PARAMETER  Record or Size is null.
// @retval EFI_NOT_FOUND          No variable list, or the variable cannot
//                                be read or is empty (nothing written).
EFI_STATUS ReadEngineSetupVariable(UINT8** Record, UINTN* Size);
