// The edit base.
#include "engine/browser/edit_base_control.h"

#include "engine/browser/action_reader.h"
#include "engine/browser/text_control_family.h"
#include "engine/browser/text_screen_layout.h"
#include "engine/core/pool_memory.h"
#include "engine/core/wide_string.h"
#include "engine/forms/question_conditions.h"
#include "engine/forms/question_value.h"
#include "engine/forms/variable_slice.h"
#include "engine/post/text_screen_flush.h"
#include "uefi/hii/ifr.h"

namespace {

// Keeps one question's value as text, drawn at the value column and edited in place. Initialising
// sizes two equal buffers, Text and Backup, and loads the stored value into Text. The first change
// of an edit copies Text to Backup and sets Editing, which picks the editing colour and decides
// whether Escape, up, down or a loss of focus has something to put back. Enter hands Text to the
// callback and ends the edit; nothing here writes the value to its store. Redraws during key
// handling go through the method table, so a derived control's own drawing is used.
EDIT_BASE_CONTROL* AsEdit(CONTROL_OBJECT* Control) { return (EDIT_BASE_CONTROL*)Control; }

EFI_STATUS CreateBaseOf(VOID** Object) { return ControlBaseCreate((CONTROL_OBJECT**)Object); }

// Length of either buffer in characters, terminator included: 7 for MaxChars 6. Whole-buffer
// copies and clears rely on it, so MaxChars must not change while the buffers exist.
UINTN Chars(const EDIT_BASE_CONTROL* Self) { return Self->MaxChars + 1u; }

// Starts an edit by saving the text as it stands. Later keys of the same edit return at the first
// test, so the backup stays the value from before the first key.
VOID TakeBackup(EDIT_BASE_CONTROL* Self) {
  if (Self->Control.Editing || Self->Backup == nullptr) return;
  MemCopy(Self->Backup, Self->Text, Chars(Self) * sizeof(CHAR16));
  Self->Control.Editing = 1;
}

}  // namespace

EFI_STATUS EditBaseCreate(CONTROL_OBJECT** Control) {
  return CreateDerivedObject((VOID**)Control, sizeof(EDIT_BASE_CONTROL), CreateBaseOf, &gEditBaseMethods);
}

// Both buffers are wiped before they are freed, as the text may be a masked password. The base
// goes last because it may free the object that holds the pointers.
EFI_STATUS EditBaseDestroy(CONTROL_OBJECT* Control, BOOLEAN FreeIt) {
  if (Control == nullptr) return EFI_SUCCESS;
  EDIT_BASE_CONTROL* self = AsEdit(Control);
  if (self->Text != nullptr) MemZero(self->Text, Chars(self) * sizeof(CHAR16));
  if (self->Backup != nullptr) MemZero(self->Backup, Chars(self) * sizeof(CHAR16));
  FreePoolAndClear(&self->Text);
  FreePoolAndClear(&self->Backup);
  return ControlBaseDestroy(Control, FreeIt);
}

// Clearing the whole buffer first guarantees a terminator after the copied text. Text must not
// point into Self->Text, which is already empty when it is read. Editing and Backup stay as they
// are, so a restore undoes this change too.
VOID EditBaseSetText(EDIT_BASE_CONTROL* Self, const CHAR16* Text) {
  if (Self->Text == nullptr) return;
  MemZero(Self->Text, Chars(Self) * sizeof(CHAR16));
  UINTN length = WideStrnLen(Text, Self->MaxChars);
  if (length != 0) MemCopy(Self->Text, Text, length * sizeof(CHAR16));
}

VOID EditBaseRestore(EDIT_BASE_CONTROL* Self) {
  if (Self->Control.Editing && Self->Backup != nullptr) MemCopy(Self->Text, Self->Backup, Chars(Self) * sizeof(CHAR16));
  Self->Control.Editing = 0;
}

