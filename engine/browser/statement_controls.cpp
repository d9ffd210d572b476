// The label, action and reset controls.
#include "engine/browser/statement_controls.h"

#include "engine/browser/action_reader.h"
#include "engine/browser/text_control_family.h"
#include "engine/core/pool_memory.h"
#include "engine/forms/driver_callbacks.h"
#include "engine/forms/question_conditions.h"
#include "engine/forms/question_value.h"
#include "engine/forms/question_value_storage.h"
#include "engine/forms/setup_session_flags.h"
#include "uefi/hii/ifr.h"

namespace {

// Implements three controls that share one structure, one colour setup and one drawing routine,
// and differ in their method tables and in what they do on an action. Initialization runs the base
// step first, then takes the help id and colours that drawing later chooses from by focus. The
// action handlers return EFI_UNSUPPORTED for input they do not take. The action control also
// counts timer actions down in RefreshCounter and may call its driver when the count runs out.
constexpr UINT8 kSuppressIfRefreshValue = 11;

// The cast holds because CONTROL_OBJECT is the first member and the create functions below ask for
// the size of the whole STATEMENT_CONTROL.
STATEMENT_CONTROL* AsStatement(CONTROL_OBJECT* Control) { return (STATEMENT_CONTROL*)Control; }

// Adapts ControlBaseCreate to the VOID** signature that CreateDerivedObject expects.
EFI_STATUS CreateBaseOf(VOID** Object) { return ControlBaseCreate((CONTROL_OBJECT**)Object); }

EFI_STATUS LabelCreate(CONTROL_OBJECT** Control) {
  return CreateDerivedObject((VOID**)Control, sizeof(STATEMENT_CONTROL), CreateBaseOf, &gLabelControlMethods);
}
// The table given here also marks the control's type: QuestionStatementInitialize compares against
// it.
EFI_STATUS ActionCreate(CONTROL_OBJECT** Control) {
  return CreateDerivedObject((VOID**)Control, sizeof(STATEMENT_CONTROL), CreateBaseOf, &gActionControlMethods);
}
EFI_STATUS ResetCreate(CONTROL_OBJECT** Control) {
  return CreateDerivedObject((VOID**)Control, sizeof(STATEMENT_CONTROL), CreateBaseOf, &gResetControlMethods);
}

// The plain pair goes into the base object and the focused pair into the derived part;
// DrawPromptRow picks between them.
VOID TakeColours(STATEMENT_CONTROL* Self) {
  UINT8 scheme[kColorSchemeEntries];
  ReadColorScheme(scheme);
  Self->FocusedBackground = SchemeEntry(scheme, 5);
  Self->FocusedForeground = SchemeEntry(scheme, 6);
  Self->Control.Background = SchemeEntry(scheme, 7);
  Self->Control.Foreground = SchemeEntry(scheme, 8);
}

// The base step must come first, because the opcode is then read from the control's own record.
EFI_STATUS LabelInitialize(CONTROL_OBJECT* Control, const CONTROL_RECORD* Record) {
  if (Control == nullptr) return EFI_INVALID_PARAMETER;
  EFI_STATUS status = ControlBaseInitialize(Control, Record);
  if (EFI_ERROR(status)) return status;
  const UINT8* opcode = ControlOpcode(&Control->ControlData);
  // A label's opcode is read directly: after the two-byte opcode header come the prompt token at
  // offset 2 and the help token at offset 4.
  AsStatement(Control)->HelpId = QuestionRead16(opcode, 4);
  TakeColours(AsStatement(Control));
  return EFI_SUCCESS;
}

// Serves both the action and the reset control.
EFI_STATUS QuestionStatementInitialize(CONTROL_OBJECT* Control, const CONTROL_RECORD* Record) {
  if (Control == nullptr) return EFI_INVALID_PARAMETER;
  EFI_STATUS status = ControlBaseInitialize(Control, Record);
  if (EFI_ERROR(status)) return status;
  STATEMENT_CONTROL* self = AsStatement(Control);
  self->HelpId = TextControlHelpId(Control);
  // Only the action control handles timer actions, so the reset control takes no refresh count.
  if (Control->Methods == &gActionControlMethods) self->RefreshCounter = TextControlRefreshCount(Control);
  TakeColours(self);
  return EFI_SUCCESS;
}

// The prompt across the control's width in its colours.
EFI_STATUS DrawPromptRow(CONTROL_OBJECT* Control, EFI_STRING_ID Prompt) {
  STATEMENT_CONTROL* self = AsStatement(Control);
  UINT8 foreground = Control->Focused ? self->FocusedForeground : Control->Foreground;
  UINT8 background = Control->Focused ? self->FocusedBackground : Control->Background;
  // Must run before the attribute is built, since it can replace the foreground. EFI_UNSUPPORTED
  // means the row is not to be shown, and nothing is drawn or marked dirty.
  EFI_STATUS look = TextControlDrawCondition(Control, &foreground);
  if (look == EFI_UNSUPPORTED) return look;
  // The low four bits carry the text colour and the high four the background: foreground 0x07 with
  // background 0x10 gives 0x17.
  EFI_STATUS status =
      TextControlDrawPrompt(Control, Prompt, Control->Width, (UINT8)((foreground & 0x0F) | (background & 0xF0)));
  if (EFI_ERROR(status)) return status;
  TextControlMarkDirty(Control);
  // Passes the condition's result on, so the caller can tell a row drawn in another look from a
  // plain one.
  return look;
}

EFI_STATUS LabelDraw(CONTROL_OBJECT* Control) {
  if (Control == nullptr) return EFI_INVALID_PARAMETER;
  return DrawPromptRow(Control, QuestionRead16(ControlOpcode(&Control->ControlData), 2));
}

EFI_STATUS QuestionStatementDraw(CONTROL_OBJECT* Control) {
  if (Control == nullptr) return EFI_INVALID_PARAMETER;
  return DrawPromptRow(Control, QuestionPromptToken(ControlOpcode(&Control->ControlData)));
}

// Takes the Enter key but no pointer click. Enter counts as handled even when no callback is set.
EFI_STATUS LabelHandleAction(CONTROL_OBJECT* Control, ACTION_READER* Reader) {
  if (Control == nullptr || Reader == nullptr) return EFI_INVALID_PARAMETER;
  if (Reader->Action.Kind != ACTION_KIND_KEY || ActionReaderKeyCode(Reader) != ACTION_ENTER) return EFI_UNSUPPORTED;
  if (Control->Callback != nullptr) Control->Callback(Control->CallbackContainer, Control, Control->CallbackData);
  return EFI_SUCCESS;
}

// Timer actions return before the Enter path, so a refresh never routes the configuration string
// or asks for a reset.
EFI_STATUS ActionHandleAction(CONTROL_OBJECT* Control, ACTION_READER* Reader) {
  if (Control == nullptr || Reader == nullptr) return EFI_INVALID_PARAMETER;
  STATEMENT_CONTROL* self = AsStatement(Control);
  CONTROL_RECORD* record = &Control->ControlData;
  if (Reader->Action.Kind == ACTION_KIND_TIMER) {
    // With a count of 3, two timer actions return here and the third reloads the counter and goes
    // on. A count of 0 wraps to 255 on the first decrement.
    if (--self->RefreshCounter != 0) return EFI_UNSUPPORTED;
    self->RefreshCounter = TextControlRefreshCount(Control);
    const UINT8* condition = ControlConditions(record);
    // The order of the tests matters: the condition is checked for null and for its opcode before
    // it is compared. If any test fails, the elapsed count still returns EFI_SUCCESS, without a
    // driver call.
    if (condition != nullptr && condition[0] == EFI_IFR_SUPPRESS_IF_OP &&
        SuppressIfCompareValue(condition, ControlOpcode(record)) == kSuppressIfRefreshValue &&
        (record->Flags & CONTROL_FLAG_CALLBACK) != 0)
      return RefInvokeCallback(record, record->QuestionId);
    return EFI_SUCCESS;
  }
  if (TextControlActionCode(Control, Reader) != ACTION_ENTER) return EFI_UNSUPPORTED;
  // Set before routing and not taken back here, so the reset request stands whatever the calls
  // below return.
  if ((record->Flags & CONTROL_FLAG_RESET_REQUIRED) != 0) gResetOnExit = TRUE;
  ActionRouteConfig(record);
  if ((record->Flags & CONTROL_FLAG_CALLBACK) != 0) {
    // The old value is saved before the driver is called with the change action.
    ControlSaveOldValue(record);
    ControlInvokeCallback(record, record->QuestionId, kEngineActionChange);
  }
  return EFI_SUCCESS;
}

// Accepts Enter from the keyboard or its equivalent from the pointer; other kinds become
// ACTION_NONE and are turned down.
EFI_STATUS ResetHandleAction(CONTROL_OBJECT* Control, ACTION_READER* Reader) {
  if (Control == nullptr || Reader == nullptr) return EFI_INVALID_PARAMETER;
  UINT32 code = Reader->Action.Kind == ACTION_KIND_KEY       ? ActionReaderKeyCode(Reader)
                : Reader->Action.Kind == ACTION_KIND_POINTER ? ActionReaderClickCode(Reader)
                                                             : ACTION_NONE;
  const UINT8* opcode = ControlOpcode(&Control->ControlData);
  // The opcode is checked before the default id is read, because offset 6 holds that id only in a
  // reset button: two header bytes, then the prompt and help tokens of two bytes each.
  if (code != ACTION_ENTER || opcode == nullptr || opcode[0] != kIfrResetButtonOpcode) return EFI_UNSUPPORTED;
  return PageApplyDefaultStore(&Control->ControlData, QuestionRead16(opcode, kIfrResetButtonDefaultIdOffset));
}

}  // namespace

