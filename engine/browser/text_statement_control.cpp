// The text control.
#include "engine/browser/text_statement_control.h"

#include "engine/browser/action_reader.h"
#include "engine/browser/text_control_family.h"
#include "engine/browser/text_screen_layout.h"
#include "engine/core/pool_memory.h"
#include "engine/core/wide_string.h"
#include "engine/forms/question_value.h"

namespace {

// Implements a read-only line with a prompt and a second text beside it. Initialization and every
// permitted draw fetch both strings from the opcode's ids, and TextSetTexts stores private copies
// that TextDestroy releases. Timer actions count down to the next refresh, and the control refuses
// the focus. The cast relies on the control having been created by TextCreate, which allocates the
// larger object.
TEXT_STATEMENT_CONTROL* AsText(CONTROL_OBJECT* Control) { return (TEXT_STATEMENT_CONTROL*)Control; }

EFI_STATUS CreateBaseOf(VOID** Object) { return ControlBaseCreate((CONTROL_OBJECT**)Object); }

EFI_STATUS TextCreate(CONTROL_OBJECT** Control) {
  return CreateDerivedObject((VOID**)Control, sizeof(TEXT_STATEMENT_CONTROL), CreateBaseOf, &gTextStatementMethods);
}

// The texts go first, because the base step may release the object that holds their pointers.
EFI_STATUS TextDestroy(CONTROL_OBJECT* Control, BOOLEAN FreeIt) {
  if (Control == nullptr) return EFI_SUCCESS;
  FreePoolAndClear(&AsText(Control)->Prompt);
  FreePoolAndClear(&AsText(Control)->Second);
  return ControlBaseDestroy(Control, FreeIt);
}

// A null text leaves the stored one as it is. Each copy is made before the old text is freed, so a
// failed allocation keeps the old one; if only the second copy fails, the new prompt stays.
EFI_STATUS TextSetTexts(CONTROL_OBJECT* Control, const CHAR16* Prompt, const CHAR16* Second) {
  if (Control == nullptr) return EFI_INVALID_PARAMETER;
  TEXT_STATEMENT_CONTROL* self = AsText(Control);
  if (Prompt != nullptr) {
    CHAR16* copy = DuplicateWideString(Prompt);
    if (copy == nullptr) return EFI_OUT_OF_RESOURCES;
    PoolFree(self->Prompt);
    self->Prompt = copy;
  }
  if (Second != nullptr) {
    CHAR16* copy = DuplicateWideString(Second);
    if (copy == nullptr) return EFI_OUT_OF_RESOURCES;
    PoolFree(self->Second);
    self->Second = copy;
  }
  return EFI_SUCCESS;
}

// Fetches both texts of the TEXT opcode again.
EFI_STATUS FetchTexts(CONTROL_OBJECT* Control) {
  const UINT8* opcode = ControlOpcode(&Control->ControlData);
  CHAR16* prompt = TextControlFetch(Control->ControlData.HiiHandle, QuestionRead16(opcode, kIfrTextPromptOffset));
  CHAR16* second = TextControlFetch(Control->ControlData.HiiHandle, QuestionRead16(opcode, kIfrTextSecondOffset));
  // Both strings must be there before either is replaced. TextSetTexts makes its own copies, so
  // the fetched ones are released here on success and failure alike.
  EFI_STATUS status = prompt != nullptr && second != nullptr ? TextSetTexts(Control, prompt, second) : EFI_OUT_OF_RESOURCES;
  PoolFree(prompt);
  PoolFree(second);
  return status;
}

EFI_STATUS TextInitialize(CONTROL_OBJECT* Control, const CONTROL_RECORD* Record) {
  if (Control == nullptr) return EFI_INVALID_PARAMETER;
  EFI_STATUS status = ControlBaseInitialize(Control, Record);
  if (EFI_ERROR(status)) return status;
  TEXT_STATEMENT_CONTROL* self = AsText(Control);
  UINT8 scheme[kColorSchemeEntries];
  ReadColorScheme(scheme);
  Control->Background = SchemeEntry(scheme, 1);
  Control->Foreground = kGrayedForeground;
  // Taken once per control, so a later change of the screen metrics does not move an existing
  // control.
  self->ValueColumn = (UINT16)gValueColumn;
  self->RefreshCounter = TextControlRefreshCount(Control);
  return FetchTexts(Control);
}

EFI_STATUS TextDraw(CONTROL_OBJECT* Control) {
  if (Control == nullptr) return EFI_INVALID_PARAMETER;
  TEXT_STATEMENT_CONTROL* self = AsText(Control);
  UINT8 foreground = Control->Foreground;
  // Works on a local foreground, so a color chosen for this draw does not stick to the control.
  // EFI_UNSUPPORTED means nothing is drawn; other results are handed back after drawing.
  EFI_STATUS look = TextControlDrawCondition(Control, &foreground);
  if (look == EFI_UNSUPPORTED) return look;
  EFI_STATUS status = FetchTexts(Control);
  if (EFI_ERROR(status)) return status;
  // Foreground in the low four bits, background in the high ones: 0x01 and 0x70 give 0x71.
  UINT8 attribute = (UINT8)((foreground & 0x0F) | (Control->Background & 0xF0));
  // The prompt may run up to the value column: with column 24 and left edge 3 it gets 21 columns.
  UINTN promptColumns = self->ValueColumn > Control->Left ? self->ValueColumn - Control->Left : self->ValueColumn;
  // Blanking first removes the rest of a longer text from an earlier draw.
  TextControlBlank(Control->Left, Control->Top, Control->Width, attribute);
  TextControlWrite(Control->Left, Control->Top, self->Prompt, promptColumns, attribute);
  INTN secondColumns = (INTN)Control->Width + Control->Left - self->ValueColumn - 2;
  // A narrow control leaves no room: width 20 at left 3 with column 24 gives 20 + 3 - 24 - 2 = -3.
  // Without this check the cast would turn that into a huge count.
  if (secondColumns > 0)
    TextControlWrite(Control->Left + self->ValueColumn, Control->Top, self->Second, (UINTN)secondColumns, attribute);
  TextControlMarkDirty(Control);
  return look;
}

EFI_STATUS TextHandleAction(CONTROL_OBJECT* Control, ACTION_READER* Reader) {
  if (Control == nullptr || Reader == nullptr) return EFI_INVALID_PARAMETER;
  if (Reader->Action.Kind != ACTION_KIND_TIMER || TextControlRefreshCount(Control) == 0) return EFI_UNSUPPORTED;
  TEXT_STATEMENT_CONTROL* self = AsText(Control);
  // With a count of 3, two timer actions lower the counter to 1 and report EFI_UNSUPPORTED; the
  // third restarts it at 3 and reports success. With a count of 1 each timer action succeeds.
  if (self->RefreshCounter > 1) {
    --self->RefreshCounter;
    return EFI_UNSUPPORTED;
  }
  self->RefreshCounter = TextControlRefreshCount(Control);
  return EFI_SUCCESS;
}

// Refuses whatever the flag says, so a text line does not become the focused control.
EFI_STATUS TextNoFocus(CONTROL_OBJECT*, BOOLEAN) { return EFI_UNSUPPORTED; }

}  // namespace

const TEXT_STATEMENT_METHODS gTextStatementMethods = {
    {TextCreate, TextDestroy, TextInitialize, TextDraw, TextHandleAction, ControlBaseSetCallback, TextNoFocus,
     ControlBaseSetPosition, ControlBaseSetDimensions, ControlBaseSetAttributes, ControlBaseGetControlHeight},
    TextSetTexts,
};
