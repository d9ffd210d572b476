// The password control and its entry flow.
#include "engine/browser/password_control.h"

#include "engine/browser/action_reader.h"
#include "engine/browser/message_box.h"
#include "engine/browser/popup_edit.h"
#include "engine/browser/text_control_family.h"
#include "engine/core/password_hash.h"
#include "engine/core/pool_memory.h"
#include "engine/core/wide_string.h"
#include "engine/forms/driver_callbacks.h"
#include "engine/forms/question_value.h"
#include "engine/forms/question_value_storage.h"
#include "engine/forms/variable_slice.h"
#include "engine/post/hdd_security.h"
#include "engine/post/setup_password_check.h"

namespace {

// Draws a password question as a bare prompt and, on Enter, runs the whole change of password
// before returning. The flow asks for the current password if one is set, then the new one and its
// confirmation, each in a masked pop-up edit built by AskEntry. The accepted entry is padded to
// the field's full size and handed to the control's callback. Typed copies are wiped on the way
// out, whichever step ended the flow. A cancelled or refused entry counts as handled, so the page
// sees success.
PASSWORD_CONTROL* AsPassword(CONTROL_OBJECT* Control) { return (PASSWORD_CONTROL*)Control; }

EFI_STATUS CreateBaseOf(VOID** Object) { return ControlBaseCreate((CONTROL_OBJECT**)Object); }

EFI_STATUS PasswordCreate(CONTROL_OBJECT** Control) {
  return CreateDerivedObject((VOID**)Control, sizeof(PASSWORD_CONTROL), CreateBaseOf, &gPasswordControlMethods);
}

EFI_STATUS PasswordInitialize(CONTROL_OBJECT* Control, const CONTROL_RECORD* Record) {
  if (Control == nullptr) return EFI_INVALID_PARAMETER;
  EFI_STATUS status = ControlBaseInitialize(Control, Record);
  if (EFI_ERROR(status)) return status;
  PASSWORD_CONTROL* self = AsPassword(Control);
  UINT8 scheme[kColorSchemeEntries];
  ReadColorScheme(scheme);
  TextControlTakeRowColours(Control, scheme, &self->Colours);
  self->HelpId = TextControlHelpId(Control);
  return EFI_SUCCESS;
}

EFI_STATUS PasswordDraw(CONTROL_OBJECT* Control) {
  if (Control == nullptr) return EFI_INVALID_PARAMETER;
  PASSWORD_CONTROL* self = AsPassword(Control);
  UINT8 foreground = Control->Focused ? self->Colours.FocusedForeground : self->Colours.UnfocusedForeground;
  UINT8 background = Control->Focused ? self->Colours.FocusedBackground : self->Colours.UnfocusedBackground;
  // Passes the foreground by address so that the condition can replace it with the grayed colour
  // before the prompt is painted.
  EFI_STATUS look = TextControlDrawCondition(Control, &foreground);
  if (look == EFI_UNSUPPORTED) return look;
  // The prompt gets the control's whole width because no value is drawn beside it.
  EFI_STATUS status = TextControlDrawPrompt(Control, QuestionPromptToken(ControlOpcode(&Control->ControlData)),
                                            Control->Width, (UINT8)((foreground & 0x0F) | (background & 0xF0)));
  if (EFI_ERROR(status)) return status;
  TextControlMarkDirty(Control);
  return look;
}

// One entry of the flow: a masked pop-up edit titled Title that takes at
// most Max characters. The new copy is upper-cased for the engine's own
// password variables.
struct ENTRY_PROMPT {
  // Kept in one structure with Record, whose Opcode field points here; both must live until the
  // edit has returned.
  UINT8 Opcode[kIfrStringLength];
  CONTROL_RECORD Record;
};

EFI_STATUS AskEntry(const CONTROL_OBJECT* Control, EFI_STRING_ID Title, UINTN Max, CHAR16** Entry) {
  // Zeroed so that opcode bytes not set below read as 0.
  ENTRY_PROMPT prompt = {};
  prompt.Opcode[0] = kIfrStringOpcode;
  prompt.Opcode[1] = kIfrStringLength;
  // The string id is stored low byte first: 0x1234 becomes 0x34, 0x12.
  prompt.Opcode[kIfrStringPromptOffset] = (UINT8)Title;
  prompt.Opcode[kIfrStringPromptOffset + 1] = (UINT8)(Title >> 8);
  // The opcode has one byte for the maximum, so 300 becomes 255 and not 44.
  prompt.Opcode[kIfrStringMaxSizeOffset] = (UINT8)(Max > 0xFF ? 0xFF : Max);
  // A copy, so that the changes below do not reach the control's own record.
  prompt.Record = Control->ControlData;
  // The titles are the engine's strings, not strings of the form that holds the question.
  prompt.Record.HiiHandle = kEngineStringsHandle;
  prompt.Record.Opcode = (UINT64)(UINTN)prompt.Opcode;
  prompt.Record.Flags |= CONTROL_FLAG_PARSED;
  EFI_STATUS status = TextControlRunEdit(&prompt.Record, nullptr, TRUE, Entry);
  UINT32 variable = Control->ControlData.VariableIndex;
  if (!EFI_ERROR(status) && (variable == kSetupPasswordVariable || variable == kDrivePasswordVariable))
    for (CHAR16* c = *Entry; *c != 0; ++c)
      if (*c >= u'a' && *c <= u'z') *c = (CHAR16)(*c - u'a' + u'A');
  return status;
}

EFI_STATUS RunEntryFlow(CONTROL_OBJECT* Control) {
  CONTROL_RECORD* record = &Control->ControlData;
  const UINT8* opcode = ControlOpcode(record);
  UINTN max = (UINTN)QuestionMaximum(opcode);
  UINTN min = (UINTN)QuestionMinimum(opcode);
  // The question's maximum counts characters and size counts bytes: 20 characters take 40 bytes.
  UINTN size = max * sizeof(CHAR16);
  if (max == 0) return EFI_UNSUPPORTED;
  BOOLEAN drive = HddPasswordFromQuestion(record, nullptr, kHddQuestionCheck) == EFI_SUCCESS;
  // A question recognised as a drive password leaves set false, so the current password is not
  // asked for in this flow.
  BOOLEAN set = !drive && PasswordControlIsSet(record);
  BOOLEAN driveVariable = record->VariableIndex == kDrivePasswordVariable;
  CHAR16* current = nullptr;
  CHAR16* entry = nullptr;
  CHAR16* confirm = nullptr;
  // Each early exit that sets no other result reports a cancelled flow, which PasswordHandleAction
  // turns into success.
  EFI_STATUS result = EFI_ABORTED;
  if (set) {
    if (EFI_ERROR(AskEntry(Control, kStringEnterCurrentPassword, max, &current))) goto done;
    if (!PasswordMatchesStored(record, current, size)) {
      TextControlMessage(kStringError, kStringInvalidPassword, MESSAGE_BOX_OK);
      goto done;
    }
  }
  for (;;) {
    if (EFI_ERROR(AskEntry(Control, kStringCreateNewPassword, max, &entry))) goto done;
    // An empty entry clears the password. If one is set, and this is not the drive variable, that
    // needs a yes first.
    if (driveVariable || !set || entry[0] != 0) break;
    if (TextControlMessage(kStringWarning, kStringClearOldPassword, MESSAGE_BOX_YES_NO) == 0) {
      confirm = DuplicateWideString(u"");  // clearing: nothing to confirm
      break;
    }
    // Answering no drops the entry and asks again; wiping it here keeps the next AskEntry from
    // overwriting the pointer to it.
    TextControlWipe(&entry, max + 1);
  }
  // The minimum applies only to text: with a minimum of 3, "ab" is refused while an empty entry
  // goes on as a clearing.
  if (entry[0] != 0 && (WideStrLen(entry) < min || WideStrLen(entry) > max)) {
    TextControlMessage(kStringError, kStringInvalidInputRange, MESSAGE_BOX_OK);
    goto done;
  }
  if ((entry[0] != 0 || driveVariable) && EFI_ERROR(AskEntry(Control, kStringConfirmNewPassword, max, &confirm)))
    goto done;
  // confirm is still null when an empty entry was made with no password set. The null test comes
  // first, so that case is refused without comparing.
  if (confirm == nullptr || CompareWide(confirm, entry) != 0) {
    TextControlMessage(kStringError, kStringInvalidPassword, MESSAGE_BOX_OK);
    goto done;
  }
  {
    // Padding to size makes a short password overwrite the whole of a longer old one. The
    // enclosing block ends before done because C++ forbids a goto that jumps over these
    // initialisations within their scope.
    CHAR16* value = PasswordPaddedEntry(entry, size);
    if (value == nullptr) {
      result = EFI_OUT_OF_RESOURCES;
      goto done;
    }
    CALLBACK_DATA_VALUE* data = (CALLBACK_DATA_VALUE*)Control->CallbackData;
    // Has to come before the callback, which may change the value.
    ControlSaveOldValue(record);
    if (data != nullptr && data->Header.Kind == CALLBACK_KIND_PASSWORD && Control->Callback != nullptr) {
      data->VariableIndex = record->VariableIndex;
      data->Offset = ControlVarOffset(record);
      data->Width = (UINT32)size;
      data->Value = value;
      Control->Callback(Control->CallbackContainer, Control, data);
      // The callback data outlives the buffer, which is wiped below, so the pointer must not stay
      // in it.
      data->Value = nullptr;
    }
    TextControlWipe(&value, max + 1);
    HddSecurityStatusToVariable();
    result = TextControlInvokeDriver(Control);
  }
// Reached from success and failure alike. A step that was not run leaves its pointer null, and max
// + 1 characters cover the terminator.
done:
  TextControlWipe(&current, max + 1);
  TextControlWipe(&entry, max + 1);
  TextControlWipe(&confirm, max + 1);
  return result;
}

EFI_STATUS PasswordHandleAction(CONTROL_OBJECT* Control, ACTION_READER* Reader) {
  if (Control == nullptr || Reader == nullptr) return EFI_INVALID_PARAMETER;
  if (Reader->Action.Kind == ACTION_KIND_TIMER) return EFI_UNSUPPORTED;
  if (!TextControlTakesInput(Control) || TextControlActionCode(Control, Reader) != ACTION_ENTER) return EFI_UNSUPPORTED;
  // The flow returns only when its pop-ups are done, so the flag covers the whole exchange.
  Control->Editing = 1;
  EFI_STATUS status = RunEntryFlow(Control);
  Control->Editing = 0;
  // Paints the row again after the pop-ups.
  PasswordDraw(Control);
  return status == EFI_ABORTED ? EFI_SUCCESS : status;
}

}  // namespace

