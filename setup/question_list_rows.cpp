// The rows of list-type questions and the upkeep of question pages: see
// question_list_rows.h.
#include "setup/question_list_rows.h"

#include "engine/boot/option_lists.h"
#include "engine/core/boot_option_record.h"
#include "engine/core/engine_language_list.h"
#include "engine/core/hii_utilities.h"
#include "engine/core/pool_memory.h"
#include "engine/forms/control_condition.h"
#include "engine/forms/driver_callbacks.h"
#include "engine/forms/formset_loader.h"
#include "engine/forms/ifr_expression.h"
#include "engine/forms/ifr_walk.h"
#include "engine/forms/question_conditions.h"
#include "engine/forms/question_value.h"
#include "engine/forms/question_value_storage.h"
#include "engine/forms/setup_database.h"
#include "engine/forms/setup_pages.h"
#include "engine/forms/variable_cache.h"
#include "engine/forms/variable_slice.h"
#include "engine/boot/boot_devices.h"
#include "engine/boot/driver_health.h"
#include "engine/post/hdd_security.h"
#include "gui/runtime/app/gui_application.h"
#include "gui/runtime/view/view.h"
#include "gui/widgets/page_container.h"
#include "setup/form_page_builder.h"
#include "setup/form_page_records.h"
#include "setup/form_page_styles.h"
#include "setup/menu_actions.h"
#include "setup/question_rows.h"
#include "setup/setup_gui_session.h"
#include "setup/setup_node_tree.h"
#include "setup/setup_node_values.h"
#include "setup/setup_node_widgets.h"
#include "setup/style_table.h"
#include "uefi/hii/ifr.h"

// Turns a list-type question into one row per list entry and keeps those rows in step with the
// setup database. An entry gets its own copy of the question's record and opcodes, kept in
// gCopies, with its entry number in the condition; ExpandQuestionControls makes the copies and
// builds rows or points existing ones at them. RebuildPageControls replaces the rows of lists on a
// page, and the Rebind functions move rows to newly loaded records. RefreshNodeStates is a
// separate timer path. Rows point at their copies, so a copy is freed after its row has let go of
// it.
BOOLEAN gRestoreFocusAfterRebuild = FALSE;
// Set by DriverFormPrompt to the page that holds the driver form list; the driver pages get it as
// their parent.
UINT16 gDriverFormListPageId = 0;
// While TRUE, RefreshQuestion leaves readout rows alone, provided a pointer device is present.
BOOLEAN gSetupEditRefresh = FALSE;

