// The refresh list of the controls with a REFRESH_ID.
#include "engine/forms/refresh_events.h"

#include "engine/core/driver_globals.h"
#include "engine/core/pool_memory.h"
#include "engine/forms/pending_ifr_links.h"

// Keeps a growing array of refresh events. Registering copies the control's header, makes room for
// one more entry and then creates the event with the copy as its context. The count rises last, so
// entries below it are complete.
REFRESH_EVENT_ENTRY* gRefreshEvents;
UINTN gRefreshEventCount;

EFI_STATUS ControlRegisterRefreshEvent(const CONTROL_RECORD* Record, const EFI_GUID* Group) {
  if (Record == nullptr || Group == nullptr) return EFI_INVALID_PARAMETER;
  if (gBS == nullptr) return EFI_UNSUPPORTED;
  CONTROL_RECORD* Copy = static_cast<CONTROL_RECORD*>(PoolAlloc(sizeof(CONTROL_RECORD)));
  if (Copy == nullptr) return EFI_UNSUPPORTED;
  MemCopy(Copy, Record, sizeof *Copy);
  REFRESH_EVENT_ENTRY* Bigger = static_cast<REFRESH_EVENT_ENTRY*>(
      ReallocateCopy(gRefreshEvents, gRefreshEventCount * sizeof(REFRESH_EVENT_ENTRY),
                     (gRefreshEventCount + 1) * sizeof(REFRESH_EVENT_ENTRY)));
  if (Bigger == nullptr) {
    PoolFree(Copy);
    return EFI_UNSUPPORTED;
  }
  // Stored before the event is created. If that fails, the array merely has a spare slot that the
  // unchanged count hides.
  gRefreshEvents = Bigger;
  EFI_EVENT Event = nullptr;
  EFI_STATUS Status = gBS->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, RefreshEventNotify, Copy,
                                         const_cast<EFI_GUID*>(Group), &Event);
  if (EFI_ERROR(Status) || Event == nullptr) {
    // Without an event nothing refers to the copy, so it is released here.
    PoolFree(Copy);
    return EFI_UNSUPPORTED;
  }
  gRefreshEvents[gRefreshEventCount].Event = Event;
  gRefreshEvents[gRefreshEventCount].Control = Copy;
  gRefreshEventCount++;
  return EFI_SUCCESS;
}

VOID ReleaseRefreshEvents() {
  for (UINTN I = 0; I < gRefreshEventCount; I++) {
    REFRESH_EVENT_ENTRY& Entry = gRefreshEvents[I];
    // The event is closed before its context is freed, because RefreshEventNotify receives that
    // copy.
    if (Entry.Event != nullptr && gBS != nullptr && !EFI_ERROR(gBS->CloseEvent(Entry.Event))) Entry.Event = nullptr;
    FreePoolAndClear(&Entry.Control);
  }
  FreePoolAndClear(&gRefreshEvents);
  gRefreshEventCount = 0;
}
