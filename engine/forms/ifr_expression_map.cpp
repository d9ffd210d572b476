// The form-map evaluator: READ, WRITE and VALUE expressions of questions on
// form-map pages, over constants, arithmetic, comparisons, CONDITIONAL,
// THIS, GET, SET and MAP.
#include "engine/core/pool_memory.h"
#include "engine/forms/ifr_expression.h"
#include "engine/forms/ifr_expression_internal.h"
#include "engine/forms/ifr_expression_question.h"
#include "engine/forms/variable_slice.h"

namespace {

// The varstore id is read at bytes 2 and 3, the offset at 4 and 5 and the type at 6, so MapGetSet
// needs seven bytes before it touches any field.
constexpr UINTN kGetSetLength = 7;  // header, varstore id, offset, type

// State shared by the steps of one walk. MapRun moves Position past an opcode before running it,
// and MapLookup moves it again, past the scope it reads itself. Undefined tells
// EvalMapExpressionIn to ignore whatever operands are left.
struct MAP_WALK {
  IFR_EVAL Eval;
  const UINT8* Position;
  UINTN Depth;  // open scopes of the walk
  BOOLEAN Undefined;
};

// Checks an opcode against the region before its fields are read. The order matters: the pointer
// must lie inside before Room is computed, and two header bytes must be there before the length is
// read. With 3 bytes left, an opcode claiming 4 fails as corrupted. *Length is written only on
// success.
EFI_STATUS OpcodeLength(const MAP_WALK* Walk, const UINT8* Position, UINTN* Length) {
  if (Position < Walk->Eval.RegionStart || Position >= Walk->Eval.RegionEnd) return EFI_VOLUME_CORRUPTED;
  UINTN Room = static_cast<UINTN>(Walk->Eval.RegionEnd - Position);
  if (Room < sizeof(EFI_IFR_OP_HEADER)) return EFI_VOLUME_CORRUPTED;
  UINTN OpLength = EfiIfrOpLength(Position);
  if (OpLength < sizeof(EFI_IFR_OP_HEADER) || OpLength > Room) return EFI_VOLUME_CORRUPTED;
  *Length = OpLength;
  return EFI_SUCCESS;
}

// Relies on the four number opcodes, UINT8 to UINT64, having consecutive codes; kMinLength is
// indexed by the same distance.
BOOLEAN IsNumberConstant(UINT8 Opcode) { return Opcode >= EFI_IFR_UINT8_OP && Opcode <= EFI_IFR_UINT64_OP; }

// A constant opcode's value: UINT8 to UINT64, TRUE, FALSE, ZERO, ONE, ONES.
EFI_STATUS ConstantValue(MAP_WALK* Walk, const UINT8* Op, UINTN Length, IFR_VALUE* Value) {
  // Two header bytes plus a value of 1, 2, 4 or 8 bytes.
  static const UINT8 kMinLength[] = {3, 4, 6, 10};
  UINT8 Opcode = EfiIfrOpCode(Op);
  if (IsNumberConstant(Opcode) && Length < kMinLength[Opcode - EFI_IFR_UINT8_OP]) return EFI_VOLUME_CORRUPTED;
  if (!IsNumberConstant(Opcode) && Opcode != EFI_IFR_TRUE_OP && Opcode != EFI_IFR_FALSE_OP &&
      Opcode != EFI_IFR_ZERO_OP && Opcode != EFI_IFR_ONE_OP && Opcode != EFI_IFR_ONES_OP) {
    return EFI_UNSUPPORTED;
  }
  return IfrEvalConstant(&Walk->Eval, Op, Length, Value);
}

// GET reads a slice of the variable behind a varstore and SET writes one. Both look the varstore
// up under the context's handle and leave a value to be pushed, so a SET can be nested in a larger
// expression.
EFI_STATUS MapGetSet(MAP_WALK* Walk, const UINT8* Op, UINTN Length, IFR_VALUE* Result) {
  if (Length < kGetSetLength) return EFI_VOLUME_CORRUPTED;
  UINTN Index = 0;
  EFI_STATUS Status = FindVariableForVarstore(IfrReadU16(Op + 2), Walk->Eval.Context->HiiHandle, &Index);
  if (EFI_ERROR(Status)) return Status;
  UINT8 Type = Op[6];
  UINTN Width = EfiIfrTypeValueSize(Type);
  // A value carries at most eight bytes here, so wider types are cut to that; a type with no size
  // is refused.
  if (Width > sizeof(UINT64)) Width = sizeof(UINT64);
  if (Width == 0) return EFI_UNSUPPORTED;
  UINTN Offset = IfrReadU16(Op + 4);
  if (EfiIfrOpCode(Op) == EFI_IFR_SET_OP) {
    IFR_VALUE Value;
    Status = IfrPop(&Walk->Eval, &Value);
    if (EFI_ERROR(Status)) return Status;
    // An UNDEFINED operand leaves the variable as it is, but it still becomes the result of the
    // SET.
    if (Value.Type != IFR_TYPE_UNDEFINED) {
      Status = WriteVariableSlice(Index, Offset, Width, Value.Value);
      if (EFI_ERROR(Status)) return Status;
    }
    MemCopy(Result, &Value, sizeof Value);
    return EFI_SUCCESS;
  }
  // Starting from zero matters because a narrow read fills only Width bytes: a one-byte 0x80 must
  // come out as 128, with nothing stray above it.
  UINT64 Number = 0;
  Status = ReadVariableSlice(Index, Offset, Width, &Number, FALSE);
  if (EFI_ERROR(Status)) return Status;
  // The number types keep their own type; one with a higher code, such as BOOLEAN, is returned as
  // UINT64.
  IfrSetNumber(Result, Type <= IFR_TYPE_UINT64 ? Type : IFR_TYPE_UINT64, Number);
  return EFI_SUCCESS;
}

// MAP: the popped value against the {match, result} constant pairs of the
// scope; the walk goes on after the MAP's END. No match: UNDEFINED.
EFI_STATUS MapLookup(MAP_WALK* Walk, const UINT8* Op, UINTN Length, IFR_VALUE* Result) {
  IFR_VALUE Value;
  EFI_STATUS Status = IfrPop(&Walk->Eval, &Value);
  if (EFI_ERROR(Status)) return Status;
  IfrSetEmpty(Result, IFR_TYPE_UNDEFINED);
  // Without a scope there are no pairs to read, and Position already points past the MAP.
  if (!EfiIfrOpScope(Op)) return EFI_SUCCESS;
  const UINT8* Position = Op + Length;
  BOOLEAN Matched = FALSE;
  for (;;) {
    UINTN MatchLength = 0;
    Status = OpcodeLength(Walk, Position, &MatchLength);
    if (EFI_ERROR(Status)) return Status;
    // END is recognised only where a pair would start. In the result place it isn't a constant, so
    // ConstantValue rejects it with EFI_UNSUPPORTED.
    if (EfiIfrOpCode(Position) == EFI_IFR_END_OP) {
      Walk->Position = Position + MatchLength;
      return EFI_SUCCESS;
    }
    IFR_VALUE Match;
    IFR_VALUE Mapped;
    UINTN MappedLength = 0;
    Status = ConstantValue(Walk, Position, MatchLength, &Match);
    if (!EFI_ERROR(Status)) Status = OpcodeLength(Walk, Position + MatchLength, &MappedLength);
    if (!EFI_ERROR(Status)) Status = ConstantValue(Walk, Position + MatchLength, MappedLength, &Mapped);
    if (EFI_ERROR(Status)) return Status;
    INTN Order = 1;
    // The first match wins, and a pair that can't be compared counts as no match. The loop still
    // reads the later pairs, because it has to find the END and check their bounds. For value 2
    // and pairs {1, 10}, {2, 20}, {2, 30} the result is 20.
    if (!Matched && !EFI_ERROR(IfrCompareValues(&Value, &Match, IfrEvalHandle(&Walk->Eval), &Order)) && Order == 0) {
      MemCopy(Result, &Mapped, sizeof Mapped);
      Matched = TRUE;
    }
    Position += MatchLength + MappedLength;
  }
}

// The right operand was pushed last, so it comes off first; swapping the pops would reverse the
// ordering comparisons. The outcome is a UINT8 of 1 or 0, not a BOOLEAN.
EFI_STATUS MapCompare(MAP_WALK* Walk, UINT8 Opcode, IFR_VALUE* Result) {
  IFR_VALUE Right;
  IFR_VALUE Left;
  EFI_STATUS Status = IfrPop(&Walk->Eval, &Right);
  if (EFI_ERROR(Status)) return Status;
  if (Right.Type > IFR_TYPE_BOOLEAN && Right.Type != IFR_TYPE_STRING) return EFI_INVALID_PARAMETER;
  Status = IfrPop(&Walk->Eval, &Left);
  if (EFI_ERROR(Status)) return Status;
  INTN Order = 0;
  Status = IfrCompareValues(&Left, &Right, IfrEvalHandle(&Walk->Eval), &Order);
  if (EFI_ERROR(Status)) return Status;
  IfrSetNumber(Result, IFR_TYPE_UINT8, IfrComparisonHolds(Opcode, Order) ? 1 : 0);
  return EFI_SUCCESS;
}

EFI_STATUS MapArithmetic(MAP_WALK* Walk, UINT8 Opcode, IFR_VALUE* Result) {
  IFR_VALUE Right;
  IFR_VALUE Left;
  EFI_STATUS Status = IfrPop(&Walk->Eval, &Right);
  if (!EFI_ERROR(Status)) Status = IfrPop(&Walk->Eval, &Left);
  if (EFI_ERROR(Status)) return Status;
  // Operands must be scalars: a string isn't converted to a number here but fails the expression.
  if (!IfrIsScalar(Left.Type) || !IfrIsScalar(Right.Type)) return EFI_INVALID_PARAMETER;
  UINT64 Number = 0;
  if (Opcode != EFI_IFR_MODULO_OP) {
    Status = IfrBinaryArithmetic(Opcode, IfrValueNumber(&Left), IfrValueNumber(&Right), &Number);
    if (EFI_ERROR(Status)) return Status;
  }
  IfrSetNumber(Result, IFR_TYPE_UINT64, Number);
  return EFI_SUCCESS;
}

// The operands were pushed as condition, value if true, value if false, so they come off in
// reverse. Pushing 1, 7, 9 gives 7, and 0, 7, 9 gives 9. All three are consumed whichever is
// chosen.
EFI_STATUS MapConditional(MAP_WALK* Walk, IFR_VALUE* Result) {
  IFR_VALUE Top;
  IFR_VALUE Middle;
  IFR_VALUE Deepest;
  EFI_STATUS Status = IfrPop(&Walk->Eval, &Top);
  if (!EFI_ERROR(Status)) Status = IfrPop(&Walk->Eval, &Middle);
  if (!EFI_ERROR(Status)) Status = IfrPop(&Walk->Eval, &Deepest);
  if (EFI_ERROR(Status)) return Status;
  MemCopy(Result, Deepest.Value[0] != 0 ? &Middle : &Top, sizeof *Result);
  return EFI_SUCCESS;
}

// One opcode of the walk. *Pushes is set when Result is to be pushed.
EFI_STATUS MapStep(MAP_WALK* Walk, const UINT8* Op, UINTN Length, IFR_VALUE* Result, BOOLEAN* Pushes) {
  UINT8 Opcode = EfiIfrOpCode(Op);
  *Pushes = TRUE;
  if (IsNumberConstant(Opcode)) return ConstantValue(Walk, Op, Length, Result);
  if (IfrIsBinaryArithmetic(Opcode)) return MapArithmetic(Walk, Opcode, Result);
  if (IfrIsComparison(Opcode)) return MapCompare(Walk, Opcode, Result);
  switch (Opcode) {
    case EFI_IFR_CONDITIONAL_OP: return MapConditional(Walk, Result);
    case EFI_IFR_THIS_OP:
      return QuestionValueById(Walk->Eval.Context->QuestionId, Walk->Eval.Context->PageId, Result);
    case EFI_IFR_GET_OP:
    case EFI_IFR_SET_OP: return MapGetSet(Walk, Op, Length, Result);
    case EFI_IFR_MAP_OP: return MapLookup(Walk, Op, Length, Result);
    // Other opcodes are stepped over without a push or an error. A READ, WRITE or VALUE opener
    // passes this way, and MapRun then counts its scope.
    default: *Pushes = FALSE; return EFI_SUCCESS;
  }
}

// The walk ends when the scope opened by its first opcode closes, after a lone opcode without
// scope, or at UNDEFINED. For VALUE { UINT8 2, UINT8 3, ADD } END, Depth is 1 from VALUE on, the
// stack goes 2, then 2 and 3, then 5, and END brings Depth back to 0.
EFI_STATUS MapRun(MAP_WALK* Walk) {
  for (;;) {
    const UINT8* Op = Walk->Position;
    UINTN Length = 0;
    EFI_STATUS Status = OpcodeLength(Walk, Op, &Length);
    if (EFI_ERROR(Status)) return Status;
    UINT8 Opcode = EfiIfrOpCode(Op);
    // This must come before MapStep, or it would overwrite the position MapLookup sets after its
    // END.
    Walk->Position = Op + Length;
    if (Opcode == EFI_IFR_UNDEFINED_OP) {
      Walk->Undefined = TRUE;
      return EFI_SUCCESS;
    }
    if (Opcode == EFI_IFR_END_OP) {
      if (Walk->Depth == 0) return EFI_VOLUME_CORRUPTED;  // an END that closes nothing of the walk
      if (--Walk->Depth == 0) return EFI_SUCCESS;
      continue;
    }
    IFR_VALUE Result;
    BOOLEAN Pushes = FALSE;
    Status = MapStep(Walk, Op, Length, &Result, &Pushes);
    if (!EFI_ERROR(Status) && Pushes) Status = IfrStackPush(Walk->Eval.Operands, &Result);
    if (EFI_ERROR(Status)) return Status;
    // MAP consumed its own scope; any other scope opener adds a level.
    if (EfiIfrOpScope(Op) && Opcode != EFI_IFR_MAP_OP) {
      // Limits nesting so that malformed data can't raise Depth without bound.
      if (Walk->Depth >= kIfrStackMaxEntries) return EFI_OUT_OF_RESOURCES;
      Walk->Depth++;
    }
    if (Walk->Depth == 0) return EFI_SUCCESS;  // a single opcode without scope
  }
}

}  // namespace

