// What the opcode families of the IFR expression evaluator share: the
// state of one evaluation, the operand helpers and the handler of each
// family.
#pragma once

#include "engine/forms/control_record.h"
#include "engine/forms/ifr_expression_stack.h"

struct IFR_EVAL {
  const CONTROL_RECORD* Context;
  IFR_VALUE_STACK* Operands;
  const UINT8* RegionStart;  // the buffer the expression lies in
  const UINT8* RegionEnd;
  UINTN RuleDepth;  // rule evaluations around this one
};

inline EFI_HII_HANDLE IfrEvalHandle(const IFR_EVAL* Eval) {
  return reinterpret_cast<EFI_HII_HANDLE>(static_cast<UINTN>(Eval->Context->HiiHandle));
}

// One opcode: reads its fields from Op (Length bytes, at least the
// opcode's minimum), pops its operands and writes the value to push.
typedef EFI_STATUS (*IFR_OPCODE_HANDLER)(IFR_EVAL* Eval, const UINT8* Op, UINTN Length, IFR_VALUE* Result);

// Operand helpers: pop one value; pop one of a required kind (a wrong type
// gives TypeError).
EFI_STATUS IfrPop(IFR_EVAL* Eval, IFR_VALUE* Value);
EFI_STATUS IfrPopInteger(IFR_EVAL* Eval, UINT64* Number, EFI_STATUS TypeError);
EFI_STATUS IfrPopStringText(IFR_EVAL* Eval, CHAR16** Text, EFI_STATUS TypeError, EFI_STATUS Missing);
// Stores Text as a new string of the evaluation's package list.
EFI_STATUS IfrResultText(IFR_EVAL* Eval, const CHAR16* Text, IFR_VALUE* Result);

inline UINT16 IfrReadU16(const UINT8* P) { return static_cast<UINT16>(P[0] | (P[1] << 8)); }
inline UINT32 IfrReadU32(const UINT8* P) {
  return static_cast<UINT32>(P[0]) | (static_cast<UINT32>(P[1]) << 8) | (static_cast<UINT32>(P[2]) << 16) |
         (static_cast<UINT32>(P[3]) << 24);
}
inline UINT64 IfrReadU64(const UINT8* P) {
  return static_cast<UINT64>(IfrReadU32(P)) | (static_cast<UINT64>(IfrReadU32(P + 4)) << 32);
}

// Arithmetic and logic (ifr_expression_arith.cpp).
EFI_STATUS IfrEvalConstant(IFR_EVAL*, const UINT8*, UINTN, IFR_VALUE*);
EFI_STATUS IfrEvalDup(IFR_EVAL*, const UINT8*, UINTN, IFR_VALUE*);
EFI_STATUS IfrEvalLogic(IFR_EVAL*, const UINT8*, UINTN, IFR_VALUE*);
EFI_STATUS IfrEvalCompare(IFR_EVAL*, const UINT8*, UINTN, IFR_VALUE*);
EFI_STATUS IfrEvalBinary(IFR_EVAL*, const UINT8*, UINTN, IFR_VALUE*);
EFI_STATUS IfrEvalBitwiseNot(IFR_EVAL*, const UINT8*, UINTN, IFR_VALUE*);
EFI_STATUS IfrEvalConditional(IFR_EVAL*, const UINT8*, UINTN, IFR_VALUE*);
// Left op Right for the binary operators BITWISE_AND to MODULO.
// @retval EFI_INVALID_PARAMETER  Division or remainder by zero.
EFI_STATUS IfrBinaryArithmetic(UINT8 Opcode, UINT64 Left, UINT64 Right, UINT64* Result);
BOOLEAN IfrIsBinaryArithmetic(UINT8 Opcode);
BOOLEAN IfrIsComparison(UINT8 Opcode);
// Order (from IfrCompareValues) under a comparison opcode.
BOOLEAN IfrComparisonHolds(UINT8 Opcode, INTN Order);

// String operations (ifr_expression_string_ops.cpp).
EFI_STATUS IfrEvalCaseChange(IFR_EVAL*, const UINT8*, UINTN, IFR_VALUE*);
EFI_STATUS IfrEvalMatch(IFR_EVAL*, const UINT8*, UINTN, IFR_VALUE*);
EFI_STATUS IfrEvalMid(IFR_EVAL*, const UINT8*, UINTN, IFR_VALUE*);
EFI_STATUS IfrEvalFind(IFR_EVAL*, const UINT8*, UINTN, IFR_VALUE*);
EFI_STATUS IfrEvalToken(IFR_EVAL*, const UINT8*, UINTN, IFR_VALUE*);
EFI_STATUS IfrEvalSpan(IFR_EVAL*, const UINT8*, UINTN, IFR_VALUE*);
EFI_STATUS IfrEvalCatenate(IFR_EVAL*, const UINT8*, UINTN, IFR_VALUE*);
EFI_STATUS IfrEvalLength(IFR_EVAL*, const UINT8*, UINTN, IFR_VALUE*);
EFI_STATUS IfrEvalStringRef(IFR_EVAL*, const UINT8*, UINTN, IFR_VALUE*);

// Conversions (ifr_expression_convert.cpp).
EFI_STATUS IfrEvalToUint(IFR_EVAL*, const UINT8*, UINTN, IFR_VALUE*);
EFI_STATUS IfrEvalToString(IFR_EVAL*, const UINT8*, UINTN, IFR_VALUE*);
EFI_STATUS IfrEvalToBoolean(IFR_EVAL*, const UINT8*, UINTN, IFR_VALUE*);

// Question and rule references (ifr_expression_refs.cpp).
EFI_STATUS IfrEvalEqIdVal(IFR_EVAL*, const UINT8*, UINTN, IFR_VALUE*);
EFI_STATUS IfrEvalEqIdId(IFR_EVAL*, const UINT8*, UINTN, IFR_VALUE*);
EFI_STATUS IfrEvalEqIdValList(IFR_EVAL*, const UINT8*, UINTN, IFR_VALUE*);
EFI_STATUS IfrEvalQuestionRef(IFR_EVAL*, const UINT8*, UINTN, IFR_VALUE*);
EFI_STATUS IfrEvalRuleRef(IFR_EVAL*, const UINT8*, UINTN, IFR_VALUE*);

// Evaluations may nest (a question-value source that evaluates, a rule):
// the outermost one works on the module-wide operand stack and starts the
// scratch store, a nested one on Own (empty, freed by IfrLeaveEvaluation).
// @retval EFI_ABORTED  Nested deeper than kIfrMaxRuleDepth.
EFI_STATUS IfrEnterEvaluation(IFR_VALUE_STACK* Own, IFR_VALUE_STACK** Stack);
VOID IfrLeaveEvaluation(IFR_VALUE_STACK* Own);

// The buffer that holds Address: the region of the evaluation under way
// when it holds it, else the forms package of a loaded formset.
// @retval EFI_NOT_FOUND  Neither holds it.
EFI_STATUS IfrRegionFor(const UINT8* Address, const UINT8** Start, const UINT8** End);

// Runs the opcodes from Position until the END that closes the scope the
// walk starts in; *Consumed counts the bytes with that END (an unknown
// opcode ends the walk uncounted). The result is the one operand left.
EFI_STATUS IfrRunExpression(IFR_EVAL* Eval, const UINT8* Position, UINTN* Consumed, IFR_VALUE* Result);
