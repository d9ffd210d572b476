// The one-of and checkbox controls.
#include "engine/browser/one_of_control.h"

#include "engine/browser/action_reader.h"
#include "engine/browser/engine_application.h"
#include "engine/browser/popup_base.h"
#include "engine/browser/popup_list.h"
#include "engine/browser/text_control_family.h"
#include "engine/browser/text_screen_layout.h"
#include "engine/core/boot_option_record.h"
#include "engine/core/pool_memory.h"
#include "engine/core/wide_format.h"
#include "engine/core/wide_string.h"
#include "engine/forms/question_value.h"
#include "engine/forms/question_value_storage.h"
#include "engine/forms/variable_slice.h"
#include "engine/post/text_screen_buffer.h"
#include "engine/post/text_screen_writer.h"

namespace {

// Shows a question as a prompt with its chosen option in brackets and lets keys change it.
// Initialising loads the option arrays. Drawing then reloads them, matches the stored value to an
// option and paints the row, so the row follows the store and not an earlier selection. Enter
// opens a pop-up list that takes over drawing and input until its callback sets ListClosed; the
// action handler then destroys it and commits the choice. OptionPrompts, OptionValues and Selected
// are shared by these paths, and Selected is an index into both arrays.
constexpr UINTN kBootOrderIndex = 7;
constexpr UINTN kLegacyDevOrderIndex = 8;
constexpr UINTN kDriverOrderIndex = 23;
constexpr UINTN kMaxValueBytes = 8;

// The cast relies on Control being the first member of ONE_OF_CONTROL, so both pointers have the
// same address.
ONE_OF_CONTROL* AsOneOf(CONTROL_OBJECT* Control) { return (ONE_OF_CONTROL*)Control; }

// Adapts the base constructor to the VOID** signature that CreateDerivedObject takes, without
// casting a function pointer.
EFI_STATUS CreateBaseOf(VOID** Object) { return ControlBaseCreate((CONTROL_OBJECT**)Object); }

// Limits the width to 8 bytes because callers move the value through one UINT64 local, which a
// wider slice would overrun. The result is 0 without an opcode, and callers then skip the store.
UINTN ValueWidth(ONE_OF_CONTROL* Self) {
  const UINT8* opcode = ControlOpcode(&Self->Control.ControlData);
  UINTN width = opcode != nullptr ? QuestionValueWidth(opcode) : 0;
  return width > kMaxValueBytes ? kMaxValueBytes : width;
}

// The list's callback: the list is closed, with the index on Enter.
EFI_STATUS ListClosedCallback(VOID* Container, CONTROL_OBJECT*, VOID* Data) {
  // Container is the control that OneOfOpenList passed to SetCallback.
  ONE_OF_CONTROL* self = (ONE_OF_CONTROL*)Container;
  // Just records the outcome. The list is destroyed later by the action handler, once the list's
  // own HandleAction has returned, so it does not vanish while its method is still running.
  self->ListClosed = 1;
  self->ListChose = Data != nullptr ? 1 : 0;
  if (Data != nullptr) self->ListChoice = *(const UINT16*)Data;
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS OneOfCreate(CONTROL_OBJECT** Control) {
  return CreateDerivedObject((VOID**)Control, sizeof(ONE_OF_CONTROL), CreateBaseOf, &gOneOfControlMethods);
}

EFI_STATUS OneOfReadOptions(ONE_OF_CONTROL* Self) {
  // Each draw comes through here, so the old arrays are released first; otherwise every redraw
  // would leak a pair.
  FreePoolAndClear(&Self->OptionPrompts);
  FreePoolAndClear(&Self->OptionValues);
  EFI_HII_HANDLE handle = nullptr;
  UINTN count = 0;
  BOOLEAN callback = FALSE;
  UINT16 questionId = 0;
  EFI_STATUS status = QuestionGetOptions(&Self->Control.ControlData, &handle, &Self->OptionPrompts,
                                         &Self->OptionValues, &count, &callback, &questionId);
  if (EFI_ERROR(status)) {
    // A count of zero makes the index checks elsewhere fail, so the arrays are not read after a
    // failed load.
    Self->OptionCount = 0;
    return status;
  }
  Self->HiiHandle = (UINT64)(UINTN)handle;
  // The count is clamped before it is narrowed to 16 bits: 0x10000 options would otherwise become
  // 0.
  Self->OptionCount = (UINT16)(count > 0xFFFF ? 0xFFFF : count);
  Self->CallbackFlag = callback ? 1 : 0;
  Self->QuestionId = questionId;
  // The reloaded list may be shorter than the last one. With no options Selected is 0 as well, so
  // it is a valid index only when OptionCount is not zero.
  if (Self->Selected >= Self->OptionCount) Self->Selected = 0;
  return EFI_SUCCESS;
}

EFI_STATUS OneOfDestroy(CONTROL_OBJECT* Control, BOOLEAN FreeIt) {
  if (Control == nullptr) return EFI_SUCCESS;
  ONE_OF_CONTROL* self = AsOneOf(Control);
  // The list goes first because its callback container is this object; the object itself goes
  // last, in the base.
  OneOfCloseList(self);
  FreePoolAndClear(&self->OptionPrompts);
  FreePoolAndClear(&self->OptionValues);
  return ControlBaseDestroy(Control, FreeIt);
}

EFI_STATUS OneOfInitialize(CONTROL_OBJECT* Control, const CONTROL_RECORD* Record) {
  if (Control == nullptr) return EFI_INVALID_PARAMETER;
  // The base has to run first, since the lines below read the opcode out of Control->ControlData.
  EFI_STATUS status = ControlBaseInitialize(Control, Record);
  if (EFI_ERROR(status)) return status;
  ONE_OF_CONTROL* self = AsOneOf(Control);
  self->PromptId = QuestionPromptToken(ControlOpcode(&Control->ControlData));
  self->HelpId = TextControlHelpId(Control);
  status = OneOfReadOptions(self);
  if (EFI_ERROR(status)) return status;
  self->RefreshCounter = TextControlRefreshCount(Control);
  self->ValueColumn = (UINT16)gValueColumn;
  // Draw and HandleAction take a null OpenList to mean that the row itself is active.
  self->OpenList = nullptr;
  UINT8 scheme[kColorSchemeEntries];
  ReadColorScheme(scheme);
  self->PromptFocusedForeground = SchemeEntry(scheme, 10);
  self->PromptUnfocusedForeground = SchemeEntry(scheme, 11);
  self->FocusedValueForeground = SchemeEntry(scheme, 6);
  self->FocusedValueBackground = SchemeEntry(scheme, 5);
  self->ValueForeground = SchemeEntry(scheme, 8);
  self->CellBackground = SchemeEntry(scheme, 1);
  Control->Foreground = self->ValueForeground;
  Control->Background = self->CellBackground;
  return EFI_SUCCESS;
}

EFI_STATUS OneOfSelectCurrent(ONE_OF_CONTROL* Self) {
  // Reloading first means the stored value is compared with the options as they are now, not as
  // they were at initialisation.
  EFI_STATUS status = OneOfReadOptions(Self);
  if (EFI_ERROR(status)) return status;
  if (Self->OptionCount == 0) return EFI_NOT_FOUND;
  CONTROL_RECORD* record = &Self->Control.ControlData;
  UINTN width = ValueWidth(Self);
  // Starts at zero because the read fills only width bytes. With width 1 and a stored byte of 5,
  // the upper seven bytes stay clear and the 64-bit comparison sees 5.
  UINT64 stored = 0;
  if (width != 0) ReadVariableSlice(record->VariableIndex, ControlVarOffset(record), width, &stored, FALSE);
  for (UINT16 i = 0; i < Self->OptionCount; ++i) {
    // The first match wins when two options have the same value.
    if (Self->OptionValues[i] == stored) {
      Self->Selected = i;
      return EFI_SUCCESS;
    }
  }
  // For these two orders an unmatched value is shown as the first option and left as stored; the
  // repair below would overwrite an entry of the order.
  if (record->VariableIndex == kBootOrderIndex || record->VariableIndex == kDriverOrderIndex) {
    Self->Selected = 0;
    return EFI_SUCCESS;
  }
  // No option has the stored value: the standard default's option, else
  // the smallest; the whole value is written back so that the store and
  // the screen agree.
  BOOLEAN found = FALSE;
  if (record->Width != 0 && width != 0) {
    UINT64 standard = 0;
    // The last argument, TRUE, asks for the standard default; the read above passes FALSE for the
    // current value.
    if (!EFI_ERROR(ReadVariableSlice(record->VariableIndex, ControlVarOffset(record), width, &standard, TRUE))) {
      for (UINT16 i = 0; !found && i < Self->OptionCount; ++i) {
        if ((Self->OptionValues[i] & 0xFFFF) == (standard & 0xFFFF)) {
          Self->Selected = i;
          found = TRUE;
        }
      }
    }
  }
  if (!found) {
    UINT16 smallest = 0;
    // The strict comparison is unsigned and keeps the earliest of equal values. Values 5, 2, 9
    // move smallest from 0 to 1, where it stays.
    for (UINT16 i = 1; i < Self->OptionCount; ++i)
      if (Self->OptionValues[i] < Self->OptionValues[smallest]) smallest = i;
    Self->Selected = smallest;
  }
  UINT64 value = Self->OptionValues[Self->Selected];
  // Writes straight to the store, not through TextControlCommitValue as a user's change does.
  if (width != 0) WriteVariableSlice(record->VariableIndex, ControlVarOffset(record), width, &value);
  return EFI_SUCCESS;
}

// Paints the prompt, then the bracketed value, then blanks what is left of the row. Each early
// return after an allocation has already released the strings it made.
EFI_STATUS OneOfDrawRow(ONE_OF_CONTROL* Self, UINT16 Option, UINTN Columns, UINTN Limit) {
  CONTROL_OBJECT* control = &Self->Control;
  UINT8 grayed = 0;
  EFI_STATUS look = TextControlDrawCondition(control, &grayed);
  if (look == EFI_UNSUPPORTED) return look;
  UINT8 background = Self->CellBackground & 0xF0;
  UINT8 promptForeground = look == kDrawGrayed ? grayed
                           : control->Focused ? Self->PromptFocusedForeground
                                              : Self->PromptUnfocusedForeground;
  // The test keeps the unsigned difference from wrapping when Left reaches ValueColumn. With
  // ValueColumn 30 and Left 2 the prompt gets 28 columns.
  UINTN promptColumns = Self->ValueColumn > control->Left ? Self->ValueColumn - control->Left : Self->ValueColumn;
  EFI_STATUS status =
      TextControlDrawPrompt(control, Self->PromptId, promptColumns, (UINT8)((promptForeground & 0x0F) | background));
  if (EFI_ERROR(status)) return status;
  // An index past the options shows "[ ]". The blank is duplicated so that PoolFree can release
  // the text in either case.
  CHAR16* text = Option < Self->OptionCount ? TextControlFetch(Self->HiiHandle, Self->OptionPrompts[Option])
                                            : DuplicateWideString(u" ");
  if (text == nullptr) return EFI_OUT_OF_RESOURCES;
  CHAR16* cut = TextControlCutValue(text, Columns, Limit);
  PoolFree(text);
  if (cut == nullptr) return EFI_OUT_OF_RESOURCES;
  // Room for two brackets and the terminator: "Auto" has 4 characters and needs 7.
  UINTN size = WideStrLen(cut) + 3;
  CHAR16* shown = (CHAR16*)PoolAllocZeroed(size * sizeof(CHAR16));
  if (shown != nullptr) FormatWideString(shown, size, u"[%s]", cut);
  // Freed before shown is tested, so that both outcomes release it.
  PoolFree(cut);
  if (shown == nullptr) return EFI_OUT_OF_RESOURCES;
  // The low four bits carry the foreground and the high four the background. A focused foreground
  // of 0x1F and background of 0x70 give 0x7F.
  UINT8 value = look == kDrawGrayed ? (UINT8)(grayed | background)
                : control->Focused ? (UINT8)((Self->FocusedValueForeground & 0x0F) | (Self->FocusedValueBackground & 0xF0))
                                   : (UINT8)((Self->ValueForeground & 0x0F) | background);
  UINTN column = control->Left + Self->ValueColumn;
  UINTN shownColumns = TextDisplayColumns(shown);
  UINTN end = control->Left + (control->Width != 0 ? control->Width - 1u : 0);
  TextControlWrite(column, control->Top, shown, end > column ? end - column : shownColumns, value);
  // Blanking the rest removes the tail of a longer value drawn earlier. With column 30, 6 columns
  // shown and end 50, it clears 14 columns from 36.
  if (column + shownColumns < end)
    TextControlBlank(column + shownColumns, control->Top, end - column - shownColumns, background);
  PoolFree(shown);
  TextControlMarkDirty(control);
  return look;
}

// Builds the list from this control's own record but does not draw it; the caller does that, after
// any reordering of its entries.
CONTROL_OBJECT* OneOfOpenList(ONE_OF_CONTROL* Self) {
  CONTROL_OBJECT* list = nullptr;
  if (EFI_ERROR(PopupListCreate(&list))) return nullptr;
  if (EFI_ERROR(list->Methods->Initialize(list, &Self->Control.ControlData))) {
    list->Methods->Destroy(list, TRUE);
    return nullptr;
  }
  UINTN columns = TextScreenColumns();
  // Keeps the list at least 5 columns narrower than the screen, so 80 columns allow 75. The first
  // test stops the subtraction from wrapping on a tiny screen.
  if (columns > 5 && list->Width > columns - 5) list->Width = (UINT16)(columns - 5);
  POPUP_LIST_OBJECT* popup = (POPUP_LIST_OBJECT*)list;
  popup->Selected = Self->Selected < popup->ItemCount ? Self->Selected : 0;
  // Cleared for each new list; a flag left from the last one would close this list at its first
  // action.
  Self->ListClosed = 0;
  Self->ListChose = 0;
  list->Methods->SetCallback(list, Self, ListClosedCallback, nullptr);
  Self->OpenList = list;
  // Stays set while the list is open; OneOfCloseList clears it again.
  Self->Control.Editing = 1;
  return list;
}

VOID OneOfCloseList(ONE_OF_CONTROL* Self) {
  // OneOfDestroy calls this whether or not a list is open.
  if (Self->OpenList == nullptr) return;
  Self->OpenList->Methods->Destroy(Self->OpenList, TRUE);
  Self->OpenList = nullptr;
  Self->Control.Editing = 0;
}

EFI_STATUS OneOfRefreshTick(ONE_OF_CONTROL* Self) {
  // An open list ends the test early, so the countdown stands still and the value is not refreshed
  // under the list.
  if (Self->OpenList != nullptr || !TextControlRefreshTick(&Self->Control, &Self->RefreshCounter))
    return EFI_UNSUPPORTED;
  ControlRefreshValue(&Self->Control.ControlData);
  return EFI_SUCCESS;
}

namespace {

EFI_STATUS OneOfDraw(CONTROL_OBJECT* Control) {
  if (Control == nullptr) return EFI_INVALID_PARAMETER;
  ONE_OF_CONTROL* self = AsOneOf(Control);
  // Returns before OneOfSelectCurrent, which would reload the arrays and move Selected while the
  // list is still choosing an index into them.
  if (self->OpenList != nullptr) return self->OpenList->Methods->Draw(self->OpenList);
  EFI_STATUS status = OneOfSelectCurrent(self);
  if (EFI_ERROR(status)) return status;
  // Signed, because a narrow control can end before the value column. A room of 30 gives columns
  // 23 and limit 26; a small or negative room gives 1 for both.
  INTN room = (INTN)Control->Left + Control->Width - self->ValueColumn;
  UINTN columns = room > 7 ? (UINTN)(room - 7) : 1;
  UINTN limit = room > 4 ? (UINTN)(room - 4) : 1;
  return OneOfDrawRow(self, self->Selected, columns, limit);
}

// Passes a length of 0, where the ordered list passes its size in bytes.
EFI_STATUS OneOfCommit(ONE_OF_CONTROL* Self, UINT64 Value) {
  UINT64 value = Value;
  return TextControlCommitValue(&Self->Control, &value, 0);
}

// "+" and "-" on a boot or driver order entry: the option number of the
// neighbouring entry, which the order's write turns into a move.
EFI_STATUS StepOrderEntry(ONE_OF_CONTROL* Self, BOOLEAN Up) {
  CONTROL_RECORD* record = &Self->Control.ControlData;
  if (record->VariableIndex == kLegacyDevOrderIndex) return EFI_UNSUPPORTED;
  // An entry equal to the next free option number counts as empty and marks the end of the entries
  // in use.
  UINT16 placeholder =
      record->VariableIndex == kBootOrderIndex ? gNextFreeBootOptionNumber : gNextFreeDriverOptionNumber;
  UINTN offset = ControlVarOffset(record);
  UINT16 entry = 0, neighbour = 0;
  // Success without a write: the key is used up but an empty slot does not move.
  if (EFI_ERROR(ReadVariableSlice(record->VariableIndex, offset, 2, &entry, FALSE)) || entry == placeholder)
    return EFI_SUCCESS;
  if (Up) {
    // Entries are 2 bytes, so at offset 4 the one above is at 2 and the one below at 6. The first
    // entry reads itself, and the commit then names the entry already there.
    ReadVariableSlice(record->VariableIndex, offset >= 2 ? offset - 2 : 0, 2, &neighbour, FALSE);
  } else if (EFI_ERROR(ReadVariableSlice(record->VariableIndex, offset + 2, 2, &neighbour, FALSE)) ||
             neighbour == placeholder) {
    return EFI_SUCCESS;
  }
  return OneOfCommit(Self, neighbour);
}

EFI_STATUS OneOfHandleAction(CONTROL_OBJECT* Control, ACTION_READER* Reader) {
  if (Control == nullptr || Reader == nullptr) return EFI_INVALID_PARAMETER;
  ONE_OF_CONTROL* self = AsOneOf(Control);
  // Handled before the input test, so the refresh does not depend on whether the control takes
  // input.
  if (Reader->Action.Kind == ACTION_KIND_TIMER) return OneOfRefreshTick(self);
  if (Reader->Action.Kind != ACTION_KIND_KEY && Reader->Action.Kind != ACTION_KIND_POINTER) return EFI_UNSUPPORTED;
  if (!TextControlTakesInput(Control)) return EFI_UNSUPPORTED;
  // An open list gets key and pointer actions before the row's own keys are looked at.
  if (self->OpenList != nullptr) {
    EFI_STATUS status = self->OpenList->Methods->HandleAction(self->OpenList, Reader);
    if (self->ListClosed) {
      // ListChoice counts only when ListChose is set, since a list closed without a choice leaves
      // the old index. Choosing the current option again writes nothing.
      BOOLEAN commit = self->ListChose && self->ListChoice != self->Selected && self->ListChoice < self->OptionCount;
      UINT64 value = commit ? self->OptionValues[self->ListChoice] : 0;
      // Closed before the commit, so OpenList is null and Editing is clear while the commit runs.
      OneOfCloseList(self);
      if (commit) {
        self->Selected = self->ListChoice;
        OneOfCommit(self, value);
      }
    }
    return status;
  }
  UINT32 code = TextControlActionCode(Control, Reader);
  BOOLEAN order = Control->ControlData.VariableIndex == kBootOrderIndex ||
                  Control->ControlData.VariableIndex == kLegacyDevOrderIndex ||
                  Control->ControlData.VariableIndex == kDriverOrderIndex;
  if (code == ACTION_ENTER) {
    CONTROL_OBJECT* list = OneOfOpenList(self);
    if (list != nullptr) list->Methods->Draw(list);
    return EFI_SUCCESS;
  }
  if ((code != ACTION_PLUS && code != ACTION_MINUS) || Reader->Action.Kind != ACTION_KIND_KEY) return EFI_UNSUPPORTED;
  // In an order, "+" and "-" move the entry instead of cycling through its options.
  if (order) return StepOrderEntry(self, code == ACTION_PLUS);
  // Without this, stepping down from 0 would index an empty array.
  if (self->OptionCount == 0) return EFI_UNSUPPORTED;
  // Wraps at both ends: with 3 options, "+" on index 2 goes to 0 and "-" on index 0 goes to 2.
  if (code == ACTION_PLUS) self->Selected = self->Selected + 1u >= self->OptionCount ? 0 : self->Selected + 1;
  if (code == ACTION_MINUS) self->Selected = self->Selected == 0 ? self->OptionCount - 1 : self->Selected - 1;
  EFI_STATUS status = OneOfCommit(self, self->OptionValues[self->Selected]);
  // Drawing reads the store again, so after a refused commit the row falls back to the value that
  // was kept.
  OneOfDraw(Control);
  return EFI_ERROR(status) ? status : EFI_SUCCESS;
}

}  // namespace

// The initialisers are positional and must keep the slot order of CONTROL_METHODS.
const CONTROL_METHODS gOneOfControlMethods = {
    OneOfCreate,       OneOfDestroy,           OneOfInitialize,     OneOfDraw,
    OneOfHandleAction, ControlBaseSetCallback, ControlBaseSetFocus, ControlBaseSetPosition,
    ControlBaseSetDimensions, ControlBaseSetAttributes, ControlBaseGetControlHeight,
};
