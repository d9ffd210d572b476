// The node tree's widgets: creating and binding them, carrying out the
// nodes' Dirty refreshes, destroying and forgetting them, showing a page,
// and the refresh passes that mark what changed; with the page globals.
#pragma once

#include "setup/setup_node.h"

class CControl;
class CView;

// The current main page and the item to focus on it (shown again whenever
// a dialog, popup or tool closes), the form page of the Advanced frame,
// the Advanced frame's main page, and what SetupNodeShowPage showed last.
extern SETUP_NODE* gCurrentPageNode;
extern SETUP_NODE_ITEM* gCurrentFocusItem;
extern SETUP_NODE* gCurrentTabPageNode;
extern SETUP_NODE* gAdvancedMainPage;
extern SETUP_NODE* gLastShownPage;
extern SETUP_NODE_ITEM* gLastShownItem;
// Set while SetupNodeShowPage rebuilds the focus lists.
extern BOOLEAN gSetupPageRebuilt;
// Makes the next SetupRefreshCurrentPage refresh all top areas.
extern BOOLEAN gSetupRefreshAll;

// The node's widget as a control (null for a plain view, Kind 1007) and
// the view of its widget (the control's own view, or the plain view).
CControl* SetupNodeControl(const SETUP_NODE* Node);
CView* SetupNodeView(const SETUP_NODE* Node);

// Pre-order: the factory makes each missing widget under the parent's
// content view (the content root view for a node without parent, the plain
// view of a parent of Kind 1007); page containers get the low 32 bits of
// their item as view id.
VOID SetupNodeCreateWidgets(SETUP_NODE* Node);
// Pre-order (Kind 1007 skipped, its children walked): pass 1 attaches,
// pass 2 refreshes the values.
VOID SetupNodeBindWidgets(SETUP_NODE* Node, UINT32 Pass);

// The single steps.
VOID SetupNodeAttachWidget(SETUP_NODE* Node);
VOID SetupNodeRefreshValue(SETUP_NODE* Node);
VOID SetupNodeRefreshText(SETUP_NODE* Node);
VOID SetupNodeRefreshFocusable(SETUP_NODE* Node);
VOID SetupNodeRefreshCondition(SETUP_NODE* Node);

// Pre-order: carries out and clears the Dirty bytes (1 condition, 2 text,
// 4 value, 8 rebuild of the subtree's widgets; other values are cleared
// without effect).
VOID SetupNodeApplyDirty(SETUP_NODE* Node);

// Removes the node's widget view from its parent and forgets the widgets of
// the subtree; SetupNodeForgetWidgets only forgets them.
VOID SetupNodeDestroyWidgets(SETUP_NODE* Node);
VOID SetupNodeForgetWidgets(SETUP_NODE* Node);

// Makes Page the visible page and focuses FocusItem's widget when it has
// one on the page (null: none).
VOID SetupNodeShowPage(SETUP_NODE* Page, SETUP_NODE_ITEM* FocusItem);

// The refresh passes.
VOID SetupNodeRefreshTexts(SETUP_NODE* Node);
VOID SetupNodeMarkOneOfValues(SETUP_NODE* Node);
VOID SetupNodeMarkNumericValues(SETUP_NODE* Node);
VOID SetupNodeRefreshRow(SETUP_NODE* Row, BOOLEAN WithTexts);
VOID SetupNodeRefreshRows(SETUP_NODE* Node, BOOLEAN WithTexts);
SETUP_NODE* SetupNodeFindQuestionList(SETUP_NODE* Node);
VOID SetupRefreshTopAreas();
VOID SetupRefreshCurrentPage(UINTN Ignored);

// The page timer: the timer record taken by the first shown page, or
// kTimerHandleNone. Reset at the end of a session.
UINT32 SetupPageTimerHandle();
VOID SetupResetPageGlobals();

// Raises a node's Dirty to at least Value (8 is never lowered).
inline VOID SetupNodeRaiseDirty(SETUP_NODE* Node, UINT8 Value) {
  if (Node != nullptr && Node->Dirty < Value) {
    Node->Dirty = Value;
  }
}
