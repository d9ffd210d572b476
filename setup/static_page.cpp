// Pages built from a static row table: see static_page.h.
#include "setup/static_page.h"

#include "setup/setup_node_tree.h"
#include "setup/setup_node_widgets.h"

// Turns a table of rows into a page of nodes, finds a row's node by key and tears the page down. A
// build releases what Page held before, so Page must be zeroed or hold an earlier build.
EFI_STATUS StaticPageBuild(SETUP_STATIC_PAGE* Page, const SETUP_LAYOUT_ROW* Rows, UINTN Count,
                           UINT32 (*ItemKindOf)(const SETUP_LAYOUT_ROW* Row), const STYLE_TABLE_ENTRY* Styles,
                           BOOLEAN RootEvents) {
  if (Page == nullptr) return EFI_INVALID_PARAMETER;
  StaticPageRelease(Page);
  SETUP_NODE* Nodes = nullptr;
  SETUP_NODE* Root = nullptr;
  EFI_STATUS Status = SetupNodeBuildFromRows(Rows, Count, ItemKindOf, Styles, &Nodes, &Root);
  if (EFI_ERROR(Status)) return Status;
  // Page is still empty here, so a later release could not find these nodes.
  if (Root == nullptr) {
    SetupNodeFreeRowNodes(Nodes, Count);
    return EFI_INVALID_PARAMETER;
  }
  if (RootEvents) Root->HasCallback = 1;
  *Page = {Nodes, Count, Root};
  return EFI_SUCCESS;
}

VOID StaticPageRelease(SETUP_STATIC_PAGE* Page) {
  if (Page == nullptr) return;
  if (Page->Root != nullptr) {
    // Widgets go first, while the nodes leading to them still exist.
    SetupNodeDestroyWidgets(Page->Root);
    if (gLastShownPage == Page->Root) gLastShownPage = nullptr;
  }
  SetupNodeFreeRowNodes(Page->Nodes, Page->Count);
  *Page = {};
}

SETUP_NODE* StaticPageRow(const SETUP_STATIC_PAGE* Page, UINT32 RowKey) {
  // With duplicate keys the first row wins; a null or released page gives nullptr.
  for (UINTN Index = 0; Page != nullptr && Page->Nodes != nullptr && Index < Page->Count; Index++) {
    if (Page->Nodes[Index].RowKey == RowKey) return &Page->Nodes[Index];
  }
  return nullptr;
}
