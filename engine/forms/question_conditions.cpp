// Question conditions: condition classes through a bounded scope walk,
// access-level overrides, the inconsistent-if and no-submit-if checks and
// the defaults from expressions and default stores.
#include "engine/forms/question_conditions.h"

#include "engine/core/driver_globals.h"
#include "engine/core/firmware_support.h"
#include "engine/core/hii_utilities.h"
#include "engine/core/pool_memory.h"
#include "engine/core/post_flow_state.h"
#include "engine/core/post_manager_protocol.h"
#include "engine/forms/ifr_expression.h"
#include "engine/forms/ifr_expression_question.h"
#include "engine/forms/ifr_parser.h"
#include "engine/forms/question_value.h"
#include "engine/forms/setup_pages.h"
#include "engine/forms/variable_cache.h"
#include "engine/forms/variable_slice.h"

namespace {

constexpr UINTN kMaxWalkOpcodes = 0x10000;
constexpr UINTN kDefaultValueRoom = 128;  // what IfrReadDefaultValue may write

// The class a condition opcode gives when its expression holds; 0 for any
// other opcode.
UINT8 ConditionClassOf(UINT8 Op) {
  switch (Op) {
    case EFI_IFR_SUPPRESS_IF_OP:
    case EFI_IFR_DISABLE_IF_OP:
      return kConditionHidden;
    case EFI_IFR_GRAY_OUT_IF_OP:
      return kConditionGrayedOut;
    case EFI_IFR_INCONSISTENT_IF_OP:
      return kConditionInconsistent;
    case EFI_IFR_NO_SUBMIT_IF_OP:
      return kConditionSubmitRefused;
    default:
      return 0;
  }
}

BOOLEAN IsCheckOpcode(UINT8 Op) { return Op == EFI_IFR_INCONSISTENT_IF_OP || Op == EFI_IFR_NO_SUBMIT_IF_OP; }

// True when the Length bytes from Start close the scope Start opens.
BOOLEAN ScopeClosedWithin(const UINT8* Start, UINTN Length) {
  const UINT8* Op = Start;
  const UINT8* End = Start + Length;
  UINTN Depth = 0;
  while (Op < End) {
    if (!QuestionOpFits(Op, End)) return FALSE;
    UINTN OpLength = IfrOpLength(Op);
    if (Op[0] == EFI_IFR_END_OP) {
      if (Depth > 0) Depth--;
      if (Depth == 0) return TRUE;
    } else if (IfrOpScope(Op)) {
      Depth++;
    }
    Op += OpLength;
  }
  return FALSE;
}

// One condition opcode weighed: the class it gives, the bytes to step over
// and whether those bytes already closed its scope.
struct CONDITION_STEP {
  UINT8 Class;
  UINTN Advance;
  BOOLEAN Closed;
};

CONDITION_STEP EvaluateCondition(const CONTROL_RECORD* Control, const UINT8* Condition) {
  CONTROL_RECORD Context = *Control;
  Context.Condition = reinterpret_cast<UINTN>(Condition);
  IFR_VALUE Result = {};
  UINTN Length = 0;
  EFI_STATUS Status = IfrEvaluateExpression(&Context, &Result, &Length);
  CONDITION_STEP Step = {0, 0, FALSE};
  if (EFI_ERROR(Status) || Length == 0) {
    // A failed expression counts as FALSE and is stepped over.
    Step.Advance = ConditionSkipLength(Condition);
  } else {
    Step.Advance = Length;
    Step.Closed = ScopeClosedWithin(Condition, Length);
    if (Result.Type == IFR_TYPE_BOOLEAN && IfrValueBoolean(&Result)) Step.Class = ConditionClassOf(Condition[0]);
  }
  if (Step.Advance == 0) Step.Advance = IfrOpLength(Condition);
  return Step;
}

// The open scopes of a walk, bounded; scopes beyond the bound are counted
// so that their ENDs still match.
struct SCOPE_STACK {
  UINT8 Class[kMaxConditionScopes];
  UINTN Top;
  UINTN Overflow;
  VOID Push(UINT8 C) {
    if (Top < kMaxConditionScopes) {
      Class[Top++] = C;
    } else {
      Overflow++;
    }
  }
  VOID Pop() {
    if (Overflow > 0) {
      Overflow--;
    } else if (Top > 0) {
      Top--;
    }
  }
};

// Combines the open entries from the innermost to the outermost.
UINT8 CombineScopes(const SCOPE_STACK& Stack) {
  if (Stack.Overflow > 0) return kConditionHidden;
  UINT8 Result = kConditionShown;
  for (UINTN I = Stack.Top; I > 0; I--) {
    UINT8 C = Stack.Class[I - 1];
    if (Result == kConditionShown) {
      Result = C;
    } else if (Result == kConditionHidden) {
      // hidden stays hidden
    } else if (C != kConditionShown) {
      // A grayed-out, inconsistent or refused result gives way to any
      // outer condition that holds; an outer scope that holds nothing
      // leaves it as it is.
      Result = C;
    }
  }
  return Result;
}

// Step 4 of the evaluation: the walk from the first condition to the
// control's own opcode (or to a check opcode).
UINT8 WalkConditions(const CONTROL_RECORD* Control, const UINT8* First, const CONDITION_STEP& FirstStep,
                     const UINT8* Target) {
  SCOPE_STACK Stack = {};
  const UINT8* End = QuestionStreamEnd(First);
  const UINT8* Op = First;
  for (UINTN Steps = 0; Steps < kMaxWalkOpcodes && Op != Target; Steps++) {
    if (Target != nullptr && Op > Target) break;
    if (!QuestionOpFits(Op, End)) break;
    UINTN Length = IfrOpLength(Op);
    UINT8 Code = Op[0];
    if (ConditionClassOf(Code) != 0) {
      CONDITION_STEP Step = Op == First ? FirstStep : EvaluateCondition(Control, Op);
      if (IsCheckOpcode(Code)) {
        Stack.Push(Step.Class);
        break;
      }
      if (IfrOpScope(Op) && !Step.Closed) Stack.Push(Step.Class);
      Op += Step.Advance;
    } else if (Code == EFI_IFR_END_OP) {
      Stack.Pop();
      Op += Length;
    } else if (Code == EFI_IFR_FORM_OP || Code == EFI_IFR_FORM_MAP_OP) {
      if (IfrOpScope(Op)) Stack.Push(kConditionShown);
      Op += Length;
    } else {
      const UINT8* After = QuestionSkipScope(Op);
      if (After == nullptr) break;
      if (Target != nullptr && Target > Op && Target < After) {
        // The control lies inside this statement's scope: enter it.
        if (IfrOpScope(Op)) Stack.Push(kConditionShown);
        Op += Length;
      } else {
        Op = After;
      }
    }
  }
  return CombineScopes(Stack);
}

// The access attribute of a database record replaces the class found.
UINT8 ApplyAccessAttribute(const CONTROL_RECORD* Control, UINT8 Class) {
  UINT32 Attribute = (Control->Flags & CONTROL_FLAG_ACCESS_MASK) >> CONTROL_FLAG_ACCESS_SHIFT;
  if (Attribute == 0) return Class;
  if (AccessLevel != 1) return kConditionShown;
  switch (Attribute) {
    case 2:
      return kConditionGrayedOut;
    case 3:
      return kConditionHidden;
    default:
      return kConditionShown;
  }
}

// READ, WRITE and VALUE expressions of a question on a form-map page: each
// runs from its own opcode to the END of its scope (the whole expression,
// not its first operand). A READ's value is stored into the question; a
// store that fails leaves the question's value as it was.
VOID EvalFormMapExpressions(CONTROL_RECORD* Control) {
  const UINT8* Question = ControlOpcode(Control);
  if (Question == nullptr || !IfrOpScope(Question)) return;
  const UINT8* End = QuestionSkipScope(Question);
  if (End == nullptr) return;
  BOOLEAN AfterDefault = FALSE;
  const UINT8* Op = Question + IfrOpLength(Question);
  while (Op < End && IfrOpLength(Op) >= 2) {
    IFR_VALUE Value = {};
    BOOLEAN Read = Op[0] == EFI_IFR_READ_OP;
    BOOLEAN Evaluated = Read || Op[0] == EFI_IFR_WRITE_OP || (Op[0] == EFI_IFR_VALUE_OP && AfterDefault);
    if (Evaluated) {
      EFI_STATUS Status = EvalMapExpression(Op, Control, &Value);
      if (Read && !EFI_ERROR(Status) && Value.Type != EFI_IFR_TYPE_UNDEFINED) {
        Status = QuestionStoreById(Control->QuestionId, Control->PageId, &Value);
        if (EFI_ERROR(Status)) ReportDebugText(u"A form-map READ value could not be stored\n");
      }
    }
    AfterDefault = Op[0] == EFI_IFR_DEFAULT_OP;
    // An evaluated expression is passed over whole; any other opcode is
    // entered, so that expressions inside nested scopes are found too.
    const UINT8* Next = Evaluated ? QuestionSkipScope(Op) : Op + IfrOpLength(Op);
    if (Next == nullptr || Next <= Op) return;
    Op = Next;
  }
}

// Shows a check's failure: the engine's title and the check's error text.
VOID ShowCheckFailure(const CONTROL_RECORD* Control, EFI_STRING_ID Title) {
  VOID* Interface = nullptr;
  if (EFI_ERROR(gBS->LocateProtocol(GuidPtr(gPostManagerProtocolGuid), nullptr, &Interface)) || Interface == nullptr)
    return;
  auto* PostManager = static_cast<POST_MANAGER_PROTOCOL*>(Interface);
  const UINT8* Check = ControlConditions(Control);
  EFI_STRING_ID ErrorId = Check != nullptr && IfrOpLength(Check) >= 4 ? QuestionRead16(Check, 2) : 0xFFFF;
  CHAR16* TitleText = HiiFetchString(EngineHiiHandle, Title, nullptr);
  CHAR16* Message = nullptr;
  if (ErrorId != 0xFFFF) {
    Message = HiiFetchString(reinterpret_cast<EFI_HII_HANDLE>(static_cast<UINTN>(Control->HiiHandle)), ErrorId, nullptr);
  }
  CHAR16 Empty[1] = {0};
  UINT8 Button = 0;
  PostManager->PostMessageBox(TitleText != nullptr ? TitleText : Empty, Message != nullptr ? Message : Empty, 1,
                              &Button);
  FreePoolAndClear(&TitleText);
  FreePoolAndClear(&Message);
}

// The first record of Type on the page whose class is Class: shown, TRUE.
BOOLEAN PageFirstFailingCheck(UINTN PageId, ControlType Type, UINT8 Class, EFI_STRING_ID Title) {
  UINTN Count = 0;
  if (EFI_ERROR(GetPageControlCount(PageId, &Count))) return FALSE;
  for (UINTN I = 0; I < Count; I++) {
    CONTROL_RECORD* Control = nullptr;
    if (EFI_ERROR(GetPageControl(PageId, I, &Control)) || ControlTypeOf(Control) != Type) continue;
    if (ControlEvalConditions(Control) != Class) continue;
    // The check holds whether or not the box can be shown.
    ShowCheckFailure(Control, Title);
    return TRUE;
  }
  return FALSE;
}

// The offset in the control record of additional default I.
UINT8* ExtraDefault(CONTROL_RECORD* Control, UINTN I) {
  return ControlStdDefault(Control) + Control->Width + I * (2 + static_cast<UINTN>(Control->Width));
}

}  // namespace

