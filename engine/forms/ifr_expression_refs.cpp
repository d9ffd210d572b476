// Question and rule references of the IFR expression evaluator: the
// EQ_ID_* comparisons, QUESTION_REF1 to 3, THIS and RULE_REF.
#include "engine/core/pool_memory.h"
#include "engine/core/wide_string.h"
#include "engine/forms/ifr_expression.h"
#include "engine/forms/ifr_expression_internal.h"
#include "engine/forms/ifr_expression_question.h"
#include "engine/forms/ifr_expression_strings.h"
#include "engine/forms/pending_expression_links.h"
#include "engine/forms/setup_database.h"
#include "engine/forms/setup_pages.h"

namespace {

constexpr UINTN kQuestionRef3DevicePathLength = 4;  // header and device path string id
constexpr UINTN kQuestionRef3GuidLength = 20;       // and the formset GUID

EFI_STATUS ValueOf(UINT16 QuestionId, UINT16 PageId, IFR_VALUE* Value) {
  return QuestionValueById(QuestionId, PageId, Value);
}

// Works byte by byte, so Bytes may point into an opcode at any alignment.
BOOLEAN GuidIsZero(const UINT8* Bytes) {
  for (UINTN Index = 0; Index < sizeof(EFI_GUID); Index++) {
    if (Bytes[Index] != 0) return FALSE;
  }
  return TRUE;
}

// The one top-level page whose driver's device path reads as Text.
// @retval EFI_SUCCESS    *PageId is it, or stays as it was when none matches.
// @retval EFI_NOT_FOUND  More than one page matches.
EFI_STATUS PageByDevicePath(const CHAR16* Text, UINT16* PageId) {
  UINTN Count = gSetupPageTable == nullptr ? 0 : gSetupPageTable->Count;
  UINTN Matches = 0;
  UINT16 Match = *PageId;
  // Starts past page 0 and stops at 0xFFFF, so the cast of Index to a UINT16 page id loses
  // nothing. Without a page table Count is 0 and *PageId keeps the caller's page.
  for (UINTN Index = 1; Index < Count && Index <= 0xFFFF; Index++) {
    PAGE_RECORD* Page = nullptr;
    if (EFI_ERROR(GetPageRecord(Index, &Page))) break;
    // Child pages are left out: they would count as further matches for the same driver and make a
    // formset of several pages look ambiguous.
    if (Page->HiiHandle == kPageHandleNone || Page->HiiHandle == kPageHandleRemoved || Page->ParentPageId != 0) {
      continue;
    }
    CHAR16* DriverPath = PageDriverDevicePathText(Index);
    if (DriverPath != nullptr && CompareWide(DriverPath, Text) == 0) {
      Matches++;
      Match = static_cast<UINT16>(Index);
    }
    FreePoolAndClear(&DriverPath);
  }
  // Returns ahead of the assignment, so an ambiguous path leaves *PageId untouched.
  if (Matches > 1) return EFI_NOT_FOUND;
  *PageId = Match;
  return EFI_SUCCESS;
}

// The page a QUESTION_REF3 names: a formset GUID, else a device path, else
// the context's page.
EFI_STATUS QuestionRef3Page(IFR_EVAL* Eval, const UINT8* Op, UINTN Length, UINT16* PageId) {
  *PageId = Eval->Context->PageId;
  // A nonzero GUID decides alone: when no page has it the reference fails, and the device path is
  // not tried.
  if (Length >= kQuestionRef3GuidLength && !GuidIsZero(Op + 4)) {
    EFI_GUID Guid;
    MemCopy(&Guid, Op + 4, sizeof Guid);
    return FindPageByFormsetGuid(&Guid, PageId);
  }
  if (Length < kQuestionRef3DevicePathLength || IfrReadU16(Op + 2) == 0) return EFI_SUCCESS;
  CHAR16* Text = nullptr;
  // A device path string that cannot be fetched is no error; the context's page set above stays in
  // force.
  if (EFI_ERROR(IfrFetchText(IfrEvalHandle(Eval), IfrReadU16(Op + 2), &Text))) return EFI_SUCCESS;
  EFI_STATUS Status = PageByDevicePath(Text, PageId);
  FreePoolAndClear(&Text);
  return Status;
}

// The RULE record of the context's page for RuleId.
EFI_STATUS FindRule(const IFR_EVAL* Eval, UINT8 RuleId, const CONTROL_RECORD** Rule) {
  UINTN Count = 0;
  EFI_STATUS Status = GetPageControlCount(Eval->Context->PageId, &Count);
  if (EFI_ERROR(Status)) return EFI_NOT_FOUND;
  for (UINTN Index = 0; Index < Count; Index++) {
    CONTROL_RECORD* Control = nullptr;
    if (EFI_ERROR(GetPageControl(Eval->Context->PageId, Index, &Control))) break;
    // A rule record keeps its rule id in QuestionId, so the type test stops a question with the
    // same number from matching. Condition is the address IfrEvalRuleRef starts from and must not
    // be 0.
    if (ControlTypeOf(Control) == ControlType::Rule && Control->QuestionId == RuleId &&
        Control->HiiHandle != kControlHandleFree && Control->Condition != 0) {
      *Rule = Control;
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}

}  // namespace

EFI_STATUS IfrEvalEqIdVal(IFR_EVAL* Eval, const UINT8* Op, UINTN Length, IFR_VALUE* Result) {
  (VOID) Length;
  IFR_VALUE Value;
  EFI_STATUS Status = ValueOf(IfrReadU16(Op + 2), Eval->Context->PageId, &Value);
  if (EFI_ERROR(Status)) return Status;
  // The value is not cut to 16 bits here: 0x10005 differs from 5, while IfrEvalEqIdValList would
  // match them.
  IfrSetBoolean(Result, IfrValueNumber(&Value) == IfrReadU16(Op + 4));
  return EFI_SUCCESS;
}

EFI_STATUS IfrEvalEqIdId(IFR_EVAL* Eval, const UINT8* Op, UINTN Length, IFR_VALUE* Result) {
  (VOID) Length;
  IFR_VALUE First;
  IFR_VALUE Second;
  EFI_STATUS Status = ValueOf(IfrReadU16(Op + 2), Eval->Context->PageId, &First);
  // The second question is read only when the first read succeeded, so the first failure is the
  // one reported.
  if (!EFI_ERROR(Status)) Status = ValueOf(IfrReadU16(Op + 4), Eval->Context->PageId, &Second);
  if (EFI_ERROR(Status)) return Status;
  INTN Order = 0;
  Status = IfrCompareValues(&First, &Second, IfrEvalHandle(Eval), &Order);
  if (EFI_ERROR(Status)) return Status;
  IfrSetBoolean(Result, Order == 0);
  return EFI_SUCCESS;
}

EFI_STATUS IfrEvalEqIdValList(IFR_EVAL* Eval, const UINT8* Op, UINTN Length, IFR_VALUE* Result) {
  UINTN ListLength = IfrReadU16(Op + 4);
  // Expects the six fixed bytes to be present. With Length 12 there is room for (12 - 6) / 2 = 3
  // values, so a ListLength of 4 is refused before the question is read.
  if (ListLength > (Length - 6) / sizeof(UINT16)) return EFI_VOLUME_CORRUPTED;  // the list must fit the opcode
  IFR_VALUE Value;
  EFI_STATUS Status = ValueOf(IfrReadU16(Op + 2), Eval->Context->PageId, &Value);
  if (EFI_ERROR(Status)) return Status;
  // Only the low 16 bits take part, the width of a list entry: 0x10005 matches an entry of 5.
  UINT16 Low = static_cast<UINT16>(IfrValueNumber(&Value));
  BOOLEAN Found = FALSE;
  for (UINTN Index = 0; Index < ListLength && !Found; Index++) Found = IfrReadU16(Op + 6 + 2 * Index) == Low;
  IfrSetBoolean(Result, Found);
  return EFI_SUCCESS;
}

EFI_STATUS IfrEvalQuestionRef(IFR_EVAL* Eval, const UINT8* Op, UINTN Length, IFR_VALUE* Result) {
  UINT8 Opcode = EfiIfrOpCode(Op);
  UINT16 PageId = Eval->Context->PageId;
  UINT16 QuestionId = 0;
  if (Opcode == EFI_IFR_QUESTION_REF1_OP) {
    QuestionId = IfrReadU16(Op + 2);
  } else if (Opcode == EFI_IFR_THIS_OP) {
    QuestionId = Eval->Context->QuestionId;
  } else {
    UINT64 Popped = 0;
    // EFI_NOT_FOUND is the status for an operand that is no integer, such as a string. An empty
    // stack keeps the pop's own status.
    EFI_STATUS Status = IfrPopInteger(Eval, &Popped, EFI_NOT_FOUND);
    if (EFI_ERROR(Status)) return Status;
    // Checked before the cast, which would turn 0x10001 into question 1.
    if (Popped > 0xFFFF) return EFI_NOT_FOUND;
    QuestionId = static_cast<UINT16>(Popped);
    if (Opcode == EFI_IFR_QUESTION_REF3_OP) {
      Status = QuestionRef3Page(Eval, Op, Length, &PageId);
      if (EFI_ERROR(Status)) return Status;
    }
  }
  return ValueOf(QuestionId, PageId, Result);
}

EFI_STATUS IfrEvalRuleRef(IFR_EVAL* Eval, const UINT8* Op, UINTN Length, IFR_VALUE* Result) {
  (VOID) Length;
  // Each nested run carries a depth one higher, so a rule that refers to itself ends here instead
  // of recursing without limit.
  if (Eval->RuleDepth >= kIfrMaxRuleDepth) return EFI_ABORTED;
  const CONTROL_RECORD* Rule = nullptr;
  EFI_STATUS Status = FindRule(Eval, Op[2], &Rule);
  if (EFI_ERROR(Status)) return Status;
  const UINT8* Start = reinterpret_cast<const UINT8*>(static_cast<UINTN>(Rule->Condition));
  const UINT8* RegionStart = nullptr;
  const UINT8* RegionEnd = nullptr;
  Status = IfrRegionFor(Start, &RegionStart, &RegionEnd);
  if (EFI_ERROR(Status)) return Status;
  // The rule runs on a stack of its own: the caller's operands stay as they are.
  IFR_VALUE_STACK Own = {nullptr, nullptr, nullptr};
  // The context is shared, so THIS and question ids inside the rule mean the same as in the
  // expression that refers to it.
  IFR_EVAL Nested = {Eval->Context, &Own, RegionStart, RegionEnd, Eval->RuleDepth + 1};
  UINTN Consumed = 0;
  Status = IfrRunExpression(&Nested, Start, &Consumed, Result);
  IfrStackFree(&Own);
  return Status;
}