namespace {

constexpr UINTN kFormsetListVariable = 4;
constexpr UINTN kBootOrderVariable = 7;
constexpr UINTN kDriverOrderVariable = 23;
constexpr UINTN kListBootOptions = 11;
constexpr UINTN kListBootDevices = 12;
constexpr UINTN kListDriverOptions = 22;
constexpr UINT16 kExpandCallbackKey = 0xFFFE;
// A list never expands into more rows than this (the count is a variable's
// value).
constexpr UINTN kMaxListEntries = 512;
constexpr UINTN kCopyTail = 40;  // zeros behind a copy: a walk stops there
constexpr UINTN kMaxConditionBytes = 0x1000;
constexpr UINTN kPromptOffset = 2;
constexpr UINTN kHelpOffset = 4;
// The opcode header takes 2 bytes, then prompt, help, question id and variable store id take 2
// each, which makes 10.
constexpr UINTN kVarStoreInfoOffset = 10;
constexpr UINTN kFormsetListEntry = 12;  // {HII handle, prompt id, help id}
constexpr UINT32 kElementHeaderList = 0x10011;
constexpr UINT32 kElementOneOfValue = 0x1000A;
constexpr UINT32 kItemPagePathPayload = 0x10018;
constexpr UINT16 kFormPointerWaits = 10012;
constexpr INTN kActionRefreshCompare = 11;
constexpr UINT32 kDeletionBootVariable = 9;
constexpr UINT32 kDeletionDriverVariable = 25;
constexpr UINT32 kPageFlagDriverForm = 0x20;

// --- The entry copies. ---------------------------------------------------

struct EXPANDED_COPY {
  CONTROL_RECORD* Copy;          // the allocation: the record, then its opcodes
  // After a reload this may be the address of an old record, so EntryOfList compares the key
  // fields instead until RebindPageQuestions sets it anew.
  const CONTROL_RECORD* Source;  // the question it copies (its list key)
  const UINT8* Block;            // the copied conditions and question scope
  UINTN BlockSize;
  BOOLEAN Registered;            // known to the expression evaluator
  // What a reload keeps of the question: its page, question id and type.
  UINT16 KeyPage;
  UINT16 KeyQuestion;
  UINT16 KeyType;
};

// Growing the array and removing an entry both move entries, so a pointer from FindCopy holds only
// until the next MakeCopy or FreeCopyAt.
EXPANDED_COPY* gCopies = nullptr;
UINTN gCopyCount = 0;
UINTN gCopyCapacity = 0;

EXPANDED_COPY* FindCopy(const CONTROL_RECORD* Control) {
  for (UINTN Index = 0; Control != nullptr && Index < gCopyCount; Index++) {
    if (gCopies[Index].Copy == Control) return &gCopies[Index];
  }
  return nullptr;
}

BOOLEAN Inside(const UINT8* Address, const UINT8* Start, UINTN Size) {
  // The first test must come first: the difference is made unsigned, and an address below Start
  // would turn into a huge number. Start + Size itself is already outside.
  return Address >= Start && static_cast<UINTN>(Address - Start) < Size;
}

// A copy of Control with its conditions and its question's whole scope
// (the options behind it), each bounded by the forms package; null without
// an opcode or memory.
CONTROL_RECORD* MakeCopy(CONTROL_RECORD* Control) {
  const UINT8* Opcode = ControlOpcode(Control);
  const UINT8* End = QuestionStreamEnd(Opcode);
  if (Opcode == nullptr || !QuestionOpFits(Opcode, End)) return nullptr;
  // Without a known package end the scope cannot be bounded, so the single opcode is copied
  // without the options behind it.
  UINTN QuestionBytes = End != nullptr ? IfrScopeLength(Opcode, End) : IfrOpLength(Opcode);
  if (QuestionBytes < IfrOpLength(Opcode)) QuestionBytes = IfrOpLength(Opcode);
  const UINT8* Conditions = ControlConditions(Control);
  UINTN ConditionBytes = 0;
  // Conditions count only when they stand before the question, at most 0x1000 bytes away and in
  // the same package. Otherwise the copy is made without them and its Condition becomes 0.
  if (Conditions != nullptr && Conditions < Opcode && static_cast<UINTN>(Opcode - Conditions) <= kMaxConditionBytes &&
      (End == nullptr || QuestionStreamEnd(Conditions) == End)) {
    ConditionBytes = static_cast<UINTN>(Opcode - Conditions);
  }
  // The array is grown before the copy is allocated, so once the copy exists there is a place to
  // record it. The capacity goes 16, 32, 64 and so on.
  if (gCopyCount == gCopyCapacity) {
    UINTN Capacity = gCopyCapacity == 0 ? 16 : gCopyCapacity * 2;
    VOID* Grown = ReallocateCopy(gCopies, gCopyCapacity * sizeof(EXPANDED_COPY), Capacity * sizeof(EXPANDED_COPY));
    if (Grown == nullptr) return nullptr;
    gCopies = static_cast<EXPANDED_COPY*>(Grown);
    gCopyCapacity = Capacity;
  }
  UINTN RecordBytes = static_cast<UINTN>(ControlRecordSlot(ControlRecordSize(Control)));
  // The allocation holds the record's slot, the conditions, the question scope and 40 zero bytes.
  // With 12 bytes of conditions and a 30-byte scope, BlockSize is 82.
  UINTN BlockSize = ConditionBytes + QuestionBytes + kCopyTail;
  UINT8* Memory = static_cast<UINT8*>(PoolAllocZeroed(RecordBytes + BlockSize));
  if (Memory == nullptr) return nullptr;
  MemCopy(Memory, Control, static_cast<UINTN>(ControlRecordSize(Control)));
  UINT8* Block = Memory + RecordBytes;
  if (ConditionBytes != 0) MemCopy(Block, Conditions, ConditionBytes);
  MemCopy(Block + ConditionBytes, Opcode, QuestionBytes);
  CONTROL_RECORD* Copy = reinterpret_cast<CONTROL_RECORD*>(Memory);
  // Both addresses must lead into the copy's own block. Left as they were, the later writes of
  // prompt, offset and value would change the question in the forms package and so every other
  // entry.
  Copy->Condition = ConditionBytes != 0 ? reinterpret_cast<UINT64>(Block) : 0;
  Copy->Opcode = reinterpret_cast<UINT64>(Block + ConditionBytes);
  // With the evaluator's table full the copy stays unregistered: its
  // conditions are then not weighed, its walks end at the zeros behind it.
  BOOLEAN Registered = !EFI_ERROR(IfrRegisterExpressionBlock(Block, BlockSize));
  gCopies[gCopyCount++] = {Copy, Control, Block, BlockSize, Registered, Control->PageId, Control->QuestionId,
                           Control->Type};
  return Copy;
}

VOID FreeCopyAt(UINTN Index) {
  // The entry is saved first because the last one is moved into its place: removing index 1 of 4
  // puts the former index 3 there. The order of gCopies therefore means nothing.
  EXPANDED_COPY Entry = gCopies[Index];
  gCopies[Index] = gCopies[--gCopyCount];
  // An option builder may have given the copy a block of its own.
  const UINT8* Foreign = Entry.Copy->Condition != 0 ? ControlConditions(Entry.Copy) : ControlOpcode(Entry.Copy);
  // The block starts at the conditions, or at the opcode when there are none. An address inside
  // Entry.Block belongs to the copy's allocation and goes with the last PoolFree; freeing it here
  // would free the middle of a pool block.
  if (Foreign != nullptr && !Inside(Foreign, Entry.Block, Entry.BlockSize)) {
    IfrUnregisterExpressionBlock(Foreign);
    PoolFree(const_cast<UINT8*>(Foreign));
  }
  // Taken from the evaluator before the memory goes, so that it keeps no range of freed bytes.
  if (Entry.Registered) IfrUnregisterExpressionBlock(Entry.Block);
  PoolFree(Entry.Copy);
}

// True when Row's control is an entry copy of a question like Control (the
// same page, question id and type: a record of an earlier load counts).
BOOLEAN EntryOfList(const CONTROL_RECORD* RowControl, const CONTROL_RECORD* Control) {
  const EXPANDED_COPY* Entry = FindCopy(RowControl);
  return Entry != nullptr && Entry->KeyPage == Control->PageId && Entry->KeyQuestion == Control->QuestionId &&
         Entry->KeyType == Control->Type;
}

// --- Small helpers. ------------------------------------------------------

UINT8* WritableOpcode(CONTROL_RECORD* Copy) { return const_cast<UINT8*>(ControlOpcode(Copy)); }

EFI_HII_HANDLE HandleOf(const CONTROL_RECORD* Control) {
  // A record can hold an alias in place of the engine's real handle, and it must be translated
  // before any string call.
  if (Control->HiiHandle == kEngineHiiHandleAlias) return EngineHiiHandle;
  return reinterpret_cast<EFI_HII_HANDLE>(static_cast<UINTN>(Control->HiiHandle));
}

VOID Write16(UINT8* Op, UINTN Offset, UINT16 Value) {
  // An opcode too short for the field is left as it is: offset 10 needs an opcode of at least 12
  // bytes. The value is stored low byte first, one byte at a time, as opcodes need not be aligned.
  if (Op == nullptr || IfrOpLength(Op) < Offset + 2) return;
  Op[Offset] = static_cast<UINT8>(Value);
  Op[Offset + 1] = static_cast<UINT8>(Value >> 8);
}

// The opcodes with a prompt field behind their header.
BOOLEAN HasPromptField(UINT8 Code) {
  return (Code >= EFI_IFR_ONE_OF_OP && Code <= EFI_IFR_NUMERIC_OP) || Code == EFI_IFR_REF_OP ||
         (Code >= EFI_IFR_STRING_OP && Code <= EFI_IFR_ORDERED_LIST_OP) || Code == EFI_IFR_DATE_OP ||
         Code == EFI_IFR_TIME_OP || Code == EFI_IFR_ACTION_OP;
}

// The id is kept in two places, the opcode and the record, and readers use either, so both are
// changed together. The opcode is part of what is written, so this is for entry copies, whose
// opcodes are their own.
VOID SetPrompt(CONTROL_RECORD* Copy, EFI_STRING_ID Id) {
  UINT8* Op = WritableOpcode(Copy);
  if (Op != nullptr && HasPromptField(Op[0])) Write16(Op, kPromptOffset, Id);
  Copy->PromptStringId = Id;
}

// Text added as a new string of the control's package, its prompt.
VOID SetPromptText(CONTROL_RECORD* Copy, const CHAR16* Text) {
  if (Text == nullptr) return;
  // A new string is added on every call. Ids 0 and 0xFFFF count as failure and leave the old
  // prompt in place.
  EFI_STRING_ID Id = AddStringAllLanguages(HandleOf(Copy), Text);
  if (Id != 0 && Id != 0xFFFF) SetPrompt(Copy, Id);
}

// The control's prompt with its first "%d" replaced by Number and "%%" by
// "%"; any other "%" stays as it is (the prompt comes from a driver's
// package and is no format of ours). A new pool string.
CHAR16* NumberedPrompt(const CHAR16* Prompt, UINTN Number) {
  CHAR16 Digits[24];
  UINTN DigitCount = 0;
  do {
    // Digits are stored last first, so 12 is kept as "2", "1" and read backwards when it is
    // placed. A 64-bit number has at most 20 digits, so 24 places are enough.
    Digits[DigitCount++] = static_cast<CHAR16>(u'0' + Number % 10);
    Number /= 10;
  } while (Number != 0 && DigitCount < sizeof Digits / sizeof Digits[0]);
  UINTN Length = 0;
  while (Prompt != nullptr && Prompt[Length] != 0) Length++;
  // The number is placed at most once, so prompt length plus digits plus terminator is enough.
  // "Boot Option #%d" with 12 reserves 15 + 2 + 1 = 18 characters and uses 16.
  CHAR16* Text = static_cast<CHAR16*>(PoolAllocZeroed((Length + DigitCount + 1) * sizeof(CHAR16)));
  if (Text == nullptr) return nullptr;
  UINTN Out = 0;
  BOOLEAN Placed = FALSE;
  for (UINTN In = 0; In < Length; In++) {
    // "%%" is tested before "%d", so "%%d" becomes the plain text "%d" and not a number.
    if (Prompt[In] == u'%' && In + 1 < Length && Prompt[In + 1] == u'%') {
      Text[Out++] = u'%';
      In++;
    } else if (!Placed && Prompt[In] == u'%' && In + 1 < Length && Prompt[In + 1] == u'd') {
      while (DigitCount > 0) Text[Out++] = Digits[--DigitCount];
      Placed = TRUE;
      In++;
    } else {
      Text[Out++] = Prompt[In];
    }
  }
  Text[Out] = 0;
  return Text;
}

BOOLEAN NameIs(UINTN Variable, const CHAR16* Name) {
  const VARIABLE_RECORD* Record = GetVariableRecord(Variable);
  if (Record == nullptr) return FALSE;
  UINTN Index = 0;
  for (; Index < kVariableNameChars && Name[Index] != 0; Index++) {
    if (Record->Name[Index] != Name[Index]) return FALSE;
  }
  // Both names must end at the same place, so a longer record name with the same beginning does
  // not match, nor does one that fills the field without a terminator.
  return Index < kVariableNameChars && Record->Name[Index] == 0;
}

// The entries of a list variable: 1 for the platform's language codes,
// else its first 16-bit value; none when it cannot be read. The counts the
// engine writes at run time are read again first: the formset list, the
// drivers with the Driver Health protocol (counted now) and the
// controllers of the driver chosen last.
UINTN ListEntryCount(UINTN Variable, UINT32 Kind) {
  if (Variable == kFormsetListVariable) RefreshCachedVariable(kFormsetListVariable);
  if (Kind == kSpecialDriverHealth) SaveDriverHealthInstanceCount();
  if (Kind == kSpecialDriverHealth || Kind == kSpecialDriverHealthControllers) RefreshCachedVariable(Variable);
  if (NameIs(Variable, u"PlatformLangCodes")) return 1;
  UINT16 Count = 0;
  // A failed read gives 0 and so no rows; a stored count of 600 is cut to 512.
  if (EFI_ERROR(ReadVariableSlice(Variable, 0, sizeof Count, &Count, FALSE))) return 0;
  return Count < kMaxListEntries ? Count : kMaxListEntries;
}

UINT64 CachedSize(UINTN Variable) {
  // An unknown variable has size 0, so the callers' range checks turn down any entry in it.
  if (gCurrentValues == nullptr || Variable >= GetVariableCount()) return 0;
  return gCurrentValues[Variable].Size;
}

BOOLEAN OptionHidden(const BOOT_OPTION_RECORD* Options, UINTN Count, UINTN Index) {
  // An index past the option table counts as not hidden, so the entry keeps its row.
  return Options != nullptr && Index < Count && (Options[Index].Attributes & LOAD_OPTION_HIDDEN) != 0;
}

BOOLEAN IsBootList(UINTN List) { return List == kListBootOptions || List == kListBootDevices; }

// The options of one entry's one-of, by the special kind.
VOID BuildEntryOptions(CONTROL_RECORD* Copy, UINT32 Kind, UINT16 Value, UINTN Entry) {
  BOOLEAN Again = Entry > 0;
  // The kind alone does not decide: the entry gets boot options only when the question edits the
  // boot order variable. The driver options below follow the same rule with the driver order.
  if (Kind == kSpecialBootDevices && Copy->VariableIndex == kBootOrderVariable) {
    BuildBootOptionList(Copy, Value);
  } else if (Kind == kSpecialLanguages) {
    if (EngineLanguageList != nullptr) BuildLanguageOptionList(Copy);
    Again = FALSE;
  } else if (Kind == kSpecialLegacyGroups) {
    BuildLegacyMemberOptionList(Copy, Value);
  } else if (Kind == kSpecialDriverOptions && Copy->VariableIndex == kDriverOrderVariable) {
    BuildDriverOptionList(Copy, Value);
  } else {
    Again = FALSE;
  }
  // From the second entry on, the conditions are evaluated again once the boot, legacy or driver
  // options are built. Languages and kinds without a builder have cleared Again.
  if (Again) ControlEvalConditions(Copy);
}

BOOLEAN IsEngineItem(const SETUP_NODE_ITEM* Item) {
  return SetupItemPresent(Item) && Item->Origin == kItemOriginEngine;
}

// The engine items of a row and of its first three children point at
// Control (the payloads of other items stay theirs).
VOID PointRowAt(SETUP_NODE* Row, CONTROL_RECORD* Control) {
  if (IsEngineItem(Row->Item)) Row->Item->Data = Control;
  UINTN Children = 0;
  for (SETUP_NODE* Child = Row->FirstChild; Child != nullptr && Children < 3; Child = Child->Next, Children++) {
    if (IsEngineItem(Child->Item)) Child->Item->Data = Control;
  }
}

CONTROL_RECORD* RowControl(const SETUP_NODE* Row) {
  return Row != nullptr ? SetupItemControl(Row->Item) : nullptr;
}

// Frees a row of entries: its widgets, items and nodes, and its entry copy.
VOID FreeListRow(SETUP_NODE* Row) {
  // The control is read before the item that holds it is released. The copy is freed last, when no
  // item of the row points at it any more; for a row with a plain record that last call does
  // nothing.
  CONTROL_RECORD* Control = RowControl(Row);
  SetupNodeDestroyWidgets(Row);
  SetupNodeReleaseTree(Row);
  for (SETUP_NODE* Child = Row->FirstChild; Child != nullptr;) {
    SETUP_NODE* Next = Child->Next;
    PoolFree(Child);
    Child = Next;
  }
  PoolFree(Row);
  FreeExpandedControl(Control);
}

}  // namespace

