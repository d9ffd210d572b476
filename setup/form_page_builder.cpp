// The form page builder: see form_page_builder.h.
#include "setup/form_page_builder.h"

#include "engine/core/hii_utilities.h"
#include "engine/core/pool_memory.h"
#include "engine/core/wide_string.h"
#include "engine/forms/control_condition.h"
#include "engine/forms/page_formset_class.h"
#include "engine/forms/question_value.h"
#include "engine/forms/setup_database.h"
#include "engine/forms/setup_pages.h"
#include "engine/post/boot_flow_table.h"
#include "gui/runtime/control/property_list.h"
#include "setup/form_help_line.h"
#include "setup/form_page_records.h"
#include "setup/form_page_styles.h"
#include "setup/form_navigation.h"
#include "setup/question_list_rows.h"
#include "setup/question_rows.h"
#include "setup/setup_node_tree.h"
#include "setup/setup_node_values.h"
#include "setup/setup_node_widgets.h"

// Turns engine page records into trees of setup nodes under the frame's form-page container, and
// takes those trees down again. BuildFormPages filters the page records, BuildOnePage makes a page
// with its background and list, and BuildFormQuestionRow or the list expanders fill that list. Two
// side tables hold bare pointers to nodes: the kept table for the final freeing and the stale
// table, which the lookups skip. A node freed on its own must also leave its parent and both
// tables. FormPageIsShown sets gFormRootPageId as a side effect, so the root page has to be met
// before pages below it are built.
UINT16 gFormRootPageId = 0;

