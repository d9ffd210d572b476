// What a control's suppress or gray-out condition tests: the variable of
// the question it compares, the comparison whose variable the setup
// database lists by GUID (with the record of that list), the value it
// compares with; and the copy of a control's conditions and question opcode
// that the builders of option lists extend.
#pragma once

#include "engine/forms/control_record.h"
#include "engine/forms/special_control_record.h"

// The value ControlConditionValue gives when there is no comparison.
constexpr UINT16 kNoConditionValue = 0xFFFE;

// The variable index of the question that the control's first condition
// compares: the condition must be SUPPRESS_IF or GRAY_OUT_IF, optionally
// followed by NOT, then EQ_ID_VAL or EQ_ID_VAL_LIST. The question is looked
// for among the controls of the control's own page, then of every other
// page with the same HII handle. 0 when there is none.
UINTN ControlConditionVariable(const CONTROL_RECORD* Control);

// The first EQ_ID_VAL or EQ_ID_VAL_LIST of the control's first condition
// scope when the variable *VariableIndex (the one that scope compares) is
// listed, by its GUID, in the setup database's GUID-keyed list; *ListEntry
// then receives the listed record. When it is not listed, each further
// condition scope before the question opcode is tried the same way, with
// its own variable (*VariableIndex is updated). Null, with *ListEntry null,
// when none matches.
const UINT8* ControlConditionCompareOp(const CONTROL_RECORD* Control, UINTN* VariableIndex,
                                       const SPECIAL_CONTROL_RECORD** ListEntry);

// ControlConditionVariable, then ControlConditionCompareOp: the value of
// the EQ_ID_VAL, the first value of the EQ_ID_VAL_LIST; kNoConditionValue
// when there is no such comparison.
UINT16 ControlConditionValue(const CONTROL_RECORD* Control, const SPECIAL_CONTROL_RECORD** ListEntry);

// The special-control record that the control's condition names, and the
// variable whose question that comparison tests (*ListVariable): for a
// list-type control the variable whose first 16-bit value counts its
// entries (11 and 12 boot options, 22 driver options). Null, with
// *ListVariable 0, when the condition names none.
const SPECIAL_CONTROL_RECORD* ControlSpecialList(const CONTROL_RECORD* Control, UINTN* ListVariable);

// Makes Value the value that the control's special comparison compares
// with (EQ_ID_VAL: its value; EQ_ID_VAL_LIST: its first value), so that
// ControlConditionValue gives it. Only a private copy of the conditions is
// written (ControlExpandOpcodes, the entry copies of list rows): FALSE,
// with nothing written, when the comparison lies in a loaded forms package
// or there is none.
BOOLEAN ControlConditionSetValue(CONTROL_RECORD* Control, UINT16 Value);

// Copies the control's condition opcodes and its question opcode (its own
// length) into a new pool block with room for Count more 28-byte opcodes
// and 40 bytes beyond, points the control's condition and opcode at the
// copy and returns the copied question opcode (the builders append their
// options behind it); null without an opcode or pool. The block starts at
// the control's new condition address (its opcode when it has none) and is
// registered as an expression block: its owner unregisters and frees it.
UINT8* ControlExpandOpcodes(UINTN Count, CONTROL_RECORD* Control);
