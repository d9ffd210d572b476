// What the expression evaluator takes from parts of the engine that are not
// built yet, under the names those parts give them: the formset table of
// the formset loader and the device-path text of a page's driver. The
// definitions in pending_expression_links.cpp hold neutral values until the
// owning code takes each of them over; the routine counts its calls.
#pragma once

#include "engine/forms/formset_record.h"

// The formset table (the synthetic root formset last) and its count.
extern FORMSET_RECORD* gFormsets;
extern UINTN gFormsetCount;

// A new copy of the text of the device path of the driver that published
// the page's formset, or null. Not built yet: null.
CHAR16* PageDriverDevicePathText(UINTN PageId);

// Calls of the routine above since the last reset (tests).
struct PENDING_EXPRESSION_LINK_CALLS {
  UINTN PageDriverDevicePathText;
};
extern PENDING_EXPRESSION_LINK_CALLS gPendingExpressionLinkCalls;