// --- Expansion. ----------------------------------------------------------

namespace {

// The opcode header takes 2 bytes and the question header 11, so the container count is byte 13.
constexpr UINTN kOrderedListContainersOffset = 13;

// "<prompt> #<Number>" of the question's prompt, in a new pool string (the
// prompt is a driver's text, not a format: its "%" are doubled first).
CHAR16* PositionPrompt(CONTROL_RECORD* Control, UINTN Number) {
  CHAR16* Prompt = HiiFetchString(HandleOf(Control), SetupControlPromptToken(Control), nullptr);
  UINTN Length = 0;
  while (Prompt != nullptr && Prompt[Length] != 0) Length++;
  // Doubling every character takes at most 2 * Length, and " #%d" with its terminator takes 5.
  // "50% Mode" at number 2 becomes "50%% Mode #%d" and then "50% Mode #2".
  CHAR16* Format = static_cast<CHAR16*>(PoolAllocZeroed((2 * Length + 5) * sizeof(CHAR16)));
  CHAR16* Text = nullptr;
  if (Format != nullptr) {
    UINTN Out = 0;
    for (UINTN In = 0; In < Length; In++) {
      Format[Out++] = Prompt[In];
      if (Prompt[In] == u'%') Format[Out++] = u'%';
    }
    const CHAR16 Tail[] = u" #%d";
    for (CHAR16 C : Tail) Format[Out++] = C;
    Text = NumberedPrompt(Format, Number);
  }
  PoolFree(Format);
  PoolFree(Prompt);
  return Text;
}

}  // namespace