namespace {

constexpr UINT8 kOpSubtitle = 0x02;
constexpr UINT16 kFormBootFlow = 1;
constexpr UINT16 kListTypeCondition = 0xFFFF;
constexpr UINT32 kTextValueKind = 105;
constexpr UINT32 kTextHolderKind = 201;
constexpr UINT32 kElementCompactSubtitle = 0x1001D;
constexpr UINT32 kElementCompactTextPrompt = 0x1001E;
constexpr UINT32 kElementCompactTextValue = 0x1001F;
constexpr UINT8 kRefreshPeriodOfCallbacks = 3;
// Eight stale pages plus the live one limit a form that is rebuilt on every opening to nine nodes
// in the container.
constexpr UINTN kStaleCapacity = 8;

// The boot-flow formset's class GUID: its form 1 is shown only while the
// engine holds a boot-flow page.
constexpr EFI_GUID kBootFlowFormsetGuid = {0x80E1202E, 0x2697, 0x4264, {0x9C, 0xC9, 0x80, 0x76, 0x2C, 0x3E, 0x58, 0x63}};

// Entries stand in the order in which the pages became stale, and only the first gStaleCount
// count. The nodes remain children of the container, so this table owns nothing.
SETUP_NODE* gStalePages[kStaleCapacity] = {};
UINTN gStaleCount = 0;
// The nodes the form area owns (tabs and pages), grown by doubling.
SETUP_NODE** gKeptNodes = nullptr;
UINTN gKeptCount = 0;
UINTN gKeptRoom = 0;

// Looks at the raw opcode byte, not the control type, so a control can count as a subtitle
// although ControlTypeOf gives it another type.
BOOLEAN IsSubtitleOpcode(CONTROL_RECORD* Control) {
  const UINT8* Opcode = ControlOpcode(Control);
  return Opcode != nullptr && Opcode[0] == kOpSubtitle;
}

// A zeroed node of Kind and ElementId without an item.
SETUP_NODE* NewPlainNode(UINT32 Kind, UINT32 ElementId) {
  // Zeroing leaves the item, the property list and the child links null, so FreeFormNodeTree can
  // take a node that was never filled in.
  SETUP_NODE* Node = static_cast<SETUP_NODE*>(PoolAllocZeroed(sizeof(SETUP_NODE)));
  if (Node != nullptr) {
    Node->Kind = Kind;
    Node->ElementId = ElementId;
    Node->Dirty = kDirtyValue;
  }
  return Node;
}

BOOLEAN GuidEqual(const EFI_GUID& A, const EFI_GUID& B) { return MemCompare(&A, &B, sizeof A) == 0; }

// Only addresses are compared. An entry must therefore leave the table when its page is freed, or
// a new node at the same address would count as stale.
BOOLEAN IsStale(const SETUP_NODE* Page) {
  for (UINTN Index = 0; Index < gStaleCount; Index++) {
    if (gStalePages[Index] == Page) {
      return TRUE;
    }
  }
  return FALSE;
}

BOOLEAN IsFormPageNode(const SETUP_NODE* Node) {
  return Node != nullptr && SetupItemPresent(Node->Item) && Node->Item->Origin == kItemOriginEngine &&
         Node->Item->ItemKind == kItemSearchedPage && Node->ElementId == kElementFormPage;
}

// The text of a statement's prompt is ":--:": the row is a separator line.
BOOLEAN IsSeparatorText(CONTROL_RECORD* Control) {
  if (ControlTypeOf(Control) != ControlType::Text) {
    return FALSE;
  }
  UINT16 Token = SetupControlPromptToken(Control);
  if (Token == 0) {
    return FALSE;
  }
  // The fetched string is released below on both outcomes; a prompt without a string is not a
  // separator.
  CHAR16* Text = HiiFetchString(reinterpret_cast<EFI_HII_HANDLE>(static_cast<UINTN>(Control->HiiHandle)), Token,
                                nullptr);
  BOOLEAN Separator = Text != nullptr && CompareWide(Text, u":--:") == 0;
  PoolFree(Text);
  return Separator;
}

// The type decides first, and the opcode is asked only for types without a case of their own.
UINT32 RowElement(CONTROL_RECORD* Control) {
  switch (ControlTypeOf(Control)) {
    case ControlType::Subtitle:
    case ControlType::Text:
      return kElementStatementRow;
    case ControlType::Date:
    case ControlType::Time:
      return kElementDateTimeRow;
    case ControlType::Goto:
      return kElementRefRow;
    default:
      return IsSubtitleOpcode(Control) ? kElementStatementRow : kElementQuestionRow;
  }
}

// Here the opcode comes before the type, the reverse of RowElement: a control of type Text with
// opcode 0x02 gets a subtitle prompt.
UINT32 PromptElement(CONTROL_RECORD* Control, UINT16 FormId) {
  BOOLEAN Compact = FormId == kFormCompactTexts;
  if (IsSubtitleOpcode(Control)) {
    return Compact ? kElementCompactSubtitle : kElementSubtitle;
  }
  switch (ControlTypeOf(Control)) {
    case ControlType::Goto:
    case ControlType::Password:
    case ControlType::Action:
      return kElementRefPrompt;
    case ControlType::Subtitle:
      return kElementPlainSubtitle;
    case ControlType::Text:
      return Compact ? kElementCompactTextPrompt : kElementTextPrompt;
    case ControlType::CheckBox:
      return kElementCheckBoxPrompt;
    case ControlType::OneOf:
      return kElementOneOfPrompt;
    default:
      return kElementPromptText;
  }
}

// The refresh count of a value item: the control's refresh byte, by 5 for
// a date or time, unchanged for an action, by 10 otherwise; a one-of with a
// callback on the monitor page and no refresh byte is refreshed every
// third tick.
VOID SetRefreshCount(SETUP_NODE_ITEM* Item, CONTROL_RECORD* Control, UINT16 FormId) {
  // A refresh byte of 10 gives 2 for a date, 10 for an action and 1 for a numeric. Integer
  // division turns a byte below the divisor into 0.
  UINT8 Byte = static_cast<UINT8>((Control->Flags & CONTROL_FLAG_REFRESH_MASK) >> CONTROL_FLAG_REFRESH_SHIFT);
  ControlType Type = ControlTypeOf(Control);
  if (Type == ControlType::Date || Type == ControlType::Time) {
    Item->RefreshCountdown = static_cast<UINT8>(Byte / 5);
  } else if (Type == ControlType::Action) {
    Item->RefreshCountdown = Byte;
  } else {
    Item->RefreshCountdown = static_cast<UINT8>(Byte / 10);
  }
  // The division above has left the countdown at 0 in this case. The reload value is set as well,
  // because the countdown starts again from it after running out.
  if (Type == ControlType::OneOf && FormId == kFormHwMonitor && Byte == 0 &&
      (Control->Flags & CONTROL_FLAG_CALLBACK) != 0) {
    Item->RefreshCountdown = kRefreshPeriodOfCallbacks;
    Item->RefreshReload = kRefreshPeriodOfCallbacks;
  }
}

// The back row of a page below a tab: an arrow and the button whose text
// is the path of the page's titles.
BOOLEAN AppendBackRow(SETUP_NODE* List, PAGE_RECORD* Page) {
  // All five blocks are allocated before any is linked, so the failure path can free each by
  // itself without freeing a child twice.
  SETUP_NODE* Row = SetupNewEngineNode(kItemQuestionRow, nullptr);
  SETUP_NODE* Arrow = NewPlainNode(kKindStateLabel, kElementBackArrow);
  SETUP_NODE* Button = NewPlainNode(kKindButton, kElementBackButton);
  SETUP_NODE_ITEM* Item = static_cast<SETUP_NODE_ITEM*>(PoolAllocZeroed(sizeof(SETUP_NODE_ITEM)));
  FORM_BACK_PAYLOAD* Payload = static_cast<FORM_BACK_PAYLOAD*>(PoolAllocZeroed(sizeof(FORM_BACK_PAYLOAD)));
  if (Row == nullptr || Arrow == nullptr || Button == nullptr || Item == nullptr || Payload == nullptr) {
    FreeFormNodeTree(Row);
    FreeFormNodeTree(Arrow);
    FreeFormNodeTree(Button);
    PoolFree(Item);
    PoolFree(Payload);
    return FALSE;
  }
  // The back row holds no question: a layout item of the row kind without
  // data (no condition, no help) and no callback.
  Row->Item->Origin = kItemOriginLayoutRow;
  Row->Kind = kKindItemRow;
  Row->ElementId = kElementBackRow;
  Payload->Head.Activate = &OnBackButtonActivate;
  Payload->Page = Page;
  Payload->PageId = Page->PageId;
  Payload->FormId = Page->FormId;
  Payload->ParentPageId = Page->ParentPageId;
  Item->Origin = kItemOriginLayoutRow;
  Item->ItemKind = kItemPagePath;
  Item->Data = Payload;
  // From here on the payload belongs to the item and goes when the button's tree is freed.
  Item->OwnsData = TRUE;
  Button->Item = Item;
  Button->ValueFormat = kTextValueKind;
  Button->HasCallback = 1;
  SetupNodeAppendChild(Row, Arrow);
  SetupNodeAppendChild(Row, Button);
  // The row joins the list only when it is complete, so a failed call leaves List unchanged.
  SetupNodeAppendChild(List, Row);
  return TRUE;
}

// Builds one page node under Container; FALSE when memory ran out (the
// page keeps the rows built so far).
BOOLEAN BuildOnePage(SETUP_NODE* Container, PAGE_RECORD* Page) {
  SETUP_NODE* Node = SetupNewEngineNode(kItemSearchedPage, Page);
  SETUP_NODE* Background = NewPlainNode(kKindStateLabel, kElementFormBackground);
  SETUP_NODE* List = SetupNewEngineNode(kItemQuestionList, Page);
  if (Node == nullptr || Background == nullptr || List == nullptr) {
    FreeFormNodeTree(Node);
    FreeFormNodeTree(Background);
    FreeFormNodeTree(List);
    return FALSE;
  }
  Node->Kind = kKindPageContainer;
  Node->ElementId = kElementFormPage;
  // The page lookups compare these copies and do not go through the page record.
  Node->Item->PageId = Page->PageId;
  Node->Item->FormId = Page->FormId;
  List->Kind = kKindVerticalList;
  List->ElementId = kElementQuestionList;
  List->RowKey = kRowKeyQuestionList;
  SetupNodeAppendChild(Node, Background);
  SetupNodeAppendChild(Node, List);
  // The page is linked and kept before its rows are built, so a page cut short by lack of memory
  // is still reachable and gets freed later.
  SetupNodeAppendChild(Container, Node);
  KeepFormNode(Node);
  BOOLEAN Complete = TRUE;
  // With root page id 5, a page whose parent is 5 or 0 gets no back row, and one whose parent is 7
  // does. While gFormRootPageId is still 0, a page directly below the root would get one too.
  if (Page->ParentPageId != 0 && Page->ParentPageId != gFormRootPageId && !AppendBackRow(List, Page)) {
    Complete = FALSE;
  }
  UINTN Count = 0;
  // A page whose control count cannot be read is still built, without question rows, and counts as
  // complete.
  if (Complete && EFI_ERROR(GetPageControlCount(Page->PageId, &Count))) {
    Count = 0;
  }
  for (UINTN Index = 0; Complete && Index < Count; Index++) {
    CONTROL_RECORD* Control = nullptr;
    if (EFI_ERROR(GetPageControl(Page->PageId, Index, &Control)) || Control == nullptr) {
      continue;
    }
    SETUP_NODE* Row = nullptr;
    // The condition value is tested before the type, so an ordered list carrying this value is
    // expanded here and not by ExpandOrderedList.
    if (ControlConditionValue(Control, nullptr) == kListTypeCondition) {
      // A list-type question: one row per entry of its list (maybe none).
      ExpandQuestionControls(List, Control, nullptr, TRUE);
      continue;
    } else if (ControlTypeOf(Control) == ControlType::OrderedList) {
      // One row per position of the list (none without containers).
      ExpandOrderedList(List, Control);
      continue;
    } else {
      Row = BuildFormQuestionRow(List, Control, Page->FormId);
    }
    // List and Control are non-null here, so a null row means that memory ran out, and clearing
    // Complete ends the loop. An expansion that adds no rows is a normal outcome and does not come
    // this way.
    if (Row == nullptr) {
      Complete = FALSE;
    }
  }
  // Comes after the loop so that the rows and their element ids are already in the tree; a page
  // cut short is styled as well.
  ApplyStyleTable(Node, FormPageStyleTable());
  return Complete;
}

}  // namespace

