// The help line of the form area: see form_help_line.h.
#include "setup/form_help_line.h"

#include "engine/core/hii_utilities.h"
#include "engine/core/pool_memory.h"
#include "engine/core/wide_string.h"
#include "engine/forms/control_condition.h"
#include "engine/forms/control_record.h"
#include "engine/forms/question_value.h"
#include "gui/runtime/control/control.h"
#include "gui/runtime/text/text_label.h"
#include "gui/runtime/view/view.h"
#include "gui/widgets/static_text.h"
#include "setup/form_navigation.h"
#include "setup/form_page_builder.h"
#include "setup/form_page_records.h"
#include "setup/question_list_rows.h"
#include "setup/setup_node_tree.h"
#include "setup/setup_node_values.h"
#include "setup/setup_node_widgets.h"

namespace {

constexpr UINT32 kTextValueKind = 105;
constexpr UINT16 kNoHelp = 0xFFFF;
// Marks the second word of a list entry's row: its type then keeps only
// the control type (the low 12 bits).
constexpr UINT64 kListEntryKey = 1ull << 63;

// A pool copy of Text (an empty text for null) with its size in bytes.
VOID* CopyText(const CHAR16* Text, UINTN* Size) {
  const CHAR16* Source = Text != nullptr ? Text : u"";
  *Size = (WideStrLen(Source) + 1) * sizeof(CHAR16);
  VOID* Copy = PoolAlloc(*Size);
  if (Copy != nullptr) {
    MemCopy(Copy, Source, *Size);
  }
  return Copy;
}

}  // namespace

SETUP_NODE* FormHelpLine() { return SetupNodeFindById(gAdvancedMainPage, kElementHelpLine); }

VOID SetFormHelpText(const CHAR16* Text) {
  SETUP_NODE* Node = FormHelpLine();
  CControl* Line = SetupNodeControl(Node);
  if (Line == nullptr) {
    return;
  }
  UINTN Size = 0;
  VOID* Copy = CopyText(Text, &Size);
  if (Copy == nullptr) {
    return;
  }
  Line->SetValueKind(kTextValueKind);
  Line->SetValueData(Copy, Size);
  // A static text keeps its label's old text for an empty value (it is
  // meant to shrink away), but the help line has a size of its own: the
  // help of the row left would stay on the screen. Its label is emptied,
  // and the line's area painted again.
  if (Node->Kind == kKindStaticText && Size == sizeof(CHAR16)) {
    CTextLabel* Label = static_cast<CStaticText*>(Line)->GetLabel();
    if (Label != nullptr) {
      Label->SetText(u"");
    }
  }
  if (Line->GetView() != nullptr) {
    Line->GetView()->Invalidate();
  }
}

BOOLEAN ShowPcieHelp() {
  if (gCurrentFormId != kFormPcie) {
    return FALSE;
  }
  CHAR16* Text = HiiFetchString(EngineHiiHandle, kStringPcieHelp, nullptr);
  SetFormHelpText(Text);
  PoolFree(Text);
  return TRUE;
}

BOOLEAN FormRowKeys(const SETUP_NODE_ITEM* Item, UINT64 Words[2]) {
  const CONTROL_RECORD* Control = SetupItemControl(Item);
  if (Control == nullptr) {
    return FALSE;
  }
  Words[0] = Control->HiiHandle;
  if (!IsExpandedControl(Control)) {
    Words[1] = static_cast<UINT64>(Control->QuestionId) | static_cast<UINT64>(Control->PromptStringId) << 16 |
               static_cast<UINT64>(Control->PageId) << 32 | static_cast<UINT64>(Control->Type) << 48;
    return TRUE;
  }
  // An entry of an expanded list gets a new prompt string each time its
  // list is built again: its place in the list (the position of an ordered
  // list's entry, the compared value of any other) stands in for the
  // prompt, so that the row is found again after the rebuild.
  CONTROL_RECORD* Whole = nullptr;
  UINTN Position = 0;
  UINT64 Place = OrderedListEntryPlace(Control, &Whole, &Position) ? Position
                                                                   : ControlConditionValue(Control, nullptr);
  Words[1] = kListEntryKey | static_cast<UINT64>(Control->QuestionId) | (Place & 0xFFFF) << 16 |
             static_cast<UINT64>(Control->PageId) << 32 | static_cast<UINT64>(Control->Type & kControlTypeMask) << 48;
  return TRUE;
}

VOID ShowQuestionHelp(SETUP_NODE_ITEM* Item, VOID* Data) {
  CONTROL_RECORD* Control = SetupItemControl(Item);
  if (Control == nullptr) {
    ShowPcieHelp();
    return;
  }
  if (Data != nullptr) {
    if (!ShowPcieHelp()) {
      SetFormHelpText(nullptr);
    }
    return;
  }
  UINT16 Token = Control->HelpStringId != 0 ? Control->HelpStringId : QuestionHelpToken(ControlOpcode(Control));
  PAGE_RECORD* Page = FormPageRecord(gCurrentFormPage);
  UINT64 Handle = Page != nullptr ? Page->HiiHandle : Control->HiiHandle;
  CHAR16* Text = Token != 0 && Token != kNoHelp
                     ? HiiFetchString(reinterpret_cast<EFI_HII_HANDLE>(static_cast<UINTN>(Handle)), Token, nullptr)
                     : nullptr;
  if (gCurrentFormPage != nullptr && SetupItemPresent(gCurrentFormPage->Item)) {
    UINT64 Words[2] = {};
    FormRowKeys(Item, Words);
    gCurrentFormPage->Item->LastRowKey1 = Words[0];
    gCurrentFormPage->Item->LastRowKey2 = Words[1];
  }
  SetFormHelpText(Text);
  PoolFree(Text);
}