// The entry in a zeroed buffer of Size bytes (and a terminator).
CHAR16* PasswordPaddedEntry(const CHAR16* Entry, UINTN Size) {
  // Size is in bytes. The extra character keeps the text terminated even when it fills the field.
  CHAR16* buffer = (CHAR16*)PoolAllocZeroed(Size + sizeof(CHAR16));
  if (buffer == nullptr) return nullptr;
  // A longer entry is cut to the field: a Size of 40 keeps at most 20 characters.
  UINTN length = WideStrnLen(Entry, Size / sizeof(CHAR16));
  MemCopy(buffer, Entry, length * sizeof(CHAR16));
  return buffer;
}

// TRUE when Entry is the stored password: the one-way field is checked as
// such, any other stored form byte by byte, in constant time.
BOOLEAN PasswordMatchesStored(const CONTROL_RECORD* record, const CHAR16* Entry, UINTN Size) {
  UINT8* stored = (UINT8*)PoolAllocZeroed(Size + sizeof(CHAR16));
  CHAR16* typed = PasswordPaddedEntry(Entry, Size);
  // Stays FALSE if an allocation or the read fails, so an error counts as a wrong password.
  BOOLEAN match = FALSE;
  if (stored != nullptr && typed != nullptr &&
      !EFI_ERROR(ReadVariableSlice(record->VariableIndex, ControlVarOffset(record), Size, stored, FALSE))) {
    // The size is tested first because a shorter field could not hold the one-way form.
    if (Size >= kPasswordFieldBytes && PasswordFieldIsHashed(stored)) {
      match = PasswordFieldMatches(typed, stored);
    } else if (PasswordStoredEncoded(record)) {
      // The plain stored form is the text folded to upper case.
      for (CHAR16* c = typed; *c != 0; ++c)
        if (*c >= u'a' && *c <= u'z') *c = (CHAR16)(*c - u'a' + u'A');
      match = PasswordBytesEqual((const UINT8*)typed, stored, Size);
    } else {
      // No folding here, so upper and lower case count as different. The whole field is compared
      // with its zero padding, so "AB" does not match a stored "ABC".
      match = PasswordBytesEqual((const UINT8*)typed, stored, Size);
    }
  }
  // Cleared before it is freed, so that the stored password does not stay behind in pool memory.
  if (stored != nullptr) MemZero(stored, Size);
  PoolFree(stored);
  TextControlWipe(&typed, Size / sizeof(CHAR16));
  return match;
}

// The order of the entries is the slot order of CONTROL_METHODS; the base supplies the slots for
// destroying, focus, position and size.
const CONTROL_METHODS gPasswordControlMethods = {
    PasswordCreate,       ControlBaseDestroy,     PasswordInitialize,  PasswordDraw,
    PasswordHandleAction, ControlBaseSetCallback, ControlBaseSetFocus, ControlBaseSetPosition,
    ControlBaseSetDimensions, ControlBaseSetAttributes, ControlBaseGetControlHeight,
};
