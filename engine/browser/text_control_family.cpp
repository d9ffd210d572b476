// The shared parts of the question controls.
#include "engine/browser/text_control_family.h"

#include "engine/browser/engine_application.h"
#include "engine/browser/message_box.h"
#include "engine/browser/popup_base.h"
#include "engine/browser/popup_edit.h"
#include "engine/browser/popup_reader.h"
#include "engine/core/hii_utilities.h"
#include "engine/core/pool_memory.h"
#include "engine/core/wide_string.h"
#include "engine/forms/driver_callbacks.h"
#include "engine/forms/question_conditions.h"
#include "engine/forms/question_value.h"
#include "engine/forms/question_value_storage.h"
#include "engine/post/text_screen_buffer.h"
#include "engine/post/text_screen_writer.h"

// Gives the question controls of a page their common behaviour: what the conditions allow to be
// drawn, clipped strings, focus, the refresh countdown, input mapping and the commit of a value.
// An action passes the input test and becomes an action code, a modal edit can collect new text,
// and the commit hands the value to the control's callback before the driver's callback runs. The
// state lies in the control object and in counters the caller owns. Strings returned from here are
// pool copies that the caller frees.
EFI_STATUS TextControlDrawCondition(CONTROL_OBJECT* Control, UINT8* Foreground) {
  UINT8 condition = ControlEvalConditions(&Control->ControlData);
  if (condition == kConditionShown) return EFI_SUCCESS;
  if (condition != kConditionGrayedOut) return EFI_UNSUPPORTED;
  if (Foreground != nullptr) *Foreground = kGrayedForeground;
  return kDrawGrayed;
}

CHAR16* TextControlFetch(UINT64 HiiHandle, EFI_STRING_ID Id) {
  // Id 0 means no string, so no lookup is made. The fallback is a pool copy and not the literal,
  // so the caller can free either result in the same way.
  CHAR16* text = Id != 0 ? HiiFetchString((EFI_HII_HANDLE)(UINTN)HiiHandle, Id, nullptr) : nullptr;
  if (text != nullptr) return text;
  return DuplicateWideString(u" ");
}

VOID TextControlWrite(UINTN Column, UINTN Row, const CHAR16* Text, UINTN Columns, UINT8 Attribute) {
  if (Text == nullptr || Columns == 0) return;
  PopupWriteClipped(Column, Row, Text, Columns, Attribute);
}

VOID TextControlBlank(UINTN Column, UINTN Row, UINTN Columns, UINT8 Attribute) {
  for (UINTN i = 0; i < Columns; ++i) PopupPutCell(Column + i, Row, u' ', Attribute);
}

EFI_STATUS TextControlDrawPrompt(CONTROL_OBJECT* Control, EFI_STRING_ID Id, UINTN Columns, UINT8 Attribute) {
  CHAR16* prompt = TextControlFetch(Control->ControlData.HiiHandle, Id);
  if (prompt == nullptr) return EFI_NOT_FOUND;
  // Blanking comes first because a prompt shorter than Columns would otherwise leave old
  // characters behind it.
  TextControlBlank(Control->Left, Control->Top, Columns, Attribute);
  TextControlWrite(Control->Left, Control->Top, prompt, Columns, Attribute);
  PoolFree(prompt);
  return EFI_SUCCESS;
}

CHAR16* TextControlCutValue(const CHAR16* Text, UINTN Columns, UINTN Limit) {
  if (Text == nullptr) return nullptr;
  // The test and the cut use different widths. With Limit 20 and Columns 18, a text of 19 columns
  // is copied whole, while one of 21 is cut to 18.
  if (TextDisplayColumns(Text) <= Limit) return DuplicateWideString(Text);
  return PopupCutWithEllipsis(Text, Columns);
}

VOID TextControlMarkDirty(const CONTROL_OBJECT* Control) {
  // A height of 0 counts as one row, since the last row is inclusive and would otherwise lie above
  // the first. Top 5 with height 2 marks rows 5 to 6.
  UINTN rows = Control->Height != 0 ? Control->Height : 1;
  MarkTextRowsDirty(Control->Top, Control->Top + rows - 1);
}

VOID TextControlTakeRowColours(CONTROL_OBJECT* Control, const UINT8* Scheme, QUESTION_COLOURS* Colours) {
  Colours->FocusedForeground = SchemeEntry(Scheme, 6);
  Colours->FocusedBackground = SchemeEntry(Scheme, 5);
  Colours->UnfocusedForeground = SchemeEntry(Scheme, 8);
  Colours->UnfocusedBackground = SchemeEntry(Scheme, 7);
  Control->Foreground = Colours->UnfocusedForeground;
  Control->Background = Colours->UnfocusedBackground;
}

