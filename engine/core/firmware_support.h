// The engine's thin layer over boot services and firmware tables: timer
// events, the signal that wakes platform drivers at fixed moments, the
// configuration table, the HOB list and status-code reports.
#pragma once

#include "uefi/boot_services.h"
#include "uefi/system_table.h"

// CreateEvent(EVT_TIMER, plus EVT_NOTIFY_SIGNAL when Notify is given, Tpl,
// Notify, Context), then SetTimer(TimerType, Period in 100 ns units). When
// SetTimer fails the event is closed. *Event is written only on success.
// @retval EFI_INVALID_PARAMETER  Event null.
// @retval others                 the failing CreateEvent or SetTimer status.
EFI_STATUS CreateTimerEvent(EFI_EVENT* Event, EFI_EVENT_NOTIFY Notify, VOID* Context, EFI_TIMER_DELAY TimerType,
                            UINT64 Period, EFI_TPL Tpl);

// Closes *Event and clears it; nothing for a null address or event.
VOID CloseEventAndClear(EFI_EVENT* Event);

// Notification that writes 1 to the byte Context points to.
VOID EFIAPI SetByteOnSignal(EFI_EVENT Event, VOID* Context);

// Installs Guid with no interface on a new handle and at once uninstalls
// it, so that every RegisterProtocolNotify listener of that GUID runs.
// Returns EFI_SUCCESS.
EFI_STATUS SignalProtocolListeners(const EFI_GUID* Guid);

// The vendor table of the first configuration-table entry with Guid, or
// null.
VOID* FindConfigurationTable(const EFI_SYSTEM_TABLE* SystemTable, const EFI_GUID* Guid);

// Moves *Hob to the next HOB after the current one whose type is Type (the
// current HOB itself is not considered). A HOB whose length is below its
// header or not a multiple of 8 ends the walk like the end of the list.
// @retval EFI_NOT_FOUND          the end of the list came first.
// @retval EFI_INVALID_PARAMETER  Hob or *Hob null.
EFI_STATUS FindHobByType(UINT16 Type, VOID** Hob);

// ReportStatusCode(Type, Value, instance 0, no caller id, no data) of the
// status-code runtime protocol; the protocol's lookup error when it is
// missing.
EFI_STATUS ReportStatusCodeValue(UINT32 Type, UINT32 Value);

// A diagnostic trace: Text as Unicode string data of a debug code.
// @retval EFI_INVALID_PARAMETER  Text is null.
// @retval other                  The status-code service's status, or why it is missing.
EFI_STATUS ReportDebugText(const CHAR16* Text);
