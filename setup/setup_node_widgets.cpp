// The node tree's widgets: see setup_node_widgets.h.
#include "setup/setup_node_widgets.h"

#include "engine/core/pool_memory.h"
#include "engine/forms/control_record.h"
#include "gui/runtime/app/gui_application.h"
#include "gui/runtime/control/control.h"
#include "gui/runtime/time/timer_manager.h"
#include "gui/runtime/view/root_window.h"
#include "gui/runtime/view/view.h"
#include "setup/setup_node_tree.h"
#include "setup/setup_node_values.h"
#include "setup/setup_widget_event.h"
#include "setup/widget_factory.h"

// Builds GUI widgets for a tree of SETUP_NODE and keeps them in step with the items behind the
// nodes. Showing a page finds its view by an id taken from the item, or creates and attaches the
// widgets, and then carries out the Dirty bytes. The refresh passes only recompute texts and
// classes and raise Dirty; the widgets change later, when SetupNodeApplyDirty walks the tree.
// Widgets must be created before they are attached, and attached before their values are
// refreshed. The globals here hold the current and last shown pages, and the last shown item
// decides whether the focus lists are rebuilt.
SETUP_NODE* gCurrentPageNode = nullptr;
SETUP_NODE_ITEM* gCurrentFocusItem = nullptr;
SETUP_NODE* gCurrentTabPageNode = nullptr;
SETUP_NODE* gAdvancedMainPage = nullptr;
SETUP_NODE* gLastShownPage = nullptr;
SETUP_NODE_ITEM* gLastShownItem = nullptr;
BOOLEAN gSetupPageRebuilt = FALSE;
BOOLEAN gSetupRefreshAll = FALSE;