UINTN ConditionSkipLength(const UINT8* Opcode) {
  if (Opcode == nullptr || ConditionClassOf(Opcode[0]) == 0 || IfrOpLength(Opcode) < 2) return 0;
  const UINT8* Next = Opcode + IfrOpLength(Opcode);
  const UINT8* After = QuestionSkipScope(Next);
  if (After == nullptr) return IfrOpLength(Opcode);
  return static_cast<UINTN>(After - Opcode);
}

UINT8 EvalConditionAt(const CONTROL_RECORD* Control, const UINT8* Conditions, const UINT8* Opcode) {
  if (Control == nullptr) return kConditionShown;
  CONTROL_RECORD Temporary = {};
  Temporary.HiiHandle = Control->HiiHandle;
  Temporary.PageId = Control->PageId;
  Temporary.QuestionId = Control->QuestionId;
  Temporary.Condition = reinterpret_cast<UINTN>(Conditions);
  Temporary.Opcode = reinterpret_cast<UINTN>(Opcode);
  return ControlEvalConditions(&Temporary);
}

UINT8 ControlEvalConditions(CONTROL_RECORD* Control) {
  if (Control == nullptr) return kConditionShown;
  if ((Control->Flags & CONTROL_FLAG_MAP_OPCODES) != 0) EvalFormMapExpressions(Control);
  const UINT8* First = ControlConditions(Control);
  if (First == nullptr || IfrOpLength(First) < 2) return ApplyAccessAttribute(Control, kConditionShown);
  UINT8 Class;
  CONDITION_STEP Step = {0, IfrOpLength(First), FALSE};
  if (ConditionClassOf(First[0]) != 0) Step = EvaluateCondition(Control, First);
  if (Step.Class == kConditionHidden || Step.Class == kConditionInconsistent ||
      Step.Class == kConditionSubmitRefused) {
    Class = Step.Class;
  } else {
    Class = WalkConditions(Control, First, Step, ControlOpcode(Control));
  }
  return ApplyAccessAttribute(Control, Class);
}

