// Driver callbacks of questions: the call of a driver's HII Config Access
// Callback with the question's typed value, the write-back of what the
// driver returns and its action request, the value kept from before an
// edit, the callbacks of every question, and the refresh event groups.
#pragma once

#include "engine/forms/control_record.h"
#include "uefi/hii/hii_types.h"
#include "uefi/protocol/hii_config_access.h"

// Engine actions (ControlInvokeCallback) besides the UEFI defaults.
constexpr UINTN kEngineActionChange = 1;    // changing, then changed
constexpr UINTN kEngineActionRetrieve = 2;
constexpr UINTN kEngineActionFormOpen = 3;
constexpr UINTN kEngineActionFormClose = 4;

// The browser action of the driver call in progress (0 outside one: 0 is
// also "changing", so read it only while gInDriverCallback is set).
extern EFI_BROWSER_ACTION gCurrentBrowserAction;
// Set when a driver's action request discarded the values.
extern BOOLEAN gDiscardedByDriver;
// Entries of the ordered list as its control last recorded them.
extern UINTN gOrderedListEntryCount;
// The value and the text of the question being edited, from before the
// edit (null when none is kept).
extern VOID* gSavedOldValue;
extern UINTN gSavedOldValueSize;
extern CHAR16* gSavedOldString;

// The Config Access protocol of the driver that published HiiHandle.
EFI_STATUS FindConfigAccess(EFI_HII_HANDLE HiiHandle, EFI_HII_CONFIG_ACCESS_PROTOCOL** Access);

// Calls the driver's Callback with the callback flags set (restored when it
// returns), then applies the formset changes and the driver's action
// request.
// @retval other  No driver handle or Config Access; the driver's status;
//                the status of what ran after it.
EFI_STATUS ConfigAccessCallback(EFI_HII_HANDLE HiiHandle, UINT16 QuestionId, UINT8 Type, EFI_IFR_TYPE_VALUE* Value,
                                EFI_BROWSER_ACTION Action);

// Reports an engine action on a question to its driver with the question's
// current value, writes back the value the driver returns and, for a
// change, follows up with "changed". The saved old value and string are
// released.
// @retval EFI_UNSUPPORTED  An action the engine does not pass on, or a
//                          question kind without a callback value.
EFI_STATUS ControlInvokeCallback(CONTROL_RECORD* Control, UINT16 QuestionId, UINTN Action);
// A REF's callback: its prompt id in a REF value, action changing.
EFI_STATUS RefInvokeCallback(CONTROL_RECORD* Control, UINT16 QuestionId);

// Keep the question's value (its current bytes) or text before an edit;
// only for callback questions. Without a control only the copy is released.
VOID ControlSaveOldValue(CONTROL_RECORD* Control);
VOID ControlSaveOldString(CONTROL_RECORD* Control, const CHAR16* Text);
VOID ReleaseSavedOldValues();

// The callback of every question that has one, on every formset page, with
// gCallbacksRunning set; for the retrieve action question 0x3812 is left
// out.
EFI_STATUS SetupInvokeCallbacksAll(UINTN Action);
constexpr UINT16 kRetrieveSkippedQuestion = 0x3812;

// Notify function of a control's refresh event group (TPL_CALLBACK; the
// context is the control's record header). It only marks the control;
// RunPendingRefreshes does the work.
VOID EFIAPI RefreshEventNotify(EFI_EVENT Event, VOID* Context);
// Controls a refresh can keep marked at once; marks beyond them are dropped
// until the next signal of their group.
constexpr UINTN kMaxPendingRefreshes = 64;
extern UINTN gDroppedRefreshes;
// At TPL_APPLICATION, when the engine runs next: re-reads every marked
// control that is still on the refresh list and reports it to its driver,
// keeping the saved value of an edit in progress. Returns the marks taken.
UINTN RunPendingRefreshes();
// Forgets every mark (formset removal, tear-down, tests).
VOID ClearPendingRefreshes();