namespace {

constexpr UINT32 kPageTimerTicks = 10;
// Element ids compared with a node's ElementId: the mark passes use them to pick the nodes whose
// value is refreshed, and the row refresh tests the one-of id as well.
constexpr UINT32 kOneOfElementId = 0x1000A;
constexpr UINT32 kNumericElementId = 0x10012;

// One timer serves all pages: the first shown page adds it, later pages only become its target,
// and SetupResetPageGlobals removes it.
UINT32 gPageTimer = kTimerHandleNone;

// The kinds whose view gets an id in SetupNodeCreateWidgets. A page of another kind would not be
// found again by SetupNodeShowPage through that id.
BOOLEAN IsPageKind(UINT32 Kind) {
  return Kind == kKindPageContainer || Kind == kKindSlidingPage || Kind == kKindSetupPage;
}

// Creating and searching must derive the id in the same way. An item at 0x7F1280001000 gives
// 0x80001000, which is -2147479552 as INT32; the sign does not matter, because ids are only
// compared for equality here.
INT32 PageViewId(const SETUP_NODE* Node) {
  return static_cast<INT32>(static_cast<UINT32>(reinterpret_cast<UINTN>(Node->Item)));
}

// The bits outside kControlTypeMask are dropped first, since they would make the comparisons with
// ControlType values fail.
ControlType TypeOf(const CONTROL_RECORD* Control) {
  return static_cast<ControlType>(Control->Type & kControlTypeMask);
}

// For items from layout rows the widget kind decides. A kind not listed here, such as
// kKindStaticText, cannot take the focus.
BOOLEAN LayoutKindFocusable(UINT32 Kind) {
  switch (Kind) {
    case kKindButton:
    case kKindCheckBox:
    case kKindListBox:
    case kKindEditBox:
    case kKindPopupSelector:
    case kKindListItemButton:
    case kKindClock:
    case kKindToggleSwitch:
    case kKindValueButton:
    case kKindTreeNode:
      return TRUE;
    default:
      return FALSE;
  }
}

// For engine items the item kind and the control type decide together. A focusable statement is
// accepted before the control is looked up, so it needs no control and the read-only flag does not
// affect it.
BOOLEAN EngineItemFocusable(const SETUP_NODE_ITEM* Item) {
  if (Item->ItemKind == kItemFocusableStatement) {
    return TRUE;
  }
  const CONTROL_RECORD* Control = SetupItemControl(Item);
  if (Control == nullptr || (Control->Flags & CONTROL_FLAG_READ_ONLY) != 0) {
    return FALSE;
  }
  ControlType Type = TypeOf(Control);
  // Prompt and value of one question are judged separately. An Action takes the focus on its
  // prompt and not on its value, while a OneOf does so on its value and not on its prompt.
  if (Item->ItemKind == kItemPrompt) {
    return Type == ControlType::Goto || Type == ControlType::Password || Type == ControlType::Action;
  }
  if (Item->ItemKind == kItemValue) {
    return Type != ControlType::Text && Type != ControlType::Date && Type != ControlType::Time &&
           Type != ControlType::Subtitle && Type != ControlType::Action;
  }
  return FALSE;
}

// The view under which Node's widget is made.
CView* ParentViewOf(const SETUP_NODE* Node) {
  if (Node->Parent == nullptr) {
    CRootWindow* Root = GetRootWindow();
    return Root != nullptr ? Root->GetContentRootView() : nullptr;
  }
  // A plain view stores a CView in Widget, so it must be handled before the control path, whose
  // cast would be wrong for it.
  if (Node->Parent->Kind == kKindPlainView) {
    return static_cast<CView*>(Node->Parent->Widget);
  }
  CControl* Parent = SetupNodeControl(Node->Parent);
  return Parent != nullptr ? Parent->Reserved53() : nullptr;
}

// Two texts are equal when their lengths and bytes are.
BOOLEAN SameText(const VOID* A, UINT32 LengthA, const VOID* B, UINT32 LengthB) {
  // With two zero lengths MemCompare is not called, so empty texts are equal even when their
  // pointers are null.
  return LengthA == LengthB && (LengthA == 0 || MemCompare(A, B, LengthA) == 0);
}

// The item takes over Text and the old text is freed. The caller must not free Text afterwards,
// nor pass the pointer the item already holds.
VOID ReplaceItemText(SETUP_NODE_ITEM* Item, VOID* Text, UINT32 Length) {
  PoolFree(Item->Text);
  Item->Text = Text;
  Item->TextLength = Length;
}

}  // namespace

// Callers can use the result as a control without checking the kind: a plain view, whose Widget is
// not a CControl, yields null just as a missing widget does.
CControl* SetupNodeControl(const SETUP_NODE* Node) {
  if (Node == nullptr || Node->Widget == nullptr || Node->Kind == kKindPlainView) {
    return nullptr;
  }
  return static_cast<CControl*>(Node->Widget);
}

CView* SetupNodeView(const SETUP_NODE* Node) {
  if (Node == nullptr || Node->Widget == nullptr) {
    return nullptr;
  }
  if (Node->Kind == kKindPlainView) {
    return static_cast<CView*>(Node->Widget);
  }
  return static_cast<CControl*>(Node->Widget)->GetView();
}

// A parent comes before its children because their parent view is taken from its widget. Widgets
// that already exist are kept, so a repeated call only fills the gaps.
VOID SetupNodeCreateWidgets(SETUP_NODE* Node) {
  if (Node == nullptr) {
    return;
  }
  if (Node->Widget == nullptr) {
    CView* Parent = ParentViewOf(Node);
    // Without a parent view only a plain view is made; other nodes stay without a widget, and the
    // later steps skip them.
    if (Parent != nullptr || Node->Kind == kKindPlainView) {
      Node->Widget = SetupNodeCreateWidget(Node, Parent);
    }
  }
  if (IsPageKind(Node->Kind) && SetupNodeView(Node) != nullptr) {
    SetupNodeView(Node)->SetId(PageViewId(Node));
  }
  for (SETUP_NODE* Child = Node->FirstChild; Child != nullptr; Child = Child->Next) {
    SetupNodeCreateWidgets(Child);
  }
}

