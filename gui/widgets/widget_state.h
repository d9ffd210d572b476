// The widget library's state word: a control ORs bits into it while it
// hands an event to a child view and clears them afterwards; the setup
// extension protocol reports its value.
#pragma once

#include "uefi/uefi_base.h"

extern UINT64 WidgetStateMask;