SETUP_NODE* FormPagesContainer() { return SetupNodeFindById(gAdvancedMainPage, kElementFormPages); }

BOOLEAN FormPageIsShown(PAGE_RECORD* Page) {
  if (Page == nullptr || Page->HiiHandle == kPageHandleNone || Page->HiiHandle == kPageHandleRemoved) {
    return FALSE;
  }
  if (Page->FormId == kFormRoot) {
    gFormRootPageId = Page->PageId;
    return FALSE;
  }
  if (Page->FormId == kFormNeverShown) {
    return FALSE;
  }
  // The form id alone does not identify the page, since form ids are unique only within a formset.
  // A page without a class record is shown.
  if (Page->FormId == kFormBootFlow && BootFlowPageIndex == 0) {
    const FORMSET_CLASS_RECORD* Class = PageFormsetClass(Page);
    if (Class != nullptr && GuidEqual(Class->FormsetGuid, kBootFlowFormsetGuid)) {
      return FALSE;
    }
  }
  return TRUE;
}

EFI_STATUS BuildFormPages(UINT16 FirstPageId, UINT16 EndPageId) {
  SETUP_NODE* Container = FormPagesContainer();
  if (Container == nullptr) {
    return EFI_NOT_READY;
  }
  // The range 3 to 6 tries ids 3, 4 and 5; an empty or reversed range builds nothing and succeeds.
  for (UINT32 Id = FirstPageId; Id < EndPageId; Id++) {
    PAGE_RECORD* Page = nullptr;
    // The order matters: FormPageIsShown rejects a null record before PageId is read, and it must
    // see the root page to note its id. A stale page is not found by the lookup, so a fresh node
    // is built beside it.
    if (EFI_ERROR(GetPageRecord(Id, &Page)) || !FormPageIsShown(Page) || FindFormPageNode(Page->PageId) != nullptr) {
      continue;
    }
    // A page cut short after it was linked can still be found, so a later call passes over it and
    // does not add the missing rows.
    if (!BuildOnePage(Container, Page)) {
      return EFI_OUT_OF_RESOURCES;
    }
  }
  return EFI_SUCCESS;
}