// Makes one row per container of the ordered list, and each copy becomes a list of one container
// with its own offset. A base offset of 20 with three containers gives copies at 20, 21 and 22,
// with prompts ending in "#1", "#2" and "#3". When memory or a row fails, the rows built so far
// stay. The result is the first new row, or null when there is none.
SETUP_NODE* ExpandOrderedList(SETUP_NODE* List, CONTROL_RECORD* Control) {
  const UINT8* Opcode = Control != nullptr ? ControlOpcode(Control) : nullptr;
  if (List == nullptr || Opcode == nullptr || Opcode[0] != EFI_IFR_ORDERED_LIST_OP) return nullptr;
  UINTN Containers = IfrU8(Opcode, kOrderedListContainersOffset);
  UINT16 Base = IfrU16(Opcode, kVarStoreInfoOffset);
  SETUP_NODE* First = nullptr;
  for (UINTN Position = 0; Position < Containers; Position++) {
    CONTROL_RECORD* Copy = MakeCopy(Control);
    if (Copy == nullptr) break;
    UINT8* Op = WritableOpcode(Copy);
    Op[kOrderedListContainersOffset] = 1;
    Write16(Op, kVarStoreInfoOffset, static_cast<UINT16>(Base + Position));
    CHAR16* Prompt = PositionPrompt(Control, Position + 1);
    SetPromptText(Copy, Prompt);
    PoolFree(Prompt);
    SETUP_NODE* Row = SetupNodeBuildQuestionRow(List, Copy);
    if (Row == nullptr) {
      // No row took the copy, so it has to be freed here.
      FreeExpandedControl(Copy);
      break;
    }
    if (First == nullptr) First = Row;
  }
  return First;
}

BOOLEAN OrderedListEntryPlace(const CONTROL_RECORD* Entry, CONTROL_RECORD** Whole, UINTN* Position) {
  const EXPANDED_COPY* Copy = FindCopy(Entry);
  if (Copy == nullptr || Whole == nullptr || Position == nullptr) return FALSE;
  const UINT8* Own = ControlOpcode(Entry);
  const UINT8* Source = ControlOpcode(Copy->Source);
  if (Own == nullptr || Source == nullptr || Own[0] != EFI_IFR_ORDERED_LIST_OP || Source[0] != EFI_IFR_ORDERED_LIST_OP) {
    return FALSE;
  }
  // Undoes the offset sum of ExpandOrderedList: an entry at 22 whose source starts at 20 has
  // position 2. The source record is read here, which is why RebindPageQuestions must move Source
  // to the new record after a reload.
  UINT16 At = IfrU16(Own, kVarStoreInfoOffset);
  UINT16 Base = IfrU16(Source, kVarStoreInfoOffset);
  // At < Base is tested first, so the difference cannot be negative. The outputs are written only
  // when the position lies within the source's containers.
  if (At < Base || static_cast<UINTN>(At - Base) >= IfrU8(Source, kOrderedListContainersOffset)) return FALSE;
  *Whole = const_cast<CONTROL_RECORD*>(Copy->Source);
  *Position = static_cast<UINTN>(At - Base);
  return TRUE;
}

// Cursor has two meanings. With Build it is the question list that new rows are added to, and it
// is returned unchanged. Without Build it is the first existing row to point at new copies, and
// the result is the row after the last one taken. A control without a special list record gives
// Cursor back untouched.
SETUP_NODE* ExpandQuestionControls(SETUP_NODE* Cursor, CONTROL_RECORD* Control,
                                   const SPECIAL_CONTROL_RECORD* Special, BOOLEAN Build) {
  if (Control == nullptr) return Cursor;
  UINTN ListVariable = 0;
  const SPECIAL_CONTROL_RECORD* Listed = ControlSpecialList(Control, &ListVariable);
  if (Special == nullptr) Special = Listed;
  if (Special == nullptr) return Cursor;
  // The driver is called before the count is read, so a list it changes in its callback is
  // expanded at its new length.
  if ((Special->Flags & SPECIAL_CONTROL_EXPAND_WITH_DRIVER) != 0) {
    DriverCallbackChanged(HandleOf(Control), kExpandCallbackKey, 0);
  }
  UINTN Count = ListEntryCount(ListVariable, Special->Kind);
  const UINT8* Opcode = ControlOpcode(Control);
  BOOLEAN OneOf = Opcode != nullptr && Opcode[0] == EFI_IFR_ONE_OF_OP;
  // Questions on these four variables keep hidden options as entries; for the others a hidden
  // option makes no row.
  BOOLEAN Deletion = Control->VariableIndex == 9 || Control->VariableIndex == 10 || Control->VariableIndex == 24 ||
                     Control->VariableIndex == 25;
  BOOLEAN DriverList = ListVariable == kListDriverOptions;
  UINTN Skipped = 0;
  for (UINTN Entry = 0; Entry < Count; Entry++) {
    if (ControlOpcode(Control) == nullptr) continue;
    UINT16 Value = static_cast<UINT16>(Entry);
    // These one-of entries are numbered without the hidden options before them. With option 1 of
    // four hidden, entries 0, 2 and 3 get the values 0, 1 and 2; in other cases the value stays
    // the entry number.
    if (OneOf && (ListVariable == kListBootOptions || DriverList)) Value = static_cast<UINT16>(Entry - Skipped);
    if (IsBootList(ListVariable) && !OneOf && IsBootDeviceDisabled(Entry, TRUE, TRUE)) continue;
    if ((IsBootList(ListVariable) || DriverList) && !Deletion) {
      BOOLEAN Hidden = DriverList ? OptionHidden(gDriverOptions, gDriverOptionCount, Entry)
                                  : OptionHidden(gBootOptions, gBootOptionCount, Entry);
      if (Hidden) {
        Skipped++;
        continue;
      }
    }
    // An order entry edits its own 16-bit element, inside the order.
    if (OneOf && (Control->VariableIndex == kBootOrderVariable || Control->VariableIndex == kDriverOrderVariable) &&
        2 * static_cast<UINT64>(Value) + 2 > CachedSize(Control->VariableIndex)) {
      // An order of 6 bytes holds the values 0 to 2. Value 3 would need bytes 6 and 7, so it gets
      // no row.
      continue;
    }
    CONTROL_RECORD* Copy = MakeCopy(Control);
    if (Copy == nullptr) break;
    // The value goes into the copy's own conditions; SetDynamicPromptText reads it back from there
    // to learn which entry it names.
    ControlConditionSetValue(Copy, Value);
    if (OneOf) {
      CHAR16* Prompt = HiiFetchString(HandleOf(Copy), QuestionPromptToken(ControlOpcode(Copy)), nullptr);
      // The number shown starts at 1 and leaves out hidden entries: entry 2 with one hidden before
      // it is shown as 2.
      CHAR16* Text = NumberedPrompt(Prompt != nullptr ? Prompt : u"", Entry - Skipped + 1);
      SetPromptText(Copy, Text);
      FreePoolAndClear(&Text);
      FreePoolAndClear(&Prompt);
      // The entry now edits one 16-bit element of the variable, so value 3 edits the two bytes at
      // offset 6.
      Write16(WritableOpcode(Copy), kVarStoreInfoOffset, static_cast<UINT16>(2 * Value));
      BuildEntryOptions(Copy, Special->Kind, Value, Entry);
    }
    // Only rows of this list's entries take its copies: rows of other
    // questions keep their records when the list grew.
    if (!Build && (Cursor == nullptr || !EntryOfList(RowControl(Cursor), Control))) {
      FreeExpandedControl(Copy);
      break;
    }
    // This must come before the row is moved to the copy: when rebinding, the old record is still
    // read from Cursor.
    SetDynamicPromptText(Cursor, Copy, !Build);
    if (Build) {
      if (SetupNodeBuildQuestionRow(Cursor, Copy) == nullptr) {
        FreeExpandedControl(Copy);
        break;
      }
      continue;
    }
    CONTROL_RECORD* Old = RowControl(Cursor);
    // The row is moved to the new copy before the old one is freed, so no item is left with a
    // freed record.
    PointRowAt(Cursor, Copy);
    FreeExpandedControl(Old);
    Cursor = Cursor->Next;
  }
  return Cursor;
}

