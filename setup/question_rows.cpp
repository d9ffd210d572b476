// Question rows: see question_rows.h.
#include "setup/question_rows.h"

#include "engine/core/hii_utilities.h"
#include "engine/core/pool_memory.h"
#include "engine/forms/setup_database.h"
#include "engine/forms/page_formset_class.h"
#include "engine/forms/question_value.h"
#include "engine/forms/setup_pages.h"
#include "setup/form_help_line.h"
#include "setup/setup_node_tree.h"
#include "setup/setup_node_values.h"
#include "setup/setup_node_widgets.h"

namespace {

constexpr UINT8 kOpSubtitle = 0x02;
constexpr UINT8 kOpNumeric = 0x07;
// The NUMERIC opcode's own flags byte follows the 2-byte opcode header and
// the 11-byte question header.
constexpr UINTN kNumericFlagsOffset = 13;
constexpr UINT8 kNumericDisplayShift = 4;
constexpr UINT8 kDisplaySignedDecimal = 0;
// Sizes the buffer and the compare and copies between it and gPlatformLangCache, so the cache must
// hold at least this many bytes.
constexpr UINTN kSnapshotSize = 20;

CHAR8 gEntrySnapshot[kSnapshotSize] = {};
// Tells a real snapshot from the zeroed initial buffer. Without it, a restore before any snapshot
// would overwrite the language cache with zeros.
BOOLEAN gEntrySnapshotTaken = FALSE;

// A numeric question: the value kind and holder kind by its width and its
// display flags (a question whose opcode is not NUMERIC counts as
// hexadecimal).
VOID NumericKinds(CONTROL_RECORD* Control, UINT32* Format, UINT32* Source) {
  const UINT8* Opcode = ControlOpcode(Control);
  // The kinds go by the question's width, as its holder does
  // (NumericRecord), and by the display bits of its flags.
  UINTN Width = ControlStorageWidth(Control);
  // Rounds the width up to a size code: 0 or 1 byte gives 0, 2 gives 1, 3 or 4 gives 2, and
  // anything larger gives 3. The code is then added to the base of each kind range.
  UINT8 SizeCode = Width <= 1 ? 0 : Width == 2 ? 1 : Width <= 4 ? 2 : 3;
  // Stays in force when the flags byte can't be read, which sends the question to the hexadecimal
  // branch below.
  UINT8 Display = 2;
  // The low seven bits of the second header byte are the opcode's length; the top bit is the scope
  // flag and must be masked off. The length has to exceed 13 for the byte at offset 13 to lie
  // inside the opcode.
  if (Opcode != nullptr && Opcode[0] == kOpNumeric && (Opcode[1] & 0x7F) > kNumericFlagsOffset) {
    Display = (Opcode[kNumericFlagsOffset] >> kNumericDisplayShift) & 0x03;
  }
  // Only display value 0 selects the signed kinds; 1, 2 and 3 share the other pair. For a 4-byte
  // question, flags of 0x20 give display 2, hence format 103 and source 210, while flags of 0x00
  // give 112 and 206.
  if (Display == kDisplaySignedDecimal) {
    *Format = 110 + SizeCode;
    *Source = 204 + SizeCode;
  } else {
    *Format = 101 + SizeCode;
    *Source = 208 + SizeCode;
  }
}

UINT32 PromptElement(CONTROL_RECORD* Control) {
  const UINT8* Opcode = ControlOpcode(Control);
  // The opcode is tested before the control type, so a subtitle gets its own element whatever type
  // the control reports.
  if (Opcode != nullptr && Opcode[0] == kOpSubtitle) return kElementSubtitle;
  switch (ControlTypeOf(Control)) {
    case ControlType::Goto:
      return kElementRefPrompt;
    case ControlType::Text:
      return kElementTextPrompt;
    case ControlType::CheckBox:
      return kElementCheckBoxPrompt;
    case ControlType::OneOf:
      return kElementOneOfPrompt;
    default:
      return kElementPromptText;
  }
}

// Releases a row with its direct children, going one level deep. It doesn't unlink the row from a
// parent, so it suits only rows not yet appended to a list.
VOID FreeRow(SETUP_NODE* Row) {
  for (SETUP_NODE* Child = Row->FirstChild; Child != nullptr;) {
    // The link must be read before the child is freed.
    SETUP_NODE* Next = Child->Next;
    SetupItemFree(&Child->Item);
    PoolFree(Child);
    Child = Next;
  }
  SetupItemFree(&Row->Item);
  PoolFree(Row);
}

}  // namespace

