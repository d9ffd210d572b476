// The variable, comparison and value of a control's condition, and the
// expandable copy of its opcodes: see control_condition.h.
#include "engine/forms/control_condition.h"

#include "engine/core/pool_memory.h"
#include "engine/forms/formset_loader.h"
#include "engine/forms/ifr_expression.h"
#include "engine/forms/question_value.h"
#include "engine/forms/setup_database.h"
#include "engine/forms/setup_pages.h"

namespace {

// Finds the comparison behind a control's condition and reads or changes the value it tests for.
// The code steps through IFR opcodes by their lengths, within the end that QuestionStreamEnd
// gives. ControlConditionVariable turns the compared question into a variable index;
// ControlConditionCompareOp takes that index and moves on through later conditions until the
// variable's GUID is in the GUID-keyed list. The value and list routines call these two in that
// order. A value can be changed only outside the loaded forms packages, and ControlExpandOpcodes
// makes such a copy and points the control at it.
constexpr UINTN kExpandOpcodeRoom = 28;
constexpr UINTN kExpandTail = 40;
// Bounds the search for one control; after this many conditions without a match it ends with null.
constexpr UINTN kMaxConditionScopesTried = 64;

BOOLEAN IsComparison(UINT8 Code) { return Code == EFI_IFR_EQ_ID_VAL_OP || Code == EFI_IFR_EQ_ID_VAL_LIST_OP; }

// Wider than what ControlConditionVariable accepts: for a disable, inconsistent or no-submit
// condition that routine returns 0.
BOOLEAN IsConditionOpcode(UINT8 Code) {
  return Code == EFI_IFR_SUPPRESS_IF_OP || Code == EFI_IFR_GRAY_OUT_IF_OP || Code == EFI_IFR_DISABLE_IF_OP ||
         Code == EFI_IFR_INCONSISTENT_IF_OP || Code == EFI_IFR_NO_SUBMIT_IF_OP;
}

// The first control of page PageId (any page with Handle when PageId is
// none) that holds QuestionId.
const CONTROL_RECORD* FindOnPage(UINTN PageId, UINT16 QuestionId) {
  UINTN Count = 0;
  if (EFI_ERROR(GetPageControlCount(PageId, &Count))) return nullptr;
  for (UINTN I = 0; I < Count; I++) {
    CONTROL_RECORD* C = nullptr;
    if (EFI_ERROR(GetPageControl(PageId, I, &C))) return nullptr;
    // A record without an opcode address is passed over even when its question id matches.
    if (C->QuestionId == QuestionId && C->Opcode != 0) return C;
  }
  return nullptr;
}

// The control's own page is searched first, then the other pages with the same HII handle, because
// question ids are unique only within a formset.
const CONTROL_RECORD* FindQuestion(const CONTROL_RECORD* Control, UINT16 QuestionId) {
  const CONTROL_RECORD* Found = FindOnPage(Control->PageId, QuestionId);
  if (Found != nullptr || gSetupPageTable == nullptr) return Found;
  for (UINTN Page = 0; Page < gSetupPageTable->Count && Found == nullptr; Page++) {
    PAGE_RECORD* Record = nullptr;
    if (Page == Control->PageId || EFI_ERROR(GetPageRecord(Page, &Record))) continue;
    if (Record->HiiHandle != Control->HiiHandle) continue;
    Found = FindOnPage(Page, QuestionId);
  }
  return Found;
}

// The first comparison inside the scope that Condition opens; null when the
// scope closes first.
const UINT8* FirstComparison(const UINT8* Condition) {
  const UINT8* End = QuestionStreamEnd(Condition);
  if (!QuestionOpFits(Condition, End) || !IfrOpScope(Condition)) return nullptr;
  // Counts the condition's own scope. A nested opcode with a scope raises it to 2, its END brings
  // it back to 1, and the END that reaches 0 closes the condition.
  UINTN Depth = 1;
  for (const UINT8* Op = Condition + IfrOpLength(Condition); QuestionOpFits(Op, End); Op += IfrOpLength(Op)) {
    // Tested before the depth changes, so a comparison in a nested scope counts too.
    if (IsComparison(Op[0])) return Op;
    if (Op[0] == EFI_IFR_END_OP) {
      if (--Depth == 0) return nullptr;
    } else if (IfrOpScope(Op)) {
      Depth++;
    }
  }
  return nullptr;
}

// The next condition opcode after Condition and before Question.
const UINT8* NextCondition(const UINT8* Condition, const UINT8* Question) {
  const UINT8* End = QuestionStreamEnd(Condition);
  // Starting behind Condition makes each call advance. Scopes are not tracked, and an opcode at or
  // after Question is never returned.
  for (const UINT8* Op = Condition + IfrOpLength(Condition); QuestionOpFits(Op, End) && Op < Question;
       Op += IfrOpLength(Op)) {
    if (IsConditionOpcode(Op[0])) return Op;
  }
  return nullptr;
}

// The GUID-keyed list's record for the GUID of variable Index.
const SPECIAL_CONTROL_RECORD* ListedRecord(UINTN Index) {
  const VARIABLE_RECORD* Variable = GetVariableRecord(Index);
  const SETUP_DATA_LIST* List = gSetupDatabase.GuidKeyedList;
  if (Variable == nullptr || List == nullptr) return nullptr;
  EFI_GUID Wanted;
  MemCopy(&Wanted, &Variable->VendorGuid, sizeof Wanted);
  for (UINTN I = 0; I < List->Count; I++) {
    // SetupListEntry gives a byte offset from the start of the list, and the GUID is compared as
    // bytes, so the record needs no alignment for this test.
    const UINT8* Record = reinterpret_cast<const UINT8*>(List) + SetupListEntry(List, I);
    if (MemCompare(Record + offsetof(SPECIAL_CONTROL_RECORD, Guid), &Wanted, sizeof Wanted) == 0)
      return reinterpret_cast<const SPECIAL_CONTROL_RECORD*>(Record);
  }
  return nullptr;
}

// True when Address lies in the forms package of a loaded formset.
BOOLEAN InFormsPackage(const UINT8* Address) {
  for (UINTN I = 0; gFormsets != nullptr && I < gFormsetCount; I++) {
    const UINT8* Package = gFormsets[I].FormsPackage;
    if (Package == nullptr) continue;
    // The package header starts with a 24-bit length, low byte first: 34 12 00 is 0x1234 bytes.
    UINTN Length = static_cast<UINTN>(Package[0]) | (static_cast<UINTN>(Package[1]) << 8) |
                   (static_cast<UINTN>(Package[2]) << 16);
    // The order matters: the subtraction would wrap for an address below the package.
    if (Address >= Package && static_cast<UINTN>(Address - Package) < Length) return TRUE;
  }
  return FALSE;
}

// The offset of the compared value in a comparison opcode; 0 when the
// opcode is too short to hold it.
UINTN ComparedValueOffset(const UINT8* Compare) {
  // Two header bytes and the 16-bit question id put a single value at 4. The list form has a
  // 16-bit count there, so its first value is at 6, and an empty list of 6 bytes yields 0.
  UINTN Offset = Compare[0] == EFI_IFR_EQ_ID_VAL_OP ? 4 : 6;
  return IfrOpLength(Compare) >= Offset + 2 ? Offset : 0;
}

}  // namespace

