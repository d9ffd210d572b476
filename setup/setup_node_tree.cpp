// The setup node tree's own operations: see setup_node_tree.h.
#include "setup/setup_node_tree.h"

#include "engine/core/pool_memory.h"
#include "gui/runtime/control/property_list.h"
#include "setup/style_table.h"

namespace {

// The bytes of an option vector: its head and its entries in one block.
UINTN OptionVectorSize(const SETUP_OPTION_VECTOR* Options) {
  // On a 64-bit build the head takes 24 bytes and a packed entry 10, so three options need 24 + 3
  // * 10 = 54 bytes.
  return sizeof(SETUP_OPTION_VECTOR) + static_cast<UINTN>(Options->Count) * sizeof(SETUP_OPTION_ENTRY);
}

// Puts the head and the entries into one block, so that the single PoolFree of Options in
// SetupItemFree releases both. Returns null without memory.
SETUP_OPTION_VECTOR* CopyOptionVector(const SETUP_OPTION_VECTOR* Source) {
  UINTN Size = OptionVectorSize(Source);
  SETUP_OPTION_VECTOR* Copy = static_cast<SETUP_OPTION_VECTOR*>(PoolAlloc(Size));
  if (Copy == nullptr) {
    return nullptr;
  }
  Copy->Count = Source->Count;
  Copy->HiiHandle = Source->HiiHandle;
  // The entries start right behind the head of the new block. Keeping Source's pointer would leave
  // the copy dangling once Source is freed.
  Copy->Entries = reinterpret_cast<SETUP_OPTION_ENTRY*>(Copy + 1);
  if (Source->Count != 0 && Source->Entries != nullptr) {
    MemCopy(Copy->Entries, Source->Entries, static_cast<UINTN>(Source->Count) * sizeof(SETUP_OPTION_ENTRY));
  } else {
    // A source that has a count but no entries yields an empty vector, so nobody walks entries
    // that were never filled.
    Copy->Count = 0;
  }
  return Copy;
}

VOID FreeNodeProperties(SETUP_NODE* Node) {
  FreePropertyList(Node->Properties);
  Node->Properties = nullptr;
}

// Frees the node's item, with its payload only when the item owns it: a
// shared payload (the question item the popup list's list box shows is a
// copy) belongs to its owner and stays.
VOID ReleaseNodeItem(SETUP_NODE* Node) {
  if (!SetupItemPresent(Node->Item)) {
    // The all-ones marker is no allocation; it is replaced by null and nothing is freed.
    Node->Item = nullptr;
    return;
  }
  SetupItemFree(&Node->Item);
}

}  // namespace

SETUP_NODE* SetupNodeAppendChild(SETUP_NODE* Parent, SETUP_NODE* Child) {
  if (Parent == nullptr || Child == nullptr) {
    return nullptr;
  }
  Child->Parent = Parent;
  if (Parent->FirstChild == nullptr) {
    Parent->FirstChild = Child;
    return nullptr;
  }
  SETUP_NODE* Last = Parent->FirstChild;
  // Walks to the end of the list, so children keep the order in which they were appended. With A
  // and B present, adding C sets B's Next to C and C's Prev to B, and returns B.
  while (Last->Next != nullptr) {
    Last = Last->Next;
  }
  Last->Next = Child;
  Child->Next = nullptr;
  Child->Prev = Last;
  return Last;
}

VOID SetupNodeRemoveChild(SETUP_NODE* Parent, SETUP_NODE* Child) {
  if (Parent == nullptr || Child == nullptr) {
    return;
  }
  // The head is corrected while Child's links are still intact. Removing A from A, B, C makes B
  // the first child, and the steps below then clear B's Prev. The node is not freed.
  if (Parent->FirstChild == Child) {
    Parent->FirstChild = Child->Prev != nullptr ? Child->Prev : Child->Next;
  }
  if (Child->Prev != nullptr) {
    Child->Prev->Next = Child->Next;
  }
  if (Child->Next != nullptr) {
    Child->Next->Prev = Child->Prev;
  }
}

