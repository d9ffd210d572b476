// The flush of the pending text screen to the Simple Text Output console:
// only the dirty rows that changed, as runs of one attribute with long
// unchanged stretches trimmed, copied into the shown buffer afterwards.
#pragma once

#include "uefi/uefi_base.h"

// Writes the dirty rows to ConOut and clears the dirty range. Nothing
// without a console or dirty rows on the screen. The bottom-right cell of
// the screen is never written (a console scrolls after it).
VOID FlushScreenBuffer();
// The cell-by-cell fall-back: the cursor to the start of First, then every
// cell of the rows First to Last, one OutputString each.
VOID WriteRowsDirect(UINTN First, UINTN Last);
