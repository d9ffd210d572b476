// Putting a default image into the current values, question by question.
#include "engine/forms/current_legacy_group.h"
#include "engine/core/engine_hook_handlers.h"
#include "engine/core/engine_hooks.h"
#include "engine/core/firmware_support.h"
#include "engine/core/pool_memory.h"
#include "engine/forms/driver_callbacks.h"
#include "engine/forms/exit_actions.h"
#include "engine/forms/pending_default_links.h"
#include "engine/forms/question_value.h"
#include "engine/forms/setup_pages.h"
#include "engine/forms/setup_session_flags.h"

namespace {

constexpr UINT16 kNoVarOffset = 0xFFFF;

// The language, the user-defaults image and the engine's bookkeeping
// variables keep their values.
BOOLEAN IsKeptVariable(UINTN Index) {
  switch (Index) {
    case 1:
    case 3:
    case 6:
    case 9:
    case 10:
    case 13:
    case 15:
    case 24:
    case 25:
      return TRUE;
    default:
      return FALSE;
  }
}

// Entry takes a copy of Source (its size too).
VOID ReplaceEntry(VARIABLE_CACHE_ENTRY* Entry, const VARIABLE_CACHE_ENTRY& Source) {
  VOID* Copy = PoolAlloc(static_cast<UINTN>(Source.Size));
  if (Copy == nullptr) return;
  MemCopy(Copy, Source.Image, static_cast<UINTN>(Source.Size));
  PoolFree(Entry->Image);
  Entry->Image = Copy;
  Entry->Size = Source.Size;
}

// Width bytes at Offset of Source go into Entry; an entry shorter than
// the slice grows to the source's size first (zero-filled).
VOID CopySlice(VARIABLE_CACHE_ENTRY* Entry, const VARIABLE_CACHE_ENTRY& Source, UINTN Offset, UINTN Width) {
  if (Entry->Image == nullptr || Entry->Size < Offset + Width) {
    UINTN Old = Entry->Image != nullptr ? static_cast<UINTN>(Entry->Size) : 0;
    VOID* Grown = ReallocateCopy(Entry->Image, Old, static_cast<UINTN>(Source.Size));
    if (Grown == nullptr) return;
    Entry->Image = Grown;
    Entry->Size = Source.Size;
  }
  MemCopy(static_cast<UINT8*>(Entry->Image) + Offset, static_cast<const UINT8*>(Source.Image) + Offset, Width);
}

VOID LoadControlDefault(CONTROL_RECORD* Control, const VARIABLE_CACHE_ENTRY* DefaultImage, UINTN DefaultCount) {
  const UINT8* Op = ControlOpcode(Control);
  if (Op == nullptr || !IsQuestionOpcode(Op[0])) return;
  // A read-only question shows what the machine reads (the monitor's
  // readings): no default replaces it, and a save then has nothing of it
  // to write into a store that takes no writes.
  if ((Control->Flags & CONTROL_FLAG_READ_ONLY) != 0) return;
  if ((Control->Flags & CONTROL_FLAG_CALLBACK) != 0) {
    if (Control->QuestionId == kRetrieveSkippedQuestion) return;
    // A driver that answers sets the default itself.
    if (ControlInvokeCallback(Control, Control->QuestionId, EFI_BROWSER_ACTION_DEFAULT_STANDARD) != EFI_UNSUPPORTED)
      return;
  }
  if ((Control->Flags & CONTROL_FLAG_DEFAULT_EXPRESSION) != 0) return;
  // A password has no default: loading defaults neither clears one nor
  // puts back the one stored before this visit over a new one.
  if (Op[0] == EFI_IFR_PASSWORD_OP) return;
  UINTN Index = Control->VariableIndex;
  if (Index >= DefaultCount || DefaultImage[Index].Size == 0 || DefaultImage[Index].Image == nullptr) return;
  UINTN Width = ControlTypeOf(Control) == ControlType::OrderedList ? Control->Width : QuestionValueWidth(Op);
  if (Width == 0) return;
  UINT16 Offset = ControlVarOffset(Control);
  if (Offset == kNoVarOffset || Offset + Width > DefaultImage[Index].Size) return;
  if (IsKeptVariable(Index)) return;
  if (gCurrentValues == nullptr || Index >= gCurrentValueCount) return;
  VARIABLE_CACHE_ENTRY* Current = &gCurrentValues[Index];
  if (Index == kVarBootOrder || Index == kVarDriverOrder) {
    ReplaceEntry(Current, DefaultImage[Index]);
  } else if (Index == kVarLegacyDevOrder) {
    RebuildLegacyDevOrder(Current, &DefaultImage[Index]);
  } else {
    CopySlice(Current, DefaultImage[Index], Offset, Width);
  }
}

}  // namespace

VOID LoadDefaultValues(const VARIABLE_CACHE_ENTRY* DefaultImage, const MESSAGE_TEMPLATE* Template) {
  if (!ExitActionConfirmed(Template)) return;
  gCallbacksRunning = TRUE;
  UINT16 Group = 0;
  BOOLEAN HadGroup = CurrentLegacyGroupNumber(&Group);
  UINTN DefaultCount = DefaultImage != nullptr ? VariableCacheCapacity(DefaultImage) : 0;
  for (UINTN PageId = 0; DefaultImage != nullptr; PageId++) {
    PAGE_RECORD* Page = nullptr;
    if (EFI_ERROR(GetPageRecord(PageId, &Page))) break;
    if (Page->HiiHandle == kPageHandleNone || Page->HiiHandle == kPageHandleRemoved || Page->ControlCount == 0)
      continue;
    for (UINTN I = 0; I < Page->ControlCount; I++) {
      CONTROL_RECORD* Control = nullptr;
      if (EFI_ERROR(GetPageControl(PageId, I, &Control))) continue;
      LoadControlDefault(Control, DefaultImage, DefaultCount);
    }
  }
  SignalProtocolListeners(&gDefaultsLoadedSignalGuid);
  gCallbacksRunning = FALSE;
  RestoreCurrentLegacyGroup(HadGroup, Group);
  gResetOnExit = TRUE;
  CallHook(ENGINE_HOOK_AFTER_LOAD_DEFAULTS, nullptr);
}

UINTN LoadDefaultsHandler(UINTN DefaultImage, UINTN Template) {
  LoadDefaultValues(reinterpret_cast<const VARIABLE_CACHE_ENTRY*>(DefaultImage),
                    reinterpret_cast<const MESSAGE_TEMPLATE*>(Template));
  return EFI_SUCCESS;
}
