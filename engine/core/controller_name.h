// The display name of a controller (or of one of its children) from the
// component-name protocols of the drivers that manage it.
#pragma once

#include "uefi/uefi_base.h"

// Looks through the drivers that opened a protocol of Controller (Disk I/O
// aside) BY_DRIVER, or, with a Child, BY_CHILD_CONTROLLER for that child,
// and asks each one's Component Name 2 protocol for the controller's name in
// "en-US", then "en", else its Component Name protocol in "eng". The first
// answer ends the search: *Name is the driver's string (not to be freed) and
// *IsChild is 1 when a Child was named. Returns 1 when a name was obtained,
// else 0; the out parameters are written only then.
UINTN GetControllerDisplayName(EFI_HANDLE Controller, EFI_HANDLE Child, CHAR16** Name, BOOLEAN* IsChild);
