// The storage, width, defaults and flags of one question: the walk over the
// question's opcode and its scope, and the conversion of IFR values.
#include "engine/core/hii_utilities.h"
#include "engine/core/pool_memory.h"
#include "engine/forms/ifr_parse_state.h"
#include "engine/forms/ifr_walk.h"
#include "engine/forms/pending_ifr_links.h"
#include "engine/forms/setup_tables.h"

namespace {

constexpr UINTN kDefaultBufferSize = 256;

UINTN ConstantSize(UINT8 OpCode) {
  switch (OpCode) {
    case EFI_IFR_UINT8_OP: return 1;
    case EFI_IFR_UINT16_OP: return 2;
    case EFI_IFR_UINT32_OP: return 4;
    case EFI_IFR_UINT64_OP: return 8;
    default: return 0;
  }
}

VOID SetRefreshCount(UINT32* Flags, UINT32 Count) {
  *Flags = (*Flags & ~CONTROL_FLAG_REFRESH_MASK) | ((Count & 0xFF) << CONTROL_FLAG_REFRESH_SHIFT);
}

struct QUESTION_WALK {
  QUESTION_DEFAULTS* Out;
  UINT8 QuestionFlags;
  UINT16 VarStoreInfo;
  UINT16 QuestionWidth;  // 0 while unknown
  // Bytes of Out->Mfg and Out->Std written so far: those after them are
  // cleared once the walk ends, up to the width.
  UINTN MfgWritten;
  UINTN StdWritten;
};

VOID NoteWritten(UINTN* Written, UINTN Size) {
  if (Size > *Written) *Written = Size;
}

VOID TakeStorage(QUESTION_WALK* W, const UINT8* Op, BOOLEAN WithInfo) {
  gIfrParse.CurrentVariableIndex = VarstoreLookup(IfrU16(Op, 8), Op);
  W->QuestionFlags = IfrU8(Op, 12);
  if (WithInfo) W->VarStoreInfo = IfrU16(Op, 10);
}

// Copies a value of Size bytes as default Id (standard or manufacturing).
// A default of any store sizes the record: the width of its defaults is
// the question's (or the value's while the question's is unknown), so
// that a default of a custom store alone is kept as well.
VOID StoreDefault(QUESTION_WALK* W, UINT16 Id, const UINT8* Value, UINTN Size) {
  QUESTION_DEFAULTS* Out = W->Out;
  UINT8* Target = nullptr;
  if (Id == 0) {
    Target = Out->Std;
    NoteWritten(&W->StdWritten, Size);
  }
  if (Id == kManufacturingDefaultId || Id == kStandardManufacturingDefaultId) {
    Target = Out->Mfg;
    NoteWritten(&W->MfgWritten, Size);
  }
  if (Target != nullptr) MemCopy(Target, Value, Size);
  UINTN Width = W->QuestionWidth != 0 ? W->QuestionWidth : Size;
  if (Width > Out->Width) Out->Width = static_cast<UINT16>(Width);
}

VOID AddExtraDefault(QUESTION_DEFAULTS* Out, UINT16 Id, const UINT8* Value, UINTN Size) {
  if (Out->ExtraCount == 255) return;
  Out->ExtraIds[Out->ExtraCount] = Id;
  MemZero(Out->ExtraValues[Out->ExtraCount], 8);
  MemCopy(Out->ExtraValues[Out->ExtraCount], Value, Size < 8 ? Size : 8);
  Out->ExtraCount++;
}

VOID TakeDefault(QUESTION_WALK* W, const UINT8* Op) {
  UINT8 Type = IfrU8(Op, 4);
  UINT16 Id = IfrU16(Op, 2);
  UINTN Length = IfrOpLength(Op);
  UINTN Size = 0;
  if (Type == EFI_IFR_TYPE_BUFFER) Size = Length > 5 ? Length - 5 : 0;
  if (Type == EFI_IFR_TYPE_REF) Size = sizeof(EFI_HII_REF);
  // Only the Size bytes the value read writes are used: not cleared first.
  UINT8 Value[kDefaultBufferSize];
  if (IfrOpScope(Op) && Type > EFI_IFR_TYPE_BUFFER && Type != EFI_IFR_TYPE_OTHER) {
    W->Out->Flags |= CONTROL_FLAG_DEFAULT_EXPRESSION;
  } else {
    // An expression default (type OTHER, a VALUE in its scope) that holds a
    // constant is that constant; any other expression is evaluated later.
    if (Length > 5 || Type == EFI_IFR_TYPE_OTHER)
      IfrReadDefaultValue(Type, Op + 5, &Size, Value, Op, gIfrParse.PackageEnd);
    // A value must lie inside the opcode (an OTHER value comes from its scope).
    if (Type != EFI_IFR_TYPE_OTHER && 5 + Size > Length) Size = Length > 5 ? Length - 5 : 0;
    if (Type == EFI_IFR_TYPE_OTHER && Size == 0) {
      W->Out->Flags |= CONTROL_FLAG_DEFAULT_EXPRESSION;
    } else {
      StoreDefault(W, Id, Value, Size);
    }
  }
  AddExtraDefault(W->Out, Id, Value, Size);
}

VOID TakeOption(QUESTION_WALK* W, const UINT8* Op) {
  UINT8 Flags = IfrU8(Op, 4);
  if ((Flags & (EFI_IFR_OPTION_DEFAULT | EFI_IFR_OPTION_DEFAULT_MFG)) == 0) return;
  UINTN Length = IfrOpLength(Op);
  UINTN Size = Length > 6 ? Length - 6 : 0;
  UINT8 Value[kDefaultBufferSize] = {};
  if (Length > 6) IfrReadDefaultValue(IfrU8(Op, 5), Op + 6, &Size, Value, Op, gIfrParse.PackageEnd);
  if (6 + Size > Length) Size = Length > 6 ? Length - 6 : 0;
  if (Flags & EFI_IFR_OPTION_DEFAULT) StoreDefault(W, 0, Value, Size);
  if (Flags & EFI_IFR_OPTION_DEFAULT_MFG) StoreDefault(W, kManufacturingDefaultId, Value, Size);
}

// One opcode of the question or its scope; Depth counts the levels open
// before it (0 for the question itself).
VOID TakeOpcode(QUESTION_WALK* W, const UINT8* Op, UINTN Depth, const UINT8* Condition) {
  QUESTION_DEFAULTS* Out = W->Out;
  switch (IfrOpCode(Op)) {
    case EFI_IFR_ONE_OF_OP:
    case EFI_IFR_NUMERIC_OP:
      TakeStorage(W, Op, TRUE);
      W->QuestionWidth = QuestionStorageWidth(Op);
      if (IfrOpCode(Op) == EFI_IFR_NUMERIC_OP) SetRefreshCount(&Out->Flags, 0);
      break;
    case EFI_IFR_CHECKBOX_OP: {
      TakeStorage(W, Op, TRUE);
      UINT8 Flags = IfrU8(Op, 13);
      Out->Std[0] = Flags & EFI_IFR_CHECKBOX_DEFAULT;
      Out->Mfg[0] = (Flags & EFI_IFR_CHECKBOX_DEFAULT_MFG) ? 1 : 0;
      NoteWritten(&W->StdWritten, 1);
      NoteWritten(&W->MfgWritten, 1);
      if (Flags & (EFI_IFR_CHECKBOX_DEFAULT | EFI_IFR_CHECKBOX_DEFAULT_MFG)) Out->Width = 1;
      W->QuestionWidth = 1;
      SetRefreshCount(&Out->Flags, 0);
      break;
    }
    case EFI_IFR_PASSWORD_OP:
    case EFI_IFR_STRING_OP:
      TakeStorage(W, Op, TRUE);
      break;
    case EFI_IFR_ORDERED_LIST_OP:
      TakeStorage(W, Op, TRUE);
      W->QuestionWidth = IfrU8(Op, 13);
      break;
    case EFI_IFR_DATE_OP:
    case EFI_IFR_TIME_OP:
      TakeStorage(W, Op, TRUE);
      if ((IfrU8(Op, 13) & EFI_QF_DATE_STORAGE) == 0x10) SetRefreshCount(&Out->Flags, 5);
      break;
    case EFI_IFR_ACTION_OP:
      TakeStorage(W, Op, FALSE);
      if (SuppressIfCompareValue(Condition, Op) == 11) SetRefreshCount(&Out->Flags, 1);
      break;
    case EFI_IFR_REF_OP:
      W->QuestionFlags = IfrU8(Op, 12);
      break;
    case EFI_IFR_ONE_OF_OPTION_OP:
      TakeOption(W, Op);
      break;
    case EFI_IFR_DEFAULT_OP:
      TakeDefault(W, Op);
      break;
    case EFI_IFR_LOCKED_OP:
      Out->Flags |= CONTROL_FLAG_READ_ONLY;
      break;
    case EFI_IFR_REFRESH_OP: {
      UINT8 Interval = IfrU8(Op, 2);
      SetRefreshCount(&Out->Flags, Interval < 52 ? Interval * 5u : 255u);
      break;
    }
    case EFI_IFR_REFRESH_ID_OP:
      gIfrParse.RefreshGroup = IfrGuid(Op, 2);
      Out->Flags |= CONTROL_FLAG_REFRESH_ID;
      break;
    case EFI_IFR_INCONSISTENT_IF_OP:
      if (Depth > 0 && !gIfrParse.InRecursion) gIfrParse.PendingInconsistent = TRUE;
      break;
    case EFI_IFR_NO_SUBMIT_IF_OP:
      if (Depth > 0 && !gIfrParse.InRecursion) gIfrParse.PendingNoSubmit = TRUE;
      break;
    default:
      break;
  }
}

// Gives a name/value or EFI store the question's VarStoreInfo, and an
// unnamed one the string it names.
VOID NoteVarStoreInfo(const QUESTION_WALK& W) {
  UINTN Index = gIfrParse.CurrentVariableIndex;
  if (Index >= SetupTableListCount(gVariableList)) return;
  UINT32 Offset;
  MemCopy(&Offset, gVariableList.Base + 4 + 4 * Index, sizeof Offset);
  if (Offset > gVariableBlock.Used || gVariableBlock.Used - Offset < sizeof(VARIABLE_RECORD)) return;
  VARIABLE_RECORD* Record = reinterpret_cast<VARIABLE_RECORD*>(gVariableBlock.Base + Offset);
  if (Record->Flags == 0) return;
  Record->VarStoreInfo = W.VarStoreInfo;
  if (Record->Name[0] != 0) return;
  CHAR16* Name = HiiFetchString(reinterpret_cast<EFI_HII_HANDLE>(gIfrParse.HiiHandle), W.VarStoreInfo, nullptr);
  if (Name == nullptr) return;
  for (UINTN I = 0; I + 1 < kVariableNameChars && Name[I] != 0; I++) Record->Name[I] = Name[I];
  PoolFree(Name);
}

}  // namespace

