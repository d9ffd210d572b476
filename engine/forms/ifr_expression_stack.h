// The stacks of the IFR expression evaluator: the operand stack of
// IFR_VALUEs and the scope stack of opcodes (shared with the IFR parser),
// both growable up to a fixed bound, plus stacks of their own for nested
// rule evaluations.
#pragma once

#include "engine/forms/ifr_expression_value.h"

// A stack: base, top (next free entry) and end of its block.
struct IFR_VALUE_STACK {
  IFR_VALUE* Base;
  IFR_VALUE* Top;
  IFR_VALUE* End;
};

// Room added by each growth, and the most entries a stack may hold: an
// expression that needs more fails instead of growing without end.
constexpr UINTN kIfrStackGrowEntries = 100;
constexpr UINTN kIfrStackMaxEntries = 4096;

// The module-wide operand and scope stacks.
extern IFR_VALUE_STACK gIfrOperandStack;
extern IFR_VALUE_STACK gIfrScopeStack;

// Entries on Stack.
UINTN IfrStackDepth(const IFR_VALUE_STACK* Stack);
// Reallocates Stack with room for kIfrStackGrowEntries more entries than it
// holds, content kept, the old block freed.
// @retval EFI_OUT_OF_RESOURCES  No pool, or the bound would be passed; the
//                               stack is unchanged.
EFI_STATUS IfrStackGrow(IFR_VALUE_STACK* Stack);
// @retval EFI_SUCCESS / EFI_OUT_OF_RESOURCES (the stack cannot grow).
EFI_STATUS IfrStackPush(IFR_VALUE_STACK* Stack, const IFR_VALUE* Value);
// @retval EFI_ACCESS_DENIED  The stack is empty; *Value untouched.
EFI_STATUS IfrStackPop(IFR_VALUE_STACK* Stack, IFR_VALUE* Value);
// Drops every entry (the block is kept).
VOID IfrStackEmpty(IFR_VALUE_STACK* Stack);
// Drops entries down to Depth entries (nothing when it holds fewer).
VOID IfrStackUnwind(IFR_VALUE_STACK* Stack, UINTN Depth);
// Frees the block and clears the stack.
VOID IfrStackFree(IFR_VALUE_STACK* Stack);

// The module-wide stacks. A scope entry keeps its opcode in byte 1 (the
// first byte of the value area).
EFI_STATUS ValuePush(const IFR_VALUE* Value);
EFI_STATUS ValuePop(IFR_VALUE* Value);
EFI_STATUS ScopePush(UINT8 Opcode);
EFI_STATUS ScopePop(UINT8* Opcode);

// Frees both module-wide stacks (tear-down, tests).
VOID IfrStacksFree();

// Forgets the module-wide stacks when they were made in an earlier start of
// the driver (their blocks belong to a pool that is gone). TRUE when it did.
BOOLEAN IfrForgetStaleStacks();
