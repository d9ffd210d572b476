// What the question controls of a text-mode page share: the engine strings
// they show, the condition look of a Draw, the prompt cut before the value
// column, the refresh countdown of timer actions, the input test (focused
// and not locked), the commit of a value through the kind-2 callback data
// and the driver callback that may follow it.
#pragma once

#include "engine/browser/action_reader.h"
#include "engine/browser/control_base.h"
#include "engine/core/engine_hooks.h"
#include "uefi/hii/hii_types.h"

// The engine's strings the controls show.
constexpr EFI_STRING_ID kStringInvalidPassword = 0x0014;
constexpr EFI_STRING_ID kStringEnterCurrentPassword = 0x0043;
constexpr EFI_STRING_ID kStringCreateNewPassword = 0x0044;
constexpr EFI_STRING_ID kStringConfirmNewPassword = 0x0045;
constexpr EFI_STRING_ID kStringError = 0x0047;
constexpr EFI_STRING_ID kStringInvalidInputRange = 0x004A;
constexpr EFI_STRING_ID kStringNoHelp = 0x004B;
constexpr EFI_STRING_ID kStringNavigationHelp = 151;
constexpr EFI_STRING_ID kStringWarning = 0x02D1;
constexpr EFI_STRING_ID kStringClearOldPassword = 0x02D2;
constexpr EFI_STRING_ID kStringPressEnter = 0x02E1;
constexpr EFI_STRING_ID kStringSunday = 0x02E2;  // to Saturday, 0x02E8

// The HII handle of a record whose strings are the engine's own.
constexpr UINT64 kEngineStringsHandle = ~(UINT64)0;

// The foreground of a grayed-out control.
constexpr UINT8 kGrayedForeground = 0x08;

// The colour-scheme entry N (1 to 15) of Scheme (ReadColorScheme's array).
inline UINT8 SchemeEntry(const UINT8* Scheme, UINTN N) { return Scheme[N - 1]; }

// The row colours of a question control: focused and not focused.
struct QUESTION_COLOURS {
  UINT8 FocusedForeground;
  UINT8 FocusedBackground;
  UINT8 UnfocusedForeground;
  UINT8 UnfocusedBackground;
};
// Takes the row colours from Scheme (ReadColorScheme's array): focused
// entry 6 on 5, not focused 8 on 7; the control starts in the latter.
VOID TextControlTakeRowColours(CONTROL_OBJECT* Control, const UINT8* Scheme, QUESTION_COLOURS* Colours);

// The condition class of the control and what Draw makes of it: class 0
// (EFI_SUCCESS) draws, class 3 draws grayed (result 3, *Foreground becomes
// 8 when given), any other class draws nothing (EFI_UNSUPPORTED).
EFI_STATUS TextControlDrawCondition(CONTROL_OBJECT* Control, UINT8* Foreground);
// The draw result of a grayed control.
constexpr EFI_STATUS kDrawGrayed = 3;

// A copy of string Id in the record's package list (kEngineHiiHandleAlias
// names the engine's own); " " when it is missing; null without pool.
CHAR16* TextControlFetch(UINT64 HiiHandle, EFI_STRING_ID Id);
// Writes Text at (Column, Row), at most Columns columns, with Attribute.
VOID TextControlWrite(UINTN Column, UINTN Row, const CHAR16* Text, UINTN Columns, UINT8 Attribute);
// Blanks Columns cells from (Column, Row) in Attribute.
VOID TextControlBlank(UINTN Column, UINTN Row, UINTN Columns, UINT8 Attribute);
// Writes the prompt Id at the control's first cell, cut to Columns columns.
EFI_STATUS TextControlDrawPrompt(CONTROL_OBJECT* Control, EFI_STRING_ID Id, UINTN Columns, UINT8 Attribute);
// A new copy of Text cut to Columns columns, with "..." when it was wider
// than Limit columns.
CHAR16* TextControlCutValue(const CHAR16* Text, UINTN Columns, UINTN Limit);
// Widens the dirty rows to the control's rows.
VOID TextControlMarkDirty(const CONTROL_OBJECT* Control);

// The help string of a question control: the record's, else the opcode's.
EFI_STRING_ID TextControlHelpId(const CONTROL_OBJECT* Control);
// The refresh count of the record (flags bits 8-15).
UINT8 TextControlRefreshCount(const CONTROL_OBJECT* Control);

// One timer action of the refresh countdown of *Counter: nothing (FALSE)
// without a refresh count or while a control of the page is edited;
// otherwise the counter runs down and, at its end, is reloaded (TRUE).
BOOLEAN TextControlRefreshTick(CONTROL_OBJECT* Control, UINT8* Counter);

// A timer action of a control that keeps a stored value: outside an edit,
// the end of its refresh countdown re-reads the value (EFI_SUCCESS);
// otherwise EFI_UNSUPPORTED.
EFI_STATUS TextControlRefreshValueTick(CONTROL_OBJECT* Control, UINT8* Counter);
// The focus rule of the question types that keep their own state: refused
// (EFI_UNSUPPORTED) while the conditions hold; TRUE in *Changed when the
// focused byte changed (a focused control asked again stays as it is).
EFI_STATUS TextControlTakeFocus(CONTROL_OBJECT* Control, BOOLEAN Focus, BOOLEAN* Changed);

// TRUE when keys and clicks reach the control: it has the focus and its
// record is not locked (flag 0x10).
BOOLEAN TextControlTakesInput(const CONTROL_OBJECT* Control);
// The action code of the pending key action or of a click inside the
// control (0 for a click outside it, a timer or none).
UINT32 TextControlActionCode(CONTROL_OBJECT* Control, ACTION_READER* Reader);
// TRUE when the click of the reader lies inside the control.
BOOLEAN TextControlClickInside(const CONTROL_OBJECT* Control, const ACTION_READER* Reader);

// Fills the control's kind-2 callback data (variable index, the question's
// offset and width unless Width is not 0, Value), keeps the old value and
// calls back (the registry's callback writes it); then, for a record with
// the callback flag, runs the driver's callback.
// @retval EFI_SUCCESS  Committed (and the driver took it).
// @retval other        The driver callback's failure.
EFI_STATUS TextControlCommitValue(CONTROL_OBJECT* Control, VOID* Value, UINTN Width);
// The driver callback of the record when it carries the callback flag.
EFI_STATUS TextControlInvokeDriver(CONTROL_OBJECT* Control);

// Runs a pop-up edit over Record (its opcode gives the title and the
// maximum) starting from Text, masked in password mode, in a modal loop
// over TextActionReader(). On Enter *Entered is a new copy of the text.
// @retval EFI_SUCCESS    Entered.
// @retval EFI_ABORTED    Escape (or no key input): *Entered stays null.
// @retval other          The edit could not be made.
EFI_STATUS TextControlRunEdit(const CONTROL_RECORD* Record, const CHAR16* Text, BOOLEAN Password, CHAR16** Entered);
// Shows the engine's message Message under Title with box type BoxType
// and returns the button chosen (0 the first).
UINT8 TextControlMessage(EFI_STRING_ID Title, EFI_STRING_ID Message, UINT8 BoxType);
// Zeroes the characters of Text (at most Count) and frees it; clears the
// pointer.
VOID TextControlWipe(CHAR16** Text, UINTN Count);