BOOLEAN PageCheckInconsistent(UINTN PageId) {
  return PageFirstFailingCheck(PageId, ControlType::InconsistentIf, kConditionInconsistent,
                               kStringInconsistencyError);
}

BOOLEAN SetupCheckSubmitAllowed() {
  for (UINTN PageId = 0;; PageId++) {
    PAGE_RECORD* Page = nullptr;
    if (EFI_ERROR(GetPageRecord(PageId, &Page))) return FALSE;
    if (Page->HiiHandle == kPageHandleNone || Page->HiiHandle == kPageHandleRemoved) continue;
    if (PageFirstFailingCheck(PageId, ControlType::NoSubmitIf, kConditionSubmitRefused, kStringSubmitError))
      return TRUE;
  }
}

UINTN ControlEvalDefaultExpression(CONTROL_RECORD* Control, VOID* Value) {
  const UINT8* Question = Control != nullptr ? ControlOpcode(Control) : nullptr;
  if (Question == nullptr || Value == nullptr || !IfrOpScope(Question)) return 0;
  const UINT8* End = QuestionSkipScope(Question);
  if (End == nullptr) return 0;
  const UINT8* Default = nullptr;
  for (const UINT8* Op = Question + IfrOpLength(Question); Op < End && IfrOpLength(Op) >= 2; Op += IfrOpLength(Op)) {
    if (Op[0] == EFI_IFR_DEFAULT_OP) {
      Default = Op;
      break;
    }
  }
  if (Default == nullptr || !IfrOpScope(Default)) return 0;
  const UINT8* DefaultEnd = QuestionSkipScope(Default);
  if (DefaultEnd == nullptr) return 0;
  CONTROL_RECORD Temporary = *Control;
  Temporary.Condition = reinterpret_cast<UINTN>(Default + IfrOpLength(Default));
  Temporary.Opcode = reinterpret_cast<UINTN>(DefaultEnd - 2);
  IFR_VALUE Result = {};
  UINTN Length = 0;
  if (EFI_ERROR(IfrEvaluateExpression(&Temporary, &Result, &Length))) return 0;
  const UINT8* Region = nullptr;
  UINTN RegionSize = 0;
  if (EFI_ERROR(IfrFindExpressionRegion(Default, &Region, &RegionSize))) return 0;
  UINTN Size = ControlStorageWidth(Control);
  // The conversion bounds its source: the value area, or the package for
  // a constant it looks up in the DEFAULT's scope.
  const UINT8* SourceEnd = Result.Type == IFR_TYPE_OTHER ? Region + RegionSize : Result.Value + kIfrValueAreaSize;
  IfrReadDefaultValue(Result.Type, Result.Value, &Size, static_cast<UINT8*>(Value), Default, SourceEnd);
  return Size;
}

