// The node tree's own operations: building from a row table (parent keys
// that match nothing, the first of two equal RowKeys, styling), appending
// and removing children, the searches, item copies that own their buffers,
// and the releases of row trees.
#include "setup/setup_node_tree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/pool_memory.h"
#include "gui/runtime/control/property_list.h"
#include "setup/style_table.h"
#include "setup/testing/setup_test_support.h"

namespace {

// The body is empty because only the address counts: one row stores it as its first field, and the
// test compares it with the Handler of that row's payload.
VOID RowHandler(SETUP_NODE_ITEM*) {}

// The high bit keeps these kinds apart from the 0 an item has when no callback is given. Row key 2
// gives 0x10002.
UINT32 KindFromRowKey(const SETUP_LAYOUT_ROW* Row) { return 0x10000 + Row->RowKey; }

// Appends the row keys of the direct children in sibling order. It does not empty Keys first, so a
// caller that reuses the vector clears it between two calls.
const SETUP_NODE* Children(const SETUP_NODE* Node, std::vector<UINT32>* Keys) {
  for (const SETUP_NODE* Child = Node->FirstChild; Child != nullptr; Child = Child->Next) Keys->push_back(Child->RowKey);
  return Node;
}

using NodeTreeLinks = setuptest::PlatformTest;
using NodeItemCopy = setuptest::PlatformTest;
using NodeRelease = setuptest::PlatformTest;

class NodeTree : public setuptest::PlatformTest {
 protected:
  // Runs also when an ASSERT has left the test body early, so the nodes are released on that path
  // too. They go before the base class tears down the platform. Count has to be the row count of
  // the array that Nodes points to at that moment.
  void TearDown() override {
    SetupNodeFreeRowNodes(Nodes, Count);
    PlatformTest::TearDown();
  }
  SETUP_NODE* Nodes = nullptr;
  UINTN Count = 0;
};

TEST_F(NodeTree, RowsBecomeNodesUnderTheirParentKeysAndUnmatchedKeysStayOutside) {
  // The fifth column is the parent key and the sixth the row's own key. Rows 2, 3 and 6 name
  // parent 1, row 4 names parent 2, and row 5 names 77, which no row has.
  const SETUP_LAYOUT_ROW Rows[] = {
      {0, 0x50, 0, 2001, 0, 1, 0x1100},
      {reinterpret_cast<UINT64>(&RowHandler), 0x51, 105, 1002, 1, 2, 0x1101},
      {0, 0x52, 105, 1001, 1, 3, 0x1102},
      {0, 0x53, 105, 1001, 2, 4, 0x1103},
      {0, 0x54, 105, 1001, 77, 5, 0x1104},  // parent key of no row
      {0, 0x55, 105, 1001, 1, 6, 0x1105},
  };
  Count = sizeof(Rows) / sizeof(Rows[0]);
  // One run for element id 0x1101, which is the second row, so Nodes[1] is the node expected to
  // get a property list.
  STYLE_TABLE_ENTRY Styles[] = {StyleNumber(0x1101, 301, 40), StyleRunEnd(0x1101), StyleTableEnd()};
  SETUP_NODE* Root = nullptr;
  ASSERT_EQ(SetupNodeBuildFromRows(Rows, Count, KindFromRowKey, Styles, &Nodes, &Root), EFI_SUCCESS);
  ASSERT_EQ(Root, &Nodes[0]);
  // Children keep the order of the rows. Key 4 is absent from the root's list because it hangs one
  // level deeper, under key 2.
  std::vector<UINT32> Keys;
  Children(Root, &Keys);
  EXPECT_EQ(Keys, std::vector<UINT32>({2, 3, 6}));
  Keys.clear();
  Children(&Nodes[1], &Keys);
  EXPECT_EQ(Keys, std::vector<UINT32>({4}));
  EXPECT_EQ(Nodes[4].Parent, nullptr) << "a parent key that matches nothing leaves the node outside";
  EXPECT_EQ(SetupNodeFindById(Root, 0x1104), nullptr);
  // The loop includes Nodes[4], which has no parent: items and copied fields are filled for each
  // row, linked or not.
  for (UINTN Index = 0; Index < Count; Index++) {
    const SETUP_NODE& Node = Nodes[Index];
    ASSERT_TRUE(SetupItemPresent(Node.Item));
    EXPECT_EQ(Node.Item->Origin, kItemOriginLayoutRow);
    EXPECT_EQ(Node.Item->ItemKind, 0x10000 + Rows[Index].RowKey);
    const SETUP_ROW_PAYLOAD* Payload = static_cast<const SETUP_ROW_PAYLOAD*>(Node.Item->Data);
    EXPECT_EQ(Payload->StringId, Rows[Index].StringId);
    EXPECT_EQ(Node.Kind, Rows[Index].Kind);
    EXPECT_EQ(Node.ValueFormat, Rows[Index].ValueFormat);
    EXPECT_EQ(Node.ElementId, Rows[Index].ElementId);
    EXPECT_EQ(Node.Dirty, kDirtyValue);
    // Row 1 is the only one with a handler, and HasCallback follows from that.
    EXPECT_EQ(Node.HasCallback, Index == 1 ? 1 : 0) << Index;
  }
  EXPECT_EQ(static_cast<const SETUP_ROW_PAYLOAD*>(Nodes[1].Item->Data)->Handler, &RowHandler);
  ASSERT_NE(Nodes[1].Properties, nullptr) << "styled from the root down";
  EXPECT_EQ(Nodes[1].Properties->Tag, 301u);
  EXPECT_EQ(Nodes[4].Properties, nullptr) << "outside the tree: not styled";
}

TEST_F(NodeTree, ChildrenOfTheFirstOfTwoEqualRowKeysAndNoRootWithoutAZeroParentKey) {
  // Rows[1] and Rows[2] share row key 2. Rows[3] asks for parent 2 and must land under the earlier
  // of them, Nodes[1].
  const SETUP_LAYOUT_ROW Rows[] = {{0, 0, 0, 2001, 0, 1, 1}, {0, 0, 0, 1001, 1, 2, 2}, {0, 0, 0, 1001, 1, 2, 3},
                                   {0, 0, 0, 1001, 2, 4, 4}};
  Count = 4;
  SETUP_NODE* Root = nullptr;
  ASSERT_EQ(SetupNodeBuildFromRows(Rows, Count, nullptr, nullptr, &Nodes, &Root), EFI_SUCCESS);
  EXPECT_EQ(Nodes[3].Parent, &Nodes[1]);
  // No kind callback was passed, so the kind stays 0.
  EXPECT_EQ(Nodes[0].Item->ItemKind, 0u);
  // The fixture holds one array at a time, so the first is released here before the variable is
  // reused. Setting it to null keeps TearDown from releasing it again should the next build fail.
  SetupNodeFreeRowNodes(Nodes, Count);
  Nodes = nullptr;
  // The parent keys are 3 and 1, none of them 0, so there is no root. The build still succeeds and
  // still links the second row under the first, whose key is 1.
  const SETUP_LAYOUT_ROW Orphans[] = {{0, 0, 0, 1001, 3, 1, 1}, {0, 0, 0, 1001, 1, 2, 2}};
  Count = 2;
  ASSERT_EQ(SetupNodeBuildFromRows(Orphans, Count, nullptr, nullptr, &Nodes, &Root), EFI_SUCCESS);
  EXPECT_EQ(Root, nullptr);
  EXPECT_EQ(Nodes[1].Parent, &Nodes[0]);
  EXPECT_EQ(SetupNodeBuildFromRows(Orphans, 0, nullptr, nullptr, &Nodes, &Root), EFI_INVALID_PARAMETER);
}

TEST_F(NodeTreeLinks, AppendRemoveAndTheSearches) {
  // The nodes live on the stack and only their links are tested, so this test must not call any of
  // the releasing functions on them.
  SETUP_NODE Parent = {}, A = {}, B = {}, C = {}, Grand = {};
  A.ElementId = 7;
  B.ElementId = 8;
  C.ElementId = 7;
  Grand.ElementId = 8;
  Parent.ElementId = 7;
  // The return value is the child that was last before the call, or null when the new child is the
  // first.
  EXPECT_EQ(SetupNodeAppendChild(&Parent, &A), nullptr);
  EXPECT_EQ(SetupNodeAppendChild(&Parent, &B), &A);
  EXPECT_EQ(SetupNodeAppendChild(&Parent, &C), &B);
  EXPECT_EQ(SetupNodeAppendChild(&A, &Grand), nullptr);
  EXPECT_EQ(B.Prev, &A);
  EXPECT_EQ(C.Prev, &B);
  EXPECT_EQ(A.Next, &B);
  // Pre-order, never the start node itself.
  EXPECT_EQ(SetupNodeFindById(&Parent, 7), &A);
  // B has id 8 as well, but the order of the walk is A, Grand, B, so the grandchild is met first.
  EXPECT_EQ(SetupNodeFindById(&Parent, 8), &Grand);
  EXPECT_EQ(SetupNodeFindById(&A, 7), nullptr) << "the start node is excluded";
  EXPECT_EQ(SetupNodeFindById(&Grand, 8), nullptr);
  SETUP_NODE_ITEM ItemC = {};
  C.Item = &ItemC;
  EXPECT_EQ(SetupNodeFindByItem(&ItemC, &Parent), &C);
  EXPECT_EQ(SetupNodeFindByItem(&ItemC, &C), &C) << "the start node is included";
  // The search from A covers A and what is below it, not its sibling C.
  EXPECT_EQ(SetupNodeFindByItem(&ItemC, &A), nullptr);
  // Removing the middle, then the first child.
  SetupNodeRemoveChild(&Parent, &B);
  EXPECT_EQ(A.Next, &C);
  EXPECT_EQ(C.Prev, &A);
  // With B gone, A is the first child and C its follower, so C has to become FirstChild and lose
  // its Prev link.
  SetupNodeRemoveChild(&Parent, &A);
  EXPECT_EQ(Parent.FirstChild, &C);
  EXPECT_EQ(C.Prev, nullptr);
  EXPECT_EQ(A.Parent, &Parent) << "the child's own links stay";
}

// A copy owns its own text and options and no payload, so that releasing
// the original and the copy frees each buffer once (the sanitizer sees a
// double free or a leak).
TEST_F(NodeItemCopy, CopyOwnsItsBuffersAndNeverThePayload) {
  // Item, payload, text and options all come from the pool, because SetupItemFree gives them back
  // to it.
  SETUP_NODE_ITEM* Original = static_cast<SETUP_NODE_ITEM*>(PoolAllocZeroed(sizeof(SETUP_NODE_ITEM)));
  Original->Origin = kItemOriginLayoutRow;
  Original->ItemKind = kItemLabel;
  Original->Data = PoolAllocZeroed(sizeof(SETUP_ROW_PAYLOAD));
  Original->OwnsData = TRUE;
  // Two characters and the terminator at 2 bytes each make 6 bytes.
  Original->Text = PoolAllocZeroed(6);
  std::memcpy(Original->Text, u"ab", 6);
  Original->TextLength = 6;
  // Header and entries share one block, with Entries pointing just behind the header. A copy has
  // to aim its own Entries into its own block, which is checked below.
  Original->Options = static_cast<SETUP_OPTION_VECTOR*>(
      PoolAllocZeroed(sizeof(SETUP_OPTION_VECTOR) + 2 * sizeof(SETUP_OPTION_ENTRY)));
  Original->Options->Count = 2;
  Original->Options->Entries = reinterpret_cast<SETUP_OPTION_ENTRY*>(Original->Options + 1);
  // The value sits in the last entry, so a copy that took only the header or the first entry would
  // be noticed.
  Original->Options->Entries[1].Value = 42;
  SETUP_NODE_ITEM* Copy = SetupItemCopy(Original);
  ASSERT_NE(Copy, nullptr);
  EXPECT_NE(Copy->Text, Original->Text);
  EXPECT_EQ(std::memcmp(Copy->Text, u"ab", 6), 0);
  ASSERT_NE(Copy->Options, nullptr);
  EXPECT_NE(Copy->Options, Original->Options);
  UINT64 Copied = Copy->Options->Entries[1].Value;  // packed: read by value
  EXPECT_EQ(Copied, 42u);
  EXPECT_NE(Copy->Options->Entries, Original->Options->Entries);
  // The copy borrows the payload. Once the original is freed, the copy's Data must not be read any
  // more.
  EXPECT_EQ(Copy->Data, Original->Data);
  EXPECT_FALSE(Copy->OwnsData);
  SetupItemFree(&Original);
  EXPECT_EQ(Original, nullptr);
  EXPECT_EQ(std::memcmp(Copy->Text, u"ab", 6), 0) << "the copy's text outlives the original";
  SetupItemFree(&Copy);
  // The marker for "no item" is neither copied nor freed, and the free call turns it into null.
  SETUP_NODE_ITEM* None = SETUP_NO_ITEM;
  EXPECT_EQ(SetupItemCopy(None), nullptr);
  SetupItemFree(&None);
  EXPECT_EQ(None, nullptr);
}

TEST_F(NodeRelease, ReleaseTreeFreesItemsAndListsOnceAndKeepsSharedPayloads) {
  const SETUP_LAYOUT_ROW Rows[] = {{0, 0, 0, 2001, 0, 1, 1}, {0, 0, 0, 1004, 1, 2, 2}, {0, 0, 0, 1001, 1, 3, 3}};
  STYLE_TABLE_ENTRY Styles[] = {StyleNumber(3, 301, 1), StyleRunEnd(3), StyleTableEnd()};
  SETUP_NODE* Nodes = nullptr;
  SETUP_NODE* Root = nullptr;
  // Counted before the build, so the comparison at the end covers nodes, items, payloads and
  // property lists together.
  UINTN PoolBefore = Platform->core().LivePoolAllocations();
  ASSERT_EQ(SetupNodeBuildFromRows(Rows, 3, nullptr, Styles, &Nodes, &Root), EFI_SUCCESS);
  // A payload shared with its owner (the item the list box shows is a
  // copy): swap one for a buffer the test owns, which must survive the release.
  VOID* Shared = PoolAllocZeroed(16);
  // The builder's payload is about to lose its only pointer here, so it is freed by hand.
  // Otherwise the final count would be one too high.
  PoolFree(Nodes[1].Item->Data);
  Nodes[1].Item->Data = Shared;
  Nodes[1].Item->OwnsData = FALSE;
  // Any non-null address serves as a marker. This one lies inside the node array, so the release
  // may reset the field but not free what it points to.
  Nodes[2].Widget = &Nodes[2];
  // Releases what the nodes hold but leaves the node array allocated. The loop below still reads
  // it, and SetupNodeFreeRowNodes returns it later.
  SetupNodeReleaseTree(Root);
  for (UINTN Index = 0; Index < 3; Index++) {
    EXPECT_EQ(Nodes[Index].Item, nullptr) << Index;
    EXPECT_EQ(Nodes[Index].Properties, nullptr) << Index;
    EXPECT_EQ(Nodes[Index].Widget, nullptr) << Index;
  }
  std::memset(Shared, 0xAB, 16);  // still ours
  PoolFree(Shared);
  SetupNodeFreeRowNodes(Nodes, 3);  // after a release: nothing is freed twice
  EXPECT_EQ(Platform->core().LivePoolAllocations(), PoolBefore) << "every payload the builder made is freed once";
}

TEST_F(NodeRelease, FreeTreeFreesNodesAllocatedOneByOne) {
  // Each node is a pool block of its own here, unlike the single array made from rows, so
  // SetupNodeFreeTree has to free the nodes as well as their items and property lists.
  SETUP_NODE* Root = static_cast<SETUP_NODE*>(PoolAllocZeroed(sizeof(SETUP_NODE)));
  SETUP_NODE* Child = static_cast<SETUP_NODE*>(PoolAllocZeroed(sizeof(SETUP_NODE)));
  SETUP_NODE* Second = static_cast<SETUP_NODE*>(PoolAllocZeroed(sizeof(SETUP_NODE)));
  Root->Item = static_cast<SETUP_NODE_ITEM*>(PoolAllocZeroed(sizeof(SETUP_NODE_ITEM)));
  Root->Item->ItemKind = kItemSearchedPage;
  STYLE_TABLE_ENTRY Run[] = {StyleNumber(1, 301, 1), StyleRunEnd(1)};
  BuildPropertyList(&Child->Properties, Run);
  SetupNodeAppendChild(Root, Child);
  SetupNodeAppendChild(Root, Second);
  SetupNodeFreeTree(Root);  // the sanitizer reports what stays
}

}  // namespace
