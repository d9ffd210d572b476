// The SSD secure-erase tool's request to the POST flow: a set
// "SecureErase" flag opens setup, where the tool runs.
#pragma once

#include "uefi/uefi_base.h"

// Reads "SecureErase" (one byte) and sets EnterSetupFlag when it can be
// read and is not 0; otherwise changes nothing.
VOID CheckSecureEraseRequest();