// Several nodes may carry the same page id, but at most one of them is not stale, because
// BuildFormPages builds only when this lookup fails.
SETUP_NODE* FindFormPageNode(UINT16 PageId) {
  SETUP_NODE* Container = FormPagesContainer();
  for (SETUP_NODE* Child = Container != nullptr ? Container->FirstChild : nullptr; Child != nullptr;
       Child = Child->Next) {
    if (IsFormPageNode(Child) && Child->Item->PageId == PageId && !IsStale(Child)) {
      return Child;
    }
  }
  return nullptr;
}

// The argument is matched against the form id, not a position. When pages of different formsets
// share a form id, the one built first wins.
SETUP_NODE* FindPageNodeByIndex(UINT16 FormId) {
  SETUP_NODE* Container = FormPagesContainer();
  for (SETUP_NODE* Child = Container != nullptr ? Container->FirstChild : nullptr; Child != nullptr;
       Child = Child->Next) {
    if (IsFormPageNode(Child) && Child->Item->FormId == FormId && !IsStale(Child)) {
      return Child;
    }
  }
  return nullptr;
}

// This accessor and the two below test only the kind of node, so they answer for a stale page too.
UINT16 FormPageId(const SETUP_NODE* Page) { return IsFormPageNode(Page) ? Page->Item->PageId : 0; }
UINT16 FormPageFormId(const SETUP_NODE* Page) { return IsFormPageNode(Page) ? Page->Item->FormId : 0; }
PAGE_RECORD* FormPageRecord(const SETUP_NODE* Page) {
  return IsFormPageNode(Page) ? static_cast<PAGE_RECORD*>(Page->Item->Data) : nullptr;
}

