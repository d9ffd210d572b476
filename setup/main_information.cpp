// The Main form's information rows: see main_information.h.
#include "setup/main_information.h"

#include "engine/core/hii_utilities.h"
#include "engine/core/pool_memory.h"
#include "engine/forms/control_record.h"
#include "engine/forms/ifr_walk.h"
#include "engine/forms/question_value.h"
#include "engine/forms/setup_pages.h"
#include "setup/advanced_main_frame.h"
#include "setup/form_page_records.h"
#include "setup/question_rows.h"
#include "setup/system_info.h"

namespace {

// The TEXT opcode: its prompt follows the header, its second text (the
// value) follows the prompt and the help.
constexpr UINTN kTextPromptOffset = 2;
constexpr UINTN kTextValueOffset = 6;

// Where a row's text comes from: a text of the system information, or the
// list of the slots that hold a module.
enum class MainSource : UINT8 { Query, MemorySlots };

struct MAIN_INFORMATION_ROW {
  UINT16 PromptId;
  MainSource Source;
  UINTN TextId;
};

const MAIN_INFORMATION_ROW kMainRows[] = {
    {kMainProcessorPrompt, MainSource::Query, SYSINFO_TEXT_CPU_NAME},
    {kMainProcessorSpeedPrompt, MainSource::Query, SYSINFO_TEXT_CPU_MHZ},
    {kMainTotalMemoryPrompt, MainSource::Query, SYSINFO_TEXT_MEMORY_MB},
    {kMainMemorySlotsPrompt, MainSource::MemorySlots, 0},
};

const MAIN_INFORMATION_ROW* RowOfPrompt(UINT16 PromptId) {
  for (const MAIN_INFORMATION_ROW& Row : kMainRows) {
    if (Row.PromptId == PromptId) return &Row;
  }
  return nullptr;
}

EFI_HII_HANDLE HandleOf(UINT64 Handle) {
  if (Handle == kEngineHiiHandleAlias) return EngineHiiHandle;
  return reinterpret_cast<EFI_HII_HANDLE>(static_cast<UINTN>(Handle));
}

// The row's text in a new pool buffer, or null when its provider gives none.
CHAR16* RowText(const MAIN_INFORMATION_ROW& Row) {
  CHAR16* Text = nullptr;
  if (Row.Source == MainSource::MemorySlots) {
    OccupiedDimmSlotsText(&Text);
  } else if (gQuerySystemInfo != nullptr) {
    UINT64 Value = 0;
    gQuerySystemInfo(Row.TextId, &Text, &Value);
  }
  return Text;
}

// A provider's blank answer (a processor without a name gives " ") leaves
// the row's own text.
BOOLEAN HasVisibleText(const CHAR16* Text) {
  for (const CHAR16* C = Text; C != nullptr && *C != 0; C++) {
    if (*C != u' ') return TRUE;
  }
  return FALSE;
}

}  // namespace

VOID FillMainInformationRows() {
  PAGE_RECORD* Page = FindFormByQuestionKey(kFormMain);
  UINTN Count = 0;
  if (Page == nullptr || EFI_ERROR(GetPageControlCount(Page->PageId, &Count))) return;
  for (UINTN Index = 0; Index < Count; Index++) {
    CONTROL_RECORD* Control = nullptr;
    if (EFI_ERROR(GetPageControl(Page->PageId, Index, &Control)) || Control == nullptr ||
        ControlTypeOf(Control) != ControlType::Text) {
      continue;
    }
    const UINT8* Opcode = ControlOpcode(Control);
    if (Opcode == nullptr) continue;
    const MAIN_INFORMATION_ROW* Row = RowOfPrompt(IfrU16(Opcode, kTextPromptOffset));
    UINT16 ValueToken = IfrU16(Opcode, kTextValueOffset);
    if (Row == nullptr || ValueToken == 0) continue;
    CHAR16* Text = RowText(*Row);
    if (HasVisibleText(Text)) {
      HiiSetStringFormatted(HandleOf(Control->HiiHandle), ValueToken, u"%s", Text);
    }
    PoolFree(Text);
  }
}
