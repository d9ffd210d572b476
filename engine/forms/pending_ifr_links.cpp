// Neutral definitions of what the parser and the loader take from parts of
// the engine that are not built yet (see pending_ifr_links.h).
#include "engine/forms/pending_ifr_links.h"

UINT16 gAddedFormsetParentPage;

