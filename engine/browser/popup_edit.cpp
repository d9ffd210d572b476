// The pop-up edit.
#include "engine/browser/popup_edit.h"

#include "engine/browser/action_reader.h"
#include "engine/core/engine_hooks.h"
#include "engine/core/hii_utilities.h"
#include "engine/core/pool_memory.h"
#include "engine/core/wide_string.h"
#include "engine/post/text_screen_writer.h"

// Edits a text at its end only, in a buffer fixed at the question's maximum. PopupEditSetText may
// supply the start text before PopupEditInitialize, which moves it into that buffer and saves the
// screen underneath. Key handling changes the text and redraws through the method table; drawing
// leaves the cursor position in these two globals, which all edits share. Enter and Escape report
// through the callback, and PopupEditDestroy puts the screen back.
UINTN gPopupEditCursorColumn = 0;
UINTN gPopupEditCursorRow = 0;

namespace {

constexpr UINT32 kCapsLockKey = 0x1F;
constexpr UINT32 kNumLockKey = 0x55;
constexpr UINT32 kScrollLockKey = 0x67;

POPUP_EDIT_OBJECT* AsEdit(CONTROL_OBJECT* Control) { return (POPUP_EDIT_OBJECT*)Control; }

EFI_STATUS CreatePopupOf(VOID** Object) { return PopupBaseCreate((CONTROL_OBJECT**)Object); }

VOID WipeText(CHAR16* Text, UINTN Characters) {
  if (Text != nullptr) MemZero(Text, Characters * sizeof(CHAR16));
}

EFI_STATUS PopupEditSetDimensions(CONTROL_OBJECT* Control, UINT16 Width, UINT16 Height) {
  if (Control == nullptr) return EFI_INVALID_PARAMETER;
  POPUP_EDIT_OBJECT* edit = AsEdit(Control);
  ControlBaseSetDimensions(Control, Width, Height);
  UINTN blanks = Width > 2 ? Width - 2u : 0;
  CHAR16* line = (CHAR16*)PoolAllocZeroed((blanks + 1) * sizeof(CHAR16));
  if (line == nullptr) return EFI_OUT_OF_RESOURCES;
  for (UINTN i = 0; i < blanks; ++i) line[i] = u' ';
  FreePoolAndClear(&edit->BlankLine);
  edit->BlankLine = line;
  return EFI_SUCCESS;
}

// The record's opcode is read as far as the maximum size at offset 14 and must be laid out like a
// STRING opcode. Allocation failures are reported before the screen is saved, except for that of
// the blank line at the end.
EFI_STATUS PopupEditInitialize(CONTROL_OBJECT* Control, const CONTROL_RECORD* Record) {
  if (Control == nullptr) return EFI_INVALID_PARAMETER;
  POPUP_EDIT_OBJECT* edit = AsEdit(Control);
  EFI_STATUS status = ControlBaseInitialize(Control, Record);
  if (EFI_ERROR(status)) return status;
  PopupSchemeColours(Control);
  Control->CallbackContainer = nullptr;
  edit->Popup.Shadow = 1;
  const UINT8* opcode = (const UINT8*)(UINTN)Record->Opcode;
  EFI_STRING_ID prompt = (EFI_STRING_ID)(opcode[kIfrStringPromptOffset] | opcode[kIfrStringPromptOffset + 1] << 8);
  FreePoolAndClear(&edit->Popup.Title);
  edit->Popup.Title = HiiFetchString((EFI_HII_HANDLE)(UINTN)Record->HiiHandle, prompt, nullptr);
  edit->MaxLength = opcode[kIfrStringMaxSizeOffset];
  UINTN columns = TextScreenColumns();
  UINTN titleWidth = TextDisplayColumns(edit->Popup.Title);
  // A 12-column title and 40 characters give a width of 44, one text row and 3 added to the
  // height. With 100 characters on 80 columns the width drops to 70 and the inner width to 68, so
  // 100 / 68 + 3 adds 4, for two text rows.
  UINTN width = (titleWidth > edit->MaxLength ? titleWidth : edit->MaxLength) + 4;
  if (columns > 10 && width > columns - 10) width = columns - 10;
  // Both buffers exist before the old text is touched, so a failed allocation leaves that text in
  // place. Their full size means that typing never allocates.
  CHAR16* text = (CHAR16*)PoolAllocZeroed((edit->MaxLength + 1u) * sizeof(CHAR16));
  CHAR16* backup = (CHAR16*)PoolAllocZeroed((edit->MaxLength + 1u) * sizeof(CHAR16));
  if (text == nullptr || backup == nullptr) {
    PoolFree(text);
    PoolFree(backup);
    return EFI_OUT_OF_RESOURCES;
  }
  UINTN length = edit->Text != nullptr ? WideStrnLen(edit->Text, edit->MaxLength) : 0;
  if (length != 0) MemCopy(text, edit->Text, length * sizeof(CHAR16));
  // The mode is not considered here, because the text may be a password even if password mode is
  // set later.
  if (edit->Text != nullptr) WipeText(edit->Text, WideStrLen(edit->Text));
  FreePoolAndClear(&edit->Text);
  FreePoolAndClear(&edit->Backup);
  edit->Text = text;
  edit->Backup = backup;
  // A copy already held is kept, because a new one could contain the popup itself.
  if (edit->Popup.SavedScreen == nullptr) edit->Popup.SavedScreen = SaveScreenBuffer();
  UINTN inner = width > 2 ? width - 2 : 1;
  Control->Height = (UINT16)(Control->Height + edit->MaxLength / inner + 3);
  return PopupEditSetDimensions(Control, (UINT16)width, Control->Height);
}

EFI_STATUS PopupEditDraw(CONTROL_OBJECT* Control) {
  if (Control == nullptr) return EFI_INVALID_PARAMETER;
  POPUP_EDIT_OBJECT* edit = AsEdit(Control);
  EFI_STATUS status = PopupBaseDraw(Control);
  if (EFI_ERROR(status)) return status;
  UINTN inner = Control->Width > 2 ? Control->Width - 2u : 1;
  UINTN textRows = edit->MaxLength / inner + 1;
  // With Height 6 and one text row the text goes to Top + 3, leaving a blank row above the bottom
  // border; with Height 3 it goes to Top + 1.
  UINTN first = Control->Top + (Control->Height > textRows + 2 ? Control->Height - textRows - 2u : 1u);
  UINT8 attribute = Control->Foreground | Control->Background;
  for (UINTN r = 0; r < textRows; ++r) PopupWriteClipped(Control->Left + 1u, first + r, edit->BlankLine, inner, attribute);
  UINTN length = PopupEditLength(edit);
  CHAR16* lines = nullptr;
  UINT16 count = 1;
  if (edit->PasswordMode) {
    lines = (CHAR16*)PoolAllocZeroed((length + 1) * sizeof(CHAR16));
    for (UINTN i = 0; lines != nullptr && i < length; ++i) lines[i] = edit->MaskChar;
  } else {
    lines = WrapTextToWidth(edit->Text, inner, &count);
  }
  UINTN lastLength = 0, row = first;
  if (lines != nullptr) {
    CHAR16* line = lines;
    for (UINTN n = 0; n < textRows && *line != 0; ++n, ++row) {
      CHAR16* next = PopupCutLine(line);
      PopupWriteClipped(Control->Left + 1u, row, line, inner, attribute);
      lastLength = TextDisplayColumns(line);
      line = next;
    }
    if (edit->PasswordMode) WipeText(lines, length);
    PoolFree(lines);
  }
  if (row > first) --row;
  // Three columns of text put the cursor at Left + 3, the cell of the last character. No text puts
  // it in the first cell, and a line wider than the box puts it in the first cell of the next row.
  if (lastLength == 0 || lastLength > inner) {
    gPopupEditCursorColumn = Control->Left + 1u;
    gPopupEditCursorRow = lastLength == 0 ? row : row + 1;
  } else {
    gPopupEditCursorColumn = Control->Left + lastLength;
    gPopupEditCursorRow = row;
  }
  MarkTextRowsDirty(Control->Top, (UINTN)Control->Top + Control->Height);
  return EFI_SUCCESS;
}

// Called before each change, but only the first one since the last Enter or Escape copies the
// text. Later copies would replace the state that Escape has to bring back.
VOID StartEdit(POPUP_EDIT_OBJECT* Edit) {
  if (Edit->Popup.Control.Editing) return;
  MemCopy(Edit->Backup, Edit->Text, (Edit->MaxLength + 1u) * sizeof(CHAR16));
  Edit->Popup.Control.Editing = 1;
}

// Null data reports Escape; Enter passes null as well when no CallbackData is set. Value points at
// the edit's own buffer, so the callback has to copy what it wants to keep.
VOID CallBack(POPUP_EDIT_OBJECT* Edit, BOOLEAN WithData) {
  CONTROL_OBJECT& c = Edit->Popup.Control;
  if (c.Callback == nullptr) return;
  CALLBACK_DATA_VALUE* data = WithData ? (CALLBACK_DATA_VALUE*)c.CallbackData : nullptr;
  if (data != nullptr) {
    data->VariableIndex = c.ControlData.VariableIndex;
    const UINT8* opcode = (const UINT8*)(UINTN)c.ControlData.Opcode;
    data->Offset = opcode != nullptr ? (UINT32)(opcode[10] | opcode[11] << 8) : 0;
    data->Width = c.ControlData.Width;
    data->Value = Edit->Text;
  }
  c.Callback(c.CallbackContainer, &c, data);
}

EFI_STATUS PopupEditHandleAction(CONTROL_OBJECT* Control, ACTION_READER* Reader) {
  if (Control == nullptr || Reader == nullptr) return EFI_INVALID_PARAMETER;
  POPUP_EDIT_OBJECT* edit = AsEdit(Control);
  UINT32 code = 0;
  if (Reader->Action.Kind == ACTION_KIND_POINTER) {
    code = ActionReaderClickCode(Reader);
    const ACTION_POINTER_DATA& p = Reader->Action.Data.Pointer;
    BOOLEAN inside = p.Row >= Control->Top && p.Row <= (UINT32)Control->Top + Control->Height &&
                     p.Column >= Control->Left && p.Column <= (UINT32)Control->Left + Control->Width;
    if ((code != ACTION_CLICK_SELECT && code != ACTION_ENTER) || inside) return EFI_SUCCESS;
    code = ACTION_ESCAPE;
  } else if (Reader->Action.Kind == ACTION_KIND_KEY) {
    code = ActionReaderKeyCode(Reader);
  } else {
    return EFI_UNSUPPORTED;
  }
  const KEY_CODE_DATA& key = Reader->Action.Data.Key;
  UINTN length = PopupEditLength(edit);
  switch (code) {
    case ACTION_LEFT:
    case ACTION_RIGHT:
    case ACTION_UP:
    case ACTION_DOWN:
    case ACTION_TAB:
      break;
    case ACTION_ENTER:
      // The callback runs while Editing is still set, and the control is used again afterwards,
      // here and in the final redraw. The callback must therefore not destroy the edit.
      CallBack(edit, TRUE);
      Control->Editing = 0;
      break;
    case ACTION_ESCAPE:
      // Without a change Backup may still be all zeros, and copying it would empty the text.
      if (Control->Editing) MemCopy(edit->Text, edit->Backup, (edit->MaxLength + 1u) * sizeof(CHAR16));
      CallBack(edit, FALSE);
      Control->Editing = 0;
      break;
    case ACTION_BACKSPACE:
      if (length != 0) {
        StartEdit(edit);
        edit->Text[length - 1] = 0;
      }
      break;
    default: {
      if (Reader->Action.Kind != ACTION_KIND_KEY) break;
      CHAR16 c = key.Key.UnicodeChar;
      BOOLEAN printable = c >= 0x20 && c <= 0x7E;
      if (c == 0 || c == u'\r') {
        BOOLEAN lockKey = key.EfiKey == kCapsLockKey || key.EfiKey == kNumLockKey || key.EfiKey == kScrollLockKey;
        if (!lockKey && (key.Key.ScanCode != 0 || c != 0)) CallHook(ENGINE_HOOK_TEXT_INPUT, nullptr);
        break;
      }
      // With a maximum of 8 and 7 characters present, the new one goes to index 7 and the
      // terminator to index 8, the last in the buffer. Password mode takes only 0x20 to 0x7E.
      if ((printable || !edit->PasswordMode) && length < edit->MaxLength) {
        StartEdit(edit);
        edit->Text[length] = c;
        edit->Text[length + 1] = 0;
      } else {
        CallHook(ENGINE_HOOK_TEXT_INPUT, nullptr);
      }
      break;
    }
  }
  Control->Methods->Draw(Control);
  return EFI_SUCCESS;
}

// The screen is put back even without FreeIt; the text then stays with the object, and a later
// PopupEditInitialize saves the screen anew.
EFI_STATUS PopupEditDestroy(CONTROL_OBJECT* Control, BOOLEAN FreeIt) {
  if (Control == nullptr) return EFI_SUCCESS;
  POPUP_EDIT_OBJECT* edit = AsEdit(Control);
  PopupRestoreScreen(&edit->Popup.SavedScreen);
  if (!FreeIt) return EFI_SUCCESS;
  // The wipe has to come before the buffers are freed, and it depends on password mode still being
  // on.
  if (edit->PasswordMode) {
    WipeText(edit->Text, edit->MaxLength + 1u);
    WipeText(edit->Backup, edit->MaxLength + 1u);
  }
  FreePoolAndClear(&edit->Text);
  FreePoolAndClear(&edit->Backup);
  FreePoolAndClear(&edit->BlankLine);
  return PopupBaseDestroy(Control, TRUE);
}

}  // namespace