// --- Run-time prompts. ---------------------------------------------------

namespace {

// The title string of a legacy group by its BBS device type.
EFI_STRING_ID LegacyTitle(const BOOT_OPTION_RECORD* Option) {
  switch (LegacyOptionDeviceType(Option)) {
    case 1:
      return 0x6C;
    case 2: {
      const CHAR16* Name = Option->Description;
      // Type 2 is a hard disk in the BIOS Boot Specification. A group described as exactly "USB"
      // takes the title of type 5 instead; "USB HDD" does not match, as its fourth character is
      // not the end.
      BOOLEAN Usb = Name != nullptr && Name[0] == u'U' && Name[1] == u'S' && Name[2] == u'B' && Name[3] == 0;
      return Usb ? 0x6F : 0x6A;
    }
    case 3:
      return 0x6B;
    case 4:
      return 0x70;
    case 5:
      return 0x6F;
    case 6:
      return 0x6D;
    case 0x80:
      return 0x6E;
    default:
      return 0x71;
  }
}

const BOOT_OPTION_RECORD* VisibleLegacyOption(UINTN Index) {
  for (UINTN I = 0; gBootOptions != nullptr && I < gBootOptionCount; I++) {
    if (!IsLegacyOption(&gBootOptions[I]) || (gBootOptions[I].Attributes & LOAD_OPTION_HIDDEN) != 0) continue;
    // Index counts visible legacy options only. With a legacy, a non-legacy, a hidden legacy and
    // another legacy record, index 1 gives the fourth.
    if (Index-- == 0) return &gBootOptions[I];
  }
  return nullptr;
}

PAGE_RECORD* DriverFormPage(UINTN Index) {
  for (UINTN Id = 0; gSetupPageTable != nullptr && Id < gSetupPageTable->Count; Id++) {
    PAGE_RECORD* Page = nullptr;
    if (EFI_ERROR(GetPageRecord(Id, &Page)) || Page == nullptr) continue;
    if ((Page->Flags & kPageFlagDriverForm) == 0 || Page->HiiHandle == kPageHandleNone ||
        Page->HiiHandle == kPageHandleRemoved) {
      continue;
    }
    // Index counts only the pages that passed the tests above, so unreadable, removed and
    // non-driver pages do not shift the entries.
    if (Index-- == 0) return Page;
  }
  return nullptr;
}

VOID FormsetListPrompt(CONTROL_RECORD* Control, UINT16 Entry) {
  UINT16 Count = 0;
  if (EFI_ERROR(ReadVariableSlice(kFormsetListVariable, 0, sizeof Count, &Count, FALSE)) || Entry >= Count) return;
  // The entries follow a 16-bit count, so entry 2 starts at 2 + 2 * 12 = 26 and ends at 38. That
  // end is checked against the cached size as well, since the stored count may be larger than the
  // data behind it.
  UINTN Offset = sizeof Count + static_cast<UINTN>(Entry) * kFormsetListEntry;
  if (Offset + kFormsetListEntry > CachedSize(kFormsetListVariable)) return;
  UINT8 Bytes[kFormsetListEntry];
  if (EFI_ERROR(ReadVariableSlice(kFormsetListVariable, Offset, sizeof Bytes, Bytes, FALSE))) return;
  UINT64 Handle = 0;
  MemCopy(&Handle, Bytes, sizeof Handle);
  // The prompt and help ids belong to the package of this handle, so the handle has to change with
  // them. No string is added here, as the texts already exist in that package.
  Control->HiiHandle = Handle;
  SetPrompt(Control, static_cast<UINT16>(Bytes[8] | (Bytes[9] << 8)));
  UINT16 Help = static_cast<UINT16>(Bytes[10] | (Bytes[11] << 8));
  Write16(WritableOpcode(Control), kHelpOffset, Help);
  Control->HelpStringId = Help;
}

VOID DriverFormPrompt(CONTROL_RECORD* Control, UINT16 Entry, const CONTROL_RECORD* Old) {
  PAGE_RECORD* Page = DriverFormPage(Entry);
  if (Page == nullptr) return;
  EFI_HII_HANDLE PageHandle = reinterpret_cast<EFI_HII_HANDLE>(static_cast<UINTN>(Page->HiiHandle));
  // The title lives in the driver's package, but the control's prompt is looked up in its own, so
  // the text is copied over as a new string. The help text below is treated the same way, and
  // keeps its old id when that fails.
  CHAR16* Title = HiiFetchString(PageHandle, Page->TitleStringId, nullptr);
  SetPromptText(Control, Title);
  FreePoolAndClear(&Title);
  EFI_STRING_ID FormsetTitle = 0;
  EFI_STRING_ID FormsetHelp = 0;
  if (!EFI_ERROR(FormsetGetTitleAndHelp(PageHandle, &FormsetTitle, &FormsetHelp))) {
    CHAR16* Help = HiiFetchString(PageHandle, FormsetHelp, nullptr);
    EFI_STRING_ID Id = Help != nullptr ? AddStringAllLanguages(HandleOf(Control), Help) : 0;
    FreePoolAndClear(&Help);
    if (Id != 0 && Id != 0xFFFF) {
      Write16(WritableOpcode(Control), kHelpOffset, Id);
      Control->HelpStringId = Id;
    }
  }
  Control->DestinationPageId = Page->PageId;
  // The list's own page is the driver page's parent (the page the list of
  // an earlier build stood on when the rows are pointed at new records).
  gDriverFormListPageId = Old != nullptr ? Old->PageId : Control->PageId;
  Page->ParentPageId = gDriverFormListPageId;
}

}  // namespace