EFI_STRING_ID TextControlHelpId(const CONTROL_OBJECT* Control) {
  if (Control->ControlData.HelpStringId != 0) return Control->ControlData.HelpStringId;
  const UINT8* opcode = ControlOpcode(&Control->ControlData);
  return opcode != nullptr ? QuestionHelpToken(opcode) : 0;
}

UINT8 TextControlRefreshCount(const CONTROL_OBJECT* Control) {
  return (UINT8)((Control->ControlData.Flags & CONTROL_FLAG_REFRESH_MASK) >> CONTROL_FLAG_REFRESH_SHIFT);
}

BOOLEAN TextControlRefreshTick(CONTROL_OBJECT* Control, UINT8* Counter) {
  UINT8 count = TextControlRefreshCount(Control);
  // The counter is left as it is during an edit, so the countdown goes on from the same value
  // afterwards.
  if (count == 0 || PageHasControlInEdit()) return FALSE;
  // A counter of 0 or 1 fires at once. With a count of 3 and a counter starting at 0, the first
  // tick fires and loads 3, the next two lower it to 1, and the fourth fires again.
  if (*Counter > 1) {
    --*Counter;
    return FALSE;
  }
  *Counter = count;
  return TRUE;
}

EFI_STATUS TextControlRefreshValueTick(CONTROL_OBJECT* Control, UINT8* Counter) {
  if (Control->Editing || !TextControlRefreshTick(Control, Counter)) return EFI_UNSUPPORTED;
  ControlRefreshValue(&Control->ControlData);
  return EFI_SUCCESS;
}

EFI_STATUS TextControlTakeFocus(CONTROL_OBJECT* Control, BOOLEAN Focus, BOOLEAN* Changed) {
  *Changed = FALSE;
  // Conditions are tested just for taking the focus, so a control that became grayed while focused
  // can still give it up.
  if (Focus && ControlEvalConditions(&Control->ControlData) != kConditionShown) return EFI_UNSUPPORTED;
  if (Focus && Control->Focused) return EFI_SUCCESS;
  Control->Focused = Focus ? 1 : 0;
  *Changed = TRUE;
  return EFI_SUCCESS;
}

BOOLEAN TextControlTakesInput(const CONTROL_OBJECT* Control) {
  return Control->Focused && (Control->ControlData.Flags & CONTROL_FLAG_READ_ONLY) == 0;
}

BOOLEAN TextControlClickInside(const CONTROL_OBJECT* Control, const ACTION_READER* Reader) {
  if (Reader->Action.Kind != ACTION_KIND_POINTER) return FALSE;
  UINT32 row = Reader->Action.Data.Pointer.Row, column = Reader->Action.Data.Pointer.Column;
  // A size of 0 counts as one cell, and the far edges are exclusive: Left 10 with width 5 takes
  // columns 10 to 14.
  UINTN width = Control->Width != 0 ? Control->Width : 1, height = Control->Height != 0 ? Control->Height : 1;
  return column >= Control->Left && column < Control->Left + width && row >= Control->Top && row < Control->Top + height;
}

UINT32 TextControlActionCode(CONTROL_OBJECT* Control, ACTION_READER* Reader) {
  if (Reader == nullptr) return ACTION_NONE;
  // A key has no position, so it passes without the inside test that a click needs.
  if (Reader->Action.Kind == ACTION_KIND_KEY) return ActionReaderKeyCode(Reader);
  if (Reader->Action.Kind == ACTION_KIND_POINTER && TextControlClickInside(Control, Reader))
    return ActionReaderClickCode(Reader);
  return ACTION_NONE;
}

EFI_STATUS TextControlInvokeDriver(CONTROL_OBJECT* Control) {
  if ((Control->ControlData.Flags & CONTROL_FLAG_CALLBACK) == 0) return EFI_SUCCESS;
  EFI_STATUS status = ControlInvokeCallback(&Control->ControlData, Control->ControlData.QuestionId, kEngineActionChange);
  // A driver answers EFI_UNSUPPORTED for an action it does not handle, which must not make the
  // commit fail.
  return status == EFI_UNSUPPORTED ? EFI_SUCCESS : status;
}

