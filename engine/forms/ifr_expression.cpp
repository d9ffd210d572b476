// The IFR expression evaluator: the start opcodes, the walk over the
// expression with its length and scope checks, and the opcode table.
#include "engine/forms/ifr_expression.h"

#include "engine/core/driver_globals.h"
#include "engine/core/pool_memory.h"
#include "engine/forms/ifr_expression_internal.h"
#include "engine/forms/ifr_expression_strings.h"
#include "engine/forms/pending_expression_links.h"
#include "uefi/hii/hii_package.h"

// Evaluates an IFR expression by walking its opcodes: a handler takes its operands off a value
// stack and gives back one value, which the walk pushes. IfrEvaluateExpression finds the bytes
// that hold the condition, and IfrEvaluateExpressionIn checks the start opcode, sets up the
// evaluation and has IfrRunExpression do the walk. The scope stack, active region, nesting depth
// and current check are globals, so a nested evaluation must put back what the outer one still
// uses. IfrLeaveEvaluation has to follow each successful IfrEnterEvaluation.
BOOLEAN gTrueSeen = FALSE;
UINT64 gIfrCurrentCheck = 0;

namespace {

// A null Start marks a free slot. Only the address is kept, so a block must stay where it is while
// it is registered.
struct EXPRESSION_BLOCK {
  const UINT8* Start;
  UINTN Size;
};
EXPRESSION_BLOCK gExpressionBlocks[kIfrExpressionBlocks];

// Evaluations under way (nested ones included).
UINTN gEvaluationDepth = 0;
// The driver start the evaluator state belongs to.
UINTN gEvaluationStart = 0;

// The region of the evaluation under way (null outside an evaluation).
const UINT8* gActiveRegionStart = nullptr;
// One past the last byte.
const UINT8* gActiveRegionEnd = nullptr;

struct IFR_OPCODE_ENTRY {
  UINT8 Opcode;
  // IfrRunExpression checks this before it calls the handler, so a handler may read its fixed
  // fields unchecked. UINT64 needs 10: the 2-byte header and 8 bytes of value.
  UINT8 MinLength;  // header and fixed fields
  IFR_OPCODE_HANDLER Handler;
};

// An opcode left out of this table ends the expression without an error. Where opcodes share a
// handler, the handler reads the opcode again to tell them apart.
const IFR_OPCODE_ENTRY kOpcodeTable[] = {
    {EFI_IFR_EQ_ID_VAL_OP, 6, IfrEvalEqIdVal},
    {EFI_IFR_EQ_ID_ID_OP, 6, IfrEvalEqIdId},
    {EFI_IFR_EQ_ID_VAL_LIST_OP, 6, IfrEvalEqIdValList},
    {EFI_IFR_AND_OP, 2, IfrEvalLogic},
    {EFI_IFR_OR_OP, 2, IfrEvalLogic},
    {EFI_IFR_NOT_OP, 2, IfrEvalLogic},
    {EFI_IFR_TO_LOWER_OP, 2, IfrEvalCaseChange},
    {EFI_IFR_TO_UPPER_OP, 2, IfrEvalCaseChange},
    {EFI_IFR_VERSION_OP, 2, IfrEvalConstant},
    {EFI_IFR_MATCH_OP, 2, IfrEvalMatch},
    {EFI_IFR_EQUAL_OP, 2, IfrEvalCompare},
    {EFI_IFR_NOT_EQUAL_OP, 2, IfrEvalCompare},
    {EFI_IFR_GREATER_THAN_OP, 2, IfrEvalCompare},
    {EFI_IFR_GREATER_EQUAL_OP, 2, IfrEvalCompare},
    {EFI_IFR_LESS_THAN_OP, 2, IfrEvalCompare},
    {EFI_IFR_LESS_EQUAL_OP, 2, IfrEvalCompare},
    {EFI_IFR_BITWISE_AND_OP, 2, IfrEvalBinary},
    {EFI_IFR_BITWISE_OR_OP, 2, IfrEvalBinary},
    {EFI_IFR_SHIFT_LEFT_OP, 2, IfrEvalBinary},
    {EFI_IFR_SHIFT_RIGHT_OP, 2, IfrEvalBinary},
    {EFI_IFR_ADD_OP, 2, IfrEvalBinary},
    {EFI_IFR_SUBTRACT_OP, 2, IfrEvalBinary},
    {EFI_IFR_MULTIPLY_OP, 2, IfrEvalBinary},
    {EFI_IFR_DIVIDE_OP, 2, IfrEvalBinary},
    {EFI_IFR_MODULO_OP, 2, IfrEvalBinary},
    {EFI_IFR_BITWISE_NOT_OP, 2, IfrEvalBitwiseNot},
    {EFI_IFR_RULE_REF_OP, 3, IfrEvalRuleRef},
    {EFI_IFR_QUESTION_REF1_OP, 4, IfrEvalQuestionRef},
    {EFI_IFR_THIS_OP, 2, IfrEvalQuestionRef},
    {EFI_IFR_QUESTION_REF2_OP, 2, IfrEvalQuestionRef},
    {EFI_IFR_QUESTION_REF3_OP, 2, IfrEvalQuestionRef},
    {EFI_IFR_UINT8_OP, 3, IfrEvalConstant},
    {EFI_IFR_UINT16_OP, 4, IfrEvalConstant},
    {EFI_IFR_UINT32_OP, 6, IfrEvalConstant},
    {EFI_IFR_UINT64_OP, 10, IfrEvalConstant},
    {EFI_IFR_TRUE_OP, 2, IfrEvalConstant},
    {EFI_IFR_FALSE_OP, 2, IfrEvalConstant},
    {EFI_IFR_TO_UINT_OP, 2, IfrEvalToUint},
    {EFI_IFR_TO_STRING_OP, 3, IfrEvalToString},
    {EFI_IFR_TO_BOOLEAN_OP, 2, IfrEvalToBoolean},
    {EFI_IFR_MID_OP, 2, IfrEvalMid},
    {EFI_IFR_FIND_OP, 3, IfrEvalFind},
    {EFI_IFR_TOKEN_OP, 2, IfrEvalToken},
    {EFI_IFR_STRING_REF1_OP, 4, IfrEvalStringRef},
    {EFI_IFR_STRING_REF2_OP, 2, IfrEvalStringRef},
    {EFI_IFR_CONDITIONAL_OP, 2, IfrEvalConditional},
    {EFI_IFR_ZERO_OP, 2, IfrEvalConstant},
    {EFI_IFR_ONE_OP, 2, IfrEvalConstant},
    {EFI_IFR_ONES_OP, 2, IfrEvalConstant},
    {EFI_IFR_UNDEFINED_OP, 2, IfrEvalConstant},
    {EFI_IFR_LENGTH_OP, 2, IfrEvalLength},
    {EFI_IFR_DUP_OP, 2, IfrEvalDup},
    {EFI_IFR_SPAN_OP, 3, IfrEvalSpan},
    {EFI_IFR_CATENATE_OP, 2, IfrEvalCatenate},
};

const IFR_OPCODE_ENTRY* FindOpcode(UINT8 Opcode) {
  for (const IFR_OPCODE_ENTRY& Entry : kOpcodeTable) {
    if (Entry.Opcode == Opcode) return &Entry;
  }
  return nullptr;
}

// Only these may stand at Context->Condition; IfrEvaluateExpressionIn answers any other with an
// empty result.
BOOLEAN IsStartOpcode(UINT8 Opcode) {
  return Opcode == EFI_IFR_SUPPRESS_IF_OP || Opcode == EFI_IFR_NO_SUBMIT_IF_OP ||
         Opcode == EFI_IFR_INCONSISTENT_IF_OP || Opcode == EFI_IFR_GRAY_OUT_IF_OP ||
         Opcode == EFI_IFR_DISABLE_IF_OP || Opcode == EFI_IFR_VALUE_OP;
}

// The opcode at Position lies whole inside the region: *Length is its
// length.
EFI_STATUS CheckOpcode(const IFR_EVAL* Eval, const UINT8* Position, UINTN* Length) {
  // The bounds come first: the unsigned subtractions below need Position to lie inside the region.
  if (Position < Eval->RegionStart || Position >= Eval->RegionEnd) return EFI_VOLUME_CORRUPTED;
  // Both header bytes must be present before the length can be read from them.
  if (static_cast<UINTN>(Eval->RegionEnd - Position) < sizeof(EFI_IFR_OP_HEADER)) return EFI_VOLUME_CORRUPTED;
  UINTN OpLength = EfiIfrOpLength(Position);
  // A length below the header size could keep the walk on the same spot, as a length of 0 would.
  // With 5 bytes left, an opcode of length 6 is refused.
  if (OpLength < sizeof(EFI_IFR_OP_HEADER) || OpLength > static_cast<UINTN>(Eval->RegionEnd - Position)) {
    return EFI_VOLUME_CORRUPTED;
  }
  *Length = OpLength;
  return EFI_SUCCESS;
}

// Pops the single result of a finished walk.
EFI_STATUS TakeResult(IFR_EVAL* Eval, IFR_VALUE* Result) {
  IFR_VALUE Value;
  EFI_STATUS Status = IfrStackPop(Eval->Operands, &Value);
  if (EFI_ERROR(Status)) return Status;
  // Two constants with no operator between them leave one value behind after the pop and fail
  // here, with *Result untouched.
  if (IfrStackDepth(Eval->Operands) != 0) return EFI_INVALID_PARAMETER;
  MemCopy(Result, &Value, sizeof Value);
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS IfrPop(IFR_EVAL* Eval, IFR_VALUE* Value) { return IfrStackPop(Eval->Operands, Value); }

// The value is gone from the stack even when its type is refused. The caller picks the status for
// that case, as opcodes differ in how they report it.
EFI_STATUS IfrPopInteger(IFR_EVAL* Eval, UINT64* Number, EFI_STATUS TypeError) {
  IFR_VALUE Value;
  EFI_STATUS Status = IfrPop(Eval, &Value);
  if (EFI_ERROR(Status)) return Status;
  if (!IfrIsInteger(Value.Type)) return TypeError;
  *Number = IfrValueNumber(&Value);
  return EFI_SUCCESS;
}

EFI_STATUS IfrPopStringText(IFR_EVAL* Eval, CHAR16** Text, EFI_STATUS TypeError, EFI_STATUS Missing) {
  IFR_VALUE Value;
  EFI_STATUS Status = IfrPop(Eval, &Value);
  if (EFI_ERROR(Status)) return Status;
  if (Value.Type != IFR_TYPE_STRING) return TypeError;
  // Missing replaces whatever status the fetch gave.
  if (EFI_ERROR(IfrFetchText(IfrEvalHandle(Eval), IfrValueStringId(&Value), Text))) return Missing;
  return EFI_SUCCESS;
}

// Values carry strings by id, so new text is stored first and the result refers to it. *Result is
// left alone when the store fails.
EFI_STATUS IfrResultText(IFR_EVAL* Eval, const CHAR16* Text, IFR_VALUE* Result) {
  EFI_STRING_ID Id = 0;
  EFI_STATUS Status = IfrScratchStore(IfrEvalHandle(Eval), Text, &Id);
  if (EFI_ERROR(Status)) return Status;
  IfrSetString(Result, Id);
  return EFI_SUCCESS;
}

// Position is the first opcode after the one that opened the scope. For TRUE, FALSE, OR, END the
// stack holds TRUE, then TRUE and FALSE, then the TRUE that OR leaves; END stops the walk with 8
// bytes consumed. *Result and *Consumed are written only on success.
EFI_STATUS IfrRunExpression(IFR_EVAL* Eval, const UINT8* Position, UINTN* Consumed, IFR_VALUE* Result) {
  // The scope stack is shared with the walks around this one, so its own level is this depth and
  // not zero.
  UINTN ScopeBase = IfrStackDepth(&gIfrScopeStack);
  UINTN Count = 0;
  EFI_STATUS Status = EFI_SUCCESS;
  for (;;) {
    UINTN Length = 0;
    Status = CheckOpcode(Eval, Position, &Length);
    if (EFI_ERROR(Status)) break;
    UINT8 Opcode = EfiIfrOpCode(Position);
    if (Opcode == EFI_IFR_END_OP) {
      // Counted before the test below, so that the closing END is part of *Consumed.
      Count += Length;
      if (IfrStackDepth(&gIfrScopeStack) == ScopeBase) break;  // the walk's own scope closes
      UINT8 Closed = 0;
      Status = ScopePop(&Closed);
      if (EFI_ERROR(Status)) break;
      Position += Length;
      continue;
    }
    const IFR_OPCODE_ENTRY* Entry = FindOpcode(Opcode);
    // Status is still success here: the values so far give the result, provided that no inner
    // scope is open.
    if (Entry == nullptr) break;  // ends the expression, uncounted
    if (Length < Entry->MinLength) {
      Status = EFI_VOLUME_CORRUPTED;
      break;
    }
    // A fresh value for each opcode, so nothing of the previous result can show through.
    IFR_VALUE Value;
    IfrSetEmpty(&Value, IFR_TYPE_OTHER);
    Status = Entry->Handler(Eval, Position, Length, &Value);
    if (!EFI_ERROR(Status)) Status = IfrStackPush(Eval->Operands, &Value);
    // An opcode with a scope of its own is followed by its own END; this entry makes that END
    // close the inner scope instead of ending the walk.
    if (!EFI_ERROR(Status) && EfiIfrOpScope(Position)) Status = ScopePush(Opcode);
    if (EFI_ERROR(Status)) break;
    Count += Length;
    Position += Length;
  }
  // Scopes opened inside the expression must have closed.
  if (!EFI_ERROR(Status) && IfrStackDepth(&gIfrScopeStack) != ScopeBase) Status = EFI_VOLUME_CORRUPTED;
  // Needed after a failure as well, or the outer walk would take the leftover scopes for its own.
  IfrStackUnwind(&gIfrScopeStack, ScopeBase);
  if (EFI_ERROR(Status)) return Status;
  Status = TakeResult(Eval, Result);
  if (EFI_ERROR(Status)) return Status;
  *Consumed = Count;
  return EFI_SUCCESS;
}

EFI_STATUS IfrRegisterExpressionBlock(const UINT8* Block, UINTN Size) {
  if (Block == nullptr || Size == 0) return EFI_INVALID_PARAMETER;
  for (EXPRESSION_BLOCK& Entry : gExpressionBlocks) {
    // Registering the same start again can replace the size in its slot.
    if (Entry.Start == nullptr || Entry.Start == Block) {
      Entry = {Block, Size};
      return EFI_SUCCESS;
    }
  }
  return EFI_OUT_OF_RESOURCES;
}

VOID IfrUnregisterExpressionBlock(const UINT8* Block) {
  for (EXPRESSION_BLOCK& Entry : gExpressionBlocks) {
    if (Entry.Start == Block) Entry = {nullptr, 0};
  }
}

VOID IfrExpressionBlocksReset() {
  for (EXPRESSION_BLOCK& Entry : gExpressionBlocks) Entry = {nullptr, 0};
}

EFI_STATUS IfrFindExpressionRegion(const UINT8* Address, const UINT8** Start, UINTN* Size) {
  if (Address == nullptr || Start == nullptr || Size == nullptr) return EFI_INVALID_PARAMETER;
  // Without a formset table only the registered blocks are searched.
  for (UINTN Index = 0; gFormsets != nullptr && Index < gFormsetCount; Index++) {
    const UINT8* Package = gFormsets[Index].FormsPackage;
    if (Package == nullptr) continue;
    // The length is 24 bits, low byte first, and includes the header: bytes 10 02 00 give 0x210,
    // or 528, which leaves 524 bytes of opcodes.
    UINTN PackageLength = static_cast<UINTN>(Package[0]) | (static_cast<UINTN>(Package[1]) << 8) |
                          (static_cast<UINTN>(Package[2]) << 16);
    // A package with nothing after its header has no opcode to hold, and a shorter length would
    // put End before First.
    if (PackageLength <= sizeof(EFI_HII_PACKAGE_HEADER)) continue;
    const UINT8* First = Package + sizeof(EFI_HII_PACKAGE_HEADER);
    const UINT8* End = Package + PackageLength;
    if (Address >= First && Address < End) {
      *Start = First;
      *Size = static_cast<UINTN>(End - First);
      return EFI_SUCCESS;
    }
  }
  for (const EXPRESSION_BLOCK& Entry : gExpressionBlocks) {
    // Comparing the offset with the size avoids forming Start + Size, which could wrap.
    if (Entry.Start != nullptr && Address >= Entry.Start && static_cast<UINTN>(Address - Entry.Start) < Entry.Size) {
      *Start = Entry.Start;
      *Size = Entry.Size;
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}

// Gives the outermost evaluation the shared operand stack and a nested one the caller's Own. A
// failure leaves the depth as it was, so the caller must not call IfrLeaveEvaluation then.
EFI_STATUS IfrEnterEvaluation(IFR_VALUE_STACK* Own, IFR_VALUE_STACK** Stack) {
  IfrForgetStaleStacks();
  if (gEvaluationStart != gDriverStartCount) {
    // A new start of the driver: nothing of an earlier evaluation runs, and
    // its scratch strings were in a database that is gone.
    gEvaluationStart = gDriverStartCount;
    gEvaluationDepth = 0;
    gActiveRegionStart = gActiveRegionEnd = nullptr;
    MemZero(gExpressionBlocks, sizeof gExpressionBlocks);
    IfrScratchReset();
  }
  // Depths 0 to 8 pass, which is the outermost evaluation and eight nested ones; the next is
  // refused. This stops rules that refer to each other in a circle.
  if (gEvaluationDepth > kIfrMaxRuleDepth) return EFI_ABORTED;
  *Own = {nullptr, nullptr, nullptr};
  // Only the outermost may empty the shared stack: a nested evaluation would drop operands that
  // the outer walk has yet to pop.
  if (gEvaluationDepth == 0) {
    IfrStackEmpty(&gIfrOperandStack);
    IfrScratchBegin();
    *Stack = &gIfrOperandStack;
  } else {
    *Stack = Own;
  }
  gEvaluationDepth++;
  return EFI_SUCCESS;
}

VOID IfrLeaveEvaluation(IFR_VALUE_STACK* Own) {
  if (gEvaluationDepth > 0) gEvaluationDepth--;
  // Also clears what a failed walk left on the shared stack.
  if (gEvaluationDepth == 0) IfrStackEmpty(&gIfrOperandStack);
  IfrStackFree(Own);
}

EFI_STATUS IfrRegionFor(const UINT8* Address, const UINT8** Start, const UINT8** End) {
  if (Address == nullptr || Start == nullptr || End == nullptr) return EFI_INVALID_PARAMETER;
  // The active region is tried first because a region handed to IfrEvaluateExpressionIn need not
  // belong to a formset or a registered block, where the search below would miss it.
  if (gActiveRegionStart != nullptr && Address >= gActiveRegionStart && Address < gActiveRegionEnd) {
    *Start = gActiveRegionStart;
    *End = gActiveRegionEnd;
    return EFI_SUCCESS;
  }
  const UINT8* First = nullptr;
  UINTN Size = 0;
  EFI_STATUS Status = IfrFindExpressionRegion(Address, &First, &Size);
  if (EFI_ERROR(Status)) return Status;
  *Start = First;
  *End = First + Size;
  return EFI_SUCCESS;
}

EFI_STATUS IfrEvaluateExpressionIn(const CONTROL_RECORD* Context, const UINT8* Region, UINTN Size,
                                   IFR_VALUE* Result, UINTN* Length) {
  if (Result == nullptr) return EFI_INVALID_PARAMETER;
  // Set before the other checks, so that later failures leave OTHER in *Result.
  IfrSetEmpty(Result, IFR_TYPE_OTHER);
  if (Context == nullptr || Length == nullptr || Region == nullptr || Size == 0) return EFI_INVALID_PARAMETER;
  const UINT8* Start = reinterpret_cast<const UINT8*>(static_cast<UINTN>(Context->Condition));
  // The shared stack is a placeholder until IfrEnterEvaluation chooses the operand stack.
  IFR_EVAL Eval = {Context, &gIfrOperandStack, Region, Region + Size, 0};
  UINTN StartLength = 0;
  if (Start == nullptr) {
    *Length = 0;
    return EFI_SUCCESS;
  }
  EFI_STATUS Status = CheckOpcode(&Eval, Start, &StartLength);
  if (EFI_ERROR(Status)) return Status;
  UINT8 Opcode = EfiIfrOpCode(Start);
  if (!IsStartOpcode(Opcode)) {
    *Length = 0;
    return EFI_SUCCESS;
  }
  if (!EfiIfrOpScope(Start)) return EFI_VOLUME_CORRUPTED;  // no expression follows
  IFR_VALUE_STACK Own;
  Status = IfrEnterEvaluation(&Own, &Eval.Operands);
  if (EFI_ERROR(Status)) return Status;
  UINT64 OuterCheck = gIfrCurrentCheck;
  // Other start opcodes leave the value alone, so one nested in a check still sees the outer
  // check.
  if (Opcode == EFI_IFR_INCONSISTENT_IF_OP || Opcode == EFI_IFR_NO_SUBMIT_IF_OP) {
    gIfrCurrentCheck = Context->Condition;
  }
  UINTN ScopeBase = IfrStackDepth(&gIfrScopeStack);
  // From here to IfrLeaveEvaluation there is no early return: a failure also has to pass through
  // the restoring steps.
  const UINT8* OuterStart = gActiveRegionStart;
  const UINT8* OuterEnd = gActiveRegionEnd;
  gActiveRegionStart = Eval.RegionStart;
  gActiveRegionEnd = Eval.RegionEnd;
  // Pushed before IfrRunExpression notes its base depth. The walk stops at the matching END
  // without popping this entry; the unwind below removes it.
  Status = ScopePush(Opcode);
  IFR_VALUE Value;
  UINTN Consumed = 0;
  if (!EFI_ERROR(Status)) Status = IfrRunExpression(&Eval, Start + StartLength, &Consumed, &Value);
  gActiveRegionStart = OuterStart;
  gActiveRegionEnd = OuterEnd;
  IfrStackUnwind(&gIfrScopeStack, ScopeBase);
  IfrLeaveEvaluation(&Own);
  // The outermost evaluation ends with no current check; a nested one gives
  // the outer one's back.
  gIfrCurrentCheck = gEvaluationDepth == 0 ? 0 : OuterCheck;
  // Tested only now that the shared state is back in place.
  if (EFI_ERROR(Status)) return Status;
  MemCopy(Result, &Value, sizeof Value);
  *Length = StartLength + Consumed;
  return EFI_SUCCESS;
}

EFI_STATUS IfrEvaluateExpression(const CONTROL_RECORD* Context, IFR_VALUE* Result, UINTN* Length) {
  if (Result == nullptr) return EFI_INVALID_PARAMETER;
  IfrSetEmpty(Result, IFR_TYPE_OTHER);
  if (Context == nullptr || Length == nullptr) return EFI_INVALID_PARAMETER;
  // A control without a condition is a success, whereas the region lookup would refuse the null
  // address.
  if (Context->Condition == 0) {
    *Length = 0;
    return EFI_SUCCESS;
  }
  const UINT8* Region = nullptr;
  UINTN Size = 0;
  EFI_STATUS Status =
      IfrFindExpressionRegion(reinterpret_cast<const UINT8*>(static_cast<UINTN>(Context->Condition)), &Region, &Size);
  if (EFI_ERROR(Status)) return Status;
  return IfrEvaluateExpressionIn(Context, Region, Size, Result, Length);
}
