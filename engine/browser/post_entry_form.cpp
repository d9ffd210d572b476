// The POST entry form: a frame of pop-up edit fields with prompts, driven
// from the keyboard (see engine/post/post_popups.h).
#include "engine/browser/engine_application.h"
#include "engine/browser/message_body.h"
#include "engine/browser/popup_edit.h"
#include "engine/browser/popup_reader.h"
#include "engine/core/driver_globals.h"
#include "engine/core/engine_hooks.h"
#include "engine/core/hii_utilities.h"
#include "engine/core/pool_memory.h"
#include "engine/core/wide_string.h"
#include "engine/post/post_popups.h"
#include "engine/post/text_screen_flush.h"
#include "engine/post/text_screen_writer.h"

namespace {

// Shows a framed form of edit fields and copies the typed texts back to the caller when the form
// is accepted. ShowPostEntryForm builds the frame, then the fields, then the layout, and runs a
// keyboard loop before releasing it all. The controls are described by small IFR opcodes assembled
// in memory, and the ENTRY_FORM on the stack ties together the controls, opcodes and records. The
// order matters: fields take their colours from the frame, and the layout needs the prompt widths
// measured while the fields are built.
constexpr UINT8 kFocusedAttribute = 0x0F;

// Fields, Opcodes and Records are pool arrays with Count entries each, freed by ReleaseForm, while
// Caller stays the caller's array. The edits point at FieldMethods inside this struct, so it must
// neither move nor go away before they are destroyed.
struct ENTRY_FORM {
  CONTROL_OBJECT* Frame;
  CONTROL_OBJECT** Fields;
  UINT8 (*Opcodes)[kIfrStringLength];
  CONTROL_RECORD* Records;
  POST_ENTRY_FIELD* Caller;
  UINT16 Count;
  UINT8 FrameOpcode[kIfrSubtitleLength];
  CONTROL_METHODS FieldMethods;  // the edit's table with the field drawer
  UINTN PromptColumns;
  UINTN LargestMax;
  UINTN FieldOffset;
  POST_ENTRY_VALIDATE Validate;
};

CONTROL_RECORD Record(EFI_HII_HANDLE Handle, const VOID* Opcode) {
  CONTROL_RECORD record = {};
  record.HiiHandle = (UINT64)(UINTN)Handle;
  record.Type = (UINT16)ControlType::String;
  record.Flags = CONTROL_FLAG_PARSED;
  record.Opcode = (UINT64)(UINTN)Opcode;
  return record;
}

// Discards what a field reports, because RunEntryFormLoop decides from the key code itself when to
// move on or finish.
EFI_STATUS IgnoreCallback(VOID*, CONTROL_OBJECT*, VOID*) { return EFI_SUCCESS; }

// The field drawer: the prompt left of the field, the brackets, and the
// text (masked in a password field), highlighted while focused.
EFI_STATUS DrawEntryField(CONTROL_OBJECT* Control) {
  POPUP_EDIT_OBJECT* edit = (POPUP_EDIT_OBJECT*)Control;
  UINT8 foreground = Control->Focused ? kFocusedAttribute : Control->Foreground;
  UINT8 attribute = (UINT8)((foreground & 0x0F) | Control->Background);
  UINTN promptColumns = TextDisplayColumns(edit->Popup.Title);
  // The test keeps the unsigned subtraction from wrapping. With Left 30 and a prompt of 10
  // columns, the prompt fills columns 18 to 27 and two blank columns precede the bracket.
  if (edit->Popup.Title != nullptr && Control->Left >= promptColumns + 2)
    PopupWriteClipped(Control->Left - promptColumns - 2, Control->Top, edit->Popup.Title, promptColumns, attribute);
  PopupWriteClipped(Control->Left, Control->Top, u"[", 1, attribute);
  PopupWriteClipped(Control->Left + edit->MaxLength + 1u, Control->Top, u"]", 1, attribute);
  UINT8 blank = Control->Focused ? attribute : (UINT8)(Control->Foreground | Control->Background);
  // Blanking the whole field first removes characters left from a longer text, for example after
  // Backspace.
  for (UINTN i = 0; i < edit->MaxLength; ++i) PopupPutCell(Control->Left + 1u + i, Control->Top, u' ', blank);
  UINTN length = PopupEditLength(edit);
  CHAR16* shown = (CHAR16*)PoolAllocZeroed((length + 1) * sizeof(CHAR16));
  if (shown == nullptr) return EFI_OUT_OF_RESOURCES;
  for (UINTN i = 0; i < length; ++i) shown[i] = edit->PasswordMode ? edit->MaskChar : edit->Text[i];
  PopupWriteClipped(Control->Left + 1u, Control->Top, shown, edit->MaxLength,
                    Control->Focused ? kFocusedAttribute | Control->Background : Control->Foreground | Control->Background);
  MemZero(shown, (length + 1) * sizeof(CHAR16));
  PoolFree(shown);
  MarkTextRowsDirty(Control->Top, Control->Top);
  return EFI_SUCCESS;
}

// Only ASCII digits and letters count for the built-in classes; an unknown class accepts any
// character. The callback class passes the field's text as it stands before the character is
// added, and accepts everything when no callback was given.
BOOLEAN ClassAccepts(ENTRY_FORM* Form, UINT16 Field, CHAR16 Character) {
  BOOLEAN digit = Character >= u'0' && Character <= u'9';
  BOOLEAN letter = (Character >= u'A' && Character <= u'Z') || (Character >= u'a' && Character <= u'z');
  switch (Form->Caller[Field].CharacterClass) {
    case POST_ENTRY_DIGITS: return digit;
    case POST_ENTRY_LETTERS: return letter;
    case POST_ENTRY_LETTERS_AND_DIGITS: return digit || letter;
    case POST_ENTRY_BY_CALLBACK: {
      if (Form->Validate == nullptr) return TRUE;
      POPUP_EDIT_OBJECT* edit = (POPUP_EDIT_OBJECT*)Form->Fields[Field];
      return Form->Validate(Field, Character, edit->Text) != 0;
    }
    default: return TRUE;
  }
}

// The cursor goes just after the last character: Left 30 and length 3 give column 34, since column
// 30 holds the bracket. In a full field that column is the closing bracket, so the cursor is
// hidden.
VOID PlaceCursor(POPUP_EDIT_OBJECT* Edit) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = gST->ConOut;
  CONTROL_OBJECT& c = Edit->Popup.Control;
  UINTN length = PopupEditLength(Edit);
  out->SetAttribute(out, c.Foreground | c.Background);
  out->SetCursorPosition(out, c.Left + length + 1, c.Top);
  out->EnableCursor(out, length < Edit->MaxLength);
}