EFI_STATUS TextControlCommitValue(CONTROL_OBJECT* Control, VOID* Value, UINTN Width) {
  const UINT8* opcode = ControlOpcode(&Control->ControlData);
  CALLBACK_DATA_VALUE* data = (CALLBACK_DATA_VALUE*)Control->CallbackData;
  // The old value is kept before the callback below gets the new one; afterwards it could already
  // be overwritten.
  ControlSaveOldValue(&Control->ControlData);
  // The callback data is an untyped pointer, so its kind is checked before the value fields are
  // filled. Without value data the control's callback is skipped and the driver step still runs.
  if (data != nullptr && data->Header.Kind == CALLBACK_KIND_VALUE) {
    data->VariableIndex = Control->ControlData.VariableIndex;
    data->Offset = ControlVarOffset(&Control->ControlData);
    data->Width = (UINT32)(Width != 0 ? Width : (opcode != nullptr ? QuestionValueWidth(opcode) : 0));
    // This stores the caller's pointer, not a copy, so Value must stay valid while the callback
    // runs.
    data->Value = Value;
    if (Control->Callback != nullptr) Control->Callback(Control->CallbackContainer, Control, data);
  }
  return TextControlInvokeDriver(Control);
}

namespace {

// Links the edit's callback to the loop that waits for it: Done ends the loop and Entered tells an
// accepted text from a cancelled one. It lives on the stack of TextControlRunEdit, so the edit
// must not outlast that call.
struct EDIT_RESULT {
  CALLBACK_DATA_VALUE Data;
  BOOLEAN Done;
  BOOLEAN Entered;
};

EFI_STATUS EditCallback(VOID* Container, CONTROL_OBJECT*, VOID* Data) {
  EDIT_RESULT* result = (EDIT_RESULT*)Container;
  result->Done = TRUE;
  result->Entered = Data != nullptr;
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS TextControlRunEdit(const CONTROL_RECORD* Record, const CHAR16* Text, BOOLEAN Password, CHAR16** Entered) {
  if (Record == nullptr || Entered == nullptr) return EFI_INVALID_PARAMETER;
  *Entered = nullptr;
  // The loop below ends only when the edit calls back, which takes a key, so it is not entered
  // without key input.
  if (!PopupKeyInputPresent()) return EFI_ABORTED;
  BOOLEAN ownReader = FALSE;
  // A reader that already exists is shared. ownReader records whether one was acquired here, so
  // the release at the end leaves a shared reader alone.
  if (TextActionReader() == nullptr && EFI_ERROR(PopupReaderAcquire(&ownReader))) return EFI_OUT_OF_RESOURCES;
  ACTION_READER* reader = TextActionReader();
  CONTROL_OBJECT* edit = nullptr;
  EFI_STATUS status = PopupEditCreate(&edit);
  if (!EFI_ERROR(status)) {
    PopupEditSetText(edit, Text);
    PopupEditSetPasswordMode(edit, Password);
    status = edit->Methods->Initialize(edit, Record);
  }
  EDIT_RESULT result = {};
  result.Data.Header.Kind = CALLBACK_KIND_VALUE;
  result.Data.Header.Size = sizeof(CALLBACK_DATA_VALUE);
  if (!EFI_ERROR(status)) {
    edit->Methods->SetCallback(edit, &result, EditCallback, &result.Data);
    while (!result.Done) {
      if (PopupDrawAndRead(edit, reader)) edit->Methods->HandleAction(edit, reader);
    }
    // The key that closed the edit may still be pending; clearing it keeps the page from acting on
    // it a second time.
    if (reader->Action.Kind != ACTION_KIND_NONE) ActionReaderClearAction(reader);
    if (result.Entered) {
      // The text is copied while the edit still exists, because it is destroyed below. An empty
      // entry becomes an empty string, so null is left to mean cancelled or failed.
      POPUP_EDIT_OBJECT* popup = (POPUP_EDIT_OBJECT*)edit;
      *Entered = DuplicateWideString(popup->Text != nullptr ? popup->Text : u"");
      status = *Entered != nullptr ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
    } else {
      status = EFI_ABORTED;
    }
  }
  if (edit != nullptr) edit->Methods->Destroy(edit, TRUE);
  PopupReaderRelease(ownReader);
  return status;
}

UINT8 TextControlMessage(EFI_STRING_ID Title, EFI_STRING_ID Message, UINT8 BoxType) {
  MESSAGE_TEMPLATE message = {Title, kMessageTemplateEngineHandle, Message};
  return RunMessageBox(&message, BoxType);
}

VOID TextControlWipe(CHAR16** Text, UINTN Count) {
  if (Text == nullptr || *Text == nullptr) return;
  // The characters are zeroed before the free because freeing does not promise to clear them.
  // Count bounds the search for the terminator.
  MemZero(*Text, WideStrnLen(*Text, Count) * sizeof(CHAR16));
  FreePoolAndClear(Text);
}