// The entries are positional, so their order must match the members of CONTROL_METHODS.
const CONTROL_METHODS gLabelControlMethods = {
    LabelCreate,       ControlBaseDestroy,       LabelInitialize,          LabelDraw,
    LabelHandleAction, ControlBaseSetCallback,   ControlBaseSetFocus,      ControlBaseSetPosition,
    ControlBaseSetDimensions, ControlBaseSetAttributes, ControlBaseGetControlHeight,
};
const CONTROL_METHODS gActionControlMethods = {
    ActionCreate,       ControlBaseDestroy,      QuestionStatementInitialize, QuestionStatementDraw,
    ActionHandleAction, ControlBaseSetCallback,  ControlBaseSetFocus,         ControlBaseSetPosition,
    ControlBaseSetDimensions, ControlBaseSetAttributes, ControlBaseGetControlHeight,
};
// Shares initialization and drawing with the action control; only creation and action handling
// differ.
const CONTROL_METHODS gResetControlMethods = {
    ResetCreate,       ControlBaseDestroy,       QuestionStatementInitialize, QuestionStatementDraw,
    ResetHandleAction, ControlBaseSetCallback,   ControlBaseSetFocus,         ControlBaseSetPosition,
    ControlBaseSetDimensions, ControlBaseSetAttributes, ControlBaseGetControlHeight,
};
