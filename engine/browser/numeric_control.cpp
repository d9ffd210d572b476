// The numeric control.
#include "engine/browser/numeric_control.h"

#include "engine/browser/action_reader.h"
#include "engine/browser/message_box.h"
#include "engine/browser/text_control_family.h"
#include "engine/core/pool_memory.h"
#include "engine/core/wide_format.h"
#include "engine/core/wide_string.h"
#include "engine/forms/question_value.h"
#include "engine/forms/question_value_storage.h"
#include "engine/forms/variable_slice.h"

namespace {

// Turns an IFR numeric question into an editable text field and back into a stored number.
// Initialize takes width, range, step and display base from the opcode; drawing outside an edit
// rereads the stored value and formats it into the edit text. Keys either change that text through
// the edit base or step the number, and both ways end in Commit, which parses, checks and stores
// it. Numbers travel as UINT64 cut to the value's width, and are sign-extended only where the
// signed base compares or prints them.
constexpr UINTN kNumericFlagsOffset = 13;
constexpr UINT8 kDisplayMask = 0x30;

// The cast relies on the edit record being the first field of NUMERIC_CONTROL, so both share one
// address.
NUMERIC_CONTROL* AsNumeric(CONTROL_OBJECT* Control) { return (NUMERIC_CONTROL*)Control; }

// Adapts the typed Create of the edit base to the VOID** signature that CreateDerivedObject calls.
EFI_STATUS CreateEditOf(VOID** Object) { return EditBaseCreate((CONTROL_OBJECT**)Object); }

EFI_STATUS NumericCreate(CONTROL_OBJECT** Control) {
  return CreateDerivedObject((VOID**)Control, sizeof(NUMERIC_CONTROL), CreateEditOf, &gNumericControlMethods);
}

// Moves the value's top bit up to bit 63 and shifts back arithmetically. One byte 0xFB is shifted
// by 56 and comes back as -5.
INT64 SignExtend(UINT64 Value, UINTN Width) {
  if (Width >= 8) return (INT64)Value;
  UINTN shift = 64 - 8 * Width;
  return (INT64)(Value << shift) >> shift;
}

UINT64 Truncate(UINT64 Value, UINTN Width) {
  // A width of 8 must bypass the mask, since shifting a 64-bit number by 64 is undefined in C++.
  // For width 1 the mask is 0xFF, so 300 becomes 44.
  return Width >= 8 ? Value : Value & (((UINT64)1 << (8 * Width)) - 1);
}

// The stored value, or the standard default (clamped) when it lies outside
// the range.
UINT64 CheckedValue(NUMERIC_CONTROL* Self) {
  CONTROL_RECORD* record = &Self->Edit.Control.ControlData;
  // Only ValueWidth bytes are requested, so the zero start keeps the upper bytes clear for the
  // 64-bit comparisons.
  UINT64 value = 0;
  ReadVariableSlice(record->VariableIndex, ControlVarOffset(record), Self->ValueWidth, &value, FALSE);
  if (NumericInRange(value, Self->Minimum, Self->Maximum, Self->DisplayBase, Self->ValueWidth) || record->Width == 0)
    return value;
  UINT64 standard = 0;
  ReadVariableSlice(record->VariableIndex, ControlVarOffset(record), Self->ValueWidth, &standard, TRUE);
  BOOLEAN signedBase = Self->DisplayBase == kNumericBaseSigned;
  BOOLEAN below = signedBase ? SignExtend(standard, Self->ValueWidth) < SignExtend(Self->Minimum, Self->ValueWidth)
                             : standard < Self->Minimum;
  BOOLEAN above = signedBase ? SignExtend(standard, Self->ValueWidth) > SignExtend(Self->Maximum, Self->ValueWidth)
                             : standard > Self->Maximum;
  // With a range of 5 to 10, a stored 200 and a standard default of 3, the result is 5. Nothing is
  // written back: the replacement is only shown until the user commits a value.
  return below ? Self->Minimum : above ? Self->Maximum : standard;
}

VOID ShowValue(NUMERIC_CONTROL* Self) {
  Self->Current = CheckedValue(Self);
  CHAR16 text[32];
  NumericFormat(Self->Current, Self->DisplayBase, Self->ValueWidth, text, 32);
  EditBaseSetText(&Self->Edit, text);
}

EFI_STATUS NumericInitialize(CONTROL_OBJECT* Control, const CONTROL_RECORD* Record) {
  if (Control == nullptr || Record == nullptr) return EFI_INVALID_PARAMETER;
  NUMERIC_CONTROL* self = AsNumeric(Control);
  const UINT8* opcode = ControlOpcode(Record);
  UINTN width = opcode != nullptr ? QuestionValueWidth(opcode) : 0;
  if (width != 1 && width != 2 && width != 4 && width != 8) width = 1;
  // One byte needs 4 characters because "-128" would not fit in 3. The other widths give 6, 12 and
  // 24, enough for "-32768", "-2147483648" and the 20 digits of the largest 64-bit number.
  self->Edit.MaxChars = (UINT16)(width == 1 ? 4 : 3 * width);
  EFI_STATUS status = EditBaseInitialize(Control, Record);
  if (EFI_ERROR(status)) return status;
  self->ValueWidth = (UINT8)width;
  // Both limits are cut to the same width as the values read later. A one-byte minimum of -10 that
  // arrives sign-extended is kept as 0xF6.
  self->Minimum = Truncate(QuestionMinimum(opcode), width);
  self->Maximum = Truncate(QuestionMaximum(opcode), width);
  self->Step = QuestionStep(opcode);
  // An opcode too short to hold the flags byte counts as unsigned decimal, and so does the display
  // value 0x30.
  UINT8 display = IfrOpLength(opcode) > kNumericFlagsOffset ? (UINT8)(opcode[kNumericFlagsOffset] & kDisplayMask) : 0x10;
  self->DisplayBase = display == 0x00 ? kNumericBaseSigned : display == 0x20 ? kNumericBaseHex : kNumericBaseUnsigned;
  self->RefreshCounter = TextControlRefreshCount(Control);
  // Comes last because reading and formatting need the width, the range and the base set above.
  ShowValue(self);
  return EFI_SUCCESS;
}

EFI_STATUS NumericDraw(CONTROL_OBJECT* Control) {
  if (Control == nullptr) return EFI_INVALID_PARAMETER;
  // During an edit the text holds what the user has typed so far; refreshing it from the variable
  // would wipe that out.
  if (!Control->Editing) ShowValue(AsNumeric(Control));
  return EditBaseDraw(Control);
}

// Hands Control a key stroke of its own (Enter or Escape).
EFI_STATUS HandKey(CONTROL_OBJECT* Control, CHAR16 Character, UINT16 ScanCode) {
  ACTION_READER reader = {};
  reader.Action.Kind = ACTION_KIND_KEY;
  reader.Action.Data.Key.Key.UnicodeChar = Character;
  reader.Action.Data.Key.Key.ScanCode = ScanCode;
  return Control->Methods->HandleAction(Control, &reader);
}

constexpr CHAR16 kEnterCharacter = 0x0D;
constexpr UINT16 kEscapeScanCode = 0x17;

EFI_STATUS Commit(NUMERIC_CONTROL* Self) {
  CONTROL_OBJECT* control = &Self->Edit.Control;
  CHAR16* text = Self->Edit.Text;
  BOOLEAN signedBase = Self->DisplayBase == kNumericBaseSigned;
  // Declared outside the block because text may point to it until the number has been parsed.
  CHAR16 minimum[32];
  // An empty field, or a lone minus sign in the signed base, counts as the minimum.
  if (text[0] == 0 || (signedBase && text[0] == u'-' && text[1] == 0)) {
    NumericFormat(Self->Minimum, Self->DisplayBase, Self->ValueWidth, minimum, 32);
    text = minimum;
  }
  UINT64 value = WideStringToNumber(text, Self->DisplayBase);
  UINT64 truncated = Truncate(value, Self->ValueWidth);
  // Catches numbers too wide for the value before the range check could accept their low bytes. An
  // unsigned 300 in one byte is cut to 44 and differs; a signed 200 becomes 0xC8, which reads back
  // as -56 and differs too.
  BOOLEAN fits = signedBase ? SignExtend(truncated, Self->ValueWidth) == (INT64)value : truncated == value;
  if (!fits || !NumericInRange(truncated, Self->Minimum, Self->Maximum, Self->DisplayBase, Self->ValueWidth)) {
    TextControlMessage(kStringError, kStringInvalidInputRange, MESSAGE_BOX_OK);
    control->Editing = 1;
    EditBaseRestore(&Self->Edit);
    control->Methods->Draw(control);
    // The refused number has been dealt with by the message, so the key still counts as used.
    return EFI_SUCCESS;
  }
  Self->Current = truncated;
  // Must be cleared before the draw, as NumericDraw rereads the stored value only outside an edit.
  // The field then shows what storage holds, even when the commit returned an error.
  control->Editing = 0;
  EFI_STATUS status = TextControlCommitValue(control, &truncated, Self->ValueWidth);
  control->Methods->Draw(control);
  return status;
}

BOOLEAN DigitOfBase(CHAR16 C, UINT8 Base) {
  if (C >= u'0' && C <= u'9') return TRUE;
  return Base == kNumericBaseHex && ((C >= u'a' && C <= u'f') || (C >= u'A' && C <= u'F'));
}

EFI_STATUS StepValue(NUMERIC_CONTROL* Self, BOOLEAN Up) {
  CONTROL_OBJECT* control = &Self->Edit.Control;
  // Steps from the number on display, which may be the replacement for an out-of-range stored
  // value.
  UINT64 value = Truncate(WideStringToNumber(Self->Edit.Text, Self->DisplayBase), Self->ValueWidth);
  UINT64 limit = Up ? Self->Maximum : Self->Minimum;
  if (value == limit) return EFI_SUCCESS;
  UINT64 next = Truncate(Up ? value + Self->Step : value - Self->Step, Self->ValueWidth);
  BOOLEAN signedBase = Self->DisplayBase == kNumericBaseSigned;
  // Detects wrap-around, which the range check alone can miss. In one unsigned byte with range 0
  // to 255, 250 plus a step of 10 becomes 4, which is in range but not above 250.
  BOOLEAN moved = signedBase ? (Up ? SignExtend(next, Self->ValueWidth) > SignExtend(value, Self->ValueWidth)
                                   : SignExtend(next, Self->ValueWidth) < SignExtend(value, Self->ValueWidth))
                             : (Up ? next > value : next < value);
  // A step past the limit is dropped, not shortened: with range 0 to 10 and step 3, the value 9
  // stays 9.
  if (!moved || !NumericInRange(next, Self->Minimum, Self->Maximum, Self->DisplayBase, Self->ValueWidth)) {
    control->Methods->Draw(control);
    return EFI_SUCCESS;
  }
  CHAR16 text[32];
  NumericFormat(next, Self->DisplayBase, Self->ValueWidth, text, 32);
  EditBaseSetText(&Self->Edit, text);
  return Commit(Self);
}

EFI_STATUS NumericHandleAction(CONTROL_OBJECT* Control, ACTION_READER* Reader) {
  if (Control == nullptr || Reader == nullptr) return EFI_INVALID_PARAMETER;
  NUMERIC_CONTROL* self = AsNumeric(Control);
  // Timer actions are handled before the input check, so the value is refreshed even while the
  // control takes no input.
  if (Reader->Action.Kind == ACTION_KIND_TIMER) return TextControlRefreshValueTick(Control, &self->RefreshCounter);
  if (Reader->Action.Kind != ACTION_KIND_KEY && Reader->Action.Kind != ACTION_KIND_POINTER) return EFI_UNSUPPORTED;
  if (!TextControlTakesInput(Control)) return EFI_UNSUPPORTED;
  if (Reader->Action.Kind == ACTION_KIND_POINTER) {
    if (Control->Editing || TextControlActionCode(Control, Reader) != ACTION_ENTER) return EFI_UNSUPPORTED;
    return Commit(self);
  }
  UINT32 code = ActionReaderKeyCode(Reader);
  CHAR16 character = Reader->Action.Data.Key.Key.UnicodeChar;
  BOOLEAN signedBase = self->DisplayBase == kNumericBaseSigned;
  switch (code) {
    case ACTION_ENTER:
      return Commit(self);
    case ACTION_ESCAPE:
    case ACTION_BACKSPACE:
      return EditBaseHandleAction(Control, Reader);
    case ACTION_PLUS:
    case ACTION_MINUS:
      // Outside an edit the two keys step the value if the question has a step. Otherwise they are
      // passed on as typed characters, which only the signed base has a use for.
      if (self->Step != 0 && !Control->Editing) return StepValue(self, code == ACTION_PLUS);
      return signedBase ? EditBaseHandleAction(Control, Reader) : EFI_UNSUPPORTED;
    case ACTION_LEFT:
    case ACTION_RIGHT:
    case ACTION_UP:
    case ACTION_DOWN:
      // Leaving the field commits the open edit as Enter would. The key is still reported as
      // unsupported, so the caller can use it, for instance to move on, whatever the commit
      // returned.
      if (Control->Editing) HandKey(Control, kEnterCharacter, 0);
      return EFI_UNSUPPORTED;
    case ACTION_DIGIT:
    case ACTION_LETTER:
    case ACTION_KEY_K:
    case ACTION_KEY_M:
    case ACTION_SPACE:
      // The key codes are broader than the digits allowed, so the character decides: a to f pass
      // only in hexadecimal, and k, m and space in no base.
      if (DigitOfBase(character, self->DisplayBase)) return EditBaseHandleAction(Control, Reader);
      return EFI_UNSUPPORTED;
    default:
      if (Control->Editing) HandKey(Control, kEnterCharacter, 0);
      return EFI_UNSUPPORTED;
  }
}

EFI_STATUS NumericDestroy(CONTROL_OBJECT* Control, BOOLEAN FreeIt) { return EditBaseDestroy(Control, FreeIt); }

}  // namespace