// 0 accepted, 1 escaped.
EFI_STATUS RunEntryFormLoop(ENTRY_FORM* Form, UINT8* Result) {
  BOOLEAN made = FALSE;
  EFI_STATUS status = PopupReaderAcquire(&made);
  if (EFI_ERROR(status)) return status;
  ACTION_READER* reader = gPopupActionReader;
  CONTROL_OBJECT* frame = Form->Frame;
  // LayOut sets only the frame's width and height. Left and Top are read after this first draw, so
  // it must stay ahead of the placement loop.
  frame->Methods->Draw(frame);
  for (UINT16 i = 0; i < Form->Count; ++i) {
    CONTROL_OBJECT* field = Form->Fields[i];
    field->Left = (UINT16)(frame->Left + Form->FieldOffset);
    // The extra 1 skips the frame's top row: with Top 10 the first two fields land on rows 11 and
    // 12.
    field->Top = (UINT16)(frame->Top + 1 + i);
    field->Height = 1;
  }
  UINT16 current = 0;
  *Result = 0xFF;
  while (*Result == 0xFF) {
    if (reader->Action.Kind != ACTION_KIND_NONE) ActionReaderClearAction(reader);
    for (UINT16 i = 0; i < Form->Count; ++i) Form->Fields[i]->Focused = i == current;
    // The frame is drawn before the fields because they lie inside its area and would be painted
    // over otherwise.
    frame->Methods->Draw(frame);
    for (UINT16 i = 0; i < Form->Count; ++i) Form->Fields[i]->Methods->Draw(Form->Fields[i]);
    // The range runs from two rows above the frame to the row just below it: Top 10 and height 4
    // give rows 8 to 14. A Top under 2 starts at row 0 instead of wrapping.
    MarkTextRowsDirty(frame->Top >= 2 ? frame->Top - 2u : 0, (UINTN)frame->Top + frame->Height);
    FlushScreenBuffer();
    PlaceCursor((POPUP_EDIT_OBJECT*)Form->Fields[current]);
    if (EFI_ERROR(ActionReaderGetAction(reader))) continue;
    if (reader->Action.Kind != ACTION_KIND_KEY) continue;
    UINT32 code = ActionReaderKeyCode(reader);
    CHAR16 character = reader->Action.Data.Key.Key.UnicodeChar;
    // Each continue here goes back to the while condition, so Escape ends the loop without the key
    // reaching a field. Up on the first field and Down or Tab on the last leave the focus where it
    // is.
    switch (code) {
      case ACTION_UP:
        if (current > 0) --current;
        continue;
      case ACTION_DOWN:
      case ACTION_TAB:
        if (current + 1u < Form->Count) ++current;
        continue;
      case ACTION_HOME:
        current = 0;
        continue;
      case ACTION_END:
        current = (UINT16)(Form->Count - 1);
        continue;
      case ACTION_ESCAPE:
        *Result = 1;
        continue;
      default:
        break;
    }
    // Every character a field could take is tested against its class;
    // Backspace and Enter always reach the field.
    BOOLEAN tested = character >= 0x20 && code != ACTION_BACKSPACE && code != ACTION_ENTER;
    CONTROL_OBJECT* field = Form->Fields[current];
    for (UINT16 i = 0; i < Form->Count; ++i) Form->Fields[i]->Focused = i == current;
    if (!tested || ClassAccepts(Form, current, character)) field->Methods->HandleAction(field, reader);
    PlaceCursor((POPUP_EDIT_OBJECT*)field);
    // The field has already handled Enter by now. In a form of three fields, Enter moves from 0 to
    // 1 to 2, and a further Enter on the last one accepts the form.
    if (code == ACTION_ENTER) {
      if (current + 1u < Form->Count) ++current;
      else *Result = 0;
    }
  }
  PopupReaderRelease(made);
  return EFI_SUCCESS;
}