// Run pass 1 over the whole subtree before pass 2. Any other Pass value walks the nodes without
// effect.
VOID SetupNodeBindWidgets(SETUP_NODE* Node, UINT32 Pass) {
  if (Node == nullptr) {
    return;
  }
  if (Node->Kind != kKindPlainView) {
    if (Pass == 1) {
      SetupNodeAttachWidget(Node);
    } else if (Pass == 2) {
      SetupNodeRefreshValue(Node);
    }
  }
  for (SETUP_NODE* Child = Node->FirstChild; Child != nullptr; Child = Child->Next) {
    SetupNodeBindWidgets(Child, Pass);
  }
}

VOID SetupNodeAttachWidget(SETUP_NODE* Node) {
  CControl* Widget = SetupNodeControl(Node);
  if (Widget == nullptr) {
    return;
  }
  // The item's address is the context that SetupWidgetEvent gets back with an event, so the item
  // must outlive this binding or the widget must be detached first.
  Widget->SetEventContext(static_cast<UINT64>(reinterpret_cast<UINTN>(Node->Item)));
  if (Node->Properties != nullptr) {
    Widget->SetProperties(Node->Properties);
  }
  // A static text of an engine item gets the callback even when HasCallback is not 1; other nodes
  // need HasCallback.
  BOOLEAN EngineText = SetupItemPresent(Node->Item) && Node->Item->Origin == kItemOriginEngine &&
                       Node->Kind == kKindStaticText;
  if (Node->HasCallback == 1 || EngineText) {
    Widget->SetEventCallback(SetupWidgetEvent);
  }
}

// Recomputes everything a widget shows or obeys. The focusable flag is set before the condition
// step, because that step registers the control with the focus lists.
VOID SetupNodeRefreshValue(SETUP_NODE* Node) {
  CControl* Widget = SetupNodeControl(Node);
  if (Widget == nullptr) {
    return;
  }
  if (Node->ValueSource != 0) {
    VOID* Record = SetupNodeComputeValue(Node);
    Widget->SetQuestionDataKind(Node->ValueSource);
    // Nothing here frees the record once it has been passed to the widget.
    Widget->SetQuestionData(Record);
  }
  SetupNodeRefreshText(Node);
  SetupNodeRefreshFocusable(Node);
  SetupNodeRefreshCondition(Node);
}

// Computes the text afresh from the item and leaves Item->Text alone; that copy belongs to the
// refresh passes, which compare against it.
VOID SetupNodeRefreshText(SETUP_NODE* Node) {
  if (Node == nullptr || Node->ValueFormat == 0) {
    return;
  }
  VOID* Text = nullptr;
  UINT32 Length = 0;
  SetupNodeComputeText(Node->Item, &Text, &Length);
  CControl* Widget = SetupNodeControl(Node);
  if (Widget == nullptr) {
    // No widget receives the text, so it has to be freed here.
    PoolFree(Text);
    return;
  }
  Widget->SetValueKind(Node->ValueFormat);
  Widget->SetValueData(Text, Length);
}

VOID SetupNodeRefreshFocusable(SETUP_NODE* Node) {
  CControl* Widget = SetupNodeControl(Node);
  if (Widget == nullptr) {
    return;
  }
  // The default stands for a node without an item and for an origin other than the two tested
  // below, so such a widget loses the focusable flag.
  BOOLEAN Focusable = FALSE;
  if (SetupItemPresent(Node->Item)) {
    const SETUP_NODE_ITEM* Item = Node->Item;
    if (Item->Origin == kItemOriginLayoutRow) {
      Focusable = LayoutKindFocusable(Node->Kind) && Item->ItemKind != kItemNeverFocusable &&
                  Item->ItemKind != kItemNeverFocusable2;
    } else if (Item->Origin == kItemOriginEngine) {
      Focusable = EngineItemFocusable(Item);
    }
  }
  Widget->SetFocusable(Focusable);
}