VOID SetDynamicPromptText(SETUP_NODE* Node, CONTROL_RECORD* Control, BOOLEAN Rebind) {
  if (Control == nullptr) return;
  const CONTROL_RECORD* Old = nullptr;
  if (Rebind) {
    // When rebinding, a row without an engine item has no old record to read, and the prompt is
    // left unchanged.
    if (Node == nullptr || !SetupItemPresent(Node->Item) || Node->Item->Origin != kItemOriginEngine) return;
    Old = SetupItemControl(Node->Item);
  }
  const SPECIAL_CONTROL_RECORD* Special = nullptr;
  UINT16 Entry = ControlConditionValue(Control, &Special);
  // Only goto questions with an entry number get a run-time prompt; an entry's one-of keeps the
  // numbered prompt from ExpandQuestionControls.
  if (Entry == kNoConditionValue || Special == nullptr || ControlTypeOf(Control) != ControlType::Goto) return;
  switch (Special->Kind) {
    case kSpecialBootDevices:
      SetPromptText(Control, GetBootDeviceName(Entry, TRUE));
      return;
    case kSpecialFormsetList:
      FormsetListPrompt(Control, Entry);
      return;
    case kSpecialLegacyGroups: {
      const BOOT_OPTION_RECORD* Option = VisibleLegacyOption(Entry);
      if (Option == nullptr) return;
      CHAR16* Title = HiiFetchString(EngineHiiHandle, LegacyTitle(Option), nullptr);
      SetPromptText(Control, Title);
      FreePoolAndClear(&Title);
      return;
    }
    case kSpecialDiskSecurity: {
      EFI_STRING_ID Drive = HddSecurityStatusSave(Entry);
      if (Drive == 0) return;
      CHAR16* Name = HiiFetchString(EngineHiiHandle, Drive, nullptr);
      SetPromptText(Control, Name);
      FreePoolAndClear(&Name);
      return;
    }
    case kSpecialDriverForms:
      DriverFormPrompt(Control, Entry, Old);
      return;
    case kSpecialDriverHealth: {
      CHAR16* Text = GetDriverHealthItemText(Entry);
      SetPromptText(Control, Text);
      FreePoolAndClear(&Text);
      return;
    }
    case kSpecialDriverHealthControllers: {
      CHAR16* Text = GetDriverHealthControllerText(DriverHealthControllerAt(Entry));
      SetPromptText(Control, Text);
      FreePoolAndClear(&Text);
      return;
    }
    default:
      return;
  }
}

// --- Page upkeep. --------------------------------------------------------

namespace {

// The first row of a question list (past its header list).
SETUP_NODE* FirstQuestionRow(SETUP_NODE* List) {
  SETUP_NODE* Row = List != nullptr ? List->FirstChild : nullptr;
  return Row != nullptr && Row->ElementId == kElementHeaderList ? Row->Next : Row;
}

// Unlinks List's children from At on, in order, into a new pool array
// (*Count of them); null without any or without memory (nothing unlinked).
SETUP_NODE** UnlinkFrom(SETUP_NODE* List, SETUP_NODE* At, UINTN* Count) {
  *Count = 0;
  for (SETUP_NODE* Row = At; Row != nullptr; Row = Row->Next) (*Count)++;
  if (*Count == 0) return nullptr;
  SETUP_NODE** Rows = static_cast<SETUP_NODE**>(PoolAlloc(*Count * sizeof(SETUP_NODE*)));
  if (Rows == nullptr) {
    *Count = 0;
    return nullptr;
  }
  UINTN Index = 0;
  // All rows are noted before the first is unlinked, so the walk does not depend on links that the
  // removal changes.
  for (SETUP_NODE* Row = At; Row != nullptr; Row = Row->Next) Rows[Index++] = Row;
  for (UINTN I = 0; I < *Count; I++) SetupNodeRemoveChild(List, Rows[I]);
  return Rows;
}

VOID Relink(SETUP_NODE* List, SETUP_NODE** Rows, UINTN Count) {
  for (UINTN I = 0; I < Count; I++) {
    // The old links are cleared first, since they may still lead to rows that were freed
    // meanwhile. The array is freed at the end, so the caller must not use it again.
    Rows[I]->Next = nullptr;
    Rows[I]->Prev = nullptr;
    SetupNodeAppendChild(List, Rows[I]);
  }
  PoolFree(Rows);
}

BOOLEAN CopyOf(const SETUP_NODE* Row, const CONTROL_RECORD* Control) {
  // Compares record addresses, not the keys EntryOfList uses, so it matches only while Source is
  // the current record. A row with a plain record has no source and does not match.
  return ExpandedControlSource(RowControl(Row)) == Control;
}

// Replaces the rows of Control's entries (from Cursor on) by new ones; the
// row after them, or null.
SETUP_NODE* ReplaceRun(SETUP_NODE* List, SETUP_NODE* Cursor, CONTROL_RECORD* Control,
                       const SPECIAL_CONTROL_RECORD* Special) {
  // Rows are built at the end of the list, so the rows from the run on are set aside first. With
  // A, e1, e2, B the last three are unlinked, e1 and e2 are freed, the new entries follow A, and B
  // is put back and returned. If the list had no rows so far, everything from Cursor on is set
  // aside and the new rows land before it.
  SETUP_NODE* Run = Cursor;
  while (Run != nullptr && !CopyOf(Run, Control)) Run = Run->Next;
  SETUP_NODE* At = Run != nullptr ? Run : Cursor;
  UINTN Count = 0;
  SETUP_NODE** Rows = UnlinkFrom(List, At, &Count);
  if (Rows == nullptr && At != nullptr) return Cursor;  // no memory: the rows stay
  UINTN Kept = 0;
  for (UINTN I = 0; I < Count; I++) {
    // Kept == 0 ends the freeing at the first row that is not an entry of Control, so just the
    // unbroken run is replaced.
    if (Run != nullptr && Kept == 0 && CopyOf(Rows[I], Control)) {
      FreeListRow(Rows[I]);
      continue;
    }
    Rows[Kept++] = Rows[I];
  }
  ExpandQuestionControls(List, Control, Special, TRUE);
  SETUP_NODE* After = Kept > 0 ? Rows[0] : nullptr;
  if (Rows != nullptr) Relink(List, Rows, Kept);
  return After;
}

BOOLEAN InDeletionList(const CONTROL_RECORD* Control) {
  return Control->VariableIndex == kDeletionBootVariable || Control->VariableIndex == kDeletionDriverVariable;
}

}  // namespace