VOID MarkPageStale(SETUP_NODE* Page, PAGE_RECORD*) {
  // Without the second test a page could take two slots, and evicting both would free it twice.
  if (!IsFormPageNode(Page) || IsStale(Page)) {
    return;
  }
  if (gStaleCount == kStaleCapacity) {
    for (UINTN Index = 0; Index < gStaleCount; Index++) {
      SETUP_NODE* Old = gStalePages[Index];
      // These globals still point at their nodes, so freeing one would leave a dangling pointer.
      // At most three of the eight distinct entries can match, so a candidate remains.
      if (Old == gCurrentFormPage || Old == gPreviousFormPage || Old == gCurrentTabPageNode) {
        continue;
      }
      // The widgets go while the node is still in the tree, and unlinking needs its parent
      // pointer. Forgetting it keeps FreeKeptFormNodes from freeing it again, and only then is the
      // memory released.
      SetupNodeDestroyWidgets(Old);
      SetupNodeRemoveChild(Old->Parent, Old);
      ForgetFormNode(Old);
      FreeFormNodeTree(Old);
      // With a protected page in slot 0, slot 1 is evicted, slots 2 to 7 move down to 1 to 6, and
      // the new page takes slot 7. Shifting keeps the oldest entry first.
      for (UINTN Move = Index + 1; Move < gStaleCount; Move++) {
        gStalePages[Move - 1] = gStalePages[Move];
      }
      gStaleCount--;
      break;
    }
    if (gStaleCount == kStaleCapacity) {
      return;
    }
  }
  gStalePages[gStaleCount++] = Page;
}

