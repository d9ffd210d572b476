// Question accessors over IFR opcodes and control records: tokens, limits,
// widths, storage offsets, option lists and the question search of a page.
#include "engine/forms/question_value.h"

#include "engine/core/hii_utilities.h"
#include "engine/core/pool_memory.h"
#include "engine/forms/ifr_expression.h"
#include "engine/forms/question_conditions.h"
#include "engine/forms/setup_database.h"
#include "engine/forms/setup_pages.h"

// Zero until a caller sets it, so QuestionVarOffset resolves against page 0 before that.
// ControlVarOffset does not read it and takes the page from the control.
UINTN gCurrentPageIndex;

namespace {

constexpr UINTN kOptionCapacityStep = 10;
// Bound on the opcodes one walk visits, so that a damaged stream with no
// closing END cannot run on for ever.
constexpr UINTN kMaxWalkOpcodes = 0x10000;

// A u16 field that lies inside the opcode; 0 otherwise.
UINT16 Field16(const UINT8* Op, UINTN Offset) {
  // The whole field has to end within the opcode's own length: offset 4 needs at least 6 bytes. A
  // short opcode thus reads as 0 and not as bytes of its neighbour.
  if (Op == nullptr || Offset + 2 > IfrOpLength(Op)) return 0;
  return QuestionRead16(Op, Offset);
}
UINT8 Field8(const UINT8* Op, UINTN Offset) {
  if (Op == nullptr || Offset + 1 > IfrOpLength(Op)) return 0;
  return Op[Offset];
}
UINT64 FieldNumber(const UINT8* Op, UINTN Offset, UINTN Size) {
  if (Op == nullptr || Offset + Size > IfrOpLength(Op)) return 0;
  return QuestionReadNumber(Op, Offset, Size);
}

// TEXT and RESET_BUTTON have a statement header with prompt and help but no question header, so
// they are listed here apart from the question opcodes.
BOOLEAN HasHelp(UINT8 Op) {
  switch (Op) {
    case EFI_IFR_TEXT_OP:
    case EFI_IFR_RESET_BUTTON_OP:
      return TRUE;
    default:
      return IsQuestionOpcode(Op);
  }
}

// NUMERIC (and ONE_OF) size bits: bytes of each limit.
UINTN NumericSize(const UINT8* Op) { return static_cast<UINTN>(1) << (Field8(Op, 13) & EFI_IFR_NUMERIC_SIZE); }

// Makes room for one more option.
EFI_STATUS GrowOptions(UINT16** Prompts, UINT64** Values, UINTN Count, UINTN* Capacity) {
  if (Count < *Capacity) return EFI_SUCCESS;
  UINTN NewCapacity = *Capacity + kOptionCapacityStep;
  UINT16* NewPrompts =
      static_cast<UINT16*>(ReallocateCopy(*Prompts, *Capacity * sizeof(UINT16), NewCapacity * sizeof(UINT16)));
  if (NewPrompts == nullptr) return EFI_OUT_OF_RESOURCES;
  *Prompts = NewPrompts;
  // *Prompts already holds the larger array here. If this allocation fails, *Capacity keeps the
  // old value, so it does not exceed the room in the new prompt array.
  UINT64* NewValues =
      static_cast<UINT64*>(ReallocateCopy(*Values, *Capacity * sizeof(UINT64), NewCapacity * sizeof(UINT64)));
  if (NewValues == nullptr) return EFI_OUT_OF_RESOURCES;
  *Values = NewValues;
  *Capacity = NewCapacity;
  return EFI_SUCCESS;
}

// Walks the question's scope and calls Visit for every ONE_OF_OPTION that
// no SUPPRESS_IF hides (grayed ones included); Visit returns FALSE to stop
// the walk.
template <typename VISIT>
EFI_STATUS WalkShownOptions(CONTROL_RECORD* Control, VISIT Visit) {
  const UINT8* Question = ControlOpcode(Control);
  if (Question == nullptr || IfrOpLength(Question) < 2 || !IfrOpScope(Question)) return EFI_SUCCESS;
  const UINT8* End = QuestionStreamEnd(Question);
  const UINT8* Op = Question + IfrOpLength(Question);
  UINTN Depth = 1;
  // Just the outermost open SUPPRESS_IF is remembered, because EvalConditionAt starts there and
  // weighs the nested conditions up to the option itself. One met at depth 1 gives SuppressDepth
  // 2; the END that brings Depth back to 1 closes it and clears the pointer.
  const UINT8* Suppress = nullptr;
  UINTN SuppressDepth = 0;  // depth inside the remembered SUPPRESS_IF
  for (UINTN Steps = 0; Depth > 0 && Steps < kMaxWalkOpcodes; Steps++) {
    if (!QuestionOpFits(Op, End)) return EFI_VOLUME_CORRUPTED;
    UINTN Length = IfrOpLength(Op);
    if (Op[0] == EFI_IFR_END_OP) {
      Depth--;
      if (Suppress != nullptr && Depth < SuppressDepth) Suppress = nullptr;
    } else {
      if (Op[0] == EFI_IFR_SUPPRESS_IF_OP && Suppress == nullptr && IfrOpScope(Op)) {
        Suppress = Op;
        SuppressDepth = Depth + 1;
      } else if (Op[0] == EFI_IFR_ONE_OF_OPTION_OP) {
        // Only a condition that hides counts: a grayed option is still offered.
        BOOLEAN Hidden = Suppress != nullptr && EvalConditionAt(Control, Suppress, Op) == kConditionHidden;
        if (!Hidden && !Visit(Op)) return EFI_SUCCESS;
      }
      if (IfrOpScope(Op)) Depth++;
    }
    Op += Length;
  }
  return EFI_SUCCESS;
}

UINT64 OptionValue(const UINT8* Option) {
  UINT8 Type = Field8(Option, 5);
  // Types above BOOLEAN, such as TIME, DATE and STRING, get size 0 and so the value 0. A 16-bit
  // option with bytes 34 12 gives 0x1234.
  UINTN Size = Type <= EFI_IFR_TYPE_BOOLEAN ? EfiIfrTypeValueSize(Type) : 0;
  return FieldNumber(Option, 6, Size);
}

}  // namespace

