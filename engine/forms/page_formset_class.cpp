// The formset-class record of a page: see page_formset_class.h.
#include "engine/forms/page_formset_class.h"

#include "engine/forms/setup_data_header.h"
#include "engine/forms/setup_database.h"

// The class index is checked against Count before use. SetupListEntry gives an offset from the
// list's start, hence the addition to its byte address.
const FORMSET_CLASS_RECORD* PageFormsetClass(const PAGE_RECORD* Page) {
  SETUP_DATA_LIST* list = gFormsetClassList;
  if (Page == nullptr || list == nullptr || Page->FormsetClassIndex >= list->Count) return nullptr;
  return (const FORMSET_CLASS_RECORD*)((const UINT8*)list + SetupListEntry(list, Page->FormsetClassIndex));
}