BOOLEAN NumericInRange(UINT64 Value, UINT64 Minimum, UINT64 Maximum, UINT8 Base, UINTN Width) {
  // The signed base needs its own comparison: a one-byte range of -10 to 10 is stored as 0xF6 to
  // 0x0A, which as unsigned numbers would contain nothing.
  if (Base != kNumericBaseSigned) return Value >= Minimum && Value <= Maximum;
  INT64 v = SignExtend(Value, Width), lo = SignExtend(Minimum, Width), hi = SignExtend(Maximum, Width);
  return v >= lo && v <= hi;
}

VOID NumericFormat(UINT64 Value, UINT8 Base, UINTN Width, CHAR16* Text, UINTN Count) {
  if (Base == kNumericBaseHex) {
    FormatWideString(Text, Count, u"%lx", Value);
  } else if (Base == kNumericBaseSigned && Width < 8) {
    FormatWideString(Text, Count, u"%d", (INT32)SignExtend(Value, Width));
  } else if (Base == kNumericBaseSigned) {
    FormatWideString(Text, Count, u"%ld", (INT64)Value);
  } else {
    FormatWideString(Text, Count, u"%lu", Value);
  }
}

// The entries are positional and must follow the slot order of CONTROL_METHODS. Focus, position,
// size, attributes, height and callback come unchanged from the control base.
CONTROL_METHODS gNumericControlMethods = {
    NumericCreate,       NumericDestroy,         NumericInitialize,   NumericDraw,
    NumericHandleAction, ControlBaseSetCallback, ControlBaseSetFocus, ControlBaseSetPosition,
    ControlBaseSetDimensions, ControlBaseSetAttributes, ControlBaseGetControlHeight,
};
