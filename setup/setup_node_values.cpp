// What a node shows: see setup_node_values.h.
#include "setup/setup_node_values.h"

#include "engine/core/driver_globals.h"
#include "engine/core/hii_utilities.h"
#include "engine/core/pool_memory.h"
#include "engine/core/wide_string.h"
#include "engine/forms/control_record.h"
#include "engine/forms/ifr_walk.h"
#include "engine/forms/question_conditions.h"
#include "engine/forms/question_value.h"
#include "engine/forms/variable_slice.h"
#include "gui/widgets/question_data.h"
#include "setup/advanced_tabs.h"
#include "setup/form_navigation.h"

// Starts as a valid date. A month of 0 would make SetupDaysInMonth return 0 and leave the day
// field with a maximum below its minimum.
EFI_TIME gSetupEditedTime = {2024, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0};
const CHAR16* gSetupGlobalText = nullptr;

namespace {

// Engine variables whose questions the one-of repair treats apart.
constexpr UINT32 kVariableBootOrder = 7;
constexpr UINT32 kVariableBootDeletion = 9;
constexpr UINT32 kVariableDriverOrder = 23;
constexpr UINT32 kVariableDriverDeletion = 25;
constexpr UINT32 kTextValueKind = 105;
constexpr UINTN kTextStatementTextOffset = 6;  // the TEXT opcode's second text string id
// When both of these flag bits are clear, NumericRecord treats the question as signed.
constexpr UINT8 kNumericDisplayMask = 0x30;
// The 2-byte opcode header and the 11-byte question header come before the flags, 2 + 11 = 13.
constexpr UINTN kNumericFlagsOffset = 13;

// Type carries other bits beside the control type, so it has to be masked before it is compared
// with a ControlType.
ControlType TypeOf(const CONTROL_RECORD* Control) {
  return static_cast<ControlType>(Control->Type & kControlTypeMask);
}

// A control keeps its HII handle as a 64-bit number. One reserved number stands for the engine's
// own package list and is replaced by the real handle; any other number is the handle itself.
EFI_HII_HANDLE HandleOf(UINT64 Handle) {
  if (Handle == kEngineHiiHandleAlias) {
    return EngineHiiHandle;
  }
  return reinterpret_cast<EFI_HII_HANDLE>(static_cast<UINTN>(Handle));
}

// A fetched string as the text of an item; null when missing.
VOID TakeString(CHAR16* Text, VOID** Buffer, UINT32* Length) {
  // Buffer and Length stay untouched here and in the other helpers that fill them when there is
  // nothing to store. That works because SetupNodeComputeText sets them to null and 0 before it
  // calls any of them.
  if (Text == nullptr) {
    return;
  }
  *Buffer = Text;
  *Length = static_cast<UINT32>((WideStrLen(Text) + 1) * sizeof(CHAR16));
}

// String id 0 means no string, so no lookup is made. A fetched string is handed over without a
// copy and belongs to the receiver of Buffer.
VOID FetchInto(EFI_HII_HANDLE Handle, UINT16 StringId, VOID** Buffer, UINT32* Length) {
  if (StringId == 0) {
    return;
  }
  TakeString(HiiFetchString(Handle, StringId, nullptr), Buffer, Length);
}

// Used for literals and borrowed text, since the receiver of Buffer owns a pool block and could
// not free those. An empty string still gives a 2-byte buffer holding the terminator, which
// differs from null for no text.
VOID CopyInto(const CHAR16* Text, VOID** Buffer, UINT32* Length) {
  UINTN Size = (WideStrLen(Text) + 1) * sizeof(CHAR16);
  VOID* Copy = PoolAlloc(Size);
  if (Copy == nullptr) {
    return;
  }
  MemCopy(Copy, Text, Size);
  *Buffer = Copy;
  *Length = static_cast<UINT32>(Size);
}

VOID BytesInto(const VOID* Source, UINTN Size, VOID** Buffer, UINT32* Length) {
  VOID* Copy = PoolAllocZeroed(Size);
  if (Copy == nullptr) {
    return;
  }
  if (Source != nullptr) {
    MemCopy(Copy, Source, Size);
  }
  *Buffer = Copy;
  *Length = static_cast<UINT32>(Size);
}

// Reads the lowest byte first and ignores bytes past the eighth. The bytes 34 12 with Width 2 give
// 0x1234.
UINT64 ReadValue(const UINT8* Bytes, UINTN Width) {
  UINT64 Value = 0;
  for (UINTN Index = 0; Index < Width && Index < sizeof(Value); Index++) {
    Value |= static_cast<UINT64>(Bytes[Index]) << (8 * Index);
  }
  return Value;
}

// The first match wins when two options have the same value. Index is written only on a match, so
// a caller can try another value after a failure.
BOOLEAN FindOption(const SETUP_OPTION_VECTOR* Options, UINT64 Value, UINT64* Index) {
  for (UINT16 Option = 0; Option < Options->Count; Option++) {
    // The entries are packed, so the value is copied out before it is compared.
    UINT64 Candidate = Options->Entries[Option].Value;
    if (Candidate == Value) {
      *Index = Option;
      return TRUE;
    }
  }
  return FALSE;
}

// Prompt and help are strings looked up by id and return from the first switch. Only kItemValue
// goes on to the second one, where the result depends on the control type and is often raw bytes,
// not text.
VOID EngineText(SETUP_NODE_ITEM* Item, VOID** Buffer, UINT32* Length) {
  CONTROL_RECORD* Control = SetupItemControl(Item);
  if (Control == nullptr) {
    return;
  }
  const UINT8* Opcode = ControlOpcode(Control);
  EFI_HII_HANDLE Handle = HandleOf(Control->HiiHandle);
  ControlType Type = TypeOf(Control);
  switch (Item->ItemKind) {
    case kItemPrompt:
    case kItemFocusableStatement:
      FetchInto(Handle, SetupControlPromptToken(Control), Buffer, Length);
      return;
    case kItemHelp:
      FetchInto(Handle, QuestionHelpToken(Opcode), Buffer, Length);
      return;
    case kItemValue:
      break;
    default:
      return;
  }
  UINTN Width = ControlStorageWidth(Control);
  switch (Type) {
    case ControlType::Text:
      if (Opcode != nullptr) {
        FetchInto(Handle, IfrU16(Opcode, kTextStatementTextOffset), Buffer, Length);
      }
      return;
    case ControlType::Date:
    case ControlType::Time: {
      EFI_TIME Now = {};
      // Takes the clock's present time, not gSetupEditedTime. The result is the whole EFI_TIME
      // structure, and nothing is stored when the clock cannot be read.
      if (gRT != nullptr && !EFI_ERROR(gRT->GetTime(&Now, nullptr))) {
        BytesInto(&Now, sizeof(Now), Buffer, Length);
      }
      return;
    }
    case ControlType::OneOf:
    case ControlType::OrderedList: {
      // SetupOneOfCurrentIndex can write a repaired value, so a hidden question is left before
      // that call and its stored value stays as it is.
      if (Item->ConditionClass != kItemClassNormal && Item->ConditionClass != kItemClassGrayed) {
        return;
      }
      UINT64 Index = 0;
      if (SetupOneOfCurrentIndex(Item, &Index)) {
        // The buffer holds the 8-byte index of the option, not its text. The option strings travel
        // separately in the record from OneOfRecord.
        BytesInto(&Index, sizeof(Index), Buffer, Length);
      }
      return;
    }
    case ControlType::CheckBox:
    case ControlType::Numeric:
    case ControlType::String:
    case ControlType::Password: {
      if (Width == 0) {
        return;
      }
      // The buffer is zeroed because a password is not read from its variable: it comes out as
      // Width zero bytes, so the receiver learns the size but not the content.
      VOID* Bytes = PoolAllocZeroed(Width);
      if (Bytes == nullptr) {
        return;
      }
      if (Type != ControlType::Password &&
          EFI_ERROR(ReadVariableSlice(Control->VariableIndex, QuestionVarOffset(Opcode), Width, Bytes, FALSE))) {
        // The buffer has not been handed out yet, so it has to be freed here when the read fails.
        PoolFree(Bytes);
        return;
      }
      *Buffer = Bytes;
      *Length = static_cast<UINT32>(Width);
      return;
    }
    default:
      return;
  }
}

// The 2-byte field of the edited time that a date or time field shows.
UINT16 EditedField(UINT32 ItemKind) {
  switch (ItemKind) {
    case kItemYear:
      return gSetupEditedTime.Year;
    case kItemMonth:
      return gSetupEditedTime.Month;
    case kItemDay:
      return gSetupEditedTime.Day;
    case kItemHour:
      return gSetupEditedTime.Hour;
    case kItemMinute:
      return gSetupEditedTime.Minute;
    default:
      return gSetupEditedTime.Second;
  }
}

// The type behind Item->Data depends on ItemKind: a row payload for the labels, a tab payload for
// a form title, a back payload for a page path. A kind added here must cast Data to what its items
// really carry.
VOID LayoutText(SETUP_NODE_ITEM* Item, VOID** Buffer, UINT32* Length) {
  const SETUP_ROW_PAYLOAD* Payload = static_cast<const SETUP_ROW_PAYLOAD*>(Item->Data);
  switch (Item->ItemKind) {
    case kItemTextLabel:
    case kItemButtonLabel:
    case kItemLabelA:
    case kItemLabelB:
    case kItemLabel:
    case kItemBootDevice:
      if (Payload != nullptr) {
        FetchInto(EngineHiiHandle, Payload->StringId, Buffer, Length);
      }
      return;
    case kItemNeverFocusable:
      return;
    case kItemFormTitle:
      TakeString(FormTabTitle(static_cast<const FORM_TAB_PAYLOAD*>(Item->Data)), Buffer, Length);
      return;
    case kItemPagePath:
      if (Item->Data != nullptr) {
        TakeString(SetupPagePathText(static_cast<const FORM_BACK_PAYLOAD*>(Item->Data)->PageId), Buffer, Length);
      }
      return;
    // A list gets an empty string, not null, so it counts as having a text.
    case kItemOptionList:
    case kItemOptionList2:
      CopyInto(u"", Buffer, Length);
      return;
    case kItemGlobalText:
      // The global text is borrowed from an open edit box. Copying it keeps the item's text valid
      // after that buffer is gone.
      CopyInto(gSetupGlobalText != nullptr ? gSetupGlobalText : u"", Buffer, Length);
      return;
    case kItemYear:
    case kItemMonth:
    case kItemDay:
    case kItemHour:
    case kItemMinute:
    case kItemSecond: {
      // Month, day, hour, minute and second are single bytes in EFI_TIME. They are widened to 2
      // bytes to fit the 16-bit record that SetupNodeComputeValue makes for the same fields.
      UINT16 Field = EditedField(Item->ItemKind);
      BytesInto(&Field, sizeof(Field), Buffer, Length);
      return;
    }
    case kItemFixedSetup:
      CopyInto(u"Setup", Buffer, Length);
      return;
    case kItemFixedBoot:
      CopyInto(u"Boot ", Buffer, Length);
      return;
    case kItemFixedBootOrder:
      CopyInto(u"Boot Order", Buffer, Length);
      return;
    case kItemFixedBbs:
      CopyInto(u"BBS Priorities", Buffer, Length);
      return;
    default:
      // For other kinds the low 16 bits are themselves the string id: kind 0x10050 would fetch
      // string 0x50.
      FetchInto(EngineHiiHandle, static_cast<UINT16>(Item->ItemKind & 0xFFFF), Buffer, Length);
      return;
  }
}

// The bounds of a date or time field, the day's by the edited month.
VOID FieldBounds(UINT32 ItemKind, UINT16* Minimum, UINT16* Maximum) {
  switch (ItemKind) {
    case kItemYear:
      *Minimum = 1970;
      *Maximum = 2999;
      return;
    case kItemMonth:
      *Minimum = 1;
      *Maximum = 12;
      return;
    // The upper bound depends on the year and month being edited, so a record made earlier is out
    // of date once either changes. For February 2024 it is 29, for February 2023 it is 28.
    case kItemDay:
      *Minimum = 1;
      *Maximum = SetupDaysInMonth(gSetupEditedTime.Year, gSetupEditedTime.Month);
      return;
    case kItemHour:
      *Minimum = 0;
      *Maximum = 23;
      return;
    // Minutes and seconds share these bounds, as does any other kind that arrives here.
    default:
      *Minimum = 0;
      *Maximum = 59;
      return;
  }
}

// Builds the list of option texts for a one-of or ordered list. Entry n of the record matches
// entry n of Item->Options, so the index from SetupOneOfCurrentIndex selects the right text.
VOID* OneOfRecord(SETUP_NODE_ITEM* Item) {
  CONTROL_RECORD* Control = SetupItemControl(Item);
  // The options are read anew even if the item already has some. This replaces Item->Options, so
  // pointers to the former vector are stale afterwards.
  if (Control == nullptr || EFI_ERROR(SetupItemLoadOptions(Item))) {
    return nullptr;
  }
  QUESTION_DATA_OPTIONS* Record = static_cast<QUESTION_DATA_OPTIONS*>(PoolAllocZeroed(sizeof(QUESTION_DATA_OPTIONS)));
  if (Record == nullptr) {
    return nullptr;
  }
  Record->Kind = kQuestionDataOptions;
  // OptionCount is a single byte. Without the limit, 300 options would be stored as 44 while 300
  // entries were filled; with it both are 255.
  UINT16 Count = Item->Options->Count > 0xFF ? 0xFF : Item->Options->Count;
  // A question without options still gets a record, with a count of 0 and a null array.
  if (Count != 0) {
    Record->Options = static_cast<OPTION_ENTRY*>(PoolAllocZeroed(Count * sizeof(OPTION_ENTRY)));
    if (Record->Options == nullptr) {
      // The record is not linked anywhere yet, so it has to be freed before leaving.
      PoolFree(Record);
      return nullptr;
    }
  }
  Record->OptionCount = static_cast<UINT8>(Count);
  EFI_HII_HANDLE Handle = static_cast<EFI_HII_HANDLE>(Item->Options->HiiHandle);
  for (UINT16 Option = 0; Option < Count; Option++) {
    Record->Options[Option].Kind = kQuestionDataOptionEntry;
    Record->Options[Option].ValueKind = kTextValueKind;
    UINT16 StringId = Item->Options->Entries[Option].StringId;
    Record->Options[Option].Value = HiiFetchString(Handle, StringId, nullptr);
  }
  return Record;
}

// The storage width chooses the record type, and the display bits choose between its signed and
// unsigned kind. A 2-byte question whose display bits are 0x10 gets kQuestionDataUnsigned16; with
// 0 it gets kQuestionDataSigned16.
VOID* NumericRecord(CONTROL_RECORD* Control) {
  const UINT8* Opcode = ControlOpcode(Control);
  UINTN Width = ControlStorageWidth(Control);
  UINT8 Display = Opcode != nullptr ? IfrU8(Opcode, kNumericFlagsOffset) & kNumericDisplayMask : 0;
  BOOLEAN Signed = Display == 0;
  UINT64 Minimum = QuestionMinimum(Opcode);
  UINT64 Maximum = QuestionMaximum(Opcode);
  UINT64 Step = QuestionStep(Opcode);
  switch (Width) {
    case 1: {
      QUESTION_DATA_NUMERIC8* R = static_cast<QUESTION_DATA_NUMERIC8*>(PoolAllocZeroed(sizeof(*R)));
      if (R != nullptr) {
        *R = {Signed ? kQuestionDataSigned8 : kQuestionDataUnsigned8, static_cast<UINT8>(Minimum),
              static_cast<UINT8>(Maximum), static_cast<UINT8>(Step), Display};
      }
      return R;
    }
    case 2: {
      QUESTION_DATA_NUMERIC16* R = static_cast<QUESTION_DATA_NUMERIC16*>(PoolAllocZeroed(sizeof(*R)));
      if (R != nullptr) {
        *R = {Signed ? kQuestionDataSigned16 : kQuestionDataUnsigned16, static_cast<UINT16>(Minimum),
              static_cast<UINT16>(Maximum), static_cast<UINT8>(Step), Display};
      }
      return R;
    }
    case 4: {
      QUESTION_DATA_NUMERIC32* R = static_cast<QUESTION_DATA_NUMERIC32*>(PoolAllocZeroed(sizeof(*R)));
      if (R != nullptr) {
        *R = {Signed ? kQuestionDataSigned32 : kQuestionDataUnsigned32, static_cast<UINT32>(Minimum),
              static_cast<UINT32>(Maximum), static_cast<UINT16>(Step), Display};
      }
      return R;
    }
    case 8: {
      QUESTION_DATA_NUMERIC64* R = static_cast<QUESTION_DATA_NUMERIC64*>(PoolAllocZeroed(sizeof(*R)));
      if (R != nullptr) {
        *R = {Signed ? kQuestionDataSigned64 : kQuestionDataUnsigned64, Minimum, Maximum, static_cast<UINT32>(Step),
              Display};
      }
      return R;
    }
    // A width other than 1, 2, 4 or 8 has no matching record, so the caller gets null, as it does
    // when memory runs out.
    default:
      return nullptr;
  }
}

VOID* LengthRecord(UINT16 Minimum, UINT16 Maximum) {
  QUESTION_DATA_LENGTH* R = static_cast<QUESTION_DATA_LENGTH*>(PoolAllocZeroed(sizeof(*R)));
  if (R != nullptr) {
    *R = {kQuestionDataLength, Minimum, Maximum};
  }
  return R;
}

}  // namespace

