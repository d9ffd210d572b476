// Constants, logic, comparisons, bitwise and arithmetic operators and
// CONDITIONAL of the IFR expression evaluator.
#include "engine/core/pool_memory.h"
#include "engine/forms/ifr_expression.h"
#include "engine/forms/ifr_expression_internal.h"

// Implements the opcodes that need only constants and the operand stack. The operators pop their
// operands, the right one first, and leave the answer in *Result for IfrRunExpression to push; an
// operand of the wrong type fails the whole evaluation. IfrComparisonHolds and IfrBinaryArithmetic
// work on plain numbers, apart from the stack. The one global written here is gTrueSeen.
EFI_STATUS IfrEvalConstant(IFR_EVAL* Eval, const UINT8* Op, UINTN Length, IFR_VALUE* Result) {
  (VOID) Eval;
  (VOID) Length;
  switch (EfiIfrOpCode(Op)) {
    case EFI_IFR_UINT8_OP: IfrSetNumber(Result, IFR_TYPE_UINT8, Op[2]); break;
    case EFI_IFR_UINT16_OP: IfrSetNumber(Result, IFR_TYPE_UINT16, IfrReadU16(Op + 2)); break;
    case EFI_IFR_UINT32_OP: IfrSetNumber(Result, IFR_TYPE_UINT32, IfrReadU32(Op + 2)); break;
    case EFI_IFR_UINT64_OP: IfrSetNumber(Result, IFR_TYPE_UINT64, IfrReadU64(Op + 2)); break;
    case EFI_IFR_TRUE_OP:
      IfrSetBoolean(Result, TRUE);
      // Records that the opcode was met, not that the expression is true: TRUE followed by NOT
      // yields FALSE and still sets it. Nothing here clears it.
      gTrueSeen = TRUE;
      break;
    case EFI_IFR_FALSE_OP: IfrSetBoolean(Result, FALSE); break;
    case EFI_IFR_ZERO_OP: IfrSetNumber(Result, IFR_TYPE_UINT8, 0); break;
    case EFI_IFR_ONE_OP: IfrSetNumber(Result, IFR_TYPE_UINT8, 1); break;
    case EFI_IFR_ONES_OP: IfrSetNumber(Result, IFR_TYPE_UINT64, ~static_cast<UINT64>(0)); break;
    case EFI_IFR_VERSION_OP: IfrSetNumber(Result, IFR_TYPE_UINT16, kIfrExpressionVersion); break;
    // Succeeds with a value that has no number; an operator such as AND then refuses it by its
    // type.
    case EFI_IFR_UNDEFINED_OP: IfrSetEmpty(Result, IFR_TYPE_OTHER); break;
    default: return EFI_UNSUPPORTED;
  }
  return EFI_SUCCESS;
}

EFI_STATUS IfrEvalDup(IFR_EVAL* Eval, const UINT8* Op, UINTN Length, IFR_VALUE* Result) {
  (VOID) Op;
  (VOID) Length;
  IFR_VALUE Top;
  EFI_STATUS Status = IfrPop(Eval, &Top);
  if (EFI_ERROR(Status)) return Status;
  // Puts the popped value back; the walk pushes *Result as the second copy, so a stack of 7
  // becomes 7, 7.
  Status = IfrStackPush(Eval->Operands, &Top);
  if (EFI_ERROR(Status)) return Status;
  MemCopy(Result, &Top, sizeof Top);
  return EFI_SUCCESS;
}