// Handles one shape only: suppress-if or gray-out-if, at most one NOT, then a comparison. Anything
// else, or a question that is not found, gives 0.
UINTN ControlConditionVariable(const CONTROL_RECORD* Control) {
  const UINT8* Op = Control != nullptr ? ControlConditions(Control) : nullptr;
  const UINT8* End = QuestionStreamEnd(Op);
  if (!QuestionOpFits(Op, End) || (Op[0] != EFI_IFR_SUPPRESS_IF_OP && Op[0] != EFI_IFR_GRAY_OUT_IF_OP)) return 0;
  Op += IfrOpLength(Op);
  if (QuestionOpFits(Op, End) && Op[0] == EFI_IFR_NOT_OP) Op += IfrOpLength(Op);
  // Four bytes are the least that hold the question id read at offset 2.
  if (!QuestionOpFits(Op, End) || !IsComparison(Op[0]) || IfrOpLength(Op) < 4) return 0;
  const CONTROL_RECORD* Question = FindQuestion(Control, QuestionRead16(Op, 2));
  return Question != nullptr ? Question->VariableIndex : 0;
}

// *VariableIndex goes in as the variable of the first condition and comes out as that of the
// condition returned. If the first tests unlisted variable 3 and the next tests listed variable 5,
// the second comparison is returned with 5. After a null result it may hold the last index tried.
const UINT8* ControlConditionCompareOp(const CONTROL_RECORD* Control, UINTN* VariableIndex,
                                       const SPECIAL_CONTROL_RECORD** ListEntry) {
  if (ListEntry != nullptr) *ListEntry = nullptr;
  if (Control == nullptr || VariableIndex == nullptr || ListEntry == nullptr) return nullptr;
  // A local copy, so the search can move Condition forward without changing the caller's control.
  CONTROL_RECORD Scope = *Control;
  const UINT8* Question = ControlOpcode(Control);
  for (UINTN Tried = 0; Tried < kMaxConditionScopesTried; Tried++) {
    const UINT8* Condition = ControlConditions(&Scope);
    if (Condition == nullptr) return nullptr;
    const UINT8* Compare = FirstComparison(Condition);
    const SPECIAL_CONTROL_RECORD* Listed = ListedRecord(*VariableIndex);
    if (Compare != nullptr && Listed != nullptr) {
      *ListEntry = Listed;
      return Compare;
    }
    const UINT8* Next = Question != nullptr ? NextCondition(Condition, Question) : nullptr;
    if (Next == nullptr) return nullptr;
    Scope.Condition = reinterpret_cast<UINT64>(Next);
    *VariableIndex = ControlConditionVariable(&Scope);
  }
  return nullptr;
}