// Copes with a form that was only partly built, skipping a missing array, field or frame. The
// controls are destroyed before the opcodes and records they were initialized from are freed.
VOID ReleaseForm(ENTRY_FORM* Form) {
  for (UINT16 i = 0; Form->Fields != nullptr && i < Form->Count; ++i)
    if (Form->Fields[i] != nullptr) Form->Fields[i]->Methods->Destroy(Form->Fields[i], TRUE);
  if (Form->Frame != nullptr) Form->Frame->Methods->Destroy(Form->Frame, TRUE);
  FreePoolAndClear(&Form->Fields);
  FreePoolAndClear(&Form->Opcodes);
  FreePoolAndClear(&Form->Records);
}

// On failure it returns at once and leaves whatever was made in Form for ReleaseForm to clean up.
EFI_STATUS BuildFields(ENTRY_FORM* Form, EFI_HII_HANDLE HiiHandle) {
  Form->Fields = (CONTROL_OBJECT**)PoolAllocZeroed(Form->Count * sizeof(CONTROL_OBJECT*));
  Form->Opcodes = (UINT8(*)[kIfrStringLength])PoolAllocZeroed(Form->Count * kIfrStringLength);
  Form->Records = (CONTROL_RECORD*)PoolAllocZeroed(Form->Count * sizeof(CONTROL_RECORD));
  if (Form->Fields == nullptr || Form->Opcodes == nullptr || Form->Records == nullptr) return EFI_OUT_OF_RESOURCES;
  // Working on a copy of the method table changes the drawing for this form's fields without
  // touching other edits.
  MemCopy(&Form->FieldMethods, &gPopupEditMethods.Control, sizeof(CONTROL_METHODS));
  Form->FieldMethods.Draw = DrawEntryField;
  for (UINT16 i = 0; i < Form->Count; ++i) {
    const POST_ENTRY_FIELD& f = Form->Caller[i];
    UINT8* opcode = Form->Opcodes[i];
    opcode[0] = kIfrStringOpcode;
    opcode[1] = (UINT8)kIfrStringLength;
    // The prompt id is stored low byte first, so 0x1234 becomes 0x34, 0x12. Bytes not set here
    // stay zero from the allocation.
    opcode[kIfrStringPromptOffset] = (UINT8)f.PromptId;
    opcode[kIfrStringPromptOffset + 1] = (UINT8)(f.PromptId >> 8);
    opcode[kIfrStringMaxSizeOffset] = f.MaxLength;
    Form->Records[i] = Record(HiiHandle, opcode);
    EFI_STATUS status = PopupEditCreate(&Form->Fields[i]);
    if (EFI_ERROR(status)) return status;
    CONTROL_OBJECT* edit = Form->Fields[i];
    PopupEditSetText(edit, f.Text);
    PopupEditSetPasswordMode(edit, f.Password != 0);
    status = edit->Methods->Initialize(edit, &Form->Records[i]);
    if (EFI_ERROR(status)) return status;
    edit->Methods->SetCallback(edit, nullptr, IgnoreCallback, nullptr);
    // The table is swapped after Initialize and SetCallback have run through the edit's own one.
    // From here on, calls such as Draw, HandleAction and Destroy go through the copy in Form.
    edit->Methods = &Form->FieldMethods;
    // The fields draw in the frame's colours.
    edit->Foreground = Form->Frame->Foreground;
    edit->Background = Form->Frame->Background;
    UINTN columns = TextDisplayColumns(((POPUP_EDIT_OBJECT*)edit)->Popup.Title);
    if (columns > Form->PromptColumns) Form->PromptColumns = columns;
    if (f.MaxLength > Form->LargestMax) Form->LargestMax = f.MaxLength;
  }
  return EFI_SUCCESS;
}

