// The routines that find the handlers of a hook id in a hook table and run
// them in the shape of the caller. The rule of every shape: the default runs
// only when the id is absent; an id with an empty list runs nothing.
#include "engine/core/engine_hooks.h"

#include "engine/core/engine_hook_handlers.h"

namespace {

// The function a table word holds, as the shape the caller expects. The
// word's bits are copied, not reinterpreted, so reading it is defined.
template <typename Fn>
Fn WordAs(const ENGINE_HOOK_WORD& Word) {
  // The shape is picked by the caller alone: nothing checks that the word really holds a function
  // of type Fn, so each id must be listed with handlers of the shape its caller runs.
  Fn Function;
  static_assert(sizeof(Function) == sizeof(Word), "function pointers are 64 bits");
  __builtin_memcpy(&Function, &Word, sizeof(Function));
  return Function;
}

// Where the handlers of each id of the engine's table lie, found by one walk
// of the table on the first call: the hot POST poll runs its hooks
// thousands of times a second. Slot N holds id 0xFFFF0000 + N.
struct HookSpan {
  UINTN First;  // 0: the table lacks the id
  UINTN Last;
};
// One slot more than there are hooks, because slot 0 belongs to ENGINE_HOOK_TABLE_END: 39 hooks
// give 40 slots, and slot 39 (0x27) is ENGINE_HOOK_SPARE_27.
constexpr UINTN kHookIndexSlots = kEngineHookCount + 1;
HookSpan gEngineHookIndex[kHookIndexSlots];
// Set only after every slot is filled. A call that comes in during the fill still sees FALSE and
// fills the slots itself; the table is constant, so both fills write the same values.
BOOLEAN gEngineHookIndexBuilt = FALSE;

UINTN FindHookHandlersByScan(const ENGINE_HOOK_WORD* Table, UINT64 HookId, UINTN* First, UINTN* Last);

// Gives the slot of HookId, or null for an id past the last slot, which the caller must then look
// up by a scan.
const HookSpan* EngineHookSpan(UINT64 HookId) {
  if (!gEngineHookIndexBuilt) {
    for (UINTN Slot = 0; Slot < kHookIndexSlots; Slot++) {
      // The scan leaves Last alone for an absent id, so the zeros here are what such a slot keeps.
      HookSpan Span = {0, 0};
      FindHookHandlersByScan(EngineHookTable, ENGINE_HOOK_TABLE_END + Slot, &Span.First, &Span.Last);
      gEngineHookIndex[Slot] = Span;
    }
    gEngineHookIndexBuilt = TRUE;
  }
  // An id below ENGINE_HOOK_TABLE_END wraps to a huge slot number, so the one comparison below
  // rejects both sides of the range. 0xFFFF0028 gives slot 40 and is rejected too.
  UINT64 Slot = HookId - ENGINE_HOOK_TABLE_END;
  return Slot < kHookIndexSlots ? &gEngineHookIndex[Slot] : nullptr;
}

}  // namespace

UINT64 HookWordValue(const ENGINE_HOOK_WORD& Word) {
  UINT64 Value;
  __builtin_memcpy(&Value, &Word, sizeof(Value));
  return Value;
}

namespace {

UINTN FindHookHandlersByScan(const ENGINE_HOOK_WORD* Table, UINT64 HookId, UINTN* First, UINTN* Last) {
  // Cleared before any check, so each early return below leaves *First at 0 as promised.
  if (First != nullptr) {
    *First = 0;
  }
  // Without the id check, a search for a handler's address would match the handler's own word and
  // report the words after it as a list.
  if (Table == nullptr || !IsEngineHookId(HookId)) {
    return 0;
  }
  UINTN Index = 0;
  for (;; Index++) {
    UINT64 Word = HookWordValue(Table[Index]);
    if (Word == 0) {
      return 0;
    }
    if (Word == HookId) {
      break;
    }
  }
  // The id, then its hook-point function (which may not be 0), then the
  // handlers up to the next id or the end word.
  if (HookWordValue(Table[Index + 1]) == 0) {
    return 0;
  }
  // Begin is at least 2, so 0 is free to mean absent, and End - 1 cannot wrap for an empty list.
  UINTN Begin = Index + 2;
  UINTN End = Begin;
  for (;; End++) {
    UINT64 Word = HookWordValue(Table[End]);
    if (Word == 0 || IsEngineHookId(Word)) {
      break;
    }
  }
  if (First != nullptr) {
    *First = Begin;
  }
  if (Last != nullptr) {
    *Last = End - 1;
  }
  return Begin;
}

}  // namespace