EFI_STATUS PageApplyDefaultStore(CONTROL_RECORD* Control, UINT16 DefaultId) {
  if (Control == nullptr) return EFI_INVALID_PARAMETER;
  PAGE_RECORD* Page = nullptr;
  if (EFI_ERROR(GetPageRecord(Control->PageId, &Page)) || Page->HiiHandle == kPageHandleNone) return EFI_UNSUPPORTED;
  UINTN SavedPage = gCurrentPageIndex;
  gCurrentPageIndex = Control->PageId;
  EFI_STATUS Status = EFI_SUCCESS;
  for (UINTN I = 0; I < Page->ControlCount; I++) {
    CONTROL_RECORD* Item = nullptr;
    if (EFI_ERROR(GetPageControl(Control->PageId, I, &Item)) || ControlOpcode(Item) == nullptr) continue;
    UINTN Offset = ControlVarOffset(Item);
    for (UINTN D = 0; D < Item->ExtraDefaultCount && Item->Width != 0; D++) {
      UINT8* Entry = ExtraDefault(Item, D);
      if (QuestionRead16(Entry, 0) == DefaultId) Status = WriteVariableSlice(Item->VariableIndex, Offset, Item->Width, Entry + 2);
    }
    if ((Item->Flags & CONTROL_FLAG_DEFAULT_EXPRESSION) == 0) continue;
    UINTN Width = ControlStorageWidth(Item);
    UINT8 Value[kDefaultValueRoom] = {};
    if (Width == 0 || Width > sizeof Value) continue;
    UINTN Size = ControlEvalDefaultExpression(Item, Value);
    if (Size == 0) continue;
    Status = WriteVariableSlice(Item->VariableIndex, Offset, Width, Value);
    if (DefaultId == 1) AccessVariableSlice(TRUE, gStdDefaultValues, Item->VariableIndex, Offset, Width, Value);
  }
  gCurrentPageIndex = SavedPage;
  return Status;
}