SETUP_NODE* SetupNodeFindById(SETUP_NODE* Node, UINT32 ElementId) {
  if (Node == nullptr) {
    return nullptr;
  }
  for (SETUP_NODE* Child = Node->FirstChild; Child != nullptr; Child = Child->Next) {
    // A child is tested before its own descendants, so with duplicate ids a match deep under the
    // first child wins over the second child itself.
    if (Child->ElementId == ElementId) {
      return Child;
    }
    SETUP_NODE* Found = SetupNodeFindById(Child, ElementId);
    if (Found != nullptr) {
      return Found;
    }
  }
  return nullptr;
}

SETUP_NODE* SetupNodeFindByItem(SETUP_NODE_ITEM* Item, SETUP_NODE* Node) {
  if (Node == nullptr) {
    return nullptr;
  }
  // Compares pointers, not contents: a copy made by SetupItemCopy does not find the original's
  // node. A null Item finds the first node whose item is null.
  if (Node->Item == Item) {
    return Node;
  }
  for (SETUP_NODE* Child = Node->FirstChild; Child != nullptr; Child = Child->Next) {
    SETUP_NODE* Found = SetupNodeFindByItem(Item, Child);
    if (Found != nullptr) {
      return Found;
    }
  }
  return nullptr;
}

EFI_STATUS SetupNodeBuildFromRows(const SETUP_LAYOUT_ROW* Rows, UINTN Count, SETUP_ROW_ITEM_KIND ItemKindOf,
                                  const STYLE_TABLE_ENTRY* Styles, SETUP_NODE** Nodes, SETUP_NODE** Root) {
  if (Rows == nullptr || Count == 0 || Nodes == nullptr || Root == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // The zeroing matters for the failure path below: nodes not yet filled have a null item and null
  // properties when the whole array is released.
  SETUP_NODE* Made = static_cast<SETUP_NODE*>(PoolAllocZeroed(Count * sizeof(SETUP_NODE)));
  if (Made == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  for (UINTN Index = 0; Index < Count; Index++) {
    const SETUP_LAYOUT_ROW* Row = &Rows[Index];
    SETUP_NODE* Node = &Made[Index];
    SETUP_NODE_ITEM* Item = static_cast<SETUP_NODE_ITEM*>(PoolAllocZeroed(sizeof(SETUP_NODE_ITEM)));
    SETUP_ROW_PAYLOAD* Payload = static_cast<SETUP_ROW_PAYLOAD*>(PoolAllocZeroed(sizeof(SETUP_ROW_PAYLOAD)));
    // Neither block is attached to the node yet, so releasing the array would miss them; whichever
    // one was allocated is freed here first.
    if (Item == nullptr || Payload == nullptr) {
      PoolFree(Item);
      PoolFree(Payload);
      SetupNodeFreeRowNodes(Made, Count);
      return EFI_OUT_OF_RESOURCES;
    }
    Item->Origin = kItemOriginLayoutRow;
    Item->ItemKind = ItemKindOf != nullptr ? ItemKindOf(Row) : 0;
    Payload->StringId = static_cast<UINT16>(Row->StringId);
    Payload->Handler = reinterpret_cast<SETUP_ROW_HANDLER>(static_cast<UINTN>(Row->Handler));
    Item->Data = Payload;
    // Without this flag SetupItemFree would leave the payload allocated.
    Item->OwnsData = TRUE;
    Node->Item = Item;
    Node->ValueFormat = Row->ValueFormat;
    Node->Kind = Row->Kind;
    Node->ElementId = Row->ElementId;
    Node->RowKey = Row->RowKey;
    Node->HasCallback = Row->Handler != 0 ? 1 : 0;
    Node->Dirty = kDirtyValue;
  }
  // The first row of a RowKey is the parent its children find (the key
  // table of the builders, searched in row order).
  SETUP_NODE* Top = nullptr;
  // Linking needs a second pass because a row may name a parent that stands later in the table.
  // Rows with keys 1, 2, 3 and parents 0, 1, 1 give node 1 the children 2 and 3, in row order.
  for (UINTN Index = 0; Index < Count; Index++) {
    if (Rows[Index].ParentKey == 0) {
      if (Top == nullptr) {
        Top = &Made[Index];
      }
      continue;
    }
    for (UINTN Key = 0; Key < Count; Key++) {
      if (Rows[Key].RowKey == Rows[Index].ParentKey) {
        SetupNodeAppendChild(&Made[Key], &Made[Index]);
        // Stopping at the first match keeps a node from being linked under two parents when a
        // RowKey occurs twice.
        break;
      }
    }
  }
  if (Top != nullptr && Styles != nullptr) {
    ApplyStyleTable(Top, Styles);
  }
  *Nodes = Made;
  *Root = Top;
  return EFI_SUCCESS;
}

// Goes through the array and not the links, because nodes can be unlinked. All nodes share one
// block, so one PoolFree at the end returns them.
VOID SetupNodeFreeRowNodes(SETUP_NODE* Nodes, UINTN Count) {
  if (Nodes == nullptr) {
    return;
  }
  for (UINTN Index = 0; Index < Count; Index++) {
    SETUP_NODE* Node = &Nodes[Index];
    FreeNodeProperties(Node);
    ReleaseNodeItem(Node);
    Node->Widget = nullptr;
  }
  PoolFree(Nodes);
}

SETUP_NODE_ITEM* SetupItemCopy(const SETUP_NODE_ITEM* Source) {
  if (!SetupItemPresent(Source)) {
    return nullptr;
  }
  SETUP_NODE_ITEM* Copy = static_cast<SETUP_NODE_ITEM*>(PoolAlloc(sizeof(SETUP_NODE_ITEM)));
  if (Copy == nullptr) {
    return nullptr;
  }
  *Copy = *Source;
  // The payload pointer is shared, so a second owner would free it twice. Source's payload has to
  // outlive the copy.
  Copy->OwnsData = FALSE;
  // The owned pointers taken over by the assignment are cleared before anything is allocated, so a
  // failed allocation leaves null in the copy and not a pointer to Source's memory.
  Copy->Text = nullptr;
  Copy->TextLength = 0;
  Copy->Options = nullptr;
  if (Source->Text != nullptr && Source->TextLength != 0) {
    Copy->Text = PoolAlloc(Source->TextLength);
    // Without memory for the text the copy is still returned, with null Text and length 0.
    if (Copy->Text != nullptr) {
      MemCopy(Copy->Text, Source->Text, Source->TextLength);
      Copy->TextLength = Source->TextLength;
    }
  }
  if (Source->Options != nullptr) {
    Copy->Options = CopyOptionVector(Source->Options);
  }
  return Copy;
}

VOID SetupItemFree(SETUP_NODE_ITEM** Item) {
  if (Item == nullptr) {
    return;
  }
  if (SetupItemPresent(*Item)) {
    SETUP_NODE_ITEM* Dying = *Item;
    PoolFree(Dying->Text);
    PoolFree(Dying->Options);
    if (Dying->OwnsData) {
      PoolFree(Dying->Data);
    }
    PoolFree(Dying);
  }
  *Item = nullptr;
}

VOID SetupNodeReleaseTree(SETUP_NODE* Node) {
  if (Node == nullptr) {
    return;
  }
  // Reading Next after the child's release is fine here, because the node storage stays.
  for (SETUP_NODE* Child = Node->FirstChild; Child != nullptr; Child = Child->Next) {
    SetupNodeReleaseTree(Child);
  }
  FreeNodeProperties(Node);
  ReleaseNodeItem(Node);
  Node->Widget = nullptr;
}

// Each node gets its own PoolFree, so nodes from SetupNodeBuildFromRows, which lie in one array,
// must not be passed here.
VOID SetupNodeFreeTree(SETUP_NODE* Node) {
  if (Node == nullptr) {
    return;
  }
  SETUP_NODE* Child = Node->FirstChild;
  while (Child != nullptr) {
    // Next is read first, because the call below frees the child that holds it.
    SETUP_NODE* Next = Child->Next;
    SetupNodeFreeTree(Child);
    Child = Next;
  }
  // The presence test comes first because the all-ones marker must not be dereferenced for its
  // ItemKind.
  if (SetupItemPresent(Node->Item) && Node->Item->ItemKind == kItemSearchedPage) {
    SetupItemFree(&Node->Item);
  }
  FreeNodeProperties(Node);
  PoolFree(Node);
}