EFI_STATUS PopupEditCreate(CONTROL_OBJECT** Edit) {
  EFI_STATUS status =
      CreateDerivedObject((VOID**)Edit, sizeof(POPUP_EDIT_OBJECT), CreatePopupOf, &gPopupEditMethods);
  if (!EFI_ERROR(status)) AsEdit(*Edit)->MaskChar = kPopupEditMask;
  return status;
}

EFI_STATUS PopupEditSetPasswordMode(CONTROL_OBJECT* Edit, BOOLEAN Password) {
  if (Edit == nullptr) return EFI_INVALID_PARAMETER;
  AsEdit(Edit)->PasswordMode = Password ? 1 : 0;
  return EFI_SUCCESS;
}

EFI_STATUS PopupEditSetText(CONTROL_OBJECT* Edit, const CHAR16* Text) {
  if (Edit == nullptr) return EFI_INVALID_PARAMETER;
  POPUP_EDIT_OBJECT* edit = AsEdit(Edit);
  const CHAR16* source = Text != nullptr ? Text : u"";
  // Backup exists only after PopupEditInitialize, so it tells whether Text has its full size.
  // Clearing the whole buffer first removes the tail of a longer old text; the source must
  // therefore not lie in that buffer.
  if (edit->Backup != nullptr) {  // initialised: cut to the maximum
    UINTN length = WideStrnLen(source, edit->MaxLength);
    MemZero(edit->Text, (edit->MaxLength + 1u) * sizeof(CHAR16));
    MemCopy(edit->Text, source, length * sizeof(CHAR16));
    return EFI_SUCCESS;
  }
  CHAR16* copy = DuplicateWideString(source);
  if (copy == nullptr) return EFI_OUT_OF_RESOURCES;
  if (edit->Text != nullptr) WipeText(edit->Text, WideStrLen(edit->Text));
  FreePoolAndClear(&edit->Text);
  edit->Text = copy;
  return EFI_SUCCESS;
}

UINTN PopupEditLength(const POPUP_EDIT_OBJECT* Edit) {
  return Edit->Text != nullptr ? WideStrnLen(Edit->Text, Edit->MaxLength) : 0;
}

// The control table comes first, so the address of this table is also that of its CONTROL_METHODS.
const POPUP_EDIT_METHODS gPopupEditMethods = {
    {
        PopupEditCreate, PopupEditDestroy, PopupEditInitialize, PopupEditDraw, PopupEditHandleAction,
        ControlBaseSetCallback, ControlStoreFocus, ControlBaseSetPosition, PopupEditSetDimensions,
        ControlBaseSetAttributes, ControlUnsupportedHeight,
    },
    PopupEditSetPasswordMode,
    PopupEditSetText,
};