EFI_STATUS BuildFrame(ENTRY_FORM* Form, EFI_HII_HANDLE HiiHandle, EFI_STRING_ID Title) {
  EFI_STATUS status = PopupBaseCreate(&Form->Frame);
  if (EFI_ERROR(status)) return status;
  Form->FrameOpcode[0] = kIfrSubtitleOpcode;
  Form->FrameOpcode[1] = kIfrSubtitleLength;
  Form->FrameOpcode[2] = (UINT8)Title;
  Form->FrameOpcode[3] = (UINT8)(Title >> 8);
  CONTROL_RECORD record = Record(HiiHandle, Form->FrameOpcode);
  status = Form->Frame->Methods->Initialize(Form->Frame, &record);
  if (EFI_ERROR(status)) return status;
  PopupSchemeColours(Form->Frame);
  POPUP_OBJECT* popup = (POPUP_OBJECT*)Form->Frame;
  popup->Shadow = 1;
  // A title is required: the id 0xFFFF or a string that cannot be fetched makes the form fail with
  // EFI_UNSUPPORTED.
  popup->Title = Title != 0xFFFF ? HiiFetchString(HiiHandle, Title, nullptr) : nullptr;
  return popup->Title != nullptr ? EFI_SUCCESS : EFI_UNSUPPORTED;
}

