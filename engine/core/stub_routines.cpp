// The shared do-nothing routines of operation tables and hook lists.
#include "engine/core/stub_routines.h"

EFI_STATUS ReturnUnsupported() { return EFI_UNSUPPORTED; }

UINTN ReturnZero() { return 0; }

UINTN ReturnZero(UINTN) { return 0; }

UINTN DoNothing() { return 0; }

UINTN DoNothing(UINTN, UINTN) { return 0; }
