// Question accessors: the string ids, limits, widths and storage offsets
// of IFR question opcodes, a control's storage width, the option lists of
// one-of, checkbox and ordered-list questions, the value a SUPPRESS_IF
// compares with, and the search for a question on a page.
#pragma once

#include "engine/forms/control_record.h"
#include "engine/forms/ifr_walk.h"
#include "uefi/hii/hii_types.h"
#include "uefi/hii/ifr.h"

// The page whose formset resolves name/value stores in QuestionVarOffset;
// the default builder sets it page by page.
extern UINTN gCurrentPageIndex;

// Little-endian fields of an opcode (the caller checks the length).
inline UINT16 QuestionRead16(const UINT8* Op, UINTN Offset) {
  return static_cast<UINT16>(Op[Offset] | (Op[Offset + 1] << 8));
}
UINT64 QuestionReadNumber(const UINT8* Op, UINTN Offset, UINTN Size);
// The end of the forms package of a loaded formset that holds Op; null
// when none does (the walks are then bounded by their opcode count only).
const UINT8* QuestionStreamEnd(const UINT8* Op);
// True when the opcode at Op lies whole before End (null End: any opcode of
// at least 2 bytes).
BOOLEAN QuestionOpFits(const UINT8* Op, const UINT8* End);
// The opcode after the scope that Op opens (Op's own end when it opens
// none); null for a malformed length on the way.
const UINT8* QuestionSkipScope(const UINT8* Op);
// The address of a control's opcode or condition.
inline const UINT8* ControlOpcode(const CONTROL_RECORD* Control) {
  return reinterpret_cast<const UINT8*>(static_cast<UINTN>(Control->Opcode));
}
inline const UINT8* ControlConditions(const CONTROL_RECORD* Control) {
  return reinterpret_cast<const UINT8*>(static_cast<UINTN>(Control->Condition));
}

// Opcode accessors: 0 for opcodes they do not know (and for null).
UINT16 QuestionHelpToken(const UINT8* Opcode);
UINT16 QuestionPromptToken(const UINT8* Opcode);
UINT16 StatementTitleToken(const UINT8* Opcode);
UINT64 QuestionMinimum(const UINT8* Opcode);
UINT64 QuestionMaximum(const UINT8* Opcode);
UINT64 QuestionStep(const UINT8* Opcode);
// Storage width in bytes: ONE_OF and NUMERIC by their size bits, CHECKBOX
// 1, PASSWORD and STRING MaxSize x 2, DATE 4, TIME 3.
UINTN QuestionValueWidth(const UINT8* Opcode);
// VarStoreInfo of a question; 0 for a name/value store of the current
// page's formset (gCurrentPageIndex: the default builder's page walk).
UINT16 QuestionVarOffset(const UINT8* Opcode);
// The same resolved through page PageId's formset.
UINT16 QuestionVarOffsetOnPage(const UINT8* Opcode, UINTN PageId);
// The offset of a control's value in its variable, resolved through the
// control's own page: 0 for a question of a name/value store (each name is
// a variable of its own), else its VarStoreInfo.
UINT16 ControlVarOffset(const CONTROL_RECORD* Control);
// True for the opcodes that carry a question header.
BOOLEAN IsQuestionOpcode(UINT8 Op);

// By control type: text 2, date 4, time 3, one-of, checkbox, numeric,
// password and string QuestionValueWidth, ordered list MaxContainers.
UINTN ControlStorageWidth(const CONTROL_RECORD* Control);

// The options of a one-of, checkbox or ordered-list control: *Prompts
// (string ids) and *Values (64-bit) are released when set and allocated
// anew (the caller frees them); a checkbox gives "Disabled" 0 and
// "Enabled" 1 of the engine's package (*Handle EngineHiiHandle).
// @retval EFI_SUCCESS           *Count options.
// @retval EFI_INVALID_PARAMETER A pointer is null.
// @retval EFI_OUT_OF_RESOURCES  No pool for the arrays.
EFI_STATUS QuestionGetOptions(CONTROL_RECORD* Control, EFI_HII_HANDLE* Handle, UINT16** Prompts, UINT64** Values,
                              UINTN* Count, BOOLEAN* HasCallback, UINT16* QuestionId);
// The ONE_OF_OPTIONs in the question's scope that no SUPPRESS_IF hides,
// appended to *Prompts and *Values (*Capacity entries, grown by 10).
EFI_STATUS QuestionCollectOptions(CONTROL_RECORD* Control, UINT16** Prompts, UINT64** Values, UINTN* Count,
                                  UINTN* Capacity);
// The value type of the first shown option and its size (1 and 2 bytes, 2
// and 4, 3 and 8, otherwise 0 and 1).
VOID QuestionFirstOptionType(CONTROL_RECORD* Control, UINT8* Type, UINTN* Size);
// The number of options QuestionCollectOptions would give (no allocation).
UINTN ControlOptionCount(CONTROL_RECORD* Control);
// The string ids of the checkbox options in the engine's package.
constexpr EFI_STRING_ID kStringDisabled = 0x0006;  // STR_DISABLED
constexpr EFI_STRING_ID kStringEnabled = 0x02D0;  // STR_ENABLED

// The value that the last SUPPRESS_IF around Opcode (inside SuppressIf's
// scope) compares with through EQ_ID_VAL; -1 when there is none.
INTN SuppressIfCompareValue(const UINT8* SuppressIf, const UINT8* Opcode);

// The position of the first control of the page whose question opcode has
// QuestionId.
// @retval EFI_NOT_FOUND  None (or no such page).
EFI_STATUS PageFindQuestionControl(UINTN PageIndex, UINT16 QuestionId, UINTN* Position);