// Classifies the control, allocates every node its class needs, then links arrow, prompt and value
// in that order. A Goto gets an arrow and a button prompt, a Password only a button prompt, an
// Action a button prompt and a value, and a Numeric a static prompt and a value.
SETUP_NODE* BuildFormQuestionRow(SETUP_NODE* List, CONTROL_RECORD* Control, UINT16 FormId) {
  if (List == nullptr || Control == nullptr) {
    return nullptr;
  }
  ControlType Type = ControlTypeOf(Control);
  BOOLEAN Subtitle = IsSubtitleOpcode(Control) || Type == ControlType::Subtitle;
  BOOLEAN Separator = IsSeparatorText(Control);
  BOOLEAN Ref = Type == ControlType::Goto;
  BOOLEAN ButtonPrompt = Ref || Type == ControlType::Password || Type == ControlType::Action;
  SETUP_NODE* Row = SetupNewEngineNode(kItemQuestionRow, Control);
  SETUP_NODE* Arrow = Ref ? SetupNewEngineNode(0, Control) : nullptr;
  SETUP_NODE* Prompt = SetupNewEngineNode(kItemPrompt, Control);
  BOOLEAN WithValue = !Subtitle && !Separator && !Ref && Type != ControlType::Password;
  SETUP_NODE* Value = WithValue ? SetupNewEngineNode(kItemValue, Control) : nullptr;
  // A missing arrow or value is a failure only when the class asks for one. Nothing is linked yet,
  // so each node is freed separately.
  if (Row == nullptr || Prompt == nullptr || (Ref && Arrow == nullptr) || (WithValue && Value == nullptr)) {
    FreeFormNodeTree(Row);
    FreeFormNodeTree(Arrow);
    FreeFormNodeTree(Prompt);
    FreeFormNodeTree(Value);
    return nullptr;
  }
  Row->Kind = kKindItemRow;
  Row->ElementId = RowElement(Control);
  Row->HasCallback = 1;
  Row->Item->Callback = &ShowQuestionHelp;
  if (Arrow != nullptr) {
    Arrow->Kind = kKindStateLabel;
    Arrow->ElementId = kElementRefArrow;
    SetupNodeAppendChild(Row, Arrow);
  }
  Prompt->Kind = ButtonPrompt ? kKindButton : kKindStaticText;
  Prompt->HasCallback = ButtonPrompt ? 1 : 0;
  Prompt->ValueFormat = kTextValueKind;
  Prompt->ValueSource = kTextHolderKind;
  Prompt->ElementId = PromptElement(Control, FormId);
  // Overrides the prompt settings just made; clearing the two value fields detaches the text, so
  // the row carries a line and not the marker string.
  if (Separator) {
    Prompt->Kind = kKindSeparator;
    Prompt->ElementId = kElementSeparatorLine;
    Prompt->ValueFormat = 0;
    Prompt->ValueSource = 0;
  }
  SetupNodeAppendChild(Row, Prompt);
  if (Value != nullptr) {
    SetWidgetTypeForQuestion(Value, Control);
    // Must follow SetWidgetTypeForQuestion, which chooses the value's element id, or the compact
    // id would be overwritten.
    if (FormId == kFormCompactTexts && Type == ControlType::Text) {
      Value->ElementId = kElementCompactTextValue;
    }
    SetRefreshCount(Value->Item, Control, FormId);
    Value->Dirty = kDirtyValue;
    SetupNodeAppendChild(Row, Value);
  }
  UINT8 Class = kItemClassNormal;
  SetupItemConditionClass(&Class, Row->Item);
  Row->Item->ConditionClass = Class;
  SetupNodeAppendChild(List, Row);
  return Row;
}