UINTN FindHookHandlersInTable(const ENGINE_HOOK_WORD* Table, UINT64 HookId, UINTN* First, UINTN* Last) {
  // The index describes EngineHookTable only, so the table is compared by address; a copy
  // elsewhere is scanned, and so is a word that is no id.
  const HookSpan* Span = Table == EngineHookTable && IsEngineHookId(HookId) ? EngineHookSpan(HookId) : nullptr;
  if (Span == nullptr) {
    return FindHookHandlersByScan(Table, HookId, First, Last);
  }
  if (First != nullptr) {
    *First = Span->First;
  }
  // Last is left alone for an absent id, to answer exactly as the scan does.
  if (Span->First != 0 && Last != nullptr) {
    *Last = Span->Last;
  }
  return Span->First;
}

UINTN FindHookHandlers(UINT64 HookId, UINTN* First, UINTN* Last) {
  return FindHookHandlersInTable(EngineHookTable, HookId, First, Last);
}

VOID CallHookInTable(const ENGINE_HOOK_WORD* Table, UINT64 HookId, ENGINE_HOOK_PLAIN Default) {
  UINTN First = 0;
  UINTN Last = 0;
  // The return value decides, not the length of the list: an empty list still returns a non-zero
  // index and so keeps the default from running.
  if (FindHookHandlersInTable(Table, HookId, &First, &Last) == 0) {
    if (Default != nullptr) {
      Default();
    }
    return;
  }
  // Last + 1 is one past the list, so an empty one runs no turn: First 7 and Last 6 compare 7 < 7.
  for (UINTN Index = First; Index < Last + 1; Index++) {
    WordAs<ENGINE_HOOK_PLAIN>(Table[Index])();
  }
}

VOID CallHook(UINT64 HookId, ENGINE_HOOK_PLAIN Default) { CallHookInTable(EngineHookTable, HookId, Default); }

UINTN CallHookWithArgInTable(const ENGINE_HOOK_WORD* Table, UINT64 HookId, ENGINE_HOOK_WITH_ARG Default, UINTN Arg) {
  UINTN First = 0;
  UINTN Last = 0;
  if (FindHookHandlersInTable(Table, HookId, &First, &Last) == 0) {
    return Default != nullptr ? Default(Arg) : 0;
  }
  UINTN Result = 0;
  for (UINTN Index = First; Index < Last + 1; Index++) {
    // Each handler gets the caller's Arg, not the result before it, and each result replaces the
    // last one.
    Result = WordAs<ENGINE_HOOK_WITH_ARG>(Table[Index])(Arg);
  }
  return Result;
}

UINTN CallHookWithArg(UINT64 HookId, ENGINE_HOOK_WITH_ARG Default, UINTN Arg) {
  return CallHookWithArgInTable(EngineHookTable, HookId, Default, Arg);
}

VOID CallHookWithArgsInTable(const ENGINE_HOOK_WORD* Table, UINT64 HookId, ENGINE_HOOK_WITH_ARGS Default,
                             UINTN Arg1, UINTN Arg2) {
  UINTN First = 0;
  UINTN Last = 0;
  if (FindHookHandlersInTable(Table, HookId, &First, &Last) == 0) {
    if (Default != nullptr) {
      Default(Arg1, Arg2);
    }
    return;
  }
  for (UINTN Index = First; Index < Last + 1; Index++) {
    WordAs<ENGINE_HOOK_WITH_ARGS>(Table[Index])(Arg1, Arg2);
  }
}

VOID CallHookWithArgs(UINT64 HookId, ENGINE_HOOK_WITH_ARGS Default, UINTN Arg1, UINTN Arg2) {
  CallHookWithArgsInTable(EngineHookTable, HookId, Default, Arg1, Arg2);
}

