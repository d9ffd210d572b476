// Question values by question id, the page of a formset GUID and the
// variable of a varstore id, for the IFR expression evaluator.
#include "engine/forms/ifr_expression_question.h"

#include "engine/core/pool_memory.h"
#include "engine/forms/ifr_expression.h"
#include "engine/forms/ifr_expression_internal.h"
#include "engine/forms/ifr_expression_strings.h"
#include "engine/forms/page_formset_class.h"
#include "engine/forms/question_value.h"
#include "engine/forms/setup_database.h"
#include "engine/forms/setup_pages.h"
#include "engine/forms/variable_slice.h"

// Optional source asked before the controls are searched. EFI_NOT_FOUND from it means "search the
// controls", while any other error ends the lookup. Only QuestionValueById consults it;
// QuestionStoreById goes straight to the controls.
IFR_QUESTION_VALUE_SOURCE gIfrQuestionValueSource = nullptr;

namespace {

// Byte 13 is the first after both headers, where an opcode's own fields start, so Op[13] may be
// read only when the length is greater than this.
constexpr UINTN kQuestionHeaderEnd = 13;  // opcode header and question header

// The record keeps the opcode's address as an integer; 0 becomes a null pointer, meaning the
// control has no opcode.
const UINT8* OpcodeOf(const CONTROL_RECORD* Control) {
  return reinterpret_cast<const UINT8*>(static_cast<UINTN>(Control->Opcode));
}

BOOLEAN IsCheckRecord(const CONTROL_RECORD* Control) {
  ControlType Type = ControlTypeOf(Control);
  return Type == ControlType::InconsistentIf || Type == ControlType::NoSubmitIf;
}

// The question-id field names a question (not a rule, a default id or a
// statement). Check records carry question id 0 (THIS inside a check asks
// for the context's id, which is the check's own): in the page of the
// current check they match id 0, through MatchesInPage.
BOOLEAN HoldsQuestion(const CONTROL_RECORD* Control, UINT16 QuestionId, BOOLEAN InPage) {
  ControlType Type = ControlTypeOf(Control);
  // A free slot may still hold an old question id, so the handle is tested as well.
  if (Control->HiiHandle == kControlHandleFree || Control->QuestionId != QuestionId) return FALSE;
  if (QuestionId == 0) return InPage && IsCheckRecord(Control) && gIfrCurrentCheck != 0;
  return Type != ControlType::Rule && Type != ControlType::ResetButton;
}

// While a check runs, its own record matches and an ordinary control matches only if it carries
// the same Condition. With no check running, ordinary controls match and check records don't.
// FindQuestion's second pass skips this filter.
BOOLEAN MatchesInPage(const CONTROL_RECORD* Control) {
  if (IsCheckRecord(Control)) return gIfrCurrentCheck != 0 && Control->Condition == gIfrCurrentCheck;
  return gIfrCurrentCheck == 0 || Control->Condition == gIfrCurrentCheck;
}

// The page and index are kept with the control because CheckOwnerValue walks backwards from that
// place.
struct FOUND_QUESTION {
  CONTROL_RECORD* Control;
  UINTN PageId;
  UINTN Index;
};

// The page's own controls with the check rules, then any control of every
// page with its handle. EFI_NOT_FOUND only for a page without formset;
// Found->Control null when no control matched.
EFI_STATUS FindQuestion(UINT16 QuestionId, UINT16 PageId, FOUND_QUESTION* Found) {
  PAGE_RECORD* Page = nullptr;
  if (EFI_ERROR(GetPageRecord(PageId, &Page)) || Page->HiiHandle == kPageHandleNone) return EFI_NOT_FOUND;
  UINT64 Handle = Page->HiiHandle;
  Found->Control = nullptr;
  UINTN Count = 0;
  // A page whose controls can't be counted isn't an error; the search goes on with the pages of
  // the same handle.
  if (!EFI_ERROR(GetPageControlCount(PageId, &Count))) {
    for (UINTN Index = 0; Index < Count; Index++) {
      CONTROL_RECORD* Control = nullptr;
      if (EFI_ERROR(GetPageControl(PageId, Index, &Control))) break;
      if (HoldsQuestion(Control, QuestionId, TRUE) && MatchesInPage(Control)) {
        *Found = {Control, PageId, Index};
        return EFI_SUCCESS;
      }
    }
  }
  UINTN PageCount = gSetupPageTable == nullptr ? 0 : gSetupPageTable->Count;
  // This pass visits the starting page again, now without the check filter, so a control rejected
  // above because of its Condition can still be found. Question id 0 never matches here.
  for (UINTN Other = 0; Other < PageCount; Other++) {
    PAGE_RECORD* OtherPage = nullptr;
    if (EFI_ERROR(GetPageRecord(Other, &OtherPage)) || OtherPage->HiiHandle != Handle) continue;
    if (EFI_ERROR(GetPageControlCount(Other, &Count))) continue;
    for (UINTN Index = 0; Index < Count; Index++) {
      CONTROL_RECORD* Control = nullptr;
      if (EFI_ERROR(GetPageControl(Other, Index, &Control))) break;
      if (HoldsQuestion(Control, QuestionId, FALSE)) {
        *Found = {Control, Other, Index};
        return EFI_SUCCESS;
      }
    }
  }
  // Success without a control leaves the decision to the caller: QuestionValueById reports 0,
  // QuestionStoreById fails with EFI_NOT_FOUND.
  return EFI_SUCCESS;
}

// The whole stored text of a STRING question as a scratch string.
EFI_STATUS StringQuestionValue(const CONTROL_RECORD* Control, UINTN Width, UINTN Offset, BOOLEAN EmptyFails,
                               IFR_VALUE* Value) {
  if (Width == 0 && EmptyFails) return EFI_NOT_STARTED;
  // One extra zeroed character keeps the text terminated even when the stored string fills its
  // whole width.
  CHAR16* Text = static_cast<CHAR16*>(PoolAllocZeroed(Width + sizeof(CHAR16)));
  if (Text == nullptr) return EFI_OUT_OF_RESOURCES;
  EFI_STATUS Status = Width == 0 ? EFI_SUCCESS : ReadVariableSlice(Control->VariableIndex, Offset, Width, Text, FALSE);
  if (!EFI_ERROR(Status) && Text[0] == 0 && EmptyFails) Status = EFI_NOT_STARTED;
  EFI_STRING_ID Id = 0;
  EFI_HII_HANDLE Handle = reinterpret_cast<EFI_HII_HANDLE>(static_cast<UINTN>(Control->HiiHandle));
  if (!EFI_ERROR(Status)) Status = IfrScratchStore(Handle, Text, &Id);
  // Freed before Status is examined, so a failed read or store doesn't leak the buffer.
  FreePoolAndClear(&Text);
  if (EFI_ERROR(Status)) return Status;
  IfrSetString(Value, Id);
  return EFI_SUCCESS;
}

// EmptyFails: an empty STRING question fails with EFI_NOT_STARTED.
EFI_STATUS OpcodeQuestionValue(const CONTROL_RECORD* Control, BOOLEAN EmptyFails, IFR_VALUE* Value) {
  UINT8 Type = IFR_TYPE_UINT64;
  UINTN Width = 0;
  UINTN Offset = 0;
  EFI_STATUS Status = IfrQuestionStorage(Control, &Type, &Width, &Offset);
  if (EFI_ERROR(Status)) return Status;
  if (Type == IFR_TYPE_STRING) return StringQuestionValue(Control, Width, Offset, EmptyFails, Value);
  UINT64 Number = 0;
  if (Width > sizeof Number) Width = sizeof Number;
  if (Width != 0) {
    Status = ReadVariableSlice(Control->VariableIndex, Offset, Width, &Number, FALSE);
    if (EFI_ERROR(Status)) return Status;
  }
  IfrSetNumber(Value, Type, Number);
  return EFI_SUCCESS;
}

// The check's expression holds a THIS opcode (its start opcode's scope,
// walked inside the region that holds it).
BOOLEAN CheckUsesThis(const CONTROL_RECORD* Check) {
  const UINT8* Position = reinterpret_cast<const UINT8*>(static_cast<UINTN>(Check->Condition));
  const UINT8* Start = nullptr;
  const UINT8* End = nullptr;
  if (Position == nullptr || EFI_ERROR(IfrRegionFor(Position, &Start, &End))) return FALSE;
  UINTN Depth = 0;
  while (Position + sizeof(EFI_IFR_OP_HEADER) <= End) {
    UINTN Length = EfiIfrOpLength(Position);
    if (Length < sizeof(EFI_IFR_OP_HEADER) || Length > static_cast<UINTN>(End - Position)) return FALSE;
    UINT8 Opcode = EfiIfrOpCode(Position);
    if (Opcode == EFI_IFR_THIS_OP) return TRUE;
    if (Opcode == EFI_IFR_END_OP) {
      // Depth 1 is the start opcode's own scope, so this END finishes the expression. An END at
      // depth 2 closes only an inner scope and the walk continues.
      if (Depth <= 1) return FALSE;
      Depth--;
    } else if (EfiIfrOpScope(Position)) {
      Depth++;
    }
    if (Depth == 0) return FALSE;  // the start opcode opened no scope
    Position += Length;
  }
  return FALSE;
}

// A check record's value: that of the question it belongs to, the nearest
// control before it that is not a check.
EFI_STATUS CheckOwnerValue(const FOUND_QUESTION* Found, IFR_VALUE* Value) {
  // Without a THIS the expression doesn't refer to its owner, so the lookup is refused.
  if (!CheckUsesThis(Found->Control)) return EFI_UNSUPPORTED;
  // Depends on a page listing checks after their question. From index 4 the loop tries 3, 2, 1 and
  // 0; from index 0 it tries nothing.
  for (UINTN Index = Found->Index; Index-- > 0;) {
    CONTROL_RECORD* Owner = nullptr;
    if (EFI_ERROR(GetPageControl(Found->PageId, Index, &Owner))) break;
    if (IsCheckRecord(Owner)) continue;
    // An owner without an opcode has no storage to describe, so the search stops there and the
    // value stays 0.
    if (Owner->Opcode == 0) break;
    // An empty string owner fails with EFI_NOT_STARTED here, whereas a direct question lookup
    // returns the empty string.
    return OpcodeQuestionValue(Owner, TRUE, Value);
  }
  return EFI_SUCCESS;  // no owner: the value stays 0
}

}  // namespace