// Allocates a node and its item as a pair, so a caller gets both or null. The node comes back
// unlinked and marked dirty, with Data stored as the bare pointer.
SETUP_NODE* SetupNewEngineNode(UINT32 ItemKind, VOID* Data) {
  SETUP_NODE* Node = static_cast<SETUP_NODE*>(PoolAllocZeroed(sizeof(SETUP_NODE)));
  SETUP_NODE_ITEM* Item = static_cast<SETUP_NODE_ITEM*>(PoolAllocZeroed(sizeof(SETUP_NODE_ITEM)));
  if (Node == nullptr || Item == nullptr) {
    PoolFree(Node);
    PoolFree(Item);
    return nullptr;
  }
  Item->Origin = kItemOriginEngine;
  Item->ItemKind = ItemKind;
  Item->Data = Data;
  Node->Item = Item;
  Node->Dirty = kDirtyValue;
  return Node;
}

// Picks the widget settings by control type, gathers them in K and copies them to the node at the
// end. A type outside the switch returns early, leaving the node's fields as they were.
VOID SetWidgetTypeForQuestion(SETUP_NODE* Value, CONTROL_RECORD* Control) {
  if (Value == nullptr || Control == nullptr) return;
  struct Kinds {
    UINT32 Format, Source, Kind, Element;
    UINT8 Callback;
  } K = {};
  switch (ControlTypeOf(Control)) {
    case ControlType::Goto:
    case ControlType::Action:
      K = {105, 201, kKindStaticText, 0x10002, 1};
      break;
    case ControlType::Label:
      K = {105, 201, kKindStaticText, 0x10001, 0};
      break;
    case ControlType::Text:
      K = {105, 0, kKindStaticText, 0x10007, 0};
      break;
    case ControlType::Date:
      K = {108, 201, kKindDateEdit, 0x1000F, 0};
      break;
    case ControlType::Time:
      K = {109, 201, kKindTimeEdit, 0x10010, 0};
      break;
    case ControlType::OneOf:
    case ControlType::OrderedList:
      // An ordered list's rows are its entries: each chooses the option of
      // one position, as a one-of chooses its value.
      K = {106, 202, kKindPopupSelector, 0x1000A, 1};
      // The choices are loaded from the control behind the item, so the item must already carry
      // its control, as SetupNewEngineNode arranges.
      if (SetupItemPresent(Value->Item)) BuildOneOfOptionList(Value->Item);
      Value->Dirty = kDirtyValue;
      break;
    case ControlType::CheckBox:
      K = {107, 0, kKindCheckBox, 0x10004, 1};
      Value->Dirty = kDirtyValue;
      break;
    case ControlType::Numeric:
      K = {0, 0, kKindEditBox, 0x10012, 1};
      // Replaces the two leading zeros of K, since format and source depend on the question's
      // width and display flags.
      NumericKinds(Control, &K.Format, &K.Source);
      break;
    case ControlType::Password:
      K = {114, 201, kKindEditBox, 0x1000C, 1};
      break;
    case ControlType::String:
      K = {105, 201, kKindEditBox, 0x10012, 1};
      break;
    default:
      return;
  }
  Value->ValueFormat = K.Format;
  Value->ValueSource = K.Source;
  Value->Kind = K.Kind;
  Value->ElementId = K.Element;
  Value->HasCallback = K.Callback;
}

// Builds the row with its children first and links it to List as the last step, so a failed
// allocation returns null with List unchanged.
SETUP_NODE* SetupNodeBuildQuestionRow(SETUP_NODE* List, CONTROL_RECORD* Control) {
  if (List == nullptr || Control == nullptr) return nullptr;
  SETUP_NODE* Row = SetupNewEngineNode(kItemQuestionRow, Control);
  SETUP_NODE* Prompt = SetupNewEngineNode(kItemPrompt, Control);
  // The prompt isn't a child of the row yet, so each one that was allocated has to be freed
  // separately.
  if (Row == nullptr || Prompt == nullptr) {
    if (Row != nullptr) FreeRow(Row);
    if (Prompt != nullptr) FreeRow(Prompt);
    return nullptr;
  }
  Row->Kind = kKindItemRow;
  Row->ElementId = kElementQuestionRow;
  Row->HasCallback = 1;
  Row->Item->Callback = &ShowQuestionHelp;
  BOOLEAN IsRef = ControlTypeOf(Control) == ControlType::Goto;
  Prompt->Kind = IsRef ? kKindButton : kKindStaticText;
  Prompt->ElementId = PromptElement(Control);
  Prompt->ValueFormat = 105;
  Prompt->ValueSource = 201;
  Prompt->HasCallback = IsRef ? 1 : 0;
  SetupNodeAppendChild(Row, Prompt);
  const UINT8* Opcode = ControlOpcode(Control);
  // Goto questions and subtitles get a prompt alone; other questions also get a value node as the
  // second child.
  if (!IsRef && !(Opcode != nullptr && Opcode[0] == kOpSubtitle)) {
    SETUP_NODE* Value = SetupNewEngineNode(kItemValue, Control);
    if (Value == nullptr) {
      // The prompt was already appended, so freeing the row releases it too.
      FreeRow(Row);
      return nullptr;
    }
    SetWidgetTypeForQuestion(Value, Control);
    Value->Dirty = kDirtyValue;
    SetupNodeAppendChild(Row, Value);
  }
  SetupNodeAppendChild(List, Row);
  return Row;
}

