// Placeholders of routines not built yet: see post_placeholders.h.
#include "engine/post/post_placeholders.h"

#include "engine/core/driver_globals.h"
#include "engine/post/power_on_screen.h"
#include "uefi/protocol/console_control.h"

POST_PLACEHOLDER_RUNS gPostPlaceholderRuns = {};

