// Neutral definitions of what the expression evaluator takes from parts of
// the engine that are not built yet.
#include "engine/forms/pending_expression_links.h"

// gFormsets and gFormsetCount are the formset loader's (formset_loader.cpp).

PENDING_EXPRESSION_LINK_CALLS gPendingExpressionLinkCalls = {};

CHAR16* PageDriverDevicePathText(UINTN PageId) {
  (VOID) PageId;
  gPendingExpressionLinkCalls.PageDriverDevicePathText++;
  return nullptr;
}