UINT64 QuestionReadNumber(const UINT8* Op, UINTN Offset, UINTN Size) {
  UINT64 Value = 0;
  // The bound of 8 keeps the shift below 64 bits, where it would be undefined. Bytes 78 56 34 12
  // give 0x12345678.
  for (UINTN I = 0; I < Size && I < 8; I++) Value |= static_cast<UINT64>(Op[Offset + I]) << (8 * I);
  return Value;
}

const UINT8* QuestionStreamEnd(const UINT8* Op) {
  const UINT8* Start = nullptr;
  UINTN Size = 0;
  if (Op == nullptr || EFI_ERROR(IfrFindExpressionRegion(Op, &Start, &Size))) return nullptr;
  return Start + Size;
}

BOOLEAN QuestionOpFits(const UINT8* Op, const UINT8* End) {
  if (Op == nullptr) return FALSE;
  // Two bytes must remain before the length can be read, since it is part of the 2-byte opcode
  // header.
  if (End != nullptr && (Op >= End || End - Op < 2)) return FALSE;
  UINTN Length = IfrOpLength(Op);
  // A length of 0 would leave a walk standing on the same opcode.
  if (Length < 2) return FALSE;
  return End == nullptr || static_cast<UINTN>(End - Op) >= Length;
}

const UINT8* QuestionSkipScope(const UINT8* Op) {
  const UINT8* End = QuestionStreamEnd(Op);
  if (!QuestionOpFits(Op, End)) return nullptr;
  BOOLEAN Scoped = IfrOpScope(Op);
  Op += IfrOpLength(Op);
  if (!Scoped) return Op;
  // Op's own scope counts as depth 1. For SUPPRESS_IF, TRUE, END the depth goes 1, 1, 0, and the
  // result points just past the END.
  UINTN Depth = 1;
  for (UINTN Steps = 0; Depth > 0; Steps++) {
    if (Steps >= kMaxWalkOpcodes || !QuestionOpFits(Op, End)) return nullptr;
    if (Op[0] == EFI_IFR_END_OP) {
      Depth--;
    } else if (IfrOpScope(Op)) {
      Depth++;
    }
    Op += IfrOpLength(Op);
  }
  return Op;
}

BOOLEAN IsQuestionOpcode(UINT8 Op) {
  // Callers read the question header at fixed offsets once this is TRUE: id at 6, store id at 8,
  // VarStoreInfo at 10 and flags at 12. An opcode added here must have that header.
  switch (Op) {
    case EFI_IFR_ONE_OF_OP:
    case EFI_IFR_CHECKBOX_OP:
    case EFI_IFR_NUMERIC_OP:
    case EFI_IFR_PASSWORD_OP:
    case EFI_IFR_ACTION_OP:
    case EFI_IFR_REF_OP:
    case EFI_IFR_DATE_OP:
    case EFI_IFR_TIME_OP:
    case EFI_IFR_STRING_OP:
    case EFI_IFR_ORDERED_LIST_OP:
      return TRUE;
    default:
      return FALSE;
  }
}

