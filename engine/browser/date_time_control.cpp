// The date and time controls and their field operations.
#include "engine/browser/date_time_control.h"

#include "engine/browser/text_control_family.h"
#include "engine/browser/text_screen_layout.h"
#include "engine/core/pool_memory.h"
#include "engine/core/wide_format.h"
#include "engine/core/wide_string.h"
#include "engine/forms/day_of_week.h"
#include "engine/forms/driver_callbacks.h"
#include "engine/forms/question_conditions.h"
#include "engine/forms/question_value.h"
#include "engine/forms/question_value_storage.h"
#include "engine/post/text_screen_writer.h"
#include "uefi/hii/ifr.h"

// Shows a date or time question as three fields and lets the user change one field at a time.
// DateTimeHandleAction turns an action into a step, a typed digit, a move between fields or a
// commit, then redraws. Steps and commits read the stored value, change the selected field and
// write the whole value back, which also updates the control's Time copy. Digits being typed stay
// in two static buffers, one for dates and one for times, so two controls of the same kind cannot
// be edited at once.
CHAR16 gTimeEditDigits[3] = {};
CHAR16 gDateEditDigits[5] = {};

namespace {

constexpr UINT8 kFieldCount = 3;
constexpr UINT8 kDateMonth = 0, kDateDay = 1, kDateYear = 2;
constexpr UINT8 kTimeHour = 0, kTimeMinute = 1;
constexpr UINT16 kEditMarkReset = 0xFFFF;
constexpr UINTN kTimeFieldColumns[kFieldCount] = {1, 4, 7};
// With a weekday three columns wide, "[Sun XX/XX/XXXX]" has the month at 3 + 2 = 5, the day at 8
// and the year at 11.
constexpr UINTN kDateFieldOffsets[kFieldCount] = {2, 5, 8};  // after the weekday's width

DATE_TIME_CONTROL* AsDateTime(CONTROL_OBJECT* Control) { return (DATE_TIME_CONTROL*)Control; }

// The method table serves as the type tag, since both kinds share one record. A control with any
// other table is handled as a time.
BOOLEAN IsDateControl(const CONTROL_OBJECT* Control) { return Control->Methods == &gDateControlMethods; }

UINT8* TimeField(EFI_TIME* Time, UINT8 Field) {
  return Field == kTimeHour ? &Time->Hour : Field == kTimeMinute ? &Time->Minute : &Time->Second;
}

UINTN DateField(const EFI_TIME* Time, UINT8 Field) {
  return Field == kDateMonth ? Time->Month : Field == kDateDay ? Time->Day : Time->Year;
}

// The field's value as the edit buffer holds it: two digits, four for the
// year.
VOID FormatField(UINTN Value, BOOLEAN Year, CHAR16* Out, UINTN Count) {
  if (Year) {
    FormatWideString(Out, Count, u"%04d", (UINT32)Value);
    return;
  }
  CHAR16 two[10];
  FormatTwoDigitNumber(Value % 100, two);
  Out[0] = two[0];
  Out[1] = two[1];
  Out[2] = 0;
}

VOID ResetEditState(DATE_TIME_CONTROL* Control) {
  // StepTime wraps a decrement at or below this floor, so 0 lets a field count down to 0 before it
  // wraps.
  Control->DecrementFloor = 0;
  Control->EditMark = kEditMarkReset;
}

// The questions kept in the real-time clock or the wake-up timer.
BOOLEAN StoredInClock(const CONTROL_OBJECT* Control) {
  const UINT8* opcode = ControlOpcode(&Control->ControlData);
  if (opcode == nullptr) return TRUE;
  // The flags are byte 13 of the opcode, so a shorter opcode has none and counts as stored
  // elsewhere.
  return IfrOpLength(opcode) >= 14 && (opcode[13] & EFI_QF_DATE_STORAGE) != 0;
}

// Repairs the day after a month or year step: 31 March stepped to April becomes the 30th, and 29
// February 2024 stepped to 2025 becomes the 28th.
VOID ClampDay(EFI_TIME* Time) {
  UINT8 last = DaysInMonth(Time->Year, Time->Month);
  if (last != 0 && Time->Day > last) Time->Day = last;
}

// The control's copy is replaced only after a successful read, as in WriteTime after a successful
// write, so a failure keeps the last good value.
EFI_STATUS ReadInto(DATE_TIME_CONTROL* Control, EFI_TIME* Time) {
  EFI_STATUS status = DateTimeQuestionRead(&Control->Control.ControlData, Time);
  if (!EFI_ERROR(status) && Control->Time != nullptr) *Control->Time = *Time;
  return status;
}

EFI_STATUS WriteTime(DATE_TIME_CONTROL* Control, const EFI_TIME* Time) {
  EFI_STATUS status = DateTimeQuestionWrite(&Control->Control.ControlData, Time);
  if (!EFI_ERROR(status) && Control->Time != nullptr) *Control->Time = *Time;
  return status;
}

EFI_STATUS StepTime(CONTROL_OBJECT* Control, BOOLEAN Up) {
  if (Control == nullptr) return EFI_INVALID_PARAMETER;
  DATE_TIME_CONTROL* self = AsDateTime(Control);
  EFI_TIME time = {};
  EFI_STATUS status = ReadInto(self, &time);
  if (EFI_ERROR(status)) return status;
  UINT8 field = self->SelectedField < kFieldCount ? self->SelectedField : kTimeHour;
  UINT8 top = field == kTimeHour ? 23 : 59;
  UINT8* value = TimeField(&time, field);
  // Each field wraps without a carry: minute 59 goes up to 0 and the hour stays. A stored value
  // above the top, such as hour 40, becomes 0 going up and 23 going down.
  if (Up) {
    *value = *value >= top ? 0 : (UINT8)(*value + 1);
  } else {
    *value = *value <= self->DecrementFloor || *value > top ? top : (UINT8)(*value - 1);
  }
  // The handler leaves Editing set after a step, and Draw then takes the selected field from this
  // buffer.
  FormatField(*value, FALSE, gTimeEditDigits, 3);
  return WriteTime(self, &time);
}

EFI_STATUS StepDate(CONTROL_OBJECT* Control, BOOLEAN Up) {
  if (Control == nullptr) return EFI_INVALID_PARAMETER;
  DATE_TIME_CONTROL* self = AsDateTime(Control);
  EFI_TIME time = {};
  EFI_STATUS status = ReadInto(self, &time);
  if (EFI_ERROR(status)) return status;
  UINT8 field = self->SelectedField < kFieldCount ? self->SelectedField : kDateMonth;
  // A stored month or year out of range is replaced first, as DaysInMonth gives 0 for a bad month
  // and the day step needs a real last day.
  if (time.Month < 1 || time.Month > 12) time.Month = 1;
  if (time.Year < kDateYearFirst || time.Year > kDateYearLast) time.Year = kDateYearFirst;
  UINT8 last = DaysInMonth(time.Year, time.Month);
  if (field == kDateMonth) {
    time.Month = Up ? (time.Month >= 12 ? 1 : time.Month + 1) : (time.Month <= 1 ? 12 : time.Month - 1);
  } else if (field == kDateDay) {
    // The day wraps within its month: 31 January goes up to 1 January. A day of 0 or past the end
    // goes down to the last day.
    time.Day = Up ? (time.Day >= last ? 1 : time.Day + 1) : (time.Day <= 1 || time.Day > last ? last : time.Day - 1);
  } else {
    time.Year = Up ? (time.Year >= kDateYearLast ? kDateYearFirst : time.Year + 1)
                   : (time.Year <= kDateYearFirst ? kDateYearLast : time.Year - 1);
  }
  ClampDay(&time);
  status = WriteTime(self, &time);
  // What the store still refuses is repaired as a refused day is: an
  // increment starts the month again, then tries the year before; a
  // decrement takes the days before, then the year after.
  if (EFI_ERROR(status) && Up) {
    time.Day = 1;
    status = WriteTime(self, &time);
    if (EFI_ERROR(status) && time.Year > kDateYearFirst) {
      --time.Year;
      status = WriteTime(self, &time);
    }
  } else if (EFI_ERROR(status)) {
    // Each month has at least 28 days, so only later days are lowered: a refused 31 is tried as
    // 30, 29 and 28 before the year changes.
    while (EFI_ERROR(status) && time.Day >= 29) {
      --time.Day;
      status = WriteTime(self, &time);
    }
    if (EFI_ERROR(status) && time.Year < kDateYearLast) {
      ++time.Year;
      status = WriteTime(self, &time);
    }
  }
  // Formatted after the clamping and the retries, so the buffer holds the value tried last.
  FormatField(DateField(&time, field), field == kDateYear, gDateEditDigits, 5);
  return status;
}

}  // namespace

