// The operand and scope stacks of the IFR expression evaluator.
#include "engine/forms/ifr_expression_stack.h"

#include "engine/core/driver_globals.h"
#include "engine/core/pool_memory.h"

// Runs the evaluator's operand and scope stacks as growable pool blocks of IFR_VALUE; push, pop,
// grow and free work on whichever stack they are handed. ValuePush, ValuePop, ScopePush and
// ScopePop go through IfrForgetStaleStacks first and then use a module-wide stack, so a block of
// an earlier driver start is not touched. Three null pointers are a valid empty stack, whose first
// push allocates the block.
IFR_VALUE_STACK gIfrOperandStack = {nullptr, nullptr, nullptr};
IFR_VALUE_STACK gIfrScopeStack = {nullptr, nullptr, nullptr};

UINTN IfrStackDepth(const IFR_VALUE_STACK* Stack) {
  if (Stack == nullptr || Stack->Base == nullptr) return 0;
  return static_cast<UINTN>(Stack->Top - Stack->Base);
}

EFI_STATUS IfrStackGrow(IFR_VALUE_STACK* Stack) {
  if (Stack == nullptr) return EFI_INVALID_PARAMETER;
  UINTN Held = IfrStackDepth(Stack);
  UINTN Capacity = Stack->Base == nullptr ? 0 : static_cast<UINTN>(Stack->End - Stack->Base);
  UINTN NewCapacity = Held + kIfrStackGrowEntries;
  if (NewCapacity > kIfrStackMaxEntries) NewCapacity = kIfrStackMaxEntries;
  // With 4000 entries held the new capacity is cut from 4100 to 4096; once a stack holds 4096 the
  // cut leaves no gain and the growth is refused here, before anything changes.
  if (NewCapacity <= Capacity || NewCapacity <= Held) return EFI_OUT_OF_RESOURCES;
  IFR_VALUE* Block = static_cast<IFR_VALUE*>(PoolAllocZeroed(NewCapacity * sizeof(IFR_VALUE)));
  if (Block == nullptr) return EFI_OUT_OF_RESOURCES;
  // The new block is filled before the old one is freed, and the stack's pointers change last, so
  // a failed allocation leaves the stack as it was.
  if (Held != 0) MemCopy(Block, Stack->Base, Held * sizeof(IFR_VALUE));
  PoolFree(Stack->Base);
  Stack->Base = Block;
  Stack->Top = Block + Held;
  Stack->End = Block + NewCapacity;
  return EFI_SUCCESS;
}

EFI_STATUS IfrStackPush(IFR_VALUE_STACK* Stack, const IFR_VALUE* Value) {
  if (Stack == nullptr || Value == nullptr) return EFI_INVALID_PARAMETER;
  if (Stack->Base == nullptr || Stack->Top >= Stack->End) {
    EFI_STATUS Status = IfrStackGrow(Stack);
    if (EFI_ERROR(Status)) return Status;
  }
  MemCopy(Stack->Top, Value, sizeof *Value);
  Stack->Top++;
  return EFI_SUCCESS;
}

EFI_STATUS IfrStackPop(IFR_VALUE_STACK* Stack, IFR_VALUE* Value) {
  if (Stack == nullptr || Value == nullptr) return EFI_INVALID_PARAMETER;
  if (IfrStackDepth(Stack) == 0) return EFI_ACCESS_DENIED;
  // Top points at the next free entry, so it steps back before the copy.
  Stack->Top--;
  MemCopy(Value, Stack->Top, sizeof *Value);
  return EFI_SUCCESS;
}

VOID IfrStackEmpty(IFR_VALUE_STACK* Stack) {
  if (Stack != nullptr) Stack->Top = Stack->Base;
}

VOID IfrStackUnwind(IFR_VALUE_STACK* Stack, UINTN Depth) {
  if (Stack != nullptr && IfrStackDepth(Stack) > Depth) Stack->Top = Stack->Base + Depth;
}

VOID IfrStackFree(IFR_VALUE_STACK* Stack) {
  if (Stack == nullptr) return;
  FreePoolAndClear(&Stack->Base);
  Stack->Top = Stack->End = nullptr;
}

namespace {

// The start the module-wide stacks were made in.
UINTN sStackStart;

}  // namespace

BOOLEAN IfrForgetStaleStacks() {
  if (sStackStart == gDriverStartCount) return FALSE;
  sStackStart = gDriverStartCount;
  // One recorded start covers both stacks, so both are cleared together: clearing just the one in
  // use would leave the other pointing into the old pool with the new start already noted.
  gIfrOperandStack = {nullptr, nullptr, nullptr};
  gIfrScopeStack = {nullptr, nullptr, nullptr};
  return TRUE;
}

EFI_STATUS ValuePush(const IFR_VALUE* Value) {
  IfrForgetStaleStacks();
  return IfrStackPush(&gIfrOperandStack, Value);
}

EFI_STATUS ValuePop(IFR_VALUE* Value) {
  IfrForgetStaleStacks();
  return IfrStackPop(&gIfrOperandStack, Value);
}

EFI_STATUS ScopePush(UINT8 Opcode) {
  IfrForgetStaleStacks();
  IFR_VALUE Entry;
  IfrSetEmpty(&Entry, 0);
  Entry.Value[0] = Opcode;
  return IfrStackPush(&gIfrScopeStack, &Entry);
}

EFI_STATUS ScopePop(UINT8* Opcode) {
  if (Opcode == nullptr) return EFI_INVALID_PARAMETER;
  IfrForgetStaleStacks();
  IFR_VALUE Entry;
  EFI_STATUS Status = IfrStackPop(&gIfrScopeStack, &Entry);
  if (EFI_ERROR(Status)) return Status;
  *Opcode = Entry.Value[0];
  return EFI_SUCCESS;
}

VOID IfrStacksFree() {
  // Comes first so that blocks of an earlier start are dropped and not handed to IfrStackFree.
  IfrForgetStaleStacks();
  IfrStackFree(&gIfrOperandStack);
  IfrStackFree(&gIfrScopeStack);
}