// The frame's size and the column of the fields; EFI_UNSUPPORTED when the
// form does not fit on the screen.
EFI_STATUS LayOut(ENTRY_FORM* Form) {
  POPUP_OBJECT* popup = (POPUP_OBJECT*)Form->Frame;
  // A prompt of 10 and a maximum of 8 give width 30 and field offset 16. The prompt then starts at
  // column 4 and the closing bracket is at 25, leaving four columns on either side.
  UINTN width = Form->PromptColumns + Form->LargestMax + 12;
  UINTN titleColumns = TextDisplayColumns(popup->Title);
  if (titleColumns > width) {
    width = titleColumns + 8;
    // Centres prompt and field under a wide title. With a title of 40 columns and the same prompt
    // and maximum, the width is 48 and the offset 10 + 28 / 2 = 24.
    Form->FieldOffset = Form->PromptColumns + (width - Form->LargestMax - Form->PromptColumns - 2) / 2;
  } else {
    Form->FieldOffset = Form->PromptColumns + 6;
  }
  UINTN height = Form->Count + 2u;
  UINTN columns = TextScreenColumns(), rows = TextScreenRows();
  // The tests against 2 come first so that the subtractions cannot wrap. An 80 by 25 screen allows
  // a width of 78 and a height of 23, which is 21 fields.
  if (columns < 2 || rows < 2 || width > columns - 2 || height > rows - 2) return EFI_UNSUPPORTED;
  Form->Frame->Width = (UINT16)width;
  Form->Frame->Height = (UINT16)height;
  for (UINT16 i = 0; i < Form->Count; ++i) Form->Fields[i]->Width = (UINT16)(Form->Caller[i].MaxLength + 1u);
  return EFI_SUCCESS;
}

}  // namespace

// The caller's texts are the initial contents and are overwritten only when the form is accepted;
// Escape leaves them alone and returns EFI_ABORTED. Each Text buffer needs room for the accepted
// characters and a terminating null.
EFI_STATUS ShowPostEntryForm(EFI_HII_HANDLE HiiHandle, EFI_STRING_ID Title, POST_ENTRY_FIELD* Fields,
                             UINT16 FieldCount, POST_ENTRY_VALIDATE Validate) {
  if (HiiHandle == nullptr) return EFI_UNSUPPORTED;
  if (Fields == nullptr || FieldCount == 0) return EFI_INVALID_PARAMETER;
  for (UINT16 i = 0; i < FieldCount; ++i)
    if (Fields[i].Text == nullptr || Fields[i].MaxLength == 0) return EFI_INVALID_PARAMETER;
  if (gST == nullptr || gST->ConOut == nullptr) return EFI_NOT_READY;
  BOOLEAN cursorVisible = gST->ConOut->Mode != nullptr && gST->ConOut->Mode->CursorVisible;
  // Starting from all zeros lets ReleaseForm run whichever build step fails.
  ENTRY_FORM form = {};
  form.Caller = Fields;
  form.Count = FieldCount;
  form.Validate = Validate;
  EFI_STATUS status = BuildFrame(&form, HiiHandle, Title);
  if (!EFI_ERROR(status)) status = BuildFields(&form, HiiHandle);
  if (!EFI_ERROR(status)) status = LayOut(&form);
  UINT8 result = 1;
  if (!EFI_ERROR(status)) {
    status = RunEntryFormLoop(&form, &result);
    // The loop turns the cursor on and off, so the state saved at the start is put back even if
    // the loop failed.
    gST->ConOut->EnableCursor(gST->ConOut, cursorVisible);
  }
  if (!EFI_ERROR(status) && result == 0) {
    for (UINT16 i = 0; i < FieldCount; ++i) {
      POPUP_EDIT_OBJECT* edit = (POPUP_EDIT_OBJECT*)form.Fields[i];
      UINTN length = PopupEditLength(edit);
      // The copy must come before ReleaseForm, which destroys the edits holding the text.
      MemCopy(Fields[i].Text, edit->Text, length * sizeof(CHAR16));
      Fields[i].Text[length] = 0;
    }
  }
  ReleaseForm(&form);
  // Marking all rows after the release makes the flush cover the area the form occupied. The check
  // on gTextRows avoids 0 - 1 when there is no text screen.
  if (gTextRows != 0) MarkTextRowsDirty(0, gTextRows - 1);
  FlushScreenBuffer();
  if (EFI_ERROR(status)) return status;
  return result == 0 ? EFI_SUCCESS : EFI_ABORTED;
}
