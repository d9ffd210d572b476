// The session flags of setup (see setup_session_flags.h).
#include "engine/forms/setup_session_flags.h"

BOOLEAN gResetOnExit;
BOOLEAN gChangesSaved;
BOOLEAN gValuesChanged;
BOOLEAN gInDriverCallback;
BOOLEAN gCallbacksRunning;