// The class is also stored in the item, where SetupNodeRefreshRow later compares it to detect a
// change. Without an item the widget gets the normal class.
VOID SetupNodeRefreshCondition(SETUP_NODE* Node) {
  if (Node == nullptr) {
    return;
  }
  UINT8 Class = kItemClassNormal;
  if (SetupItemPresent(Node->Item)) {
    SetupItemConditionClass(&Class, Node->Item);
    Node->Item->ConditionClass = Class;
  }
  CControl* Widget = SetupNodeControl(Node);
  if (Widget != nullptr) {
    Widget->SetState(Class);
    Widget->RegisterFocusable();
  }
}

VOID SetupNodeApplyDirty(SETUP_NODE* Node) {
  if (Node == nullptr) {
    return;
  }
  switch (Node->Dirty) {
    case kDirtyNone:
      // Clearing the focus lists dropped the unchanged controls too, so each has to register
      // again. The pre-order walk does this in tree order.
      if (gSetupPageRebuilt && SetupNodeControl(Node) != nullptr) {
        SetupNodeControl(Node)->RegisterFocusable();
      }
      break;
    case kDirtyCondition:
      SetupNodeRefreshCondition(Node);
      break;
    case kDirtyText:
      SetupNodeRefreshText(Node);
      SetupNodeRefreshCondition(Node);
      break;
    case kDirtyValue:
      SetupNodeRefreshValue(Node);
      break;
    case kDirtyRebuild: {
      CGuiApplication* App = GetGuiApplication();
      if (App != nullptr) {
        // While a page is being shown its lists were cleared before this walk. Clearing them again
        // here would drop the controls that earlier nodes have just registered.
        if (!gSetupPageRebuilt) {
          App->ClearFocusLists();
        }
        App->ResetPointerTargets();
      }
      // The order matters: the old widgets must be gone before creation, which skips nodes that
      // still have one, and attaching must precede the value pass.
      SetupNodeDestroyWidgets(Node);
      SetupNodeCreateWidgets(Node);
      SetupNodeBindWidgets(Node, 1);
      SetupNodeBindWidgets(Node, 2);
      Node->Dirty = kDirtyNone;
      // Pass 2 has already refreshed the children, so they are not walked. Their own Dirty bytes
      // stay set and are carried out by the next walk.
      return;
    }
    default:
      break;
  }
  Node->Dirty = kDirtyNone;
  for (SETUP_NODE* Child = Node->FirstChild; Child != nullptr; Child = Child->Next) {
    SetupNodeApplyDirty(Child);
  }
}

namespace {

// The subtree's controls stop reporting to the tree before their views go.
// One may outlive the removal (the control whose own event tore its page
// down is held by that event, and is told that it lost the focus when the
// focus lists are cleared); its events would then carry an item that the
// tree may already have freed.
VOID DetachNodeWidgets(SETUP_NODE* Node) {
  CControl* Control = SetupNodeControl(Node);
  if (Control != nullptr) {
    Control->SetEventCallback(nullptr);
    Control->SetEventContext(reinterpret_cast<UINT64>(SETUP_NO_ITEM));
  }
  for (SETUP_NODE* Child = Node->FirstChild; Child != nullptr; Child = Child->Next) {
    DetachNodeWidgets(Child);
  }
}

}  // namespace

VOID SetupNodeDestroyWidgets(SETUP_NODE* Node) {
  if (Node == nullptr) {
    return;
  }
  // Detaching needs the Widget pointers of the whole subtree, so it comes before the view is
  // removed and the pointers are cleared.
  DetachNodeWidgets(Node);
  CView* View = SetupNodeView(Node);
  if (View != nullptr && View->GetParent() != nullptr) {
    View->GetParent()->RemoveChild(View);
  }
  // Removing the top view can destroy the widgets below it, so from here on the pointers are only
  // cleared and not followed.
  Node->Widget = nullptr;
  SetupNodeForgetWidgets(Node);
}