UINT16 QuestionHelpToken(const UINT8* Opcode) {
  if (Opcode == nullptr || !HasHelp(Opcode[0])) return 0;
  return Field16(Opcode, 4);
}

UINT16 QuestionPromptToken(const UINT8* Opcode) {
  if (Opcode == nullptr || Opcode[0] == EFI_IFR_TEXT_OP || !HasHelp(Opcode[0])) return 0;
  return Field16(Opcode, 2);
}

UINT16 StatementTitleToken(const UINT8* Opcode) {
  if (Opcode == nullptr) return 0;
  switch (Opcode[0]) {
    case EFI_IFR_FORM_OP:
      return Field16(Opcode, 4);
    case EFI_IFR_SUBTITLE_OP:
      return Field16(Opcode, 2);
    case EFI_IFR_FORM_SET_OP:
      return Field16(Opcode, 18);
    default:
      return 0;
  }
}

UINT64 QuestionMinimum(const UINT8* Opcode) {
  if (Opcode == nullptr) return 0;
  switch (Opcode[0]) {
    case EFI_IFR_NUMERIC_OP:
      // The limits follow the flags byte at 13 back to back, so their places depend on the size:
      // with 2-byte limits the minimum is at 14, the maximum at 16 and the step at 18. They are
      // returned zero-extended, so a signed 8-bit minimum of -1 comes back as 0xFF.
      return FieldNumber(Opcode, 14, NumericSize(Opcode));
    case EFI_IFR_PASSWORD_OP:
      return Field16(Opcode, 13);
    case EFI_IFR_STRING_OP:
      return Field8(Opcode, 13);
    default:
      return 0;
  }
}

UINT64 QuestionMaximum(const UINT8* Opcode) {
  if (Opcode == nullptr) return 0;
  switch (Opcode[0]) {
    case EFI_IFR_NUMERIC_OP: {
      UINTN Size = NumericSize(Opcode);
      return FieldNumber(Opcode, 14 + Size, Size);
    }
    case EFI_IFR_PASSWORD_OP:
      return Field16(Opcode, 15);
    case EFI_IFR_STRING_OP:
      return Field8(Opcode, 14);
    default:
      return 0;
  }
}

UINT64 QuestionStep(const UINT8* Opcode) {
  if (Opcode == nullptr || Opcode[0] != EFI_IFR_NUMERIC_OP) return 0;
  UINTN Size = NumericSize(Opcode);
  return FieldNumber(Opcode, 14 + 2 * Size, Size);
}

UINTN QuestionValueWidth(const UINT8* Opcode) {
  if (Opcode == nullptr) return 0;
  switch (Opcode[0]) {
    case EFI_IFR_ONE_OF_OP:
    case EFI_IFR_NUMERIC_OP:
      return NumericSize(Opcode);
    case EFI_IFR_CHECKBOX_OP:
      return 1;
    case EFI_IFR_PASSWORD_OP:
      return static_cast<UINTN>(Field16(Opcode, 15)) * 2;
    case EFI_IFR_STRING_OP:
      return static_cast<UINTN>(Field8(Opcode, 14)) * 2;
    case EFI_IFR_DATE_OP:
      return sizeof(EFI_HII_DATE);
    case EFI_IFR_TIME_OP:
      return sizeof(EFI_HII_TIME);
    default:
      return 0;
  }
}

UINT16 QuestionVarOffset(const UINT8* Opcode) { return QuestionVarOffsetOnPage(Opcode, gCurrentPageIndex); }

UINT16 ControlVarOffset(const CONTROL_RECORD* Control) {
  return Control == nullptr ? 0 : QuestionVarOffsetOnPage(ControlOpcode(Control), Control->PageId);
}