UINT8 SetupDaysInMonth(UINT16 Year, UINT8 Month) {
  static const UINT8 kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Guards the table index below: month 0 would read before the table and month 13 behind it.
  if (Month < 1 || Month > 12) {
    return 0;
  }
  // 2024 and 2000 give 29. 1900 divides by 4 but also by 100 and not by 400, so it falls through
  // to 28.
  if (Month == 2 && Year % 4 == 0 && (Year % 400 == 0 || Year % 100 != 0)) {
    return 29;
  }
  return kDays[Month - 1];
}

UINT16 SetupControlPromptToken(CONTROL_RECORD* Control) {
  const UINT8* Opcode = Control != nullptr ? ControlOpcode(Control) : nullptr;
  if (Opcode == nullptr) {
    return 0;
  }
  switch (TypeOf(Control)) {
    case ControlType::Subtitle:
      return StatementTitleToken(Opcode);
    // The low 7 bits of the second byte are the opcode's length; the top bit is the scope flag and
    // is masked off. The prompt id occupies bytes 2 and 3, so a length under 4 has none and gives
    // 0.
    case ControlType::Text:
      // The statement's own prompt; its second text is the value.
      return Opcode[0] == EFI_IFR_TEXT_OP && (Opcode[1] & 0x7F) >= 4 ? QuestionRead16(Opcode, 2) : 0;
    default:
      return QuestionPromptToken(Opcode);
  }
}

