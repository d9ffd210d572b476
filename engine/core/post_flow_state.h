// The POST flow's state, shared by the entry, the console notifications,
// the POST manager and the boot flow.
#pragma once

#include "uefi/uefi_base.h"

// The engine's phase: 0 entry, 1 text POST screen, 2 logo screen, 3 POST
// flow, 4 setup, 5 graphical session or security-violation box, 6 setup
// forced by the boot flow, 7 booting.
extern UINT64 PostState;
// Set by the hot keys, the boot-flow table and the prompts: enter setup.
extern UINT8 EnterSetupFlag;
// The in-memory "BootFlow".
extern UINT32 BootFlowValue;
// 0 undecided, 1 user, 2 administrator.
extern UINT8 AccessLevel;
// Clear while setup runs: the POST message methods refuse to write.
extern UINT8 gPostMessagesEnabled;
