// A page built from a static row table and kept until it is built again or
// released: its node array, their count and its root. The dialogs' pages
// (message box, popup list, progress box, edit box, password dialog) have
// this life.
#pragma once

#include "setup/setup_node.h"

struct STYLE_TABLE_ENTRY;

struct SETUP_STATIC_PAGE {
  SETUP_NODE* Nodes;  // the row table's nodes, null until built
  UINTN Count;
  SETUP_NODE* Root;
};

// Builds the page anew from Rows (the old one is released first). A root
// that takes the page's events (RootEvents TRUE) gets HasCallback 1; a page
// that only shows (the progress box) keeps 0.
// @retval EFI_SUCCESS / EFI_OUT_OF_RESOURCES (no page then) /
//         EFI_INVALID_PARAMETER (no row has ParentKey 0)
EFI_STATUS StaticPageBuild(SETUP_STATIC_PAGE* Page, const SETUP_LAYOUT_ROW* Rows, UINTN Count,
                           UINT32 (*ItemKindOf)(const SETUP_LAYOUT_ROW* Row), const STYLE_TABLE_ENTRY* Styles,
                           BOOLEAN RootEvents);

// Destroys the page's widgets, forgets it as the page shown last and frees
// its nodes.
VOID StaticPageRelease(SETUP_STATIC_PAGE* Page);

// The node of RowKey; null without the page.
SETUP_NODE* StaticPageRow(const SETUP_STATIC_PAGE* Page, UINT32 RowKey);