VOID RebuildPageControls(SETUP_NODE* PageNode, PAGE_RECORD* Page) {
  // Cleared before the checks, so an early return or a page without lists does not ask for the
  // focus to be restored.
  gRestoreFocusAfterRebuild = FALSE;
  SETUP_NODE* List = SetupNodeFindQuestionList(PageNode);
  if (List == nullptr || Page == nullptr) return;
  SETUP_NODE* Cursor = FirstQuestionRow(List);
  UINTN Count = 0;
  if (EFI_ERROR(GetPageControlCount(Page->PageId, &Count))) return;
  BOOLEAN Changed = FALSE;
  for (UINTN Index = 0; Index < Count; Index++) {
    CONTROL_RECORD* Control = nullptr;
    if (EFI_ERROR(GetPageControl(Page->PageId, Index, &Control)) || Control == nullptr) continue;
    // Written for each question read, so after the loop it tells about the last one.
    gLastRebuiltInDeletionList = InDeletionList(Control);
    const SPECIAL_CONTROL_RECORD* Special = nullptr;
    if (ControlConditionValue(Control, &Special) == kListControlCondition && Special != nullptr) {
      Cursor = ReplaceRun(List, Cursor, Control, Special);
      Changed = TRUE;
    } else if (Cursor != nullptr) {
      // Any other question moves the cursor by one row; ReplaceRun searches forward from there for
      // the rows of its list.
      Cursor = Cursor->Next;
    }
  }
  if (!Changed) return;
  // The rows take the styles the page's other rows have: a page of the
  // form area with the table its builder styled it with (its list keeps its
  // box), any other page with the question rows' table.
  ApplyStyleTable(List, PageNode->ElementId == kElementFormPage ? FormPageStyleTable() : QuestionStyleTable());
  gRestoreFocusAfterRebuild = TRUE;
  SetupNodeRaiseDirty(PageNode, kDirtyRebuild);
}

VOID RebindPageQuestions(SETUP_NODE* PageNode, PAGE_RECORD* Page) {
  if (PageNode == nullptr || Page == nullptr || !SetupItemPresent(PageNode->Item)) return;
  // The node must show the same page and form, otherwise the records would be tied to rows of
  // different questions.
  if (PageNode->Item->PageId != Page->PageId || PageNode->Item->FormId != Page->FormId) return;
  PageNode->Item->Data = Page;
  SETUP_NODE* List = SetupNodeFindQuestionList(PageNode);
  if (List == nullptr) return;
  if (SetupItemPresent(List->Item) && List->Item->ItemKind == kItemQuestionList) List->Item->Data = Page;
  SETUP_NODE* Cursor = List->FirstChild;
  if (Cursor != nullptr && Cursor->ElementId == kElementHeaderList) {
    for (SETUP_NODE* Child = Cursor->FirstChild; Child != nullptr; Child = Child->Next) {
      if (SetupItemPresent(Child->Item) && Child->Item->ItemKind == kItemPagePathPayload && Child->Item->Data != nullptr) {
        // The header's payload keeps a page pointer of its own, which would otherwise still lead
        // to the record before the reload.
        static_cast<FORM_BACK_PAYLOAD*>(Child->Item->Data)->Page = Page;
      }
    }
    Cursor = Cursor->Next;
  }
  UINTN Count = 0;
  if (EFI_ERROR(GetPageControlCount(Page->PageId, &Count))) return;
  for (UINTN Index = 0; Index < Count && Cursor != nullptr; Index++) {
    CONTROL_RECORD* Control = nullptr;
    if (EFI_ERROR(GetPageControl(Page->PageId, Index, &Control)) || Control == nullptr) continue;
    // Rows that are not engine question rows have no control in the page, so they are passed over
    // to keep rows and controls in step.
    while (Cursor != nullptr && !(IsEngineItem(Cursor->Item) && Cursor->Item->ItemKind == kItemQuestionRow)) {
      Cursor = Cursor->Next;
    }
    if (Cursor == nullptr) return;
    const SPECIAL_CONTROL_RECORD* Special = nullptr;
    if (ControlConditionValue(Control, &Special) == kListControlCondition && Special != nullptr) {
      Cursor = ExpandQuestionControls(Cursor, Control, Special, FALSE);
      continue;
    }
    if (ControlTypeOf(Control) == ControlType::OrderedList) {
      // Its entries keep their copies, which now belong to the new record.
      BOOLEAN Any = FALSE;
      while (Cursor != nullptr && IsEngineItem(Cursor->Item) && Cursor->Item->ItemKind == kItemQuestionRow &&
             EntryOfList(RowControl(Cursor), Control)) {
        // EntryOfList has just found this copy, so FindCopy does not give null here. The old
        // Source does not matter for that, because the match goes by page, question id and type.
        FindCopy(RowControl(Cursor))->Source = Control;
        Cursor = Cursor->Next;
        Any = TRUE;
      }
      // An ordered list without entry rows has a single row and is treated below like any plain
      // question.
      if (Any) continue;
    }
    PointRowAt(Cursor, Control);
    Cursor = Cursor->Next;
  }
}

VOID RebindFormQuestions(UINTN) {
  for (UINTN Id = 0; gSetupPageTable != nullptr && Id < gSetupPageTable->Count; Id++) {
    PAGE_RECORD* Page = nullptr;
    if (EFI_ERROR(GetPageRecord(Id, &Page)) || Page == nullptr) continue;
    if (Page->HiiHandle == kPageHandleNone || Page->HiiHandle == kPageHandleRemoved) continue;
    // A page that has no node gives null, which RebindPageQuestions ignores.
    RebindPageQuestions(FindFormPageNode(Page->PageId), Page);
  }
}

// --- The page timer. -----------------------------------------------------

