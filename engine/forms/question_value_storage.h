// Question values in their stores: date and time questions through their
// variable, the real-time clock or the wake-up timer, the re-read of a
// control's stored value on a refresh tick, whether a password is stored
// encoded, and the two direct driver calls of a question (an ACTION's
// configuration string and a "changed" callback).
#pragma once

#include "engine/forms/control_record.h"
#include "uefi/hii/hii_types.h"
#include "uefi/runtime_services.h"

// The question's date or time. Storage 0 reads its variable slice (a date
// as u16 year, month, day; a time as hour, minute, second; the other fields
// zero), 0x10 (or no opcode) the real-time clock, 0x20 the wake-up timer.
// @retval EFI_UNSUPPORTED  Another storage kind, or not a date or time.
// @retval other            The runtime service's or the slice read's status.
EFI_STATUS DateTimeQuestionRead(CONTROL_RECORD* Control, EFI_TIME* Time);
// Writes the question's date or time (only its own fields) to its store.
// A month or day outside 1-12 / 1-31 takes the stored one when that is in
// range, else 1; an hour above 23 or a minute or second above 59 the
// stored one when in range, else 0. The year is written as given.
EFI_STATUS DateTimeQuestionWrite(CONTROL_RECORD* Control, const EFI_TIME* Time);

// Re-reads a control's stored value: a changed value goes into the current
// values without marking them changed; an unchanged value of a callback
// question runs the driver's retrieve callback.
// @retval EFI_UNSUPPORTED  The store holds less than the question's value,
//                          or the control type keeps no value.
EFI_STATUS ControlRefreshValue(CONTROL_RECORD* Control);

// True when the password question's value is stored encoded: the
// exception table's answer for its formset and question, else true for
// the engine's own variables 5 and 6.
BOOLEAN PasswordStoredEncoded(const CONTROL_RECORD* Control);

// Routes the configuration string of an ACTION (its QuestionConfig) to its
// owner.
// @retval EFI_UNSUPPORTED  No control or no opcode.
// @retval EFI_SUCCESS      Routed, or the action carries no string.
EFI_STATUS ActionRouteConfig(CONTROL_RECORD* Control);

// Calls the owning driver's Callback with "changed", a 64-bit value and
// the question id, then applies the formset changes it caused.
EFI_STATUS DriverCallbackChanged(EFI_HII_HANDLE HiiHandle, UINT16 QuestionId, UINT64 Value);
