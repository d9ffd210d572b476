// The string control.
#include "engine/browser/string_control.h"

#include "engine/browser/action_reader.h"
#include "engine/browser/message_box.h"
#include "engine/browser/text_control_family.h"
#include "engine/browser/text_screen_layout.h"
#include "engine/core/pool_memory.h"
#include "engine/core/wide_string.h"
#include "engine/forms/question_value.h"
#include "engine/forms/question_value_storage.h"
#include "engine/forms/variable_slice.h"
#include "engine/post/text_screen_writer.h"

namespace {

// Shows a question's stored text and lets the user replace it through a pop-up edit. Drawing and
// editing both read the variable afresh into Text, so the control does not rely on what an earlier
// call left there. During an edit Spare keeps the old text, which is put back when the new length
// is out of range or the commit fails. Both buffers come from StringInitialize, and drawing or
// editing returns EFI_NOT_READY while Text is null.
STRING_CONTROL* AsString(CONTROL_OBJECT* Control) { return (STRING_CONTROL*)Control; }

EFI_STATUS CreateBaseOf(VOID** Object) { return ControlBaseCreate((CONTROL_OBJECT**)Object); }

// Asks for the size of the whole STRING_CONTROL, so that the cast in AsString is valid for objects
// made here.
EFI_STATUS StringCreate(CONTROL_OBJECT** Control) {
  return CreateDerivedObject((VOID**)Control, sizeof(STRING_CONTROL), CreateBaseOf, &gStringControlMethods);
}

// The buffers go first, because the base step may free the object that holds their pointers.
// Destroying a null control counts as success.
EFI_STATUS StringDestroy(CONTROL_OBJECT* Control, BOOLEAN FreeIt) {
  if (Control == nullptr) return EFI_SUCCESS;
  STRING_CONTROL* self = AsString(Control);
  FreePoolAndClear(&self->Text);
  FreePoolAndClear(&self->Spare);
  return ControlBaseDestroy(Control, FreeIt);
}

// Size of the text in the variable, without a terminator: a MaxLength of 20 gives 40 bytes, while
// the buffers hold 21 characters.
UINTN StorageBytes(STRING_CONTROL* Self) { return (UINTN)Self->MaxLength * sizeof(CHAR16); }

EFI_STATUS StringInitialize(CONTROL_OBJECT* Control, const CONTROL_RECORD* Record) {
  if (Control == nullptr) return EFI_INVALID_PARAMETER;
  EFI_STATUS status = ControlBaseInitialize(Control, Record);
  if (EFI_ERROR(status)) return status;
  STRING_CONTROL* self = AsString(Control);
  UINT8 scheme[kColorSchemeEntries];
  ReadColorScheme(scheme);
  self->PromptFocusedForeground = SchemeEntry(scheme, 10);
  self->PromptUnfocusedForeground = SchemeEntry(scheme, 11);
  TextControlTakeRowColours(Control, scheme, &self->Colours);
  self->HelpId = TextControlHelpId(Control);
  self->ValueColumn = (UINT16)gValueColumn;
  self->RefreshCounter = TextControlRefreshCount(Control);
  // Derived only when still zero, so a length that is already set survives another initialization.
  // A width of 40 bytes gives 20 characters.
  if (self->MaxLength == 0) self->MaxLength = (UINT16)(QuestionValueWidth(ControlOpcode(&Control->ControlData)) / 2);
  // Signed, because a narrow control can make it negative. Width 60 and value column 30 leave 28:
  // a MaxLength of 40 is then cut to 28, one of 20 stays 20, and with no room at all MaxLength is
  // used.
  INTN room = (INTN)Control->Width - self->ValueColumn - 2;
  self->VisibleLength = (UINT16)(room > 0 && (UINTN)room < self->MaxLength ? room : self->MaxLength);
  // Releases the buffers of an earlier initialization, whose size may no longer fit. The pointers
  // must be null or owned by the control at this point.
  FreePoolAndClear(&self->Text);
  FreePoolAndClear(&self->Spare);
  self->Text = (CHAR16*)PoolAllocZeroed((self->MaxLength + 1u) * sizeof(CHAR16));
  self->Spare = (CHAR16*)PoolAllocZeroed((self->MaxLength + 1u) * sizeof(CHAR16));
  // If one allocation fails, the buffer that was obtained stays with the control until
  // StringDestroy.
  return self->Text != nullptr && self->Spare != nullptr ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
}

// The stored text into Text (its terminator kept).
VOID ReadStoredText(STRING_CONTROL* Self) {
  CONTROL_RECORD* record = &Self->Control.ControlData;
  // Cleared first, so that characters of an earlier text cannot remain behind a shorter one.
  MemZero(Self->Text, (Self->MaxLength + 1u) * sizeof(CHAR16));
  if (Self->MaxLength != 0) ReadVariableSlice(record->VariableIndex, ControlVarOffset(record), StorageBytes(Self), Self->Text, FALSE);
  // The stored text may fill all MaxLength characters without a terminator; the extra character of
  // the buffer holds it.
  Self->Text[Self->MaxLength] = 0;
}

EFI_STATUS StringDraw(CONTROL_OBJECT* Control) {
  if (Control == nullptr) return EFI_INVALID_PARAMETER;
  STRING_CONTROL* self = AsString(Control);
  if (self->Text == nullptr) return EFI_NOT_READY;
  // Filled in by the condition check and used only when the result is kDrawGrayed.
  UINT8 grayed = 0;
  EFI_STATUS look = TextControlDrawCondition(Control, &grayed);
  if (look == EFI_UNSUPPORTED) return look;
  ReadStoredText(self);
  BOOLEAN empty = self->Text[0] == 0;
  const QUESTION_COLOURS* colours = &self->Colours;
  UINT8 background = colours->UnfocusedBackground & 0xF0;
  // Focus normally highlights the value. An empty text has no value to highlight, so the prompt
  // takes the focused colours instead; a grayed row ignores focus.
  UINT8 prompt = look == kDrawGrayed ? (UINT8)(grayed | background)
                 : Control->Focused && empty
                     ? (UINT8)((colours->FocusedForeground & 0x0F) | (colours->FocusedBackground & 0xF0))
                     : (UINT8)(((Control->Focused ? self->PromptFocusedForeground : self->PromptUnfocusedForeground) & 0x0F) |
                               background);
  // ValueColumn 30 with Left 4 gives the prompt 26 columns. When Left is not below ValueColumn,
  // the subtraction is skipped, as it would give zero or wrap.
  UINTN promptColumns = self->ValueColumn > Control->Left ? self->ValueColumn - Control->Left : self->ValueColumn;
  // Blanks the whole row first, so that the rest of a longer old value does not stay visible.
  TextControlBlank(Control->Left, Control->Top, Control->Width, background);
  EFI_STATUS status = TextControlDrawPrompt(Control, QuestionPromptToken(ControlOpcode(&Control->ControlData)),
                                            promptColumns, prompt);
  if (EFI_ERROR(status)) return status;
  if (!empty) {
    INTN room = (INTN)Control->Width - self->ValueColumn;
    // Both limits are kept at 1 or more, since a negative room converted to UINTN would become a
    // huge width.
    CHAR16* shown = TextControlCutValue(self->Text, room > 3 ? (UINTN)room : 1, room > 0 ? (UINTN)room : 1);
    UINT8 value = look == kDrawGrayed ? (UINT8)(grayed | background)
                  : Control->Focused ? (UINT8)((colours->FocusedForeground & 0x0F) | (colours->FocusedBackground & 0xF0))
                                     : (UINT8)((colours->UnfocusedForeground & 0x0F) | background);
    if (shown != nullptr) TextControlWrite(Control->Left + self->ValueColumn, Control->Top, shown, TextDisplayColumns(shown), value);
    PoolFree(shown);
  }
  TextControlMarkDirty(Control);
  return look;
}

// Timer actions are handled ahead of the input check, so a control that takes no input can still
// refresh. An edit then runs in order: read, keep the old text, edit, check the length, commit,
// redraw.
EFI_STATUS StringHandleAction(CONTROL_OBJECT* Control, ACTION_READER* Reader) {
  if (Control == nullptr || Reader == nullptr) return EFI_INVALID_PARAMETER;
  STRING_CONTROL* self = AsString(Control);
  if (Reader->Action.Kind == ACTION_KIND_TIMER) return TextControlRefreshValueTick(Control, &self->RefreshCounter);
  if (!TextControlTakesInput(Control) || TextControlActionCode(Control, Reader) != ACTION_ENTER) return EFI_UNSUPPORTED;
  if (self->Text == nullptr) return EFI_NOT_READY;
  ReadStoredText(self);
  MemCopy(self->Spare, self->Text, (self->MaxLength + 1u) * sizeof(CHAR16));  // the old text
  // Set just for the time the pop-up runs, and cleared whatever its result.
  Control->Editing = 1;
  CHAR16* entered = nullptr;
  EFI_STATUS edit = TextControlRunEdit(&Control->ControlData, self->Text, FALSE, &entered);
  Control->Editing = 0;
  // Without a new text, Text keeps what was stored and goes through the same check and commit
  // below.
  if (!EFI_ERROR(edit) && entered != nullptr) {
    // The length is capped before copying: with MaxLength 8, ten entered characters are cut to 8
    // and Text[8] stays zero.
    UINTN length = WideStrnLen(entered, self->MaxLength);
    MemZero(self->Text, (self->MaxLength + 1u) * sizeof(CHAR16));
    MemCopy(self->Text, entered, length * sizeof(CHAR16));
  }
  PoolFree(entered);
  const UINT8* opcode = ControlOpcode(&Control->ControlData);
  UINTN length = WideStrLen(self->Text);
  // Both limits are allowed lengths: with a minimum of 3, two characters are refused and three
  // accepted. Nothing has been written yet, so restoring Text is enough.
  if (length < QuestionMinimum(opcode) || length > QuestionMaximum(opcode)) {
    MemCopy(self->Text, self->Spare, (self->MaxLength + 1u) * sizeof(CHAR16));
    TextControlMessage(kStringError, kStringInvalidInputRange, MESSAGE_BOX_OK);
    return EFI_ABORTED;
  }
  // Commits the full storage width, so the zeros after a short text overwrite the tail of a longer
  // old one.
  EFI_STATUS status = TextControlCommitValue(Control, self->Text, StorageBytes(self));
  if (EFI_ERROR(status)) {
    CONTROL_RECORD* record = &Control->ControlData;
    MemCopy(self->Text, self->Spare, (self->MaxLength + 1u) * sizeof(CHAR16));
    // The failed commit may already have changed the variable, so the old text is written back
    // there as well as into Text.
    WriteVariableSlice(record->VariableIndex, ControlVarOffset(record), StorageBytes(self), self->Text);
    return EFI_ABORTED;
  }
  StringDraw(Control);
  return EFI_SUCCESS;
}

}  // namespace

// Uses its own destroy function, unlike controls without buffers, because Text and Spare must be
// freed.
const CONTROL_METHODS gStringControlMethods = {
    StringCreate,       StringDestroy,          StringInitialize,    StringDraw,
    StringHandleAction, ControlBaseSetCallback, ControlBaseSetFocus, ControlBaseSetPosition,
    ControlBaseSetDimensions, ControlBaseSetAttributes, ControlBaseGetControlHeight,
};