UINT16 QuestionVarOffsetOnPage(const UINT8* Opcode, UINTN PageId) {
  if (Opcode == nullptr || (Opcode[0] != EFI_IFR_RESET_BUTTON_OP && !IsQuestionOpcode(Opcode[0]))) return 0;
  PAGE_RECORD* Page = nullptr;
  // If the page cannot be read, the name/value test is skipped and VarStoreInfo is returned as it
  // stands.
  if (!EFI_ERROR(GetPageRecord(PageId, &Page))) {
    UINT16 VarStoreId = Field16(Opcode, 8);
    UINTN Count = GetVariableCount();
    for (UINTN I = 0; I < Count; I++) {
      VARIABLE_RECORD* Record = GetVariableRecord(I);
      if (Record == nullptr || (Record->Flags & VARIABLE_FLAG_NAME_VALUE) == 0) continue;
      // Store ids are unique within a formset only, so the handle has to match too. In a
      // name/value store VarStoreInfo holds the string id of the name and not an offset, hence the
      // 0.
      if (Record->HiiHandle == Page->HiiHandle && Record->VarStoreId == VarStoreId) return 0;
    }
  }
  return Field16(Opcode, 10);
}

UINTN ControlStorageWidth(const CONTROL_RECORD* Control) {
  if (Control == nullptr) return 0;
  const UINT8* Opcode = ControlOpcode(Control);
  switch (ControlTypeOf(Control)) {
    case ControlType::Text:
      return 2;
    case ControlType::Date:
      return 4;
    case ControlType::Time:
      return 3;
    case ControlType::OneOf:
    case ControlType::CheckBox:
    case ControlType::Numeric:
    case ControlType::Password:
    case ControlType::String:
      return QuestionValueWidth(Opcode);
    case ControlType::OrderedList:
      // The type comes from the record and the opcode from the IFR, so the opcode is checked
      // before byte 13 is read as MaxContainers; in a NUMERIC that byte holds the size bits.
      return Opcode != nullptr && Opcode[0] == EFI_IFR_ORDERED_LIST_OP ? Field8(Opcode, 13) : 0;
    default:
      return 0;
  }
}