UINT8 CallSecurityCheckHookInTable(const ENGINE_HOOK_WORD* Table, ENGINE_HOOK_PLAIN Default) {
  UINTN First = 0;
  UINTN Last = 0;
  if (FindHookHandlersInTable(Table, ENGINE_HOOK_POST_SECURITY_CHECK, &First, &Last) == 0) {
    return Default != nullptr ? (UINT8)(Default() & 0xFF) : 0;
  }
  UINT8 Prompted = 0;
  for (UINTN Index = First; Index < Last + 1; Index++) {
    // A non-zero answer does not end the loop, so the later handlers still run. Only the low byte
    // counts: 0x301 adds 1, 0x100 adds nothing.
    Prompted |= (UINT8)(WordAs<ENGINE_HOOK_PLAIN>(Table[Index])() & 0xFF);
  }
  return Prompted;
}

UINT8 CallSecurityCheckHook() { return CallSecurityCheckHookInTable(EngineHookTable, &BootPasswordCheck); }

UINT32 CallKeyHookInTable(const ENGINE_HOOK_WORD* Table, const HOOK_KEY_RECORD* KeyRecord, ENGINE_HOOK_KEY Default) {
  HOOK_KEY_RECORD Original = {};
  if (KeyRecord != nullptr) {
    Original = *KeyRecord;
  }
  UINTN First = 0;
  UINTN Last = 0;
  if (FindHookHandlersInTable(Table, ENGINE_HOOK_MAP_KEY_ACTION, &First, &Last) == 0) {
    HOOK_KEY_RECORD Copy = Original;
    return Default != nullptr ? Default(&Copy) : 0;
  }
  UINT32 Action = 0;
  for (UINTN Index = First; Index < Last + 1; Index++) {
    // Made anew on each turn, so what one handler writes into its record cannot reach the next.
    HOOK_KEY_RECORD Copy = Original;
    Action = WordAs<ENGINE_HOOK_KEY>(Table[Index])(&Copy);
  }
  return Action;
}

UINT32 CallKeyHook(const HOOK_KEY_RECORD* KeyRecord) {
  return CallKeyHookInTable(EngineHookTable, KeyRecord, &MapKeyToActionDefault);
}

EFI_STATUS CallColorSchemeHookInTable(const ENGINE_HOOK_WORD* Table, UINT8** Outputs,
                                      ENGINE_HOOK_COLOR_SCHEME Default) {
  UINTN First = 0;
  UINTN Last = 0;
  if (FindHookHandlersInTable(Table, ENGINE_HOOK_GET_COLOR_SCHEME, &First, &Last) == 0) {
    return Default != nullptr ? Default(Outputs) : EFI_SUCCESS;
  }
  EFI_STATUS Status = EFI_SUCCESS;
  for (UINTN Index = First; Index < Last + 1; Index++) {
    // An error status does not stop the loop; a later handler's status replaces it.
    Status = WordAs<ENGINE_HOOK_COLOR_SCHEME>(Table[Index])(Outputs);
  }
  return Status;
}

EFI_STATUS CallColorSchemeHook(UINT8** Outputs) {
  return CallColorSchemeHookInTable(EngineHookTable, Outputs, &GetDefaultColorScheme);
}

UINT32 CallClickActionHookInTable(const ENGINE_HOOK_WORD* Table, VOID* Record, ENGINE_HOOK_CLICK Default) {
  UINTN First = 0;
  UINTN Last = 0;
  if (FindHookHandlersInTable(Table, ENGINE_HOOK_MAP_CLICK_ACTION, &First, &Last) == 0) {
    return Default != nullptr ? Default(Record) : 0;
  }
  UINT32 Action = 0;
  for (UINTN Index = First; Index < Last + 1; Index++) {
    // Unlike the key record, Record is handed on without a copy, so a handler sees what an earlier
    // one wrote into it.
    Action = WordAs<ENGINE_HOOK_CLICK>(Table[Index])(Record);
  }
  return Action;
}

UINT32 CallClickActionHook(VOID* Record) {
  return CallClickActionHookInTable(EngineHookTable, Record, &MapClickToActionDefault);
}

// EFIAPI gives the calling convention the firmware uses for event notifications; the handlers have
// the plain two-argument shape, so both pointers travel as UINTN.
VOID EFIAPI PostKeyPollHookPoint(EFI_EVENT Event, VOID* Context) {
  CallHookWithArgs(ENGINE_HOOK_POST_KEY_POLL, &PollPostHotKeys, (UINTN)Event, (UINTN)Context);
}
