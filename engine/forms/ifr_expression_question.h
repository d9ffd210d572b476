// Question values for the IFR expression evaluator: reading and writing a
// question's value by question id and page, the page of a formset GUID, the
// variable of a varstore id, and the hook through which tests (or a caller
// with values of its own) supply question values.
#pragma once

#include "engine/forms/control_record.h"
#include "engine/forms/ifr_expression_value.h"
#include "uefi/hii/hii_types.h"

// Asked first by QuestionValueById when set: EFI_SUCCESS with *Value gives
// the value, EFI_NOT_FOUND passes on to the page search, any other status
// fails the read.
typedef EFI_STATUS (*IFR_QUESTION_VALUE_SOURCE)(UINT16 QuestionId, UINT16 PageId, IFR_VALUE* Value);
extern IFR_QUESTION_VALUE_SOURCE gIfrQuestionValueSource;

// The value of question QuestionId: the controls of PageId first (a check
// record of type 9 or 22 matches only while it is the check being
// evaluated, another control when no check is or when its condition is the
// check), then every page with the same HII handle. A control with an
// opcode gives min(width, 8) bytes at its VarStoreInfo offset, typed by its
// opcode (a STRING question: a string of its stored text); a check record
// gives the value of the question that owns it when its expression holds
// THIS. A question found nowhere gives 0 of type UINT64.
// @retval EFI_SUCCESS           *Value is set.
// @retval EFI_NOT_FOUND         The page has no formset (handle 0) or does
//                               not exist.
// @retval EFI_UNSUPPORTED       A check record whose expression lacks THIS.
// @retval EFI_NOT_STARTED       The owning STRING question holds no text.
// @retval EFI_VOLUME_CORRUPTED  The question opcode is shorter than its fields.
// @retval others                As ReadVariableSlice.
EFI_STATUS QuestionValueById(UINT16 QuestionId, UINT16 PageId, IFR_VALUE* Value);

// Writes min(width, 8) bytes of Value to the question found as for
// QuestionValueById (WriteVariableSlice).
// @retval EFI_NOT_FOUND    No page, or no such question.
// @retval EFI_UNSUPPORTED  The control has no opcode.
EFI_STATUS QuestionStoreById(UINT16 QuestionId, UINT16 PageId, const IFR_VALUE* Value);

// The first page whose formset-class GUID is Guid.
// @retval EFI_INVALID_PARAMETER  None (or a null argument).
EFI_STATUS FindPageByFormsetGuid(const EFI_GUID* Guid, UINT16* PageId);

// The variable with VarstoreId whose record belongs to Handle.
// @retval EFI_NOT_FOUND  None.
EFI_STATUS FindVariableForVarstore(UINT16 VarstoreId, UINT64 Handle, UINTN* Index);

// The storage of a question opcode: value type, width in bytes and offset.
// @retval EFI_VOLUME_CORRUPTED  The opcode is shorter than its fields.
EFI_STATUS IfrQuestionStorage(const CONTROL_RECORD* Control, UINT8* Type, UINTN* Width, UINTN* Offset);