// Clears only the descendants; Node's own Widget stays as it is, and the caller resets it if
// needed.
VOID SetupNodeForgetWidgets(SETUP_NODE* Node) {
  if (Node == nullptr) {
    return;
  }
  for (SETUP_NODE* Child = Node->FirstChild; Child != nullptr; Child = Child->Next) {
    Child->Widget = nullptr;
    SetupNodeForgetWidgets(Child);
  }
}

// Finds or creates the page, rebuilds the focus lists if needed, carries out the Dirty bytes and
// then sets the focus. The order is fixed: lists are cleared before controls register, and
// controls register before one gets the focus.
VOID SetupNodeShowPage(SETUP_NODE* Page, SETUP_NODE_ITEM* FocusItem) {
  if (Page == nullptr) {
    return;
  }
  CRootWindow* Root = GetRootWindow();
  CGuiApplication* App = GetGuiApplication();
  if (Root != nullptr && Root->GetTooltip() != nullptr && Root->GetTooltip()->GetView() != nullptr) {
    Root->GetTooltip()->GetView()->SendToBack();
    Root->GetTooltip()->GetView()->RequestLayout();
  }
  gSetupPageRebuilt = FALSE;
  CView* Found = nullptr;
  CView* Content = Root != nullptr ? Root->GetContentRootView() : nullptr;
  if (Content != nullptr) {
    for (CView* Child = Content->GetFirstChild(); Child != nullptr; Child = Child->GetNextSibling()) {
      if (Child->GetId() == PageViewId(Page)) {
        Found = Child;
        break;
      }
    }
  }
  // A new page is only attached here, without pass 2. Its first values come from the Dirty bytes
  // its nodes carry into SetupNodeApplyDirty below.
  if (Found == nullptr) {
    SetupNodeCreateWidgets(Page);
    SetupNodeBindWidgets(Page, 1);
    gSetupPageRebuilt = TRUE;
  } else {
    Found->BringToFront();
    // Showing the same page twice in a row keeps the lists and the focus. Showing A, then B, then
    // A rebuilds them at the third call, because the last shown item is then B's.
    if (Page->Item != gLastShownItem) {
      gSetupPageRebuilt = TRUE;
    }
  }
  if (gSetupPageRebuilt && App != nullptr) {
    App->ReleasePointerHandlers();
    App->ClearFocusLists();
  }
  SetupNodeApplyDirty(Page);
  CView* PageView = SetupNodeView(Page);
  CTimerManager* Timers = GetTimerManager();
  if (PageView != nullptr && Timers != nullptr) {
    if (gPageTimer == kTimerHandleNone) {
      gPageTimer = Timers->AddViewTimer(PageView, kPageTimerTicks, 0);
    } else if (Page != gLastShownPage) {
      Timers->SetViewTimerTarget(gPageTimer, PageView);
    }
  }
  if (SetupItemPresent(FocusItem) && App != nullptr) {
    SETUP_NODE* Focus = SetupNodeFindByItem(FocusItem, Page);
    if (Focus != nullptr && SetupNodeView(Focus) != nullptr) {
      App->SetFocus(SetupNodeView(Focus));
    }
  }
  // This runs after the explicit focus above, so a requested item has already been focused when
  // the handlers are asked to ensure one.
  if (App != nullptr) {
    for (UINT32 Index = 0; Index < kGuiKeyHandlerCount; Index++) {
      CKeyHandler* Handler = App->GetKeyHandler(Index);
      if (Handler != nullptr) {
        Handler->EnsureFocus();
      }
    }
  }
  if (Found != nullptr && gSetupPageRebuilt) {
    Found->Invalidate();
  }
  gLastShownPage = Page;
  gLastShownItem = Page->Item;
  gSetupPageRebuilt = FALSE;
}

