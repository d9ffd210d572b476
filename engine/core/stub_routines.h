// The shared do-nothing routines: filler entries of operation tables and
// hook lists that return EFI_UNSUPPORTED, 0 or nothing at all.
#pragma once

#include "uefi/uefi_base.h"

// EFI_UNSUPPORTED: tells the caller of an operation table that another
// handler may act.
EFI_STATUS ReturnUnsupported();

// 0, with no argument or with the one argument of the spare hooks.
UINTN ReturnZero();
UINTN ReturnZero(UINTN Arg);

// The empty hook handler, in the plain and the two-argument hook shapes.
// Both return 0, which every caller of a hook ignores or reads as "nothing
// happened".
UINTN DoNothing();
UINTN DoNothing(UINTN Arg1, UINTN Arg2);
