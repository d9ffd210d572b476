// The POST flow's state: see post_flow_state.h.
#include "engine/core/post_flow_state.h"

UINT64 PostState = 0;
UINT8 EnterSetupFlag = 0;
UINT32 BootFlowValue = 0;
UINT8 AccessLevel = 0;
UINT8 gPostMessagesEnabled = 1;