EFI_STATUS IfrEvalLogic(IFR_EVAL* Eval, const UINT8* Op, UINTN Length, IFR_VALUE* Result) {
  (VOID) Length;
  IFR_VALUE Right;
  EFI_STATUS Status = IfrPop(Eval, &Right);
  if (EFI_ERROR(Status)) return Status;
  if (Right.Type != IFR_TYPE_BOOLEAN) return EFI_INVALID_PARAMETER;
  UINT8 Opcode = EfiIfrOpCode(Op);
  // NOT must return before the second pop, which would take an operand that belongs to a later
  // operator.
  if (Opcode == EFI_IFR_NOT_OP) {
    IfrSetBoolean(Result, !IfrValueBoolean(&Right));
    return EFI_SUCCESS;
  }
  IFR_VALUE Left;
  Status = IfrPop(Eval, &Left);
  if (EFI_ERROR(Status)) return Status;
  if (Left.Type != IFR_TYPE_BOOLEAN) return EFI_INVALID_PARAMETER;
  BOOLEAN A = IfrValueBoolean(&Left);
  BOOLEAN B = IfrValueBoolean(&Right);
  // Both sides were evaluated before this opcode, so there is no short circuit. Whatever is not
  // AND counts as OR, which holds for the opcodes the table sends here.
  IfrSetBoolean(Result, Opcode == EFI_IFR_AND_OP ? (A && B) : (A || B));
  return EFI_SUCCESS;
}

// Relies on the six comparison opcodes having consecutive numbers.
BOOLEAN IfrIsComparison(UINT8 Opcode) { return Opcode >= EFI_IFR_EQUAL_OP && Opcode <= EFI_IFR_LESS_EQUAL_OP; }

// Order is the left value against the right: negative for 3 against 5, so LESS_THAN holds and
// GREATER_EQUAL does not.
BOOLEAN IfrComparisonHolds(UINT8 Opcode, INTN Order) {
  switch (Opcode) {
    case EFI_IFR_EQUAL_OP: return Order == 0;
    case EFI_IFR_NOT_EQUAL_OP: return Order != 0;
    case EFI_IFR_GREATER_THAN_OP: return Order > 0;
    case EFI_IFR_GREATER_EQUAL_OP: return Order >= 0;
    case EFI_IFR_LESS_THAN_OP: return Order < 0;
    case EFI_IFR_LESS_EQUAL_OP: return Order <= 0;
    default: return FALSE;
  }
}

EFI_STATUS IfrEvalCompare(IFR_EVAL* Eval, const UINT8* Op, UINTN Length, IFR_VALUE* Result) {
  (VOID) Length;
  IFR_VALUE Right;
  IFR_VALUE Left;
  EFI_STATUS Status = IfrPop(Eval, &Right);
  if (EFI_ERROR(Status)) return Status;
  // Only the right type is checked here; the left one is passed on to IfrCompareValues.
  if (Right.Type > IFR_TYPE_BOOLEAN && Right.Type != IFR_TYPE_STRING) return EFI_INVALID_PARAMETER;
  Status = IfrPop(Eval, &Left);
  if (EFI_ERROR(Status)) return Status;
  INTN Order = 0;
  Status = IfrCompareValues(&Left, &Right, IfrEvalHandle(Eval), &Order);
  if (EFI_ERROR(Status)) return Status;
  IfrSetBoolean(Result, IfrComparisonHolds(EfiIfrOpCode(Op), Order));
  return EFI_SUCCESS;
}

BOOLEAN IfrIsBinaryArithmetic(UINT8 Opcode) {
  // BITWISE_NOT lies inside this range but takes a single operand.
  return Opcode >= EFI_IFR_BITWISE_AND_OP && Opcode <= EFI_IFR_MODULO_OP && Opcode != EFI_IFR_BITWISE_NOT_OP;
}