// Works out where and how a question is stored from its opcode. Each case checks the length before
// reading its fields. An opcode without a case keeps the type UINT64 and the width of the control
// record.
EFI_STATUS IfrQuestionStorage(const CONTROL_RECORD* Control, UINT8* Type, UINTN* Width, UINTN* Offset) {
  const UINT8* Op = OpcodeOf(Control);
  if (Op == nullptr) return EFI_UNSUPPORTED;
  UINTN Length = EfiIfrOpLength(Op);
  if (Length < kQuestionHeaderEnd) return EFI_VOLUME_CORRUPTED;
  *Offset = ControlVarOffset(Control);
  *Type = IFR_TYPE_UINT64;
  *Width = Control->Width;
  UINT8 Opcode = EfiIfrOpCode(Op);
  BOOLEAN HasFlags = Length > kQuestionHeaderEnd;
  switch (Opcode) {
    case EFI_IFR_ONE_OF_OP:
    case EFI_IFR_NUMERIC_OP:
      // The size bits serve as both type and exponent: 0, 1, 2 and 3 give widths of 1, 2, 4 and 8
      // bytes.
      if (!HasFlags) return EFI_VOLUME_CORRUPTED;
      *Type = Op[13] & EFI_IFR_NUMERIC_SIZE;
      *Width = static_cast<UINTN>(1) << *Type;
      break;
    case EFI_IFR_CHECKBOX_OP: *Type = IFR_TYPE_BOOLEAN; *Width = 1; break;
    case EFI_IFR_DATE_OP: *Type = IFR_TYPE_DATE; *Width = 4; break;
    case EFI_IFR_TIME_OP: *Type = IFR_TYPE_TIME; *Width = 3; break;
    case EFI_IFR_STRING_OP:
      // Byte 14 holds the maximum length in characters, hence at least 15 bytes; a maximum of 20
      // gives a width of 40 bytes.
      if (Length < 15) return EFI_VOLUME_CORRUPTED;
      *Type = IFR_TYPE_STRING;
      *Width = static_cast<UINTN>(Op[14]) * sizeof(CHAR16);
      break;
    case EFI_IFR_PASSWORD_OP:
      // The 16-bit maximum length lies at bytes 15 and 16. The type stays UINT64, so a password
      // isn't read as a string.
      if (Length < 17) return EFI_VOLUME_CORRUPTED;
      *Width = static_cast<UINTN>(IfrReadU16(Op + 15)) * sizeof(CHAR16);
      break;
    case EFI_IFR_ORDERED_LIST_OP:
      if (!HasFlags) return EFI_VOLUME_CORRUPTED;
      *Type = IFR_TYPE_BUFFER;
      // The record's width wins; only when it is 0 does the container count at byte 13 stand in,
      // as one byte per entry.
      if (*Width == 0) *Width = Op[13];
      break;
    default: break;
  }
  return EFI_SUCCESS;
}

