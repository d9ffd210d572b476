// The date and time controls of a text-mode page: an EFI_TIME edited in
// place one field at a time ("[  :  :  ]", "[Weekday MM/DD/YYYY]"), typed
// digits collecting in an edit buffer shared by all controls of the kind;
// and the field operations, which the graphical setup's editors call too.
//
// Dates stay valid: a step or a typed value never leaves a day beyond its
// month's length (31 January, month up, is the last of February), and the
// year stays within 1900 to 9999, the years the real-time clock keeps.
#pragma once

#include "engine/browser/control_base.h"
#include "uefi/runtime_services.h"

constexpr UINT16 kDateYearFirst = 1900;
constexpr UINT16 kDateYearLast = 9999;

struct DATE_TIME_CONTROL {
  CONTROL_OBJECT Control;
  UINT8 ValueColumn;
  UINT8 SelectedField;  // time: 0 hour, 1 minute, 2 second; date: 0 month, 1 day, 2 year
  UINT8 PromptFocusedForeground;
  UINT8 PromptUnfocusedForeground;
  UINT8 FieldBackground;
  UINT8 FieldForeground;
  UINT8 ValueForeground;
  UINT8 ValueBackground;
  UINT8 RefreshCounter;
  UINT16 HelpId;
  UINT16 DecrementFloor;  // time: the lower bound of a decrement (0)
  UINT16 EditMark;        // time: 0xFFFF after every key
  EFI_TIME* Time;         // owned
};

// Writable: the graphical setup replaces some of their operations.
extern CONTROL_METHODS gDateControlMethods;
extern CONTROL_METHODS gTimeControlMethods;

// The typed digits of the control being edited: two for a time field, two
// for month and day, four for the year.
extern CHAR16 gTimeEditDigits[3];
extern CHAR16 gDateEditDigits[5];

// Read the stored time, step the selected field (hour 23 and minute or
// second 59 wrap to 0; down from 0 to 23 or 59), put it as two digits into
// the edit buffer and write the time.
EFI_STATUS TimeFieldIncrement(CONTROL_OBJECT* Control);
EFI_STATUS TimeFieldDecrement(CONTROL_OBJECT* Control);
// Writes the typed digits (when any) into the selected field of a time or
// a date, keeping the old value for the driver and calling it unless the
// question lives in the real-time clock or the wake-up timer; the edit
// ends. A typed value outside the field's range (a day beyond its month,
// a year outside 1900-9999) is not written.
EFI_STATUS TimeFieldCommitDigits(CONTROL_OBJECT* Control);
// The date's steps: month 12 to 1, the last day of the month to 1, year
// 9999 to 1900 (and back for a decrement); a day beyond the new month's
// length becomes its last day. When the store still refuses the date, an
// increment retries with day 1 and then the year before, a decrement with
// the days before and then the year after.
EFI_STATUS DateFieldIncrement(CONTROL_OBJECT* Control);
EFI_STATUS DateFieldDecrement(CONTROL_OBJECT* Control);

// Days of Month (1-12) in Year; 0 for another month.
UINT8 DaysInMonth(UINT16 Year, UINT8 Month);
// TRUE for a month 1-12, a day within the month and a year 1900-9999.
BOOLEAN DateIsValid(const EFI_TIME* Time);