EFI_STATUS EditBaseInitialize(CONTROL_OBJECT* Control, const CONTROL_RECORD* Record) {
  if (Control == nullptr) return EFI_INVALID_PARAMETER;
  EFI_STATUS status = ControlBaseInitialize(Control, Record);
  if (EFI_ERROR(status)) return status;
  EDIT_BASE_CONTROL* self = AsEdit(Control);
  UINT8 scheme[kColorSchemeEntries];
  ReadColorScheme(scheme);
  self->PromptFocusedForeground = SchemeEntry(scheme, 10);
  self->PromptUnfocusedForeground = SchemeEntry(scheme, 11);
  self->FocusedValueForeground = SchemeEntry(scheme, 6);
  self->FocusedValueBackground = SchemeEntry(scheme, 12);
  self->EditingForeground = SchemeEntry(scheme, 13);
  self->UnfocusedValueForeground = SchemeEntry(scheme, 8);
  self->UnfocusedValueBackground = SchemeEntry(scheme, 7);
  Control->Foreground = self->UnfocusedValueForeground;
  Control->Background = self->UnfocusedValueBackground;
  self->HelpId = TextControlHelpId(Control);
  self->ValueColumn = (UINT16)gValueColumn;
  const UINT8* opcode = ControlOpcode(&Control->ControlData);
  UINTN width = opcode != nullptr ? QuestionValueWidth(opcode) : 0;
  // A MaxChars set before this call is kept. Otherwise 2 bytes give 6 characters and 8 bytes give
  // 24.
  if (self->MaxChars == 0) self->MaxChars = (UINT16)(width <= 1 ? 4 : 3 * width);
  // Signed, so a control too narrow for its value column gives a negative room and not a huge one;
  // VisibleChars is then MaxChars. Width 36 with column 30 leaves 4, fewer than the 6 of a 2-byte
  // value, so 4 are visible.
  INTN room = (INTN)Control->Width - self->ValueColumn - 2;
  self->VisibleChars = (UINT16)(room > 0 && (UINTN)room < self->MaxChars ? room : self->MaxChars);
  self->Mask = opcode != nullptr && opcode[0] == EFI_IFR_PASSWORD_OP ? u'*' : 0;
  FreePoolAndClear(&self->Text);
  FreePoolAndClear(&self->Backup);
  self->Text = (CHAR16*)PoolAllocZeroed(Chars(self) * sizeof(CHAR16));
  self->Backup = (CHAR16*)PoolAllocZeroed(Chars(self) * sizeof(CHAR16));
  if (self->Text == nullptr || self->Backup == nullptr) return EFI_OUT_OF_RESOURCES;
  // The value's bytes are copied as stored, without conversion to digits. The limit counts bytes:
  // a 2-byte value with MaxChars 6 reads 2, though the buffer would take 12.
  UINTN bytes = width < self->MaxChars * sizeof(CHAR16) ? width : self->MaxChars * sizeof(CHAR16);
  if (bytes != 0)
    ReadVariableSlice(Control->ControlData.VariableIndex, ControlVarOffset(&Control->ControlData), bytes, self->Text,
                      FALSE);
  self->Text[self->MaxChars] = 0;
  return EFI_SUCCESS;
}

EFI_STATUS EditBaseDraw(CONTROL_OBJECT* Control) {
  if (Control == nullptr) return EFI_INVALID_PARAMETER;
  EDIT_BASE_CONTROL* self = AsEdit(Control);
  UINT8 grayed = 0;
  EFI_STATUS look = TextControlDrawCondition(Control, &grayed);
  if (look == EFI_UNSUPPORTED) return look;
  UINT8 background = self->UnfocusedValueBackground & 0xF0;
  UINT8 prompt = look == kDrawGrayed ? grayed
                 : Control->Focused  ? self->PromptFocusedForeground
                                     : self->PromptUnfocusedForeground;
  UINTN promptColumns = self->ValueColumn > Control->Left ? self->ValueColumn - Control->Left : self->ValueColumn;
  EFI_STATUS status = TextControlDrawPrompt(Control, QuestionPromptToken(ControlOpcode(&Control->ControlData)),
                                            promptColumns, (UINT8)((prompt & 0x0F) | background));
  if (EFI_ERROR(status)) return status;
  UINT8 value = look == kDrawGrayed ? (UINT8)(grayed | background)
                : Control->Focused && Control->Editing
                    ? (UINT8)((self->EditingForeground & 0x0F) | (self->FocusedValueBackground & 0xF0))
                : Control->Focused ? (UINT8)((self->FocusedValueForeground & 0x0F) | (self->FocusedValueBackground & 0xF0))
                                   : (UINT8)((self->UnfocusedValueForeground & 0x0F) | background);
  UINTN column = Control->Left + self->ValueColumn;
  // Blanking the full visible width first removes what a longer text left, such as the last digit
  // when 100 becomes 10.
  TextControlBlank(column, Control->Top, self->VisibleChars, background);
  if (self->Text != nullptr) {
    UINTN length = WideStrnLen(self->Text, self->MaxChars);
    CHAR16 masked[2] = {self->Mask, 0};
    for (UINTN i = 0; self->Mask != 0 && i < length && i < self->VisibleChars; ++i)
      TextControlWrite(column + i, Control->Top, masked, 1, value);
    if (self->Mask == 0) TextControlWrite(column, Control->Top, self->Text, self->VisibleChars, value);
  }
  TextControlMarkDirty(Control);
  FlushScreenBuffer();
  return look;
}

