// Question conditions: the condition class of a control from the IFR
// conditions around it and its access attribute, the inconsistent-if and
// no-submit-if checks with their message boxes, and the defaults that come
// from DEFAULT expressions and default stores.
#pragma once

#include "engine/forms/control_record.h"
#include "uefi/hii/hii_types.h"

// Condition classes.
constexpr UINT8 kConditionShown = 0;
constexpr UINT8 kConditionHidden = 1;
constexpr UINT8 kConditionGrayedOut = 3;
constexpr UINT8 kConditionInconsistent = 4;
constexpr UINT8 kConditionSubmitRefused = 5;

// Open condition scopes one walk keeps; a control inside more of them is
// hidden, as its conditions cannot all be weighed.
constexpr UINTN kMaxConditionScopes = 50;

// The condition class of Control.
UINT8 ControlEvalConditions(CONTROL_RECORD* Control);
// The class of a temporary record with Control's handle, page and question
// id whose conditions start at Conditions and whose opcode is Opcode.
UINT8 EvalConditionAt(const CONTROL_RECORD* Control, const UINT8* Conditions, const UINT8* Opcode);
// For SUPPRESS_IF, NO_SUBMIT_IF, INCONSISTENT_IF, GRAY_OUT_IF and
// DISABLE_IF: the bytes of the opcode and of the next opcode with its
// scope; 0 for any other opcode.
UINTN ConditionSkipLength(const UINT8* Opcode);

// The first inconsistent-if check of the page that holds is shown in an
// "Inconsistency error" box; TRUE then.
BOOLEAN PageCheckInconsistent(UINTN PageId);
// The first no-submit-if check of any page that holds is shown in a
// "Submit error" box; TRUE then (submitting is refused).
BOOLEAN SetupCheckSubmitAllowed();
// The engine's titles of those boxes.
constexpr EFI_STRING_ID kStringInconsistencyError = 0x02D7;  // STR_INCONSISTENCY_ERROR
constexpr EFI_STRING_ID kStringSubmitError = 0x02D8;         // STR_SUBMIT_ERROR

// The byte size of the question's default from its DEFAULT expression,
// written to Value (room for 128 bytes); 0 when there is none.
UINTN ControlEvalDefaultExpression(CONTROL_RECORD* Control, VOID* Value);

// Writes, for every control of Control's page, the additional default of
// default store DefaultId (and the expression default of controls flagged
// 0x40) into the current values.
// @retval EFI_UNSUPPORTED  The page has no formset.
// @retval other            The status of the last write.
EFI_STATUS PageApplyDefaultStore(CONTROL_RECORD* Control, UINT16 DefaultId);
