// The formset-class record of a page (its formset GUID, class and
// subclass), looked up through the page's class index.
#pragma once

#include "engine/forms/formset_class_record.h"
#include "engine/forms/page_record.h"

// Null for a null page, no class list or an index past it.
const FORMSET_CLASS_RECORD* PageFormsetClass(const PAGE_RECORD* Page);