// Replaces the item's option list. Check boxes get a fixed two-entry list, and other controls load
// theirs through SetupItemLoadOptions. On each error return the item still points to its previous
// options.
EFI_STATUS BuildOneOfOptionList(SETUP_NODE_ITEM* Item) {
  CONTROL_RECORD* Control = SetupItemControl(Item);
  if (Control == nullptr) return EFI_INVALID_PARAMETER;
  if (ControlTypeOf(Control) != ControlType::CheckBox) {
    // The old list is set aside, not freed, so that it can be put back if loading fails. It is
    // released only after the new one is in place.
    SETUP_OPTION_VECTOR* Old = Item->Options;
    Item->Options = nullptr;
    EFI_STATUS Status = SetupItemLoadOptions(Item);
    if (EFI_ERROR(Status)) {
      Item->Options = Old;
      return Status;
    }
    PoolFree(Old);
    return EFI_SUCCESS;
  }
  // The header and both entries share one block, with Entries pointing just past the header, so a
  // single PoolFree releases the whole list.
  SETUP_OPTION_VECTOR* Options =
      static_cast<SETUP_OPTION_VECTOR*>(PoolAllocZeroed(sizeof(SETUP_OPTION_VECTOR) + 2 * sizeof(SETUP_OPTION_ENTRY)));
  if (Options == nullptr) return EFI_OUT_OF_RESOURCES;
  Options->Count = 2;
  Options->Entries = reinterpret_cast<SETUP_OPTION_ENTRY*>(Options + 1);
  Options->Entries[0].Value = 0;
  Options->Entries[1].Value = 1;
  Options->HiiHandle = reinterpret_cast<VOID*>(static_cast<UINTN>(Control->HiiHandle));
  PoolFree(Item->Options);
  Item->Options = Options;
  return EFI_SUCCESS;
}

namespace {

BOOLEAN GuidEqual(const EFI_GUID& A, const EFI_GUID& B) { return MemCompare(&A, &B, sizeof A) == 0; }

// The first page with an HII handle that Match accepts.
template <typename MATCH>
PAGE_RECORD* FindPage(MATCH Match) {
  // Ids are tried upwards from 0 and the first match wins. A null table ends the loop at once and
  // gives null.
  for (UINTN Id = 0; gSetupPageTable != nullptr && Id < gSetupPageTable->Count; Id++) {
    PAGE_RECORD* Page = nullptr;
    // An id whose record can't be fetched is skipped and doesn't end the search.
    if (EFI_ERROR(GetPageRecord(Id, &Page)) || Page == nullptr) continue;
    if (Page->HiiHandle == kPageHandleNone || Page->HiiHandle == kPageHandleRemoved) continue;
    if (Match(Page)) return Page;
  }
  return nullptr;
}

}  // namespace

PAGE_RECORD* FindFormById(UINT16 PageId) {
  return FindPage([PageId](PAGE_RECORD* Page) { return Page->PageId == PageId; });
}

// Form ids can repeat between formsets, so the page's class must also carry the setup's own
// formset GUID. A page without a class never matches here.
PAGE_RECORD* FindFormByQuestionKey(UINT16 FormId) {
  return FindPage([FormId](PAGE_RECORD* Page) {
    const FORMSET_CLASS_RECORD* Class = PageFormsetClass(Page);
    return Page->FormId == FormId && Class != nullptr && GuidEqual(Class->FormsetGuid, gSetupOwnFormsetGuid);
  });
}

// Looser than FindFormByQuestionKey: the GUID is compared only when both the page's class and
// FormsetGuid exist. With either one null, the form id alone decides, and the lowest page id wins.
PAGE_RECORD* FindFormByKeyAndGuid(UINT16 FormId, const EFI_GUID* FormsetGuid) {
  return FindPage([FormId, FormsetGuid](PAGE_RECORD* Page) {
    if (Page->FormId != FormId) return false;
    const FORMSET_CLASS_RECORD* Class = PageFormsetClass(Page);
    return Class == nullptr || FormsetGuid == nullptr || GuidEqual(Class->FormsetGuid, *FormsetGuid);
  });
}

VOID TakeEntrySnapshot() {
  MemCopy(gEntrySnapshot, gPlatformLangCache, kSnapshotSize);
  gEntrySnapshotTaken = TRUE;
}

// Does nothing until TakeEntrySnapshot has run. The snapshot stays valid afterwards, so it can be
// restored repeatedly.
VOID RestoreEntrySnapshot() {
  if (!gEntrySnapshotTaken) return;
  // The top areas are refreshed only when the cache differs from the snapshot, and after the copy,
  // so the refresh runs with the restored bytes in place.
  if (MemCompare(gEntrySnapshot, gPlatformLangCache, kSnapshotSize) != 0) {
    MemCopy(gPlatformLangCache, gEntrySnapshot, kSnapshotSize);
    SetupRefreshTopAreas();
  }
}