// The origin has to be checked before the cast, since Data of items from other origins points to a
// different structure. The control is borrowed from the item and not to be freed.
CONTROL_RECORD* SetupItemControl(const SETUP_NODE_ITEM* Item) {
  if (!SetupItemPresent(Item) || Item->Origin != kItemOriginEngine) {
    return nullptr;
  }
  return static_cast<CONTROL_RECORD*>(Item->Data);
}

// The class is set to normal before anything is examined, so absent items, items without a control
// and kinds not listed below all end up normal.
VOID SetupItemConditionClass(UINT8* Class, SETUP_NODE_ITEM* Item) {
  if (Class == nullptr) {
    return;
  }
  *Class = kItemClassNormal;
  CONTROL_RECORD* Control = nullptr;
  switch (SetupItemPresent(Item) ? Item->ItemKind : 0) {
    case kItemPrompt:
    case kItemHelp:
    case kItemValue:
    case kItemQuestionRow:
    case kItemFocusableStatement:
      Control = SetupItemControl(Item);
      break;
    default:
      break;
  }
  if (Control == nullptr) {
    return;
  }
  UINT8 Result = ControlEvalConditions(Control);
  // Hidden wins over the other classes. A control whose conditions let it show is still grayed
  // when its read-only flag is set.
  if (Result == kConditionHidden || Result == 2) {
    *Class = kItemClassHidden;
  } else if (Result == kConditionGrayedOut) {
    *Class = kItemClassGrayed;
  } else if (Result == kConditionShown && (Control->Flags & CONTROL_FLAG_READ_ONLY) != 0) {
    *Class = kItemClassGrayed;
  }
}