EFI_STATUS EditBaseHandleAction(CONTROL_OBJECT* Control, ACTION_READER* Reader) {
  if (Control == nullptr || Reader == nullptr) return EFI_INVALID_PARAMETER;
  if (Reader->Action.Kind != ACTION_KIND_KEY) return EFI_UNSUPPORTED;
  EDIT_BASE_CONTROL* self = AsEdit(Control);
  if (self->Text == nullptr) return EFI_NOT_READY;
  UINT32 code = ActionReaderKeyCode(Reader);
  const KEY_CODE_DATA& key = Reader->Action.Data.Key;
  UINTN length = WideStrnLen(self->Text, self->MaxChars);
  switch (code) {
    case ACTION_LEFT:
    case ACTION_RIGHT:
      return Control->Editing ? EFI_SUCCESS : EFI_UNSUPPORTED;
    case ACTION_UP:
    case ACTION_DOWN:
      // The first press during an edit only drops the typed text; the next one finds Editing clear
      // and is handed back to the caller.
      if (Control->Editing) {
        EditBaseRestore(self);
        Control->Methods->Draw(Control);
        return EFI_SUCCESS;
      }
      return EFI_UNSUPPORTED;
    case ACTION_ENTER: {
      CALLBACK_DATA_VALUE* data = (CALLBACK_DATA_VALUE*)Control->CallbackData;
      if (data != nullptr && data->Header.Kind == CALLBACK_KIND_VALUE && Control->Callback != nullptr) {
        const UINT8* opcode = ControlOpcode(&Control->ControlData);
        data->VariableIndex = Control->ControlData.VariableIndex;
        data->Offset = ControlVarOffset(&Control->ControlData);
        data->Width = (UINT32)(opcode != nullptr ? QuestionValueWidth(opcode) : 0);
        // The callback gets the control's own buffer, so whatever it needs later has to be copied
        // before another key changes the text.
        data->Value = self->Text;
        Control->Callback(Control->CallbackContainer, Control, data);
      }
      Control->Editing = 0;
      Control->Methods->Draw(Control);
      return EFI_SUCCESS;
    }
    case ACTION_BACKSPACE:
      // Unlike a first typed character, Backspace keeps the rest of the old value: 125 becomes 12,
      // and a 7 typed next gives 127.
      TakeBackup(self);
      if (length != 0) self->Text[length - 1] = 0;
      Control->Methods->Draw(Control);
      return EFI_SUCCESS;
    case ACTION_ESCAPE:
      if (!Control->Editing) return EFI_UNSUPPORTED;
      EditBaseRestore(self);
      Control->Methods->Draw(Control);
      return EFI_SUCCESS;
    default:
      break;
  }
  if (key.Key.ScanCode != 0 || key.Key.UnicodeChar == 0 || ControlTypeOf(&Control->ControlData) != ControlType::Numeric)
    return EFI_UNSUPPORTED;
  if (!Control->Editing) {
    TakeBackup(self);
    MemZero(self->Text, Chars(self) * sizeof(CHAR16));  // typing replaces the value
    length = 0;
  }
  // The terminator lands at index MaxChars at the latest, the buffer's last element. A character
  // typed into a full text is dropped but still consumed.
  if (length < self->MaxChars) {
    self->Text[length] = key.Key.UnicodeChar;
    self->Text[length + 1] = 0;
  }
  Control->Methods->Draw(Control);
  return EFI_SUCCESS;
}

EFI_STATUS EditBaseSetFocus(CONTROL_OBJECT* Control, BOOLEAN Focus) {
  if (Control == nullptr) return EFI_INVALID_PARAMETER;
  BOOLEAN changed = FALSE;
  EFI_STATUS status = TextControlTakeFocus(Control, Focus, &changed);
  // Leaving the control without Enter gives up the edit, so no half-typed value stays on display.
  if (changed && !Focus) EditBaseRestore(AsEdit(Control));
  return status;
}

const CONTROL_METHODS gEditBaseMethods = {
    EditBaseCreate,       EditBaseDestroy,        EditBaseInitialize, EditBaseDraw,
    EditBaseHandleAction, ControlBaseSetCallback, EditBaseSetFocus,   ControlBaseSetPosition,
    ControlBaseSetDimensions, ControlBaseSetAttributes, ControlUnsupportedHeight,
};
