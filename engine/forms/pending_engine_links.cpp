// Neutral definitions of what the forms code takes from parts of the engine
// that are not built yet (see pending_engine_links.h); none is left.
#include "engine/forms/pending_engine_links.h"
