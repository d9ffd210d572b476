// The walk over one form: a control record per statement, question, rule
// and inconsistent-if or no-submit-if check, with the conditions that open
// around them, appended to the page under construction.
#include "engine/core/pool_memory.h"
#include "engine/forms/ifr_parse_state.h"
#include "engine/forms/ifr_walk.h"
#include "engine/forms/refresh_events.h"
#include "engine/forms/setup_tables.h"

namespace {

// Turns the opcodes of one form into control records listed on the page being built.
// FormParseQuestions steps through them with a stack of open scopes and the outermost open
// condition; for an opcode that RecordType maps, MakeRecord builds the record, stores it in the
// control table and appends its offset to the page. A question's scope is then stepped over, and
// WalkChecks runs the same walk over it again, nested, to record the checks inside. The steps also
// pass results through gIfrParse, so their order matters, and an append can replace the page
// buffer, so it is always reached through the walk.
constexpr UINTN kLocalControlRecordBytes = 512;

// The two checks count as conditions too, so a check that nothing encloses gets its own opcode as
// its record's Condition.
BOOLEAN IsCondition(UINT8 OpCode) {
  return OpCode == EFI_IFR_SUPPRESS_IF_OP || OpCode == EFI_IFR_GRAY_OUT_IF_OP || OpCode == EFI_IFR_DISABLE_IF_OP ||
         OpCode == EFI_IFR_NO_SUBMIT_IF_OP || OpCode == EFI_IFR_INCONSISTENT_IF_OP;
}

// The control type an opcode makes, or -1 for none.
INTN RecordType(UINT8 OpCode) {
  switch (OpCode) {
    case EFI_IFR_SUBTITLE_OP: return static_cast<INTN>(ControlType::Subtitle);
    case EFI_IFR_TEXT_OP: return static_cast<INTN>(ControlType::Text);
    case EFI_IFR_ONE_OF_OP: return static_cast<INTN>(ControlType::OneOf);
    case EFI_IFR_CHECKBOX_OP: return static_cast<INTN>(ControlType::CheckBox);
    case EFI_IFR_NUMERIC_OP: return static_cast<INTN>(ControlType::Numeric);
    case EFI_IFR_PASSWORD_OP: return static_cast<INTN>(ControlType::Password);
    case EFI_IFR_ACTION_OP: return static_cast<INTN>(ControlType::Action);
    case EFI_IFR_RESET_BUTTON_OP: return static_cast<INTN>(ControlType::ResetButton);
    case EFI_IFR_REF_OP: return static_cast<INTN>(ControlType::Goto);
    case EFI_IFR_DATE_OP: return static_cast<INTN>(ControlType::Date);
    case EFI_IFR_TIME_OP: return static_cast<INTN>(ControlType::Time);
    case EFI_IFR_STRING_OP: return static_cast<INTN>(ControlType::String);
    case EFI_IFR_ORDERED_LIST_OP: return static_cast<INTN>(ControlType::OrderedList);
    case EFI_IFR_RULE_OP: return static_cast<INTN>(ControlType::Rule);
    case EFI_IFR_NO_SUBMIT_IF_OP: return static_cast<INTN>(ControlType::NoSubmitIf);
    case EFI_IFR_INCONSISTENT_IF_OP: return static_cast<INTN>(ControlType::InconsistentIf);
    // Both take effect in FormParseQuestions, yet they still get a record and so hold a place in
    // the page's control list.
    case EFI_IFR_LOCKED_OP:
    case EFI_IFR_MODAL_TAG_OP: return static_cast<INTN>(ControlType::None);
    default: return -1;
  }
}

// These opcodes share the layout FillHeader reads: prompt id at byte 2, help id at 4, question id
// at 6.
BOOLEAN IsQuestion(UINT8 OpCode) {
  switch (OpCode) {
    case EFI_IFR_ONE_OF_OP:
    case EFI_IFR_CHECKBOX_OP:
    case EFI_IFR_NUMERIC_OP:
    case EFI_IFR_PASSWORD_OP:
    case EFI_IFR_ACTION_OP:
    case EFI_IFR_RESET_BUTTON_OP:
    case EFI_IFR_REF_OP:
    case EFI_IFR_DATE_OP:
    case EFI_IFR_TIME_OP:
    case EFI_IFR_STRING_OP:
    case EFI_IFR_ORDERED_LIST_OP: return TRUE;
    default: return FALSE;
  }
}

// The scope of Op: where its closing END starts, the number of opcodes up
// to and including that END, and whether an opcode of OpA, OpB or OpC lies
// inside.
struct SCOPE_SCAN {
  // Null when the opcodes run out before the scope closes; the callers then neither step over the
  // scope nor walk it for checks.
  const UINT8* EndOp;
  // The opening opcode is not counted: a one-of with two options and its END gives 3, an empty
  // scope gives 1.
  UINT16 Opcodes;
  BOOLEAN Holds;
  // The first VARSTORE_DEVICE opcode in the scope, or null.
  const UINT8* DevicePath;
};

// Op must open a scope, because the depth starts at 1 on its behalf. Nested scopes raise the depth
// and every END lowers it, so the END that brings it to 0 is Op's own.
SCOPE_SCAN ScanScope(const UINT8* Op, const UINT8* End, UINT8 OpA, UINT8 OpB, UINT8 OpC) {
  SCOPE_SCAN Scan{nullptr, 0, FALSE, nullptr};
  UINTN Depth = 1;
  const UINT8* At = Op + IfrOpLength(Op);
  // An opcode header takes two bytes; a shorter length would keep the loop from advancing
  // properly, so it ends the scan.
  while (At + 2 <= End && IfrOpLength(At) >= 2) {
    Scan.Opcodes++;
    UINT8 Code = IfrOpCode(At);
    if (Code == EFI_IFR_END_OP && --Depth == 0) {
      Scan.EndOp = At;
      return Scan;
    }
    if (Code == OpA || Code == OpB || Code == OpC) Scan.Holds = TRUE;
    if (Code == EFI_IFR_VARSTORE_DEVICE_OP && Scan.DevicePath == nullptr) Scan.DevicePath = At;
    if (IfrOpScope(At)) Depth++;
    At += IfrOpLength(At);
  }
  return Scan;
}

// H must arrive zeroed, since fields that do not apply to the opcode are left alone.
VOID FillHeader(CONTROL_RECORD* H, const UINT8* Op, UINT16 Type, const FORM_WALK& Walk) {
  UINT8 Code = IfrOpCode(Op);
  H->HiiHandle = gIfrParse.HiiHandle;
  if (IsQuestion(Code)) H->QuestionId = IfrU16(Op, 6);
  // A rule has no question id; its one-byte rule id takes that field.
  if (Code == EFI_IFR_RULE_OP) H->QuestionId = IfrU8(Op, 2);
  if (IsQuestion(Code) || Code == EFI_IFR_SUBTITLE_OP || Code == EFI_IFR_TEXT_OP) H->PromptStringId = IfrU16(Op, 2);
  if (IsQuestion(Code) || Code == EFI_IFR_TEXT_OP) H->HelpStringId = IfrU16(Op, 4);
  H->Type = Type;
  const PAGE_RECORD* Page = static_cast<const PAGE_RECORD*>(Walk.Page);
  H->PageId = Page->PageId;
  H->DestinationPageId = kNoDestinationPage;
  if (Code == EFI_IFR_REF_OP) {
    // The form table already has a page id for every form of the formset, so a reference to a form
    // further on resolves too. A form the formset does not contain gives 0, which differs from the
    // kNoDestinationPage of other opcodes.
    H->DestinationPageId = FormIdToPage(IfrU16(Op, 13));
    // The target question id fills bytes 15 and 16, so only an opcode of 17 bytes or more has one.
    if (IfrOpLength(Op) > 16) H->TargetQuestionId = IfrU16(Op, 15);
  }
  // An active form-level condition encloses the whole form and takes precedence over one opened
  // inside it.
  H->Condition = reinterpret_cast<UINT64>(gIfrParse.FormLevelActive ? gIfrParse.FormLevelCondition : Walk.Condition);
  // For a rule, Condition points at the first opcode of its expression instead, just behind the
  // rule opcode.
  if (Code == EFI_IFR_RULE_OP) H->Condition = reinterpret_cast<UINT64>(Op + IfrOpLength(Op));
  if (Type != static_cast<UINT16>(ControlType::InconsistentIf) && Type != static_cast<UINT16>(ControlType::NoSubmitIf)) {
    H->Opcode = reinterpret_cast<UINT64>(Op);
  }
  // This is the total before the record's own scope is added: after a first question with 3
  // opcodes in its scope, the second one's record holds 3.
  H->SkippedScopes = Walk.SkippedScopes;
}

// Builds the record of Op; FALSE when it cannot be made or stored.
BOOLEAN MakeRecord(FORM_WALK* Walk, const UINT8* Op, UINT16 Type, const SCOPE_SCAN& Scan) {
  // QuestionParseDefaults clears the record it fills: the walk's own is
  // taken as it is, some 3 KiB not allocated and cleared per question.
  QUESTION_DEFAULTS* Defaults = Walk->Defaults;
  // Without a buffer on the walk the record gets its own, which is freed at the end; the walk's
  // buffer belongs to whoever started the walk.
  if (Defaults == nullptr) Defaults = static_cast<QUESTION_DEFAULTS*>(PoolAllocZeroed(sizeof(QUESTION_DEFAULTS)));
  if (Defaults == nullptr) return FALSE;
  CONTROL_RECORD H{};
  FillHeader(&H, Op, Type, *Walk);
  if (Scan.DevicePath != nullptr) H.DevicePathStringId = IfrU16(Scan.DevicePath, 2);
  // FillHeader has to run first, as the condition it chose is an input here. The call also sets
  // CurrentVariableIndex, so that is read only afterwards.
  UINTN Extra = QuestionParseDefaults(Op, Defaults, reinterpret_cast<const UINT8*>(H.Condition));
  H.VariableIndex = static_cast<UINT32>(gIfrParse.CurrentVariableIndex);
  H.Width = H.WidthCopy = Defaults->Width;
  H.ExtraDefaultCount = static_cast<UINT8>(Extra);
  H.Flags = Defaults->Flags | CONTROL_FLAG_PARSED | (Walk->Locked ? CONTROL_FLAG_READ_ONLY : 0);
  if (IfrOpCode(Op) == EFI_IFR_CHECKBOX_OP) H.Type = CheckboxControlType(Op, gIfrParse.PackageEnd);
  BOOLEAN Ok = TRUE;
  if (H.Flags & CONTROL_FLAG_REFRESH_ID) Ok = !EFI_ERROR(ControlRegisterRefreshEvent(&H, &gIfrParse.RefreshGroup));
  // True for the scopes FormParseQuestions steps over. A subtitle can hold statements that need
  // their own records, so its scope qualifies only when it is empty, meaning its END is the single
  // opcode.
  BOOLEAN ScopeWalked = IfrOpScope(Op) && Type != 0 && (IfrOpCode(Op) != EFI_IFR_SUBTITLE_OP || Scan.Opcodes == 1);
  if (Ok && Walk->FromFormMap && ScopeWalked) {
    SCOPE_SCAN Map = ScanScope(Op, gIfrParse.PackageEnd, EFI_IFR_MAP_OP, EFI_IFR_READ_OP, EFI_IFR_WRITE_OP);
    if (Map.Holds) H.Flags |= CONTROL_FLAG_MAP_OPCODES;
  }
  UINTN W = H.Width;
  UINTN Size = static_cast<UINTN>(ControlRecordSize(W, Extra));
  // Most records are a few dozen bytes: built on the stack, copied into
  // the control table by the append; a large one in the pool.
  UINT8 Local[kLocalControlRecordBytes];
  UINT8* Record = nullptr;
  // A width of 256 needs at least 64 + 512 = 576 bytes and so comes from the pool.
  if (Ok) Record = Size <= sizeof Local ? Local : static_cast<UINT8*>(PoolAlloc(Size));
  if (Record != nullptr) {
    // The header, both defaults and (at a width of 1, 2, 4 or 8) every
    // extra default are written below: only the extras of another width
    // are cleared.
    if (!(W == 1 || W == 2 || W == 4 || W == 8)) MemZero(Record + 64 + 2 * W, Size - 64 - 2 * W);
    MemCopy(Record, &H, sizeof H);
    // The defaults start at byte 64: manufacturing, then standard, then the extras as a 2-byte id
    // and a value each. With a width of 1 they lie at 64 and 65, and the extras at 66 and 69.
    MemCopy(Record + 64, Defaults->Mfg, W);
    MemCopy(Record + 64 + W, Defaults->Std, W);
    // ExtraValues keeps 8 bytes per default, so values are copied only for the integer widths that
    // fit.
    if (W == 1 || W == 2 || W == 4 || W == 8) {
      for (UINTN I = 0; I < Extra; I++) {
        UINT8* At = Record + 64 + 2 * W + I * (W + 2);
        MemCopy(At, &Defaults->ExtraIds[I], 2);
        MemCopy(At + 2, Defaults->ExtraValues[I], W);
      }
    }
    UINT32 Offset = 0;
    // The record goes in first because that yields the offset the page lists; if storing it fails,
    // the page gets no entry.
    Ok = !EFI_ERROR(AppendControlRecord(reinterpret_cast<CONTROL_RECORD*>(Record), Size, &Offset)) &&
         !EFI_ERROR(AppendToBuffer(&Walk->Page, &Walk->Allocated, &Walk->Used, &Offset, sizeof Offset));
    if (Record != Local) PoolFree(Record);
  } else {
    Ok = FALSE;
  }
  if (Defaults != Walk->Defaults) PoolFree(Defaults);
  return Ok;
}

// Walks a question's scope again so that its checks of kind Check become
// records right after it.
BOOLEAN WalkChecks(FORM_WALK* Walk, const UINT8* Op, const UINT8* EndOp, UINT8 Check) {
  const UINT8* Start = Op + IfrOpLength(Op);
  if (EndOp == nullptr || EndOp <= Start) return TRUE;
  // The copy keeps the page, the lock state and the defaults buffer but starts with no open
  // condition, so changes to these stay out of the outer walk.
  FORM_WALK Nested = *Walk;
  Nested.OpenConditions = 0;
  Nested.Condition = nullptr;
  Nested.OnlyCheck = Check;
  BOOLEAN SavedActive = gIfrParse.FormLevelActive;
  gIfrParse.InRecursion = TRUE;
  // With the form-level condition off, a check's record points at the outermost condition inside
  // the question, normally the check itself, and not at the condition around the form.
  gIfrParse.FormLevelActive = FALSE;
  UINTN Length = static_cast<UINTN>(EndOp - Start);
  UINTN Used = FormParseQuestions(&Nested, Start, Length, FALSE);
  gIfrParse.InRecursion = FALSE;
  gIfrParse.FormLevelActive = SavedActive;
  // The nested appends may have moved or grown the page, so the outer walk must take over the
  // buffer and its sizes before it appends again.
  Walk->Page = Nested.Page;
  Walk->Allocated = Nested.Allocated;
  Walk->Used = Nested.Used;
  return Used == Length && Nested.Page != nullptr;
}

}  // namespace

