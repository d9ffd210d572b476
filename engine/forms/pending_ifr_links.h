// What the parser and the loader take from parts of the engine that are
// not built yet, under the names those parts give them: the page under
// which the graphical setup places added formsets.
#pragma once

#include "uefi/hii/hii_types.h"
#include "uefi/protocol/hii_database.h"

// SuppressIfCompareValue and RefreshEventNotify.
#include "engine/forms/driver_callbacks.h"
#include "engine/forms/question_value.h"
// The page id under which added formsets' top-level pages go.
extern UINT16 gAddedFormsetParentPage;