VOID IfrReadDefaultValue(UINT8 Type, const UINT8* Value, UINTN* Size, UINT8* Destination, const UINT8* Opcode,
                         const UINT8* End) {
  UINTN Given = *Size;
  UINTN Bytes = 0;
  switch (Type) {
    case EFI_IFR_TYPE_NUM_SIZE_8:
    case EFI_IFR_TYPE_BOOLEAN: Bytes = 1; break;
    case EFI_IFR_TYPE_NUM_SIZE_16:
    case EFI_IFR_TYPE_STRING: Bytes = 2; break;
    case EFI_IFR_TYPE_NUM_SIZE_32: Bytes = 4; break;
    case EFI_IFR_TYPE_NUM_SIZE_64: Bytes = 8; break;
    case EFI_IFR_TYPE_TIME: Bytes = 3; break;
    case EFI_IFR_TYPE_DATE: Bytes = 4; break;
    case EFI_IFR_TYPE_BUFFER:
    case EFI_IFR_TYPE_REF: Bytes = Given; break;
    case EFI_IFR_TYPE_OTHER: {
      // DEFAULT { VALUE { UINTn } }: that constant.
      *Size = 0;
      if (Opcode == nullptr || !IfrOpScope(Opcode)) return;
      const UINT8* Inner = Opcode + IfrOpLength(Opcode);
      if (Inner + 2 > End || IfrOpCode(Inner) != EFI_IFR_VALUE_OP || !IfrOpScope(Inner)) return;
      const UINT8* Constant = Inner + IfrOpLength(Inner);
      if (Constant + 2 > End) return;
      UINTN ConstantBytes = ConstantSize(IfrOpCode(Constant));
      if (ConstantBytes == 0 || IfrOpLength(Constant) < 2 + ConstantBytes) return;
      // Only a VALUE that holds the constant alone is that constant; one that
      // computes more (40 + 2) is an expression, evaluated when the defaults
      // are loaded.
      const UINT8* After = Constant + IfrOpLength(Constant);
      if (After + 2 > End || IfrOpCode(After) != EFI_IFR_END_OP) return;
      MemCopy(Destination, Constant + 2, ConstantBytes);
      *Size = ConstantBytes;
      return;
    }
    default: Bytes = 0; break;
  }
  if (Bytes > kDefaultBufferSize) Bytes = kDefaultBufferSize;
  if (Value + Bytes > End) Bytes = Value < End ? static_cast<UINTN>(End - Value) : 0;
  MemCopy(Destination, Value, Bytes);
  *Size = Bytes;
}