// Marks without comparing: a non-empty text replaces the item's copy and raises kDirtyText even
// when it is equal. An empty result leaves the old text in place.
VOID SetupNodeRefreshTexts(SETUP_NODE* Node) {
  if (Node == nullptr) {
    return;
  }
  if (Node->ValueSource != 0 || Node->Kind == kKindItemRow) {
    SetupNodeRaiseDirty(Node, kDirtyValue);
  }
  // Only a clean page node is set to kDirtyCondition, so a stronger refresh that is already
  // pending survives.
  if (Node->Kind == kKindSetupPage && Node->Dirty == kDirtyNone) {
    Node->Dirty = kDirtyCondition;
  }
  if (Node->ValueFormat != 0 && SetupItemPresent(Node->Item)) {
    VOID* Text = nullptr;
    UINT32 Length = 0;
    SetupNodeComputeText(Node->Item, &Text, &Length);
    if (Text != nullptr && Length != 0) {
      ReplaceItemText(Node->Item, Text, Length);
      SetupNodeRaiseDirty(Node, kDirtyText);
    } else {
      PoolFree(Text);
    }
  }
  for (SETUP_NODE* Child = Node->FirstChild; Child != nullptr; Child = Child->Next) {
    SetupNodeRefreshTexts(Child);
  }
}

VOID SetupNodeMarkOneOfValues(SETUP_NODE* Node) {
  if (Node == nullptr) {
    return;
  }
  if (Node->ValueSource != 0 && Node->ElementId == kOneOfElementId) {
    SetupNodeRaiseDirty(Node, kDirtyValue);
  }
  for (SETUP_NODE* Child = Node->FirstChild; Child != nullptr; Child = Child->Next) {
    SetupNodeMarkOneOfValues(Child);
  }
}

VOID SetupNodeMarkNumericValues(SETUP_NODE* Node) {
  if (Node == nullptr) {
    return;
  }
  if (Node->ValueSource != 0 && Node->ElementId == kNumericElementId) {
    SetupNodeRaiseDirty(Node, kDirtyValue);
    // The parent's text is refreshed as well. The walk that carries this out must therefore start
    // at the parent or above it; a null parent is ignored.
    SetupNodeRaiseDirty(Node->Parent, kDirtyText);
  }
  for (SETUP_NODE* Child = Node->FirstChild; Child != nullptr; Child = Child->Next) {
    SetupNodeMarkNumericValues(Child);
  }
}

VOID SetupNodeRefreshRow(SETUP_NODE* Row, BOOLEAN WithTexts) {
  if (Row == nullptr || !SetupItemPresent(Row->Item) || Row->Item->ItemKind != kItemQuestionRow) {
    return;
  }
  UINT8 Class = kItemClassNormal;
  SetupItemConditionClass(&Class, Row->Item);
  if (Class != Row->Item->ConditionClass) {
    Row->Item->ConditionClass = Class;
    // A pending text, value or rebuild refresh ends with the condition step anyway, so only a
    // clean row needs this mark.
    if (Row->Dirty == kDirtyNone) {
      Row->Dirty = kDirtyCondition;
    }
  }
  for (SETUP_NODE* Child = Row->FirstChild; Child != nullptr; Child = Child->Next) {
    if (!SetupItemPresent(Child->Item)) {
      continue;
    }
    SETUP_NODE_ITEM* Item = Child->Item;
    // The children are compared with the row's class, not with one computed for each of them.
    if (Item->ConditionClass != Class) {
      Item->ConditionClass = Class;
      if (Child->Dirty == kDirtyNone) {
        Child->Dirty = kDirtyCondition;
      }
    }
    // Values are recomputed on each call and prompts only with WithTexts; children of other item
    // kinds get just the class check.
    if (Item->ItemKind != kItemValue && !(WithTexts && Item->ItemKind == kItemPrompt)) {
      continue;
    }
    VOID* Text = nullptr;
    UINT32 Length = 0;
    SetupNodeComputeText(Item, &Text, &Length);
    if (!SameText(Text, Length, Item->Text, Item->TextLength)) {
      ReplaceItemText(Item, Text, Length);
      SetupNodeRaiseDirty(Child, kDirtyText);
    } else {
      PoolFree(Text);
      if (Child->ElementId == kOneOfElementId) {
        Child->Dirty = kDirtyValue;
      }
    }
  }
}

