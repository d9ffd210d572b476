// The refresh list: one event per control with a REFRESH_ID, created in the
// control's refresh event group with a copy of its record header as
// context, and the release of the whole list.
#pragma once

#include "engine/forms/control_record.h"

struct REFRESH_EVENT_ENTRY {
  EFI_EVENT Event;
  CONTROL_RECORD* Control;  // owned copy of the record's 64-byte header
};
static_assert(sizeof(REFRESH_EVENT_ENTRY) == 16, "refresh entries are 16 bytes");

extern REFRESH_EVENT_ENTRY* gRefreshEvents;
extern UINTN gRefreshEventCount;

// Creates a notify-signal event at TPL_CALLBACK in Group for Record (a copy
// of its header as context) and appends it to the refresh list.
// @retval EFI_SUCCESS           Registered.
// @retval EFI_INVALID_PARAMETER Record or Group null.
// @retval EFI_UNSUPPORTED       No event resulted; nothing is added.
EFI_STATUS ControlRegisterRefreshEvent(const CONTROL_RECORD* Record, const EFI_GUID* Group);

// Closes every event of the refresh list (an entry is cleared when its
// CloseEvent succeeds), frees the copies and the list and zeroes the count.
VOID ReleaseRefreshEvents();