UINT8 DaysInMonth(UINT16 Year, UINT8 Month) {
  static const UINT8 kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (Month < 1 || Month > 12) return 0;
  if (Month != 2) return kDays[Month - 1];
  // 2024 is a leap year, 2100 is not because 100 divides it, and 2000 is because 400 does.
  BOOLEAN leap = (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0;
  return leap ? 29 : 28;
}

BOOLEAN DateIsValid(const EFI_TIME* Time) {
  if (Time == nullptr || Time->Year < kDateYearFirst || Time->Year > kDateYearLast) return FALSE;
  // A bad month needs no test of its own, as it shows up as a last day of 0.
  UINT8 last = DaysInMonth(Time->Year, Time->Month);
  return last != 0 && Time->Day >= 1 && Time->Day <= last;
}

EFI_STATUS TimeFieldIncrement(CONTROL_OBJECT* Control) { return StepTime(Control, TRUE); }
EFI_STATUS TimeFieldDecrement(CONTROL_OBJECT* Control) { return StepTime(Control, FALSE); }
EFI_STATUS DateFieldIncrement(CONTROL_OBJECT* Control) { return StepDate(Control, TRUE); }
EFI_STATUS DateFieldDecrement(CONTROL_OBJECT* Control) { return StepDate(Control, FALSE); }

// Serves dates as well as times. Without a running edit it succeeds and changes nothing, so the
// handler can call it before other actions unconditionally.
EFI_STATUS TimeFieldCommitDigits(CONTROL_OBJECT* Control) {
  if (Control == nullptr) return EFI_INVALID_PARAMETER;
  DATE_TIME_CONTROL* self = AsDateTime(Control);
  if (!Control->Editing) return EFI_SUCCESS;
  // The edit ends even if the digits are refused below; the next Draw then shows the stored value
  // again.
  Control->Editing = 0;
  BOOLEAN date = IsDateControl(Control);
  EFI_TIME time = {};
  EFI_STATUS status = DateTimeQuestionRead(&Control->ControlData, &time);
  if (EFI_ERROR(status)) return status;
  UINT64 typed = WideStringToNumber(date ? gDateEditDigits : gTimeEditDigits, 10);
  UINT8 field = self->SelectedField < kFieldCount ? self->SelectedField : 0;
  if (date) {
    // A number too large for the byte becomes 0, which DateIsValid refuses as a month or a day. A
    // bare cast would turn 257 into 1.
    if (field == kDateMonth) time.Month = (UINT8)(typed > 0xFF ? 0 : typed);
    else if (field == kDateDay) time.Day = (UINT8)(typed > 0xFF ? 0 : typed);
    else time.Year = (UINT16)(typed > 0xFFFF ? 0 : typed);
    // The whole date is checked, not just the typed field: day 31 is refused while the month is
    // April, and month 2 while the day is 30.
    if (!DateIsValid(&time)) return EFI_INVALID_PARAMETER;  // the old date stays
  } else {
    UINT8 top = field == kTimeHour ? 23 : 59;
    if (typed > top) return EFI_INVALID_PARAMETER;  // the old time stays
    *TimeField(&time, field) = (UINT8)typed;
  }
  // Must come before the write, while the store still holds the old value.
  ControlSaveOldValue(&Control->ControlData);
  status = WriteTime(self, &time);
  if (EFI_ERROR(status)) return status;
  // The value is already written, so the callback's result is not looked at and the commit
  // succeeds.
  if ((Control->ControlData.Flags & CONTROL_FLAG_CALLBACK) != 0 && !StoredInClock(Control))
    ControlInvokeCallback(&Control->ControlData, Control->ControlData.QuestionId, kEngineActionChange);
  return EFI_SUCCESS;
}

namespace {

EFI_STATUS DateTimeCreateBase(VOID** Object) { return ControlBaseCreate((CONTROL_OBJECT**)Object); }

EFI_STATUS DateCreate(CONTROL_OBJECT** Control) {
  return CreateDerivedObject((VOID**)Control, sizeof(DATE_TIME_CONTROL), DateTimeCreateBase, &gDateControlMethods);
}

EFI_STATUS TimeCreate(CONTROL_OBJECT** Control) {
  return CreateDerivedObject((VOID**)Control, sizeof(DATE_TIME_CONTROL), DateTimeCreateBase, &gTimeControlMethods);
}

EFI_STATUS DateTimeDestroy(CONTROL_OBJECT* Control, BOOLEAN FreeIt) {
  if (Control == nullptr) return EFI_SUCCESS;
  // Released first, because the only pointer to it is in the record that the base may free.
  FreePoolAndClear(&AsDateTime(Control)->Time);
  return ControlBaseDestroy(Control, FreeIt);
}

EFI_STATUS DateTimeInitialize(CONTROL_OBJECT* Control, const CONTROL_RECORD* Record) {
  if (Control == nullptr) return EFI_INVALID_PARAMETER;
  EFI_STATUS status = ControlBaseInitialize(Control, Record);
  if (EFI_ERROR(status)) return status;
  DATE_TIME_CONTROL* self = AsDateTime(Control);
  self->HelpId = TextControlHelpId(Control);
  self->SelectedField = 0;
  Control->Focused = 0;
  Control->Editing = 0;
  self->RefreshCounter = TextControlRefreshCount(Control);
  self->ValueColumn = (UINT8)gValueColumn;
  ResetEditState(self);
  // A second Initialize reuses the buffer, where a new allocation would leak the old one.
  if (self->Time == nullptr) self->Time = (EFI_TIME*)PoolAllocZeroed(sizeof(EFI_TIME));
  if (self->Time == nullptr) return EFI_OUT_OF_RESOURCES;
  UINT8 scheme[kColorSchemeEntries];
  ReadColorScheme(scheme);
  self->PromptFocusedForeground = SchemeEntry(scheme, 10);
  self->PromptUnfocusedForeground = SchemeEntry(scheme, 11);
  self->FieldBackground = SchemeEntry(scheme, 5);
  self->FieldForeground = SchemeEntry(scheme, 6);
  self->ValueForeground = SchemeEntry(scheme, 8);
  self->ValueBackground = SchemeEntry(scheme, 7);
  Control->Foreground = self->ValueForeground;
  Control->Background = self->ValueBackground;
  return EFI_SUCCESS;
}

// The prompt and the value's colours of one Draw; EFI_UNSUPPORTED for a
// control its conditions hide.
EFI_STATUS DrawPromptOf(DATE_TIME_CONTROL* Self, UINT8* ValueAttribute, BOOLEAN* Grayed) {
  CONTROL_OBJECT* control = &Self->Control;
  UINT8 grayed = 0;
  EFI_STATUS look = TextControlDrawCondition(control, &grayed);
  if (look == EFI_UNSUPPORTED) return EFI_UNSUPPORTED;
  *Grayed = look == kDrawGrayed;
  // An attribute has the background in its high four bits and the foreground in its low four: 0x0F
  // over 0x10 gives 0x1F.
  UINT8 background = Self->ValueBackground & 0xF0;
  UINT8 prompt = *Grayed ? grayed : control->Focused ? Self->PromptFocusedForeground : Self->PromptUnfocusedForeground;
  UINTN columns = Self->ValueColumn > control->Left ? Self->ValueColumn - control->Left : Self->ValueColumn;
  EFI_STATUS status =
      TextControlDrawPrompt(control, QuestionPromptToken(ControlOpcode(&control->ControlData)), columns,
                            (UINT8)((prompt & 0x0F) | background));
  if (EFI_ERROR(status)) return status;
  *ValueAttribute = (UINT8)(((*Grayed ? grayed : Self->ValueForeground) & 0x0F) | background);
  return look;
}

// The value (the stored one unless an edit runs) and the prompt of a Draw.
EFI_STATUS DrawBegin(DATE_TIME_CONTROL* Self, EFI_TIME* Time, UINT8* Attribute, BOOLEAN* Grayed) {
  if (Self->Time != nullptr) *Time = *Self->Time;
  // During an edit the store is not read, so the fields not being typed keep the values of the
  // control's copy.
  if (!Self->Control.Editing) ReadInto(Self, Time);
  return DrawPromptOf(Self, Attribute, Grayed);
}

UINT8 FieldAttribute(DATE_TIME_CONTROL* Self, UINT8 Field, UINT8 ValueAttribute, BOOLEAN Grayed) {
  if (Grayed || !Self->Control.Focused || Field != Self->SelectedField) return ValueAttribute;
  return (UINT8)((Self->FieldForeground & 0x0F) | (Self->FieldBackground & 0xF0));
}

EFI_STATUS TimeDraw(CONTROL_OBJECT* Control) {
  if (Control == nullptr) return EFI_INVALID_PARAMETER;
  DATE_TIME_CONTROL* self = AsDateTime(Control);
  EFI_TIME time = {};
  UINT8 attribute = 0;
  BOOLEAN grayed = FALSE;
  EFI_STATUS look = DrawBegin(self, &time, &attribute, &grayed);
  // A grayed control is still drawn, and its look is returned at the end so that the caller can
  // tell.
  if (EFI_ERROR(look) && look != kDrawGrayed) return look;
  UINTN column = Control->Left + self->ValueColumn;
  TextControlWrite(column, Control->Top, u"[  :  :  ]", 10, attribute);
  for (UINT8 field = 0; field < kFieldCount; ++field) {
    CHAR16 digits[3];
    FormatField(*TimeField(&time, field), FALSE, digits, 3);
    const CHAR16* shown = Control->Editing && field == self->SelectedField ? gTimeEditDigits : digits;
    TextControlWrite(column + kTimeFieldColumns[field], Control->Top, shown, 2,
                     FieldAttribute(self, field, attribute, grayed));
  }
  TextControlMarkDirty(Control);
  return look;
}

EFI_STATUS DateDraw(CONTROL_OBJECT* Control) {
  if (Control == nullptr) return EFI_INVALID_PARAMETER;
  DATE_TIME_CONTROL* self = AsDateTime(Control);
  EFI_TIME time = {};
  UINT8 attribute = 0;
  BOOLEAN grayed = FALSE;
  EFI_STATUS look = DrawBegin(self, &time, &attribute, &grayed);
  if (EFI_ERROR(look) && look != kDrawGrayed) return look;
  // The weekday names have consecutive string ids starting at Sunday's, so the day number selects
  // the name.
  CHAR16* weekday = TextControlFetch(kEngineStringsHandle, (EFI_STRING_ID)(kStringSunday + DayOfWeek(&time)));
  if (weekday == nullptr) return EFI_OUT_OF_RESOURCES;
  UINTN width = TextDisplayColumns(weekday);
  UINTN column = Control->Left + self->ValueColumn;
  TextControlWrite(column, Control->Top, u"[", 1, attribute);
  TextControlWrite(column + 1, Control->Top, weekday, width, attribute);
  // The X characters only hold the places of the three fields, which are written over them below.
  TextControlWrite(column + 1 + width, Control->Top, u" XX/XX/XXXX]", 12, attribute);
  PoolFree(weekday);
  for (UINT8 field = 0; field < kFieldCount; ++field) {
    CHAR16 digits[8];
    FormatField(DateField(&time, field), field == kDateYear, digits, 8);
    const CHAR16* shown = Control->Editing && field == self->SelectedField ? gDateEditDigits : digits;
    TextControlWrite(column + width + kDateFieldOffsets[field], Control->Top, shown, field == kDateYear ? 4 : 2,
                     FieldAttribute(self, field, attribute, grayed));
  }
  TextControlMarkDirty(Control);
  return look;
}

// A typed digit: the edit starts from the field's value, then keeps the
// last digits and appends the new one.
VOID TypeDigit(DATE_TIME_CONTROL* Self, CHAR16 Digit) {
  CONTROL_OBJECT* control = &Self->Control;
  BOOLEAN date = IsDateControl(control);
  BOOLEAN year = date && Self->SelectedField == kDateYear;
  CHAR16* buffer = date ? gDateEditDigits : gTimeEditDigits;
  UINTN keep = year ? 3 : 1;
  if (!control->Editing) {
    EFI_TIME time = Self->Time != nullptr ? *Self->Time : EFI_TIME{};
    UINTN value = date ? DateField(&time, Self->SelectedField) : *TimeField(&time, Self->SelectedField);
    FormatWideString(buffer, year ? 5 : 3, year ? u"%04d" : u"%d", (UINT32)value);
    control->Editing = 1;
  }
  // Digits shift in from the right: a day of 12 becomes "25" after 5 and "59" after 9, and the
  // year 2024 becomes "0241" after 1.
  UINTN length = WideStrLen(buffer);
  UINTN from = length > keep ? length - keep : 0;
  UINTN n = 0;
  // Copying forward within one buffer works because the source index is never below the target
  // index.
  for (UINTN i = from; i < length; ++i) buffer[n++] = buffer[i];
  buffer[n++] = Digit;
  buffer[n] = 0;
}

EFI_STATUS DateTimeHandleAction(CONTROL_OBJECT* Control, ACTION_READER* Reader) {
  if (Control == nullptr || Reader == nullptr) return EFI_INVALID_PARAMETER;
  DATE_TIME_CONTROL* self = AsDateTime(Control);
  BOOLEAN date = IsDateControl(Control);
  // A timer tick leaves before the switch, so it neither commits nor drops digits being typed.
  if (Reader->Action.Kind == ACTION_KIND_TIMER) return TextControlRefreshValueTick(Control, &self->RefreshCounter);
  if (Reader->Action.Kind != ACTION_KIND_KEY && Reader->Action.Kind != ACTION_KIND_POINTER) return EFI_UNSUPPORTED;
  if (!TextControlTakesInput(Control)) return EFI_UNSUPPORTED;
  UINT32 code = TextControlActionCode(Control, Reader);
  // Only a pointer action that means Enter is acted on; the others take the default case.
  if (Reader->Action.Kind == ACTION_KIND_POINTER && code != ACTION_ENTER) code = ACTION_NONE;
  EFI_STATUS result = EFI_SUCCESS;
  switch (code) {
    case ACTION_SHIFT_TAB:
      TimeFieldCommitDigits(Control);
      // Adding 2 steps back without going negative: from field 0, (0 + 3 - 1) % 3 = 2.
      self->SelectedField = (UINT8)((self->SelectedField + kFieldCount - 1) % kFieldCount);
      break;
    case ACTION_TAB:
    case ACTION_ENTER:
      TimeFieldCommitDigits(Control);
      self->SelectedField = (UINT8)((self->SelectedField + 1) % kFieldCount);
      break;
    case ACTION_PLUS:
    case ACTION_MINUS:
      // Typed digits are stored first, so the step counts from them: 25 typed, then plus, gives
      // 26. If they are refused, it counts from the stored value.
      TimeFieldCommitDigits(Control);
      if (date && code == ACTION_PLUS) DateFieldIncrement(Control);
      if (date && code == ACTION_MINUS) DateFieldDecrement(Control);
      if (!date && code == ACTION_PLUS) TimeFieldIncrement(Control);
      if (!date && code == ACTION_MINUS) TimeFieldDecrement(Control);
      // The step is already stored. The flag makes Draw show the step's buffer and makes the next
      // Esc end the edit, which does not undo the step.
      Control->Editing = 1;
      break;
    case ACTION_ESCAPE:
      // Esc is consumed while it drops an edit; otherwise it is reported as unsupported and left
      // to the caller.
      if (!Control->Editing) result = EFI_UNSUPPORTED;
      Control->Editing = 0;
      break;
    case ACTION_DIGIT:
      TypeDigit(self, Reader->Action.Data.Key.Key.UnicodeChar);
      break;
    default:
      // An action without a meaning here still commits the digits, then is reported as not
      // handled.
      TimeFieldCommitDigits(Control);
      result = EFI_UNSUPPORTED;
      break;
  }
  ResetEditState(self);
  // Called through the table because dates and times share this handler but draw differently.
  Control->Methods->Draw(Control);
  return result;
}

EFI_STATUS DateTimeSetFocus(CONTROL_OBJECT* Control, BOOLEAN Focus) {
  if (Control == nullptr) return EFI_INVALID_PARAMETER;
  BOOLEAN changed = FALSE;
  EFI_STATUS status = TextControlTakeFocus(Control, Focus, &changed);
  if (changed) {
    // Only a real change of focus returns to the first field; a repeated call keeps the selection
    // and a running edit.
    AsDateTime(Control)->SelectedField = 0;
    ResetEditState(AsDateTime(Control));
    if (!Focus) Control->Editing = 0;  // digits not committed by now are dropped
  }
  return status;
}

EFI_STATUS DateTimeNoCallback(CONTROL_OBJECT*, VOID*, CONTROL_CALLBACK, VOID*) { return EFI_UNSUPPORTED; }

}  // namespace

// The two tables differ only in Create and Draw. IsDateControl compares against the address of
// this one, so a copy of it would not count as a date.
CONTROL_METHODS gDateControlMethods = {
    DateCreate,       DateTimeDestroy,          DateTimeInitialize,       DateDraw,
    DateTimeHandleAction, DateTimeNoCallback,   DateTimeSetFocus,         ControlBaseSetPosition,
    ControlBaseSetDimensions, ControlBaseSetAttributes, ControlBaseGetControlHeight,
};

CONTROL_METHODS gTimeControlMethods = {
    TimeCreate,       DateTimeDestroy,          DateTimeInitialize,       TimeDraw,
    DateTimeHandleAction, DateTimeNoCallback,   DateTimeSetFocus,         ControlBaseSetPosition,
    ControlBaseSetDimensions, ControlBaseSetAttributes, ControlBaseGetControlHeight,
};