// Depth-first search. A list whose view is hidden is passed over and the search goes on with the
// next sibling, while a list without a view still counts as found.
SETUP_NODE* SetupNodeFindQuestionList(SETUP_NODE* Node) {
  if (Node == nullptr) {
    return nullptr;
  }
  if (SetupItemPresent(Node->Item) && Node->Item->ItemKind == kItemQuestionList) {
    return Node;
  }
  for (SETUP_NODE* Child = Node->FirstChild; Child != nullptr; Child = Child->Next) {
    SETUP_NODE* Found = SetupNodeFindQuestionList(Child);
    if (Found == nullptr) {
      continue;
    }
    CView* View = SetupNodeView(Found);
    if (View == nullptr || View->GetVisible()) {
      return Found;
    }
  }
  return nullptr;
}

VOID SetupNodeRefreshRows(SETUP_NODE* Node, BOOLEAN WithTexts) {
  if (Node == nullptr) {
    return;
  }
  // A searched page is replaced by its visible question list; any other node is taken as the
  // direct parent of the rows.
  if (SetupItemPresent(Node->Item) && Node->Item->ItemKind == kItemSearchedPage) {
    Node = SetupNodeFindQuestionList(Node);
  }
  if (Node == nullptr || !SetupItemPresent(Node->Item) || Node->Item->Origin != kItemOriginEngine) {
    return;
  }
  for (SETUP_NODE* Child = Node->FirstChild; Child != nullptr; Child = Child->Next) {
    SetupNodeRefreshRow(Child, WithTexts);
  }
}

VOID SetupRefreshTopAreas() {
  // The top areas of the Advanced frame, the Vy-mode screens and the tool
  // pages are not built yet: the current page stands for them.
  SetupNodeRefreshTexts(gCurrentPageNode);
}

// Marks first and applies afterwards. gSetupRefreshAll works once: it selects the full text pass
// instead of the row pass and is then cleared. A null current page is harmless on both paths.
VOID SetupRefreshCurrentPage(UINTN Ignored) {
  if (gSetupRefreshAll) {
    SetupRefreshTopAreas();
    gSetupRefreshAll = FALSE;
  } else if (gCurrentPageNode != nullptr) {
    SETUP_NODE* Rows = gCurrentPageNode == gAdvancedMainPage ? gCurrentTabPageNode : gCurrentPageNode->FirstChild;
    SetupNodeRefreshRows(Rows, TRUE);
  }
  SetupNodeApplyDirty(gCurrentPageNode);
}

UINT32 SetupPageTimerHandle() { return gPageTimer; }

// Drops the pointers without freeing nodes or widgets. The handle is reset even when there is no
// timer manager, so the next shown page adds a new timer.
VOID SetupResetPageGlobals() {
  CTimerManager* Timers = PeekTimerManager();
  if (Timers != nullptr && gPageTimer != kTimerHandleNone) {
    Timers->RemoveTimer(gPageTimer);
  }
  gPageTimer = kTimerHandleNone;
  gCurrentPageNode = nullptr;
  gCurrentFocusItem = nullptr;
  gCurrentTabPageNode = nullptr;
  gAdvancedMainPage = nullptr;
  gLastShownPage = nullptr;
  gLastShownItem = nullptr;
  gSetupPageRebuilt = FALSE;
  gSetupRefreshAll = FALSE;
}