EFI_STATUS IfrBinaryArithmetic(UINT8 Opcode, UINT64 Left, UINT64 Right, UINT64* Result) {
  // Multiply, divide and modulo use only the low 32 bits of the right operand: dividing by
  // 0x100000002 divides by 2, and 0x100000000 counts as zero.
  UINT64 Low = Right & 0xFFFFFFFFULL;
  switch (Opcode) {
    case EFI_IFR_BITWISE_AND_OP: *Result = Left & Right; break;
    case EFI_IFR_BITWISE_OR_OP: *Result = Left | Right; break;
    // The mask keeps the count below 64, since a larger shift is undefined in C++; a count of 64
    // therefore shifts by 0.
    case EFI_IFR_SHIFT_LEFT_OP: *Result = Left << (Right & 63); break;
    case EFI_IFR_SHIFT_RIGHT_OP: *Result = Left >> (Right & 63); break;
    case EFI_IFR_ADD_OP: *Result = Left + Right; break;
    // Unsigned arithmetic wraps: 0 - 1 gives all ones.
    case EFI_IFR_SUBTRACT_OP: *Result = Left - Right; break;
    case EFI_IFR_MULTIPLY_OP: *Result = Left * Low; break;
    case EFI_IFR_DIVIDE_OP:
    case EFI_IFR_MODULO_OP:
      if (Low == 0) return EFI_INVALID_PARAMETER;  // fails the evaluation instead of trapping
      *Result = Opcode == EFI_IFR_DIVIDE_OP ? Left / Low : Left % Low;
      break;
    default: return EFI_UNSUPPORTED;
  }
  return EFI_SUCCESS;
}

EFI_STATUS IfrEvalBinary(IFR_EVAL* Eval, const UINT8* Op, UINTN Length, IFR_VALUE* Result) {
  (VOID) Length;
  IFR_VALUE Right;
  IFR_VALUE Left;
  EFI_STATUS Status = IfrPop(Eval, &Right);
  if (EFI_ERROR(Status)) return Status;
  Status = IfrPop(Eval, &Left);
  if (EFI_ERROR(Status)) return Status;
  if (!IfrIsScalar(Left.Type) || !IfrIsScalar(Right.Type)) return EFI_INVALID_PARAMETER;
  UINT64 Number = 0;
  Status = IfrBinaryArithmetic(EfiIfrOpCode(Op), IfrValueNumber(&Left), IfrValueNumber(&Right), &Number);
  if (EFI_ERROR(Status)) return Status;
  // The result is 64 bits wide whatever the operands were, so UINT8 255 plus UINT8 1 is 256.
  IfrSetNumber(Result, IFR_TYPE_UINT64, Number);
  return EFI_SUCCESS;
}

EFI_STATUS IfrEvalBitwiseNot(IFR_EVAL* Eval, const UINT8* Op, UINTN Length, IFR_VALUE* Result) {
  (VOID) Op;
  (VOID) Length;
  IFR_VALUE Value;
  EFI_STATUS Status = IfrPop(Eval, &Value);
  if (EFI_ERROR(Status)) return Status;
  if (!IfrIsScalar(Value.Type)) return EFI_INVALID_PARAMETER;
  // Inverts all 64 bits: a UINT8 of 0 becomes 64 ones, not 0xFF.
  IfrSetNumber(Result, IFR_TYPE_UINT64, ~IfrValueNumber(&Value));
  return EFI_SUCCESS;
}

EFI_STATUS IfrEvalConditional(IFR_EVAL* Eval, const UINT8* Op, UINTN Length, IFR_VALUE* Result) {
  (VOID) Op;
  (VOID) Length;
  IFR_VALUE Top;
  IFR_VALUE Middle;
  IFR_VALUE Condition;
  // The condition was pushed first and so comes off last. With TRUE, 1, 2 on the stack the result
  // is 2; with FALSE, 1, 2 it is 1.
  EFI_STATUS Status = IfrPop(Eval, &Top);
  if (!EFI_ERROR(Status)) Status = IfrPop(Eval, &Middle);
  if (!EFI_ERROR(Status)) Status = IfrPop(Eval, &Condition);
  if (EFI_ERROR(Status)) return Status;
  if (Condition.Type != IFR_TYPE_BOOLEAN) return EFI_INVALID_PARAMETER;
  MemCopy(Result, IfrValueBoolean(&Condition) ? &Top : &Middle, sizeof *Result);
  return EFI_SUCCESS;
}