namespace {

UINT8 RefreshCount(const CONTROL_RECORD* Control) {
  return static_cast<UINT8>((Control->Flags & CONTROL_FLAG_REFRESH_MASK) >> CONTROL_FLAG_REFRESH_SHIFT);
}

BOOLEAN HasCallbackFlag(const CONTROL_RECORD* Control) { return (Control->Flags & CONTROL_FLAG_CALLBACK) != 0; }

// The pointer driver's answer to its busy query (none: not busy).
BOOLEAN PointerBusy() {
  CGuiApplication* App = GetGuiApplication();
  if (gSetupPointerDriver == nullptr || gSetupPointerDriver->IsBusy == nullptr || App == nullptr) return FALSE;
  return gSetupPointerDriver->IsBusy(App->PointerDevice) != 0;
}

BOOLEAN OnForm(UINT16 FormId) {
  return gCurrentTabPageNode != nullptr && SetupItemPresent(gCurrentTabPageNode->Item) &&
         gCurrentTabPageNode->Item->FormId == FormId;
}

BOOLEAN OnScreen(const SETUP_NODE* Node) {
  CView* View = SetupNodeView(Node);
  return View != nullptr && View->GetVisible();
}

SETUP_NODE* RowOf(SETUP_NODE* Node) {
  if (SetupItemPresent(Node->Item) && Node->Item->ItemKind == kItemQuestionRow) return Node;
  // A node that is not a question row itself is taken to be a direct child of one.
  return Node->Parent;
}

// An action question whose refresh came: the driver is asked when the
// question sits in a SUPPRESS_IF that compares with 11, and the row before
// it is shown again.
VOID RefreshAction(SETUP_NODE* Node, CONTROL_RECORD* Control) {
  const UINT8* Conditions = ControlConditions(Control);
  if (Conditions != nullptr && Conditions[0] == EFI_IFR_SUPPRESS_IF_OP &&
      SuppressIfCompareValue(Conditions, ControlOpcode(Control)) == kActionRefreshCompare) {
    if (HasCallbackFlag(Control)) RefInvokeCallback(Control, Control->QuestionId);
    SETUP_NODE* Row = RowOf(Node);
    SETUP_NODE* Before = Row != nullptr ? Row->Prev : nullptr;
    for (SETUP_NODE* Child = Before != nullptr ? Before->FirstChild : nullptr; Child != nullptr; Child = Child->Next) {
      SetupNodeRaiseDirty(Child, kDirtyText);
    }
  }
  SetupNodeRaiseDirty(Node, kDirtyText);
}

// One question whose countdown ran out.
VOID RefreshQuestion(SETUP_NODE* Node, SETUP_NODE_ITEM* Item, BOOLEAN* Changed) {
  CONTROL_RECORD* Control = SetupItemControl(Item);
  if (Control == nullptr) return;
  ControlType Type = ControlTypeOf(Control);
  UINT8 Count = RefreshCount(Control);
  if (Type == ControlType::Date || Type == ControlType::Time) {
    // A fifth of the count, but at least 1 when the count is not 0: 12 gives 2, 3 gives 1, and 0
    // stays 0, which ends the refreshing.
    Item->RefreshCountdown = static_cast<UINT8>(Count / 5 != 0 ? Count / 5 : (Count != 0 ? 1 : 0));
  } else if (Type == ControlType::Action) {
    Item->RefreshCountdown = Count;
    RefreshAction(Node, Control);
    return;
  } else {
    // Without a reload value a tenth of the count is used, so 30 gives 3. A result of 0 ends the
    // refreshing, since RefreshNodeStates skips a countdown of 0.
    Item->RefreshCountdown = Item->RefreshReload != 0 ? Item->RefreshReload : static_cast<UINT8>(Count / 10);
  }
  BOOLEAN Refreshed = FALSE;
  BOOLEAN DriverCalled = FALSE;
  BOOLEAN Asks = Type == ControlType::OneOf || Type == ControlType::CheckBox || Type == ControlType::String;
  if (Asks && Item->RefreshReload != 0) {
    // The countdown is already reloaded here, so a refresh held back by a busy pointer or an
    // unfinished page transition is tried again one period later.
    if ((OnForm(kFormPointerWaits) && PointerBusy()) || gPageTransitionDone == 0) return;
    Refreshed = TRUE;
    if (Type != ControlType::String && HasCallbackFlag(Control)) {
      // Old values are saved before the callback, which may change them.
      ControlSaveOldValue(nullptr);
      ControlInvokeCallback(Control, Control->QuestionId, kEngineActionChange);
      DriverCalled = TRUE;
    }
  } else if (Item->ItemKind == kItemReadout && Item->RefreshReload != 0) {
    CGuiApplication* App = GetGuiApplication();
    // Without a pointer device the readout is redrawn each time. With one, the page transition
    // must be over, no edit refresh running, the pointer idle and the readout visible.
    if (App == nullptr || App->PointerDevice == nullptr) {
      SetupNodeRaiseDirty(Node, kDirtyText);
      *Changed = TRUE;
    } else if (gPageTransitionDone == 1 && !gSetupEditRefresh && !PointerBusy() && OnScreen(Node)) {
      SetupNodeRaiseDirty(Node, kDirtyText);
      *Changed = TRUE;
    }
    return;
  } else {
    // The remaining questions have their value read again, and a failed read leaves the row and
    // *Changed alone.
    Refreshed = !EFI_ERROR(ControlRefreshValue(Control));
  }
  if (!Refreshed) return;
  *Changed = TRUE;
  SETUP_NODE* Row = RowOf(Node);
  if (gPageTransitionDone == 1 && DriverCalled && gCurrentPageNode != nullptr && gCurrentPageNode == gAdvancedMainPage) {
    SetupNodeRefreshRow(Row, TRUE);
    if (Node->ValueSource != 0 && Node->ElementId == kElementOneOfValue) SetupNodeRaiseDirty(Node, kDirtyValue);
    SetupNodeMarkOneOfValues(Node);
  } else {
    SetupNodeRefreshRow(Row, DriverCalled);
  }
}

}  // namespace

VOID RefreshNodeStates(SETUP_NODE* Node, BOOLEAN* Changed) {
  if (Node == nullptr || Changed == nullptr) return;
  SETUP_NODE_ITEM* Item = Node->Item;
  if (SetupItemPresent(Item) && Item->Origin == kItemOriginEngine && Item->RefreshCountdown != 0) {
    // The question is refreshed on the call that brings the countdown to 0, so a countdown of 3
    // acts on the third call; RefreshQuestion then loads the next one. *Changed is set to TRUE but
    // not cleared anywhere on this path, so the caller must set it to FALSE first.
    Item->RefreshCountdown--;
    if (Item->RefreshCountdown == 0) RefreshQuestion(Node, Item, Changed);
  }
  for (SETUP_NODE* Child = Node->FirstChild; Child != nullptr; Child = Child->Next) {
    RefreshNodeStates(Child, Changed);
  }
}

// --- The copies. ---------------------------------------------------------

BOOLEAN IsExpandedControl(const CONTROL_RECORD* Control) { return FindCopy(Control) != nullptr; }

const CONTROL_RECORD* ExpandedControlSource(const CONTROL_RECORD* Control) {
  const EXPANDED_COPY* Entry = FindCopy(Control);
  // Null means a plain database record, or no control at all.
  return Entry != nullptr ? Entry->Source : nullptr;
}

VOID FreeExpandedControl(CONTROL_RECORD* Control) {
  // A null or plain record is not found and nothing happens, so callers can pass whatever control
  // a row holds.
  for (UINTN Index = 0; Control != nullptr && Index < gCopyCount; Index++) {
    if (gCopies[Index].Copy == Control) {
      FreeCopyAt(Index);
      return;
    }
  }
}

VOID ReleaseExpandedControls() {
  while (gCopyCount > 0) FreeCopyAt(gCopyCount - 1);
  // The loop above has brought the count to 0, so the next MakeCopy starts over with 16 places.
  // Rows that still point at a copy must not be used after this.
  FreePoolAndClear(&gCopies);
  gCopyCapacity = 0;
}