EFI_STATUS QuestionValueById(UINT16 QuestionId, UINT16 PageId, IFR_VALUE* Value) {
  if (Value == nullptr) return EFI_INVALID_PARAMETER;
  // The value is built in a local and copied out at the end, so a failed lookup leaves *Value
  // unchanged.
  IFR_VALUE Read;
  IfrSetNumber(&Read, IFR_TYPE_UINT64, 0);
  if (gIfrQuestionValueSource != nullptr) {
    EFI_STATUS Status = gIfrQuestionValueSource(QuestionId, PageId, &Read);
    if (!EFI_ERROR(Status)) {
      MemCopy(Value, &Read, sizeof Read);
      return EFI_SUCCESS;
    }
    if (Status != EFI_NOT_FOUND) return Status;
    // The source may have written to Read before reporting EFI_NOT_FOUND, so the default of 0 is
    // restored.
    IfrSetNumber(&Read, IFR_TYPE_UINT64, 0);
  }
  FOUND_QUESTION Found = {};
  EFI_STATUS Status = FindQuestion(QuestionId, PageId, &Found);
  if (EFI_ERROR(Status)) return Status;
  if (Found.Control != nullptr) {
    // A control without an opcode is treated as a check record, whose value comes from the
    // question before it.
    Status = Found.Control->Opcode != 0 ? OpcodeQuestionValue(Found.Control, FALSE, &Read)
                                        : CheckOwnerValue(&Found, &Read);
    if (EFI_ERROR(Status)) return Status;
  }
  MemCopy(Value, &Read, sizeof Read);
  return EFI_SUCCESS;
}