EFI_STATUS QuestionGetOptions(CONTROL_RECORD* Control, EFI_HII_HANDLE* Handle, UINT16** Prompts, UINT64** Values,
                              UINTN* Count, BOOLEAN* HasCallback, UINT16* QuestionId) {
  if (Control == nullptr || Handle == nullptr || Prompts == nullptr || Values == nullptr || Count == nullptr ||
      HasCallback == nullptr || QuestionId == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  const UINT8* Opcode = ControlOpcode(Control);
  BOOLEAN CheckBox = Opcode != nullptr && Opcode[0] == EFI_IFR_CHECKBOX_OP;
  UINTN Capacity = CheckBox ? 2 : kOptionCapacityStep;
  *Handle = CheckBox ? EngineHiiHandle : reinterpret_cast<EFI_HII_HANDLE>(static_cast<UINTN>(Control->HiiHandle));
  *HasCallback = FALSE;
  // *QuestionId is written just for questions with the callback flag; otherwise the caller's value
  // stays.
  if (Opcode != nullptr && (Field8(Opcode, 12) & EFI_IFR_FLAG_CALLBACK) != 0) {
    *HasCallback = TRUE;
    *QuestionId = Field16(Opcode, 6);
  }
  // The arrays of an earlier call are released here, so on entry both pointers have to be null or
  // pool memory.
  FreePoolAndClear(Prompts);
  FreePoolAndClear(Values);
  *Count = 0;
  *Prompts = static_cast<UINT16*>(PoolAllocZeroed(Capacity * sizeof(UINT16)));
  *Values = static_cast<UINT64*>(PoolAllocZeroed(Capacity * sizeof(UINT64)));
  if (*Prompts == nullptr || *Values == nullptr) {
    FreePoolAndClear(Prompts);
    FreePoolAndClear(Values);
    return EFI_OUT_OF_RESOURCES;
  }
  if (CheckBox) {
    (*Prompts)[0] = kStringDisabled;
    (*Values)[0] = 0;
    (*Prompts)[1] = kStringEnabled;
    (*Values)[1] = 1;
    *Count = 2;
    return EFI_SUCCESS;
  }
  // On an error from the walk the arrays stay allocated with the options found so far, so the
  // caller frees them in that case too.
  return QuestionCollectOptions(Control, Prompts, Values, Count, &Capacity);
}

EFI_STATUS QuestionCollectOptions(CONTROL_RECORD* Control, UINT16** Prompts, UINT64** Values, UINTN* Count,
                                  UINTN* Capacity) {
  if (Control == nullptr || Prompts == nullptr || Values == nullptr || Count == nullptr || Capacity == nullptr)
    return EFI_INVALID_PARAMETER;
  // The visitor can stop the walk but not give a reason, and a stopped walk returns success. The
  // allocation error is therefore carried out in Grow and takes precedence at the end.
  EFI_STATUS Grow = EFI_SUCCESS;
  EFI_STATUS Status = WalkShownOptions(Control, [&](const UINT8* Option) {
    // Room is made before the write, so index *Count is within both arrays. *Count is not reset,
    // so options are appended to what is there.
    Grow = GrowOptions(Prompts, Values, *Count, Capacity);
    if (EFI_ERROR(Grow)) return FALSE;
    (*Prompts)[*Count] = Field16(Option, 2);
    (*Values)[*Count] = OptionValue(Option);
    (*Count)++;
    return TRUE;
  });
  return EFI_ERROR(Grow) ? Grow : Status;
}

UINTN ControlOptionCount(CONTROL_RECORD* Control) {
  UINTN Count = 0;
  if (Control != nullptr) WalkShownOptions(Control, [&](const UINT8*) {
      Count++;
      return TRUE;
    });
  return Count;
}

VOID QuestionFirstOptionType(CONTROL_RECORD* Control, UINT8* Type, UINTN* Size) {
  if (Type == nullptr || Size == nullptr) return;
  *Type = 0;
  *Size = 1;
  // The outputs are set before this test, so a null control or a question with no shown option
  // gives type 0 and size 1.
  if (Control == nullptr) return;
  WalkShownOptions(Control, [&](const UINT8* Option) {
    switch (Field8(Option, 5)) {
      case EFI_IFR_TYPE_NUM_SIZE_16:
        *Type = 1, *Size = 2;
        break;
      case EFI_IFR_TYPE_NUM_SIZE_32:
        *Type = 2, *Size = 4;
        break;
      case EFI_IFR_TYPE_NUM_SIZE_64:
        *Type = 3, *Size = 8;
        break;
      default:
        break;
    }
    return FALSE;
  });
}

INTN SuppressIfCompareValue(const UINT8* SuppressIf, const UINT8* Opcode) {
  if (SuppressIf == nullptr || Opcode == nullptr || SuppressIf[0] != EFI_IFR_SUPPRESS_IF_OP) return -1;
  const UINT8* End = QuestionStreamEnd(SuppressIf);
  const UINT8* Op = SuppressIf;
  const UINT8* Last = nullptr;
  UINTN Depth = 0;
  for (UINTN Steps = 0; Op != Opcode; Steps++) {
    // Op > Opcode means that the walk stepped over the target, which then does not start an opcode
    // of this stream.
    if (Steps >= kMaxWalkOpcodes || !QuestionOpFits(Op, End) || Op > Opcode) return -1;
    if (Op[0] == EFI_IFR_END_OP) {
      // SuppressIf itself raises Depth to 1, so an END met at depth 1 closes it before Opcode was
      // reached.
      if (Depth <= 1) return -1;  // the outermost scope closed first
      Depth--;
    } else {
      if (Op[0] == EFI_IFR_SUPPRESS_IF_OP) Last = Op;
      if (IfrOpScope(Op)) Depth++;
    }
    Op += IfrOpLength(Op);
  }
  // Null just when Opcode is SuppressIf itself, as otherwise the first step records SuppressIf.
  if (Last == nullptr) return -1;
  Op = Last + IfrOpLength(Last);
  for (UINTN Steps = 0; Op < Opcode && Steps < kMaxWalkOpcodes; Steps++) {
    if (!QuestionOpFits(Op, End) || Op[0] == EFI_IFR_END_OP) return -1;
    // The value follows the header and the question id. It is 16 bits wide, so 0 to 65535 cannot
    // be mistaken for -1.
    if (Op[0] == EFI_IFR_EQ_ID_VAL_OP) return Field16(Op, 4);
    Op += IfrOpLength(Op);
  }
  return -1;
}

EFI_STATUS PageFindQuestionControl(UINTN PageIndex, UINT16 QuestionId, UINTN* Position) {
  if (Position == nullptr) return EFI_INVALID_PARAMETER;
  UINTN Count = 0;
  if (EFI_ERROR(GetPageControlCount(PageIndex, &Count))) return EFI_NOT_FOUND;
  for (UINTN I = 0; I < Count; I++) {
    CONTROL_RECORD* Control = nullptr;
    // Controls that cannot be read are skipped but keep their index, so *Position fits
    // GetPageControl.
    if (EFI_ERROR(GetPageControl(PageIndex, I, &Control))) continue;
    const UINT8* Opcode = ControlOpcode(Control);
    if (Opcode == nullptr || !IsQuestionOpcode(Opcode[0])) continue;
    if (Field16(Opcode, 6) == QuestionId) {
      *Position = I;
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}
