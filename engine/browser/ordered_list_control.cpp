// The ordered list control: the one-of's record and slots, its options in
// the stored order.
#include "engine/browser/action_reader.h"
#include "engine/browser/one_of_control.h"
#include "engine/browser/popup_list.h"
#include "engine/browser/text_control_family.h"
#include "engine/core/pool_memory.h"
#include "engine/forms/driver_callbacks.h"
#include "engine/forms/question_value.h"
#include "engine/forms/setup_database.h"
#include "engine/forms/variable_slice.h"

namespace {

// Shows the options of a question in the order its variable stores them and lets the user
// rearrange them in a pop-up list. Drawing reloads the options, sorts them to match the stored
// bytes and shows the first. Enter opens the one-of's list, "+" and "-" move the selected entry in
// both the control's arrays and the list's prompts, and closing the list writes the order back.
// Between opening and closing, the new order lives in OptionPrompts and OptionValues, so these
// must not be reloaded while the list is open.
constexpr UINTN kBootOrderIndex = 7;
constexpr UINTN kLegacyDevOrderIndex = 8;

// No fields are added to the one-of's record, which is why the OneOf functions can be called on
// this control directly.
ONE_OF_CONTROL* AsOneOf(CONTROL_OBJECT* Control) { return (ONE_OF_CONTROL*)Control; }

// Construction is chained: OneOfCreate builds the object and OrderedCreate gives it the ordered
// list's method table.
EFI_STATUS CreateOneOfOf(VOID** Object) { return OneOfCreate((CONTROL_OBJECT**)Object); }

EFI_STATUS OrderedCreate(CONTROL_OBJECT** Control) {
  return CreateDerivedObject((VOID**)Control, sizeof(ONE_OF_CONTROL), CreateOneOfOf, &gOrderedListControlMethods);
}

// The entry size of the stored value and the entries it holds: the
// containers of the opcode, no more than the variable holds past the
// question's offset.
VOID StoredShape(ONE_OF_CONTROL* Self, UINTN* ValueSize, UINTN* Entries) {
  CONTROL_RECORD* record = &Self->Control.ControlData;
  const UINT8* opcode = ControlOpcode(record);
  UINT8 type = 0;
  // A starting size of 1 gives the division below a usable divisor if the option type sets none.
  UINTN size = 1;
  QuestionFirstOptionType(record, &type, &size);
  // These two orders hold 16-bit entries, whatever type the options have.
  if (record->VariableIndex == kBootOrderIndex || record->VariableIndex == kLegacyDevOrderIndex) size = 2;
  // The count is a single byte, so at most 255; without an opcode there are no entries.
  UINTN containers = opcode != nullptr ? opcode[kIfrOrderedListMaxContainersOffset] : 0;
  const VARIABLE_RECORD* variable = GetVariableRecord(record->VariableIndex);
  UINTN offset = ControlVarOffset(record);
  if (variable != nullptr && variable->Size != 0) {
    // With a variable of 20 bytes, offset 4 and size 2 there is room for 8 entries, so 10
    // containers become 8. An offset at or past the end gives 0, and callers then leave the store
    // alone.
    UINTN room = variable->Size > offset ? (variable->Size - offset) / size : 0;
    if (containers > room) containers = room;
  }
  *ValueSize = size;
  *Entries = containers;
}

// Joins the bytes lowest first: 0x34, 0x12 at size 2 give 0x1234. Reading single bytes needs no
// alignment; Size must not exceed 8, or the shift would pass 64 bits.
UINT64 EntryAt(const UINT8* Bytes, UINTN Index, UINTN Size) {
  UINT64 value = 0;
  for (UINTN b = 0; b < Size; ++b) value |= (UINT64)Bytes[Index * Size + b] << (8 * b);
  return value;
}

// Prompt and value at one index belong to the same option, so they move together. Both indexes
// must be below OptionCount.
VOID SwapOptions(ONE_OF_CONTROL* Self, UINTN A, UINTN B) {
  UINT16 prompt = Self->OptionPrompts[A];
  Self->OptionPrompts[A] = Self->OptionPrompts[B];
  Self->OptionPrompts[B] = prompt;
  UINT64 value = Self->OptionValues[A];
  Self->OptionValues[A] = Self->OptionValues[B];
  Self->OptionValues[B] = value;
}

// The options in the stored order (options the value does not name keep
// their place).
EFI_STATUS ArrangeInStoredOrder(ONE_OF_CONTROL* Self) {
  // Each arrangement starts from the question's own option order, not from the result of the last
  // one.
  EFI_STATUS status = OneOfReadOptions(Self);
  if (EFI_ERROR(status)) return status;
  UINTN size = 1, entries = 0;
  StoredShape(Self, &size, &entries);
  if (entries == 0) return EFI_SUCCESS;
  UINT8* stored = (UINT8*)PoolAllocZeroed(entries * size);
  if (stored == nullptr) return EFI_OUT_OF_RESOURCES;
  CONTROL_RECORD* record = &Self->Control.ControlData;
  ReadVariableSlice(record->VariableIndex, ControlVarOffset(record), entries * size, stored, FALSE);
  // Options are compared at the entry's width: 0xFF for size 1, 0xFFFF for size 2. Size 8 has its
  // own case because shifting a 64-bit value by 64 is undefined.
  UINT64 mask = size >= 8 ? ~(UINT64)0 : (((UINT64)1 << (8 * size)) - 1);
  for (UINTN position = 0; position < entries && position < Self->OptionCount; ++position) {
    UINT64 want = EntryAt(stored, position, size);
    // Starts at position so that options already placed stay put. For options 1, 2, 3 and stored
    // 3, 1, 2, the first swap gives 3, 2, 1, the second 3, 1, 2, and the third entry already fits.
    // A stored value with no option leaves its position as it is.
    for (UINTN i = position; i < Self->OptionCount; ++i) {
      if ((Self->OptionValues[i] & mask) != want) continue;
      if (i != position) SwapOptions(Self, position, i);
      break;
    }
  }
  PoolFree(stored);
  return EFI_SUCCESS;
}

EFI_STATUS OrderedDraw(CONTROL_OBJECT* Control) {
  if (Control == nullptr) return EFI_INVALID_PARAMETER;
  ONE_OF_CONTROL* self = AsOneOf(Control);
  // The early return also keeps ArrangeInStoredOrder from undoing moves that are not yet written.
  if (self->OpenList != nullptr) return self->OpenList->Methods->Draw(self->OpenList);
  EFI_STATUS status = ArrangeInStoredOrder(self);
  if (EFI_ERROR(status)) return status;
  INTN room = (INTN)Control->Width - self->ValueColumn - Control->Left;
  if (room < 6) room = (INTN)Control->Width - self->ValueColumn;
  // A room of 20 gives columns 16 and limit 18; the floor of 1 covers a row too narrow for the
  // value.
  UINTN columns = room > 4 ? (UINTN)(room - 4) : 1;
  UINTN limit = room > 2 ? (UINTN)(room - 2) : 1;
  // Index 0 is the first option in the stored order, wherever the list's cursor was left.
  return OneOfDrawRow(self, 0, columns, limit);
}

// Writes the order shown: each option's value at the entry size, padded
// with zeros to the containers.
EFI_STATUS OrderedCommit(ONE_OF_CONTROL* Self) {
  UINTN size = 1, entries = 0;
  StoredShape(Self, &size, &entries);
  if (entries == 0) return EFI_SUCCESS;
  UINT8* value = (UINT8*)PoolAllocZeroed(entries * size);
  if (value == nullptr) return EFI_OUT_OF_RESOURCES;
  // Options beyond the containers are not written.
  UINTN count = Self->OptionCount < entries ? Self->OptionCount : entries;
  // The reverse of EntryAt: 0x1234 at size 2 is stored as 0x34, 0x12.
  for (UINTN i = 0; i < count; ++i)
    for (UINTN b = 0; b < size; ++b) value[i * size + b] = (UINT8)(Self->OptionValues[i] >> (8 * b));
  // Set before the commit, and counts the real entries without the zero padding.
  gOrderedListEntryCount = count;
  // The full length is written so that the padding overwrites old entries past the new end.
  EFI_STATUS status = TextControlCommitValue(&Self->Control, value, entries * size);
  PoolFree(value);
  return status;
}

// Moves the selected entry of the open list one place up or down.
VOID MoveSelected(ONE_OF_CONTROL* Self, BOOLEAN Up) {
  POPUP_LIST_OBJECT* list = (POPUP_LIST_OBJECT*)Self->OpenList;
  UINTN at = list->Selected;
  // Moves stop at both ends and do not wrap.
  if (at >= Self->OptionCount || (Up && at == 0) || (!Up && at + 1 >= Self->OptionCount)) return;
  UINTN to = Up ? at - 1 : at + 1;
  SwapOptions(Self, at, to);
  // The list draws from its own prompt array, so the same swap is made there or the screen would
  // not show the move.
  UINT16* prompts = (UINT16*)list->Popup.Owned1;
  if (prompts != nullptr && to < list->ItemCount && at < list->ItemCount) {
    UINT16 p = prompts[at];
    prompts[at] = prompts[to];
    prompts[to] = p;
  }
  // The selection follows the moved entry, so pressing the key again carries it further.
  list->Selected = (UINT16)to;
  Self->Selected = (UINT16)to;
}

// The open list shows the options in their current order.
VOID ListInCurrentOrder(ONE_OF_CONTROL* Self) {
  POPUP_LIST_OBJECT* list = (POPUP_LIST_OBJECT*)Self->OpenList;
  UINT16* prompts = (UINT16*)list->Popup.Owned1;
  // The list was filled from the question and does not know the stored order. Both counts bound
  // the loop, as each array has its own length.
  for (UINTN i = 0; prompts != nullptr && i < list->ItemCount && i < Self->OptionCount; ++i)
    prompts[i] = Self->OptionPrompts[i];
}

EFI_STATUS OrderedHandleAction(CONTROL_OBJECT* Control, ACTION_READER* Reader) {
  if (Control == nullptr || Reader == nullptr) return EFI_INVALID_PARAMETER;
  ONE_OF_CONTROL* self = AsOneOf(Control);
  if (Reader->Action.Kind == ACTION_KIND_TIMER) return OneOfRefreshTick(self);
  if (Reader->Action.Kind != ACTION_KIND_KEY && Reader->Action.Kind != ACTION_KIND_POINTER) return EFI_UNSUPPORTED;
  if (!TextControlTakesInput(Control)) return EFI_UNSUPPORTED;
  if (Reader->Action.Kind == ACTION_KIND_POINTER && !TextControlClickInside(Control, Reader)) return EFI_UNSUPPORTED;
  if (self->OpenList != nullptr) {
    // A pointer action becomes ACTION_NONE, so it cannot be taken for "+" or "-".
    UINT32 code = Reader->Action.Kind == ACTION_KIND_KEY ? ActionReaderKeyCode(Reader) : ACTION_NONE;
    // Caught before the list sees them, because moving an entry must change this control's arrays
    // too.
    if (code == ACTION_PLUS || code == ACTION_MINUS) {
      MoveSelected(self, code == ACTION_PLUS);
      self->OpenList->Methods->Draw(self->OpenList);
      return EFI_SUCCESS;
    }
    EFI_STATUS status = self->OpenList->Methods->HandleAction(self->OpenList, Reader);
    // Taken before the list can be destroyed below; the next opening starts at this entry.
    self->Selected = ((POPUP_LIST_OBJECT*)self->OpenList)->Selected;
    if (self->ListClosed) {
      // The moves made so far exist only in memory; the whole order is written once, here. Closing
      // first leaves the option arrays untouched for the commit.
      OneOfCloseList(self);
      OrderedCommit(self);
    }
    return status;
  }
  if (TextControlActionCode(Control, Reader) != ACTION_ENTER) return EFI_UNSUPPORTED;
  if (self->Selected >= self->OptionCount) self->Selected = 0;
  CONTROL_OBJECT* list = OneOfOpenList(self);
  if (list == nullptr) return EFI_SUCCESS;
  // Has to come before the first draw, or the list would appear in the question's order.
  ListInCurrentOrder(self);
  list->Methods->Draw(list);
  return EFI_SUCCESS;
}

EFI_STATUS OrderedInitialize(CONTROL_OBJECT* Control, const CONTROL_RECORD* Record) {
  EFI_STATUS status = OneOfInitialize(Control, Record);
  if (EFI_ERROR(status)) return status;
  AsOneOf(Control)->HelpId = TextControlHelpId(Control);
  // Needs the record and options that OneOfInitialize has loaded; a failure here fails the whole
  // initialisation.
  return ArrangeInStoredOrder(AsOneOf(Control));
}

}  // namespace

const CONTROL_METHODS gOrderedListControlMethods = {
    OrderedCreate,       OneOfDestroy,           OrderedInitialize,   OrderedDraw,
    OrderedHandleAction, ControlBaseSetCallback, ControlBaseSetFocus, ControlBaseSetPosition,
    ControlBaseSetDimensions, ControlBaseSetAttributes, ControlBaseGetControlHeight,
};