EFI_STATUS QuestionStoreById(UINT16 QuestionId, UINT16 PageId, const IFR_VALUE* Value) {
  if (Value == nullptr) return EFI_INVALID_PARAMETER;
  FOUND_QUESTION Found = {};
  EFI_STATUS Status = FindQuestion(QuestionId, PageId, &Found);
  if (EFI_ERROR(Status)) return Status;
  if (Found.Control == nullptr) return EFI_NOT_FOUND;
  UINT8 Type = 0;
  UINTN Width = 0;
  UINTN Offset = 0;
  Status = IfrQuestionStorage(Found.Control, &Type, &Width, &Offset);
  if (EFI_ERROR(Status)) return Status;
  // The write takes its bytes from the value itself, which is used for at most eight; a question
  // without width succeeds and nothing is written.
  if (Width > sizeof(UINT64)) Width = sizeof(UINT64);
  if (Width == 0) return EFI_SUCCESS;
  return WriteVariableSlice(Found.Control->VariableIndex, Offset, Width, Value->Value);
}

EFI_STATUS FindPageByFormsetGuid(const EFI_GUID* Guid, UINT16* PageId) {
  if (Guid == nullptr || PageId == nullptr || gSetupPageTable == nullptr || gFormsetClassList == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // The second bound keeps the index within the 16 bits of *PageId, so the cast below can't wrap
  // to another page.
  for (UINTN Index = 0; Index < gSetupPageTable->Count && Index <= 0xFFFF; Index++) {
    PAGE_RECORD* Page = nullptr;
    if (EFI_ERROR(GetPageRecord(Index, &Page))) break;
    if (Page->HiiHandle == kPageHandleNone || Page->HiiHandle == kPageHandleRemoved) continue;
    const FORMSET_CLASS_RECORD* Class = PageFormsetClass(Page);
    // A page without a formset class has no GUID to compare and is passed over.
    if (Class == nullptr) continue;
    if (MemCompare(&Class->FormsetGuid, Guid, sizeof(EFI_GUID)) == 0) {
      *PageId = static_cast<UINT16>(Index);
      return EFI_SUCCESS;
    }
  }
  // No match gives the same status as a null argument, so callers can't tell the two apart.
  return EFI_INVALID_PARAMETER;
}

EFI_STATUS FindVariableForVarstore(UINT16 VarstoreId, UINT64 Handle, UINTN* Index) {
  if (Index == nullptr) return EFI_INVALID_PARAMETER;
  UINTN Count = GetVariableCount();
  for (UINTN Candidate = 0; Candidate < Count; Candidate++) {
    const VARIABLE_RECORD* Record = GetVariableRecord(Candidate);
    // Both fields must agree, since different form sets can use the same varstore id. The first
    // matching record wins, and null records are skipped.
    if (Record != nullptr && Record->VarStoreId == VarstoreId && Record->HiiHandle == Handle) {
      *Index = Candidate;
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}