VOID ReleaseFormPages() {
  SETUP_NODE* Container = FormPagesContainer();
  // Takes the first child until none is left, so the loop ends only because each page is unlinked
  // before it is freed.
  while (Container != nullptr && Container->FirstChild != nullptr) {
    SETUP_NODE* Page = Container->FirstChild;
    if (Page == gCurrentTabPageNode) {
      gCurrentTabPageNode = nullptr;
    }
    SetupNodeDestroyWidgets(Page);
    SetupNodeRemoveChild(Container, Page);
    ForgetFormNode(Page);
    FreeFormNodeTree(Page);
  }
  // Stale pages were children of the container and went in the loop, so resetting the count is
  // enough.
  gStaleCount = 0;
  gFormRootPageId = 0;
  ForgetFormPages();
}

VOID KeepFormNode(SETUP_NODE* Node) {
  if (Node == nullptr) {
    return;
  }
  // The room grows from 32 to 64, 128 and so on. The old block is released only after the copy, so
  // a failed allocation leaves the table intact.
  if (gKeptCount == gKeptRoom) {
    UINTN Room = gKeptRoom == 0 ? 32 : gKeptRoom * 2;
    SETUP_NODE** Grown = static_cast<SETUP_NODE**>(PoolAllocZeroed(Room * sizeof(SETUP_NODE*)));
    if (Grown == nullptr) {
      return;  // the node is freed with its parent's container, if ever
    }
    if (gKeptNodes != nullptr) {
      MemCopy(Grown, gKeptNodes, gKeptCount * sizeof(SETUP_NODE*));
    }
    PoolFree(gKeptNodes);
    gKeptNodes = Grown;
    gKeptRoom = Room;
  }
  gKeptNodes[gKeptCount++] = Node;
}

VOID ForgetFormNode(SETUP_NODE* Node) {
  for (UINTN Index = 0; Index < gKeptCount; Index++) {
    if (gKeptNodes[Index] == Node) {
      // The last entry fills the gap, so the order is not kept: forgetting A in A, B, C leaves C,
      // B. A node that is not in the table changes nothing.
      gKeptNodes[Index] = gKeptNodes[--gKeptCount];
      return;
    }
  }
}

VOID FreeKeptFormNodes() {
  for (UINTN Index = 0; Index < gKeptCount; Index++) {
    if (gKeptNodes[Index] == gCurrentTabPageNode) {
      gCurrentTabPageNode = nullptr;
    }
    // This frees the whole subtree, so a kept node must never lie below another kept node, or it
    // would be freed twice.
    FreeFormNodeTree(gKeptNodes[Index]);
  }
  // The null pointer and zero room let KeepFormNode start again with a fresh table.
  PoolFree(gKeptNodes);
  gKeptNodes = nullptr;
  gKeptCount = 0;
  gKeptRoom = 0;
  gStaleCount = 0;
}

// Does not unlink Node from its parent or siblings, so the caller must do that first unless the
// parent is going away too.
VOID FreeFormNodeTree(SETUP_NODE* Node) {
  if (Node == nullptr) {
    return;
  }
  SETUP_NODE* Child = Node->FirstChild;
  while (Child != nullptr) {
    // The sibling link is read first, because the child's memory is gone after the call.
    SETUP_NODE* Next = Child->Next;
    FreeFormNodeTree(Child);
    Child = Next;
  }
  FreePropertyList(Node->Properties);
  Node->Properties = nullptr;
  // A row of a list entry owns its copy of the question.
  CONTROL_RECORD* Copy = SetupItemPresent(Node->Item) && Node->Item->Origin == kItemOriginEngine &&
                                 Node->Item->ItemKind == kItemQuestionRow
                             ? static_cast<CONTROL_RECORD*>(Node->Item->Data)
                             : nullptr;
  // Copy was taken beforehand because the item is gone after this call. The arrow, prompt and
  // value nodes refer to the same question, but only the row releases it, once its children are
  // freed.
  SetupItemFree(&Node->Item);
  // Other rows point at control records that they do not own, and those must outlive the row.
  if (Copy != nullptr && IsExpandedControl(Copy)) {
    FreeExpandedControl(Copy);
  }
  PoolFree(Node);
}