// Evaluates within the given region, or within the one IfrRegionFor finds when Region is null.
// Result becomes UNDEFINED before anything can fail, so with a non-null Result a failed or empty
// evaluation leaves a defined value.
EFI_STATUS EvalMapExpressionIn(const UINT8* Expression, const UINT8* Region, UINTN Size,
                               const CONTROL_RECORD* Context, IFR_VALUE* Result) {
  if (Result == nullptr) return EFI_INVALID_PARAMETER;
  IfrSetEmpty(Result, IFR_TYPE_UNDEFINED);
  if (Expression == nullptr || Context == nullptr) return EFI_INVALID_PARAMETER;
  const UINT8* Start = Region;
  const UINT8* End = Region + Size;
  if (Region == nullptr) {
    EFI_STATUS Status = IfrRegionFor(Expression, &Start, &End);
    if (EFI_ERROR(Status)) return Status;
  }
  MAP_WALK Walk = {{Context, nullptr, Start, End, 0}, Expression, 0, FALSE};
  IFR_VALUE_STACK Own;
  EFI_STATUS Status = IfrEnterEvaluation(&Own, &Walk.Eval.Operands);
  if (EFI_ERROR(Status)) return Status;
  Status = MapRun(&Walk);
  IFR_VALUE Top;
  // The result is popped before leaving, since that may free the stack it lies on. An empty stack
  // isn't an error; Result then stays UNDEFINED.
  BOOLEAN HasTop = !EFI_ERROR(Status) && !Walk.Undefined && !EFI_ERROR(IfrPop(&Walk.Eval, &Top));
  // Has to run after every successful enter, even when the walk failed, so Status is examined only
  // afterwards.
  IfrLeaveEvaluation(&Own);
  if (EFI_ERROR(Status)) return Status;
  if (HasTop) MemCopy(Result, &Top, sizeof Top);
  return EFI_SUCCESS;
}

EFI_STATUS EvalMapExpression(const UINT8* Expression, const CONTROL_RECORD* Context, IFR_VALUE* Result) {
  return EvalMapExpressionIn(Expression, nullptr, 0, Context, Result);
}