UINT16 ControlConditionValue(const CONTROL_RECORD* Control, const SPECIAL_CONTROL_RECORD** ListEntry) {
  const SPECIAL_CONTROL_RECORD* Ignored = nullptr;
  // ControlConditionCompareOp refuses a null ListEntry, so a caller that does not want the record
  // gets a local one.
  if (ListEntry == nullptr) ListEntry = &Ignored;
  UINTN Variable = ControlConditionVariable(Control);
  const UINT8* Compare = ControlConditionCompareOp(Control, &Variable, ListEntry);
  if (Compare == nullptr) return kNoConditionValue;
  UINTN Offset = ComparedValueOffset(Compare);
  if (Offset == 0) return kNoConditionValue;
  return QuestionRead16(Compare, Offset);
}

const SPECIAL_CONTROL_RECORD* ControlSpecialList(const CONTROL_RECORD* Control, UINTN* ListVariable) {
  if (ListVariable == nullptr) return nullptr;
  *ListVariable = 0;
  // Kept local because the search changes the index even when it fails; the caller sees it only on
  // success, and 0 otherwise.
  UINTN Variable = ControlConditionVariable(Control);
  const SPECIAL_CONTROL_RECORD* Record = nullptr;
  if (ControlConditionCompareOp(Control, &Variable, &Record) == nullptr || Record == nullptr) return nullptr;
  *ListVariable = Variable;
  return Record;
}

BOOLEAN ControlConditionSetValue(CONTROL_RECORD* Control, UINT16 Value) {
  UINTN Variable = ControlConditionVariable(Control);
  const SPECIAL_CONTROL_RECORD* Record = nullptr;
  const UINT8* Compare = ControlConditionCompareOp(Control, &Variable, &Record);
  // Opcodes inside a loaded forms package are left unchanged, so a control must point at a copy
  // before its value can be set.
  if (Compare == nullptr || InFormsPackage(Compare)) return FALSE;
  UINTN Offset = ComparedValueOffset(Compare);
  if (Offset == 0) return FALSE;
  UINT8* Target = const_cast<UINT8*>(Compare) + Offset;
  // Stored low byte first: 0x1234 becomes 34 12. In a list comparison only the first value
  // changes.
  Target[0] = static_cast<UINT8>(Value);
  Target[1] = static_cast<UINT8>(Value >> 8);
  return TRUE;
}

UINT8* ControlExpandOpcodes(UINTN Count, CONTROL_RECORD* Control) {
  const UINT8* Question = Control != nullptr ? ControlOpcode(Control) : nullptr;
  if (Question == nullptr || IfrOpLength(Question) < 2) return nullptr;
  const UINT8* Conditions = ControlConditions(Control);
  // Conditions that do not lie before the question add nothing to the copy.
  UINTN ConditionBytes = Conditions != nullptr && Conditions < Question ? static_cast<UINTN>(Question - Conditions) : 0;
  UINTN QuestionBytes = IfrOpLength(Question);
  // Dividing the room that is left keeps the size sum below from overflowing for a huge Count.
  if (Count > (static_cast<UINTN>(-1) - ConditionBytes - QuestionBytes - kExpandTail) / kExpandOpcodeRoom) return nullptr;
  // With 12 condition bytes, a 14-byte question and Count 2 this is 12 + 14 + 56 + 40 = 122 bytes.
  UINTN Size = ConditionBytes + QuestionBytes + Count * kExpandOpcodeRoom + kExpandTail;
  UINT8* Block = static_cast<UINT8*>(PoolAllocZeroed(Size));
  if (Block == nullptr) return nullptr;
  if (ConditionBytes != 0) MemCopy(Block, Conditions, ConditionBytes);
  MemCopy(Block + ConditionBytes, Question, QuestionBytes);
  // Registered before the control is changed, so on failure the block can be freed and the control
  // still has its old addresses.
  if (EFI_ERROR(IfrRegisterExpressionBlock(Block, Size))) {
    PoolFree(Block);
    return nullptr;
  }
  Control->Condition = ConditionBytes != 0 ? reinterpret_cast<UINT64>(Block) : 0;
  Control->Opcode = reinterpret_cast<UINT64>(Block + ConditionBytes);
  // This is the question's copy, not the start of the allocation when conditions precede it, so it
  // must not be passed to PoolFree.
  return Block + ConditionBytes;
}
