// The setup node tree's own operations: linking and unlinking children,
// the searches by element id and by item, building a tree from a static
// row table, item copies, and releasing what a tree owns.
#pragma once

#include "setup/setup_node.h"

struct STYLE_TABLE_ENTRY;

// Links Child as the last child of Parent and sets its Parent. With other
// children there, Child's Next is cleared and its Prev becomes the former
// last child; otherwise Child's sibling links are left as they are.
// Returns the former last child, or null.
SETUP_NODE* SetupNodeAppendChild(SETUP_NODE* Parent, SETUP_NODE* Child);

// Unlinks Child from Parent's child list (Child's own links stay).
VOID SetupNodeRemoveChild(SETUP_NODE* Parent, SETUP_NODE* Child);

// The first descendant in pre-order (Node itself excluded) whose ElementId
// is ElementId; null when none.
SETUP_NODE* SetupNodeFindById(SETUP_NODE* Node, UINT32 ElementId);

// Pre-order search, Node included, for the node whose Item is Item.
SETUP_NODE* SetupNodeFindByItem(SETUP_NODE_ITEM* Item, SETUP_NODE* Node);

// The ItemKind a builder gives the item of a row.
typedef UINT32 (*SETUP_ROW_ITEM_KIND)(const SETUP_LAYOUT_ROW* Row);

/**
  Builds a tree from a static row table: one zeroed node per row with its
  own item (Origin 0x1001, the ItemKind ItemKindOf gives, 0 without it) and
  an owned generic payload (the row's string id and handler), ValueFormat,
  Kind, ElementId and RowKey from the row, HasCallback when the row has a
  handler, Dirty 4; each node is linked under the first node whose RowKey
  equals its row's ParentKey (a row whose ParentKey is 0, or matches no
  row, stays unlinked), and the root, the first row with ParentKey 0, is
  styled with Styles when given.

  @param Nodes  Out: the node array (Count nodes), the caller's; release it
                with SetupNodeFreeRowNodes.
  @param Root   Out: the root node, or null when no row has ParentKey 0.

  @retval EFI_SUCCESS           the tree is built
  @retval EFI_INVALID_PARAMETER Rows, Nodes or Root is null, or Count is 0
  @retval EFI_OUT_OF_RESOURCES  no memory (nothing is kept)
**/
EFI_STATUS SetupNodeBuildFromRows(const SETUP_LAYOUT_ROW* Rows, UINTN Count, SETUP_ROW_ITEM_KIND ItemKindOf,
                                  const STYLE_TABLE_ENTRY* Styles, SETUP_NODE** Nodes, SETUP_NODE** Root);

// Releases what each of the Count nodes of a row-table array owns (also
// the nodes outside the tree) and frees the array; null does nothing.
VOID SetupNodeFreeRowNodes(SETUP_NODE* Nodes, UINTN Count);

// A new item with a copy of Source's fields and of its text and option
// vector; the copy owns no payload (it points at Source's). Null without
// memory or for a missing Source.
SETUP_NODE_ITEM* SetupItemCopy(const SETUP_NODE_ITEM* Source);

// Frees an item, its text, its option vector and, when it owns it, its
// payload, and clears the pointer; null and the all-ones value do nothing
// but clear it.
VOID SetupItemFree(SETUP_NODE_ITEM** Item);

// Children first: frees each node's property list and its item with the
// payload the item owns (a shared payload stays), and clears its widget
// pointer. The node storage stays.
VOID SetupNodeReleaseTree(SETUP_NODE* Node);

// Children first: frees each item of ItemKind 0x10010, the property list,
// then the node itself (trees whose nodes were allocated one by one).
VOID SetupNodeFreeTree(SETUP_NODE* Node);