UINTN FormParseQuestions(FORM_WALK* Walk, const UINT8* Start, UINTN Length, BOOLEAN IsForm) {
  const UINT8* End = Start + Length;
  UINT8 Scopes[kIfrMaxScopeDepth];
  UINTN Depth = 0;
  const UINT8* At = Start;
  while (At + 2 <= End && IfrOpLength(At) >= 2) {
    const UINT8* Op = At;
    UINT8 Code = IfrOpCode(Op);
    if (Code == EFI_IFR_END_OP) {
      UINT8 Closed = Depth > 0 ? Scopes[--Depth] : 0;
      // Condition stays at the outermost one until the count returns to 0. With a gray-out-if
      // inside a suppress-if, the first END leaves the suppress-if in place and the second clears
      // it.
      if (IsCondition(Closed) && Walk->OpenConditions > 0 && --Walk->OpenConditions == 0) Walk->Condition = nullptr;
      At += IfrOpLength(Op);
      // At is already past the form's END, so the returned length includes it and the formset walk
      // resumes at the next opcode.
      if (IsForm && Depth == 0 && (Closed == EFI_IFR_FORM_OP || Closed == EFI_IFR_FORM_MAP_OP)) break;
      continue;
    }
    if (IfrOpScope(Op) && Depth < kIfrMaxScopeDepth) Scopes[Depth++] = Code;
    if (IsCondition(Code) && Walk->OpenConditions++ == 0) {
      Walk->Condition = gIfrParse.FormLevelActive ? gIfrParse.FormLevelCondition : Op;
    }
    if (Code == EFI_IFR_VARSTORE_OP || Code == EFI_IFR_VARSTORE_NAME_VALUE_OP || Code == EFI_IFR_VARSTORE_EFI_OP) {
      VarstoreRegister(Op);
    }
    // The lock lasts for the rest of the walk and makes each later record read-only. A nested walk
    // ignores the opcode.
    if (Code == EFI_IFR_LOCKED_OP && Walk->OnlyCheck == 0) Walk->Locked = TRUE;
    if (Code == EFI_IFR_MODAL_TAG_OP && Walk->OnlyCheck == 0) static_cast<PAGE_RECORD*>(Walk->Page)->Flags |= PAGE_FLAG_MODAL;
    INTN Type = RecordType(Code);
    if (Walk->OnlyCheck != 0 && Code != Walk->OnlyCheck) Type = -1;
    At += IfrOpLength(Op);
    if (Type < 0) continue;
    SCOPE_SCAN Scan = IfrOpScope(Op) ? ScanScope(Op, End, EFI_IFR_INCONSISTENT_IF_OP, EFI_IFR_NO_SUBMIT_IF_OP, 0)
                                     : SCOPE_SCAN{nullptr, 0, FALSE, nullptr};
    // Cleared before each record so that the flags read afterwards come from this question alone.
    gIfrParse.PendingInconsistent = gIfrParse.PendingNoSubmit = FALSE;
    // Returning the whole length tells the formset walk that nothing is left, so no further form
    // is walked.
    if (!MakeRecord(Walk, Op, static_cast<UINT16>(Type), Scan)) return Length;
    BOOLEAN Skip = IfrOpScope(Op) && Type != 0 && (Code != EFI_IFR_SUBTITLE_OP || Scan.Opcodes == 1);
    if (Skip && Scan.EndOp != nullptr) {
      // At lands on the END and not behind it, so the next round pops the scope pushed for this
      // opcode and the stack stays balanced.
      At = Scan.EndOp;
      Walk->SkippedScopes = static_cast<UINT16>(Walk->SkippedScopes + Scan.Opcodes);
    }
    // The flags are kept in locals because the nested walks clear the shared ones.
    BOOLEAN Inconsistent = gIfrParse.PendingInconsistent, NoSubmit = gIfrParse.PendingNoSubmit;
    gIfrParse.PendingInconsistent = gIfrParse.PendingNoSubmit = FALSE;
    BOOLEAN Checks = TRUE;
    // Inconsistent-if records come first, then no-submit-if records, both directly behind the
    // question they belong to.
    if (Inconsistent) Checks = WalkChecks(Walk, Op, Scan.EndOp, EFI_IFR_INCONSISTENT_IF_OP);
    if (Checks && NoSubmit) Checks = WalkChecks(Walk, Op, Scan.EndOp, EFI_IFR_NO_SUBMIT_IF_OP);
    if (!Checks) return Length;
  }
  return static_cast<UINTN>(At - Start);
}
