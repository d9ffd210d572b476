// What the expression evaluator takes from parts of the engine that are not
// built yet, under the names those parts give them: the device-path text of
// a page's driver. The definition in pending_expression_links.cpp holds a
// neutral value until the owning code takes it over; it counts its calls.
// The formset table comes from the formset loader.
#pragma once

#include "engine/forms/formset_loader.h"

// A new copy of the text of the device path of the driver that published
// the page's formset, or null. Not built yet: null.
CHAR16* PageDriverDevicePathText(UINTN PageId);

// Calls of the routine above since the last reset (tests).
struct PENDING_EXPRESSION_LINK_CALLS {
  UINTN PageDriverDevicePathText;
};
extern PENDING_EXPRESSION_LINK_CALLS gPendingExpressionLinkCalls;