UINTN QuestionParseDefaults(const UINT8* Opcode, QUESTION_DEFAULTS* Out, const UINT8* Condition) {
  // What is read of the record is as if it were cleared first: its width,
  // count and flags are; the default bytes of Mfg and Std the walk does not
  // write are cleared after it up to the width; extra default I is written
  // whole before it counts (AddExtraDefault).
  Out->Width = 0;
  Out->ExtraCount = 0;
  Out->Flags = 0;
  gIfrParse.CurrentVariableIndex = 0;
  QUESTION_WALK W{Out, 0, 0, 0, 0, 0};
  const UINT8* End = gIfrParse.PackageEnd;
  const UINT8* Op = Opcode;
  UINTN Depth = 0;
  do {
    if (IfrOpCode(Op) == EFI_IFR_END_OP && Depth > 0) Depth--;
    TakeOpcode(&W, Op, Depth, Condition);
    if (IfrOpScope(Op)) Depth++;
    Op += IfrOpLength(Op);
  } while (Depth > 0 && Op + 2 <= End && IfrOpLength(Op) >= 2);
  UINTN Width = Out->Width < sizeof Out->Std ? Out->Width : sizeof Out->Std;
  if (W.StdWritten < Width) MemZero(Out->Std + W.StdWritten, Width - W.StdWritten);
  if (W.MfgWritten < Width) MemZero(Out->Mfg + W.MfgWritten, Width - W.MfgWritten);
  if (W.QuestionFlags & EFI_IFR_FLAG_READ_ONLY) Out->Flags |= CONTROL_FLAG_READ_ONLY;
  if (W.QuestionFlags & EFI_IFR_FLAG_CALLBACK) Out->Flags |= CONTROL_FLAG_CALLBACK;
  if (W.QuestionFlags & EFI_IFR_FLAG_RESET_REQUIRED) Out->Flags |= CONTROL_FLAG_RESET_REQUIRED;
  NoteVarStoreInfo(W);
  return Out->ExtraCount;
}

UINT16 CheckboxControlType(const UINT8* Opcode, const UINT8* End) {
  if (Opcode == nullptr || Opcode + 2 > End) return static_cast<UINT16>(ControlType::CheckBox);
  UINTN Length = IfrScopeLength(Opcode, End);
  for (const UINT8* Op = Opcode + IfrOpLength(Opcode); Op < Opcode + Length && IfrOpLength(Op) >= 2;
       Op += IfrOpLength(Op)) {
    if (IfrOpCode(Op) == EFI_IFR_GUID_OP && IfrGuidEqual(IfrGuid(Op, 2), gMarkedCheckboxGuid)) {
      return static_cast<UINT16>(ControlType::MarkedCheckBox);
    }
  }
  return static_cast<UINT16>(ControlType::CheckBox);
}
