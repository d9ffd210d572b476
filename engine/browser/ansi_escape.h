// The parser of the ANSI colour sequences (ESC '[' n;n;n 'm') that text
// written to the engine's text screens may carry.
#pragma once

#include "uefi/uefi_base.h"

// The index of the final 'm' of a colour sequence at the start of Text (2
// for ESC "[m"), or 0 when Text starts none: no ESC '[', or no 'm' at index
// 2 to 10. The number before the first ';' goes to *First, the one before
// the second ';' to *Second (further ';' are ignored), the one before 'm' to
// *Last; an output whose separator does not come keeps its value. A number
// is built as value * 10 + (character - '0') in 8 bits; one not yet started
// is 255. The text is never read past its terminator or index 10.
UINTN AnsiEscapeParse(const CHAR16* Text, UINT8* First, UINT8* Second, UINT8* Last);