// The new vector is completed before the old one is touched, so a failure on any path leaves
// Item->Options as it was.
EFI_STATUS SetupItemLoadOptions(SETUP_NODE_ITEM* Item) {
  CONTROL_RECORD* Control = SetupItemControl(Item);
  if (Control == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_HII_HANDLE Handle = nullptr;
  UINT16* Prompts = nullptr;
  UINT64* Values = nullptr;
  UINTN Count = 0;
  BOOLEAN HasCallback = FALSE;
  UINT16 QuestionId = 0;
  EFI_STATUS Status = QuestionGetOptions(Control, &Handle, &Prompts, &Values, &Count, &HasCallback, &QuestionId);
  if (EFI_ERROR(Status)) {
    // Both pointers start as null, so on failure each holds either null or an array that the call
    // had already made.
    PoolFree(Prompts);
    PoolFree(Values);
    return Status;
  }
  // The vector's Count has 16 bits. Limiting the number here keeps the stored count, the
  // allocation and the copy loop in agreement.
  if (Count > 0xFFFF) {
    Count = 0xFFFF;
  }
  // Header and entries are one pool block, so the single PoolFree of Item->Options releases both.
  SETUP_OPTION_VECTOR* Options =
      static_cast<SETUP_OPTION_VECTOR*>(PoolAllocZeroed(sizeof(SETUP_OPTION_VECTOR) + Count * sizeof(SETUP_OPTION_ENTRY)));
  if (Options == nullptr) {
    PoolFree(Prompts);
    PoolFree(Values);
    return EFI_OUT_OF_RESOURCES;
  }
  Options->Count = static_cast<UINT16>(Count);
  Options->Entries = reinterpret_cast<SETUP_OPTION_ENTRY*>(Options + 1);
  // The string ids only make sense with the package list they came from, so the control's handle
  // is used when the query names none.
  Options->HiiHandle = Handle != nullptr ? Handle : HandleOf(Control->HiiHandle);
  for (UINTN Index = 0; Index < Count; Index++) {
    Options->Entries[Index].StringId = Prompts[Index];
    Options->Entries[Index].Value = Values[Index];
  }
  PoolFree(Prompts);
  PoolFree(Values);
  // From here on the former vector is gone, so a caller holding a pointer into it has to fetch
  // Item->Options again.
  PoolFree(Item->Options);
  Item->Options = Options;
  return EFI_SUCCESS;
}

// This is more than a lookup: computing the text of a one-of item calls it, and that can change
// the stored value. Callers that must not cause a write need to check the item's class first, as
// EngineText does.
BOOLEAN SetupOneOfCurrentIndex(SETUP_NODE_ITEM* Item, UINT64* Index) {
  CONTROL_RECORD* Control = SetupItemControl(Item);
  if (Control == nullptr || Index == nullptr) {
    return FALSE;
  }
  // Loads the options only when there are none, unlike OneOfRecord, so later calls work on the
  // vector already present.
  if (Item->Options == nullptr && EFI_ERROR(SetupItemLoadOptions(Item))) {
    return FALSE;
  }
  // Decided before the variable is read, so these lists show index 0 even if they have no options.
  if (Control->VariableIndex == kVariableBootDeletion || Control->VariableIndex == kVariableDriverDeletion) {
    *Index = 0;
    return TRUE;
  }
  const SETUP_OPTION_VECTOR* Options = Item->Options;
  const UINT8* Opcode = ControlOpcode(Control);
  UINTN Width = ControlStorageWidth(Control);
  // The limit of 8 protects the fixed buffers below, and a count of 0 would leave no entry to fall
  // back on.
  if (Options->Count == 0 || Width == 0 || Width > sizeof(UINT64)) {
    return FALSE;
  }
  UINTN Offset = QuestionVarOffset(Opcode);
  UINT8 Bytes[8] = {};
  if (EFI_ERROR(ReadVariableSlice(Control->VariableIndex, Offset, Width, Bytes, FALSE))) {
    return FALSE;
  }
  if (FindOption(Options, ReadValue(Bytes, Width), Index)) {
    return TRUE;
  }
  // Has to come before the repair. Otherwise showing an order list whose value matches no option
  // would overwrite the stored order.
  if (Control->VariableIndex == kVariableBootOrder || Control->VariableIndex == kVariableDriverOrder) {
    *Index = 0;
    return TRUE;
  }
  UINT8 Default[8] = {};
  // The last argument selects the default values instead of the current ones. The default is
  // accepted only if it is itself an option.
  BOOLEAN Found = !EFI_ERROR(ReadVariableSlice(Control->VariableIndex, Offset, Width, Default, TRUE)) &&
                  FindOption(Options, ReadValue(Default, Width), Index);
  if (!Found) {
    // Values are compared as unsigned numbers, and the strict comparison keeps the earlier of two
    // equal ones. Options 5, 2, 2 give index 1.
    UINT16 Smallest = 0;
    for (UINT16 Option = 1; Option < Options->Count; Option++) {
      UINT64 Candidate = Options->Entries[Option].Value;
      UINT64 Best = Options->Entries[Smallest].Value;
      if (Candidate < Best) {
        Smallest = Option;
      }
    }
    *Index = Smallest;
  }
  // The repaired value is written with the question's own width: a
  // shorter write would leave the old high bytes (no option again), a
  // longer one would change the next question's bytes.
  UINT64 Repaired = Options->Entries[*Index].Value;
  // Only the first Width bytes of Repaired are used, which hold the low part of the value on a
  // little-endian machine: 0x0102 with Width 2 stores 02 01.
  WriteVariableSlice(Control->VariableIndex, Offset, Width, &Repaired);
  return TRUE;
}

VOID SetupNodeComputeText(SETUP_NODE_ITEM* Item, VOID** Buffer, UINT32* Length) {
  if (Buffer == nullptr || Length == nullptr) {
    return;
  }
  *Buffer = nullptr;
  *Length = 0;
  if (!SetupItemPresent(Item)) {
    return;
  }
  switch (Item->Origin) {
    case kItemOriginEngine:
      EngineText(Item, Buffer, Length);
      return;
    case kItemOriginStringPair: {
      const SETUP_STRING_PAIR* Pair = static_cast<const SETUP_STRING_PAIR*>(Item->Data);
      if (Pair == nullptr) {
        return;
      }
      // The second string takes precedence: the pair 5 and 9 shows string 9, while 5 and 0 shows
      // string 5.
      UINT16 Id = Pair->Second != 0 ? Pair->Second : Pair->First;
      FetchInto(EngineHiiHandle, Id, Buffer, Length);
      return;
    }
    case kItemOriginLayoutRow:
      LayoutText(Item, Buffer, Length);
      return;
    default:
      return;
  }
}

VOID* SetupNodeComputeValue(SETUP_NODE* Node) {
  if (Node == nullptr || Node->ValueSource == kQuestionDataNone || !SetupItemPresent(Node->Item)) {
    return nullptr;
  }
  SETUP_NODE_ITEM* Item = Node->Item;
  // This source has to be handled before the control lookup. Date and time fields come from layout
  // rows and have no engine control, so the check below would return null for them.
  if (Node->ValueSource == 111) {
    UINT16 Minimum = 0;
    UINT16 Maximum = 0;
    FieldBounds(Item->ItemKind, &Minimum, &Maximum);
    QUESTION_DATA_NUMERIC16* R = static_cast<QUESTION_DATA_NUMERIC16*>(PoolAllocZeroed(sizeof(*R)));
    if (R != nullptr) {
      *R = {kQuestionDataSigned16, Minimum, Maximum, 1, 0};
    }
    return R;
  }
  CONTROL_RECORD* Control = SetupItemControl(Item);
  if (Control == nullptr) {
    return nullptr;
  }
  const UINT8* Opcode = ControlOpcode(Control);
  ControlType Type = TypeOf(Control);
  if (Item->ItemKind == kItemValue && (Type == ControlType::OneOf || Type == ControlType::OrderedList)) {
    return OneOfRecord(Item);
  }
  if (Item->ItemKind == kItemValue && Type == ControlType::Numeric) {
    return NumericRecord(Control);
  }
  // A password gets its length limits on the prompt item as well as on the value item, whereas a
  // string gets them only on its value.
  BOOLEAN Lengths = (Item->ItemKind == kItemValue && (Type == ControlType::Password || Type == ControlType::String)) ||
                    (Item->ItemKind == kItemPrompt && Type == ControlType::Password);
  if (Lengths) {
    return LengthRecord(static_cast<UINT16>(QuestionMinimum(Opcode)), static_cast<UINT16>(QuestionMaximum(Opcode)));
  }
  return nullptr;
}

// Each record made above begins with its Kind, which is why it can be read through QUESTION_DATA.
// The kind tells the release function which structure it has been given.
VOID SetupFreeValueRecord(VOID* Record) {
  if (Record != nullptr) {
    FreeQuestionDataHolder(Record, static_cast<QUESTION_DATA*>(Record)->Kind);
  }
}
