// Neutral definitions of what the forms code takes from parts of the engine
// that are not built yet (see pending_engine_links.h).
#include "engine/forms/pending_engine_links.h"

PENDING_LINK_CALLS gPendingLinkCalls;

EFI_STATUS OrderedListMove(UINT16 Value, UINTN* Offset, UINTN* Size, VOID** Image) {
  gPendingLinkCalls.OrderedListMove++;
  return EFI_UNSUPPORTED;
}
