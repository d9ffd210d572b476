// The engine's numbered hooks: the 39 hook ids, the handler shapes, the
// build-time hook table and the routines that find and run the handlers of
// an id. Every routine has a form that takes the table to walk, so that a
// test can run the rules over a small table of its own.
#pragma once

#include "uefi/uefi_base.h"

// Hook ids: bits 16 to 31 all set, nothing above bit 31.
constexpr UINT64 ENGINE_HOOK_TABLE_END = 0xFFFF0000;
constexpr UINT64 ENGINE_HOOK_DRAW_POST_LOGO = 0xFFFF0001;
constexpr UINT64 ENGINE_HOOK_POST_SECURITY_CHECK = 0xFFFF0002;
constexpr UINT64 ENGINE_HOOK_SETUP_ENTRY = 0xFFFF0003;
constexpr UINT64 ENGINE_HOOK_BOOT_PREPARE = 0xFFFF0004;
constexpr UINT64 ENGINE_HOOK_DRIVER_ENTRY = 0xFFFF0005;
constexpr UINT64 ENGINE_HOOK_POST_START = 0xFFFF0006;
constexpr UINT64 ENGINE_HOOK_MAP_KEY_ACTION = 0xFFFF0007;
constexpr UINT64 ENGINE_HOOK_POST_KEY_POLL = 0xFFFF0008;
constexpr UINT64 ENGINE_HOOK_BEFORE_LEGACY_BOOT = 0xFFFF0009;
constexpr UINT64 ENGINE_HOOK_AFTER_LEGACY_BOOT = 0xFFFF000A;
constexpr UINT64 ENGINE_HOOK_BEFORE_IMAGE_START = 0xFFFF000B;
constexpr UINT64 ENGINE_HOOK_AFTER_IMAGE_RETURN = 0xFFFF000C;
constexpr UINT64 ENGINE_HOOK_AFTER_SAVE = 0xFFFF000D;
constexpr UINT64 ENGINE_HOOK_AFTER_LOAD_DEFAULTS = 0xFFFF000E;
constexpr UINT64 ENGINE_HOOK_POST_WAIT_TICK = 0xFFFF000F;
constexpr UINT64 ENGINE_HOOK_SPARE_10 = 0xFFFF0010;
constexpr UINT64 ENGINE_HOOK_SPARE_11 = 0xFFFF0011;
constexpr UINT64 ENGINE_HOOK_SPARE_12 = 0xFFFF0012;
constexpr UINT64 ENGINE_HOOK_SPARE_13 = 0xFFFF0013;
constexpr UINT64 ENGINE_HOOK_ENCODE_PASSWORD = 0xFFFF0014;
constexpr UINT64 ENGINE_HOOK_GET_COLOR_SCHEME = 0xFFFF0015;
constexpr UINT64 ENGINE_HOOK_TEXT_INPUT = 0xFFFF0016;
constexpr UINT64 ENGINE_HOOK_VARIABLE_IMAGES = 0xFFFF0017;
constexpr UINT64 ENGINE_HOOK_DEFAULT_ORDERS = 0xFFFF0018;
constexpr UINT64 ENGINE_HOOK_AFTER_DISCARD = 0xFFFF0019;
constexpr UINT64 ENGINE_HOOK_VARIABLE_CHANGED = 0xFFFF001A;
constexpr UINT64 ENGINE_HOOK_BOOT_POPUP_MENU = 0xFFFF001B;
constexpr UINT64 ENGINE_HOOK_BOOT_POPUP_LAUNCH = 0xFFFF001C;
constexpr UINT64 ENGINE_HOOK_LOAD_DEFAULTS = 0xFFFF001D;
constexpr UINT64 ENGINE_HOOK_SETUP_EXIT = 0xFFFF001E;
constexpr UINT64 ENGINE_HOOK_MAP_CLICK_ACTION = 0xFFFF001F;
constexpr UINT64 ENGINE_HOOK_BEFORE_DEVICE_LAUNCH = 0xFFFF0020;
constexpr UINT64 ENGINE_HOOK_POST_SCREEN_DRAWN = 0xFFFF0021;
constexpr UINT64 ENGINE_HOOK_SETUP_PAGES_READY = 0xFFFF0022;
constexpr UINT64 ENGINE_HOOK_POST_TEXT_SCREEN = 0xFFFF0023;
constexpr UINT64 ENGINE_HOOK_SPARE_24 = 0xFFFF0024;
constexpr UINT64 ENGINE_HOOK_LOGO_TO_TEXT = 0xFFFF0025;
constexpr UINT64 ENGINE_HOOK_SETUP_GUI_START = 0xFFFF0026;
constexpr UINT64 ENGINE_HOOK_SPARE_27 = 0xFFFF0027;

constexpr UINTN kEngineHookCount = 39;

// True for a word that is a hook id. Only values below 4 GiB whose bits 16
// to 31 are all set count, so no code address of a 64-bit image can pass
// for an id.
constexpr bool IsEngineHookId(UINT64 Word) { return (Word >> 16) == 0xFFFF; }

// The key record that the key-mapping hook hands to each handler: an
// EFI_KEY_DATA (scan code, character, shift state, toggle state) followed by
// the further codes the key reader delivers.
#pragma pack(push, 1)
struct HOOK_KEY_RECORD {
  UINT16 ScanCode;
  UINT16 UnicodeChar;
  UINT32 KeyShiftState;
  UINT8 KeyToggleState;
  UINT8 Extra[11];
};
#pragma pack(pop)
static_assert(sizeof(HOOK_KEY_RECORD) == 20, "HOOK_KEY_RECORD is 20 bytes");

// Entries of the colour scheme that the colour hook fills.
constexpr UINTN kColorSchemeEntries = 15;

// Handler shapes. Every shape returns a value; the callers that run handlers
// for their effect ignore it.
typedef UINTN (*ENGINE_HOOK_PLAIN)(VOID);                  // CallHook, CallSecurityCheckHook
typedef UINTN (*ENGINE_HOOK_WITH_ARG)(UINTN Arg);          // CallHookWithArg
typedef UINTN (*ENGINE_HOOK_WITH_ARGS)(UINTN Arg1, UINTN Arg2);  // CallHookWithArgs
typedef UINT32 (*ENGINE_HOOK_KEY)(HOOK_KEY_RECORD* KeyRecord);   // CallKeyHook
typedef EFI_STATUS (*ENGINE_HOOK_COLOR_SCHEME)(UINT8** Outputs);  // CallColorSchemeHook, 15 outputs
typedef UINT32 (*ENGINE_HOOK_CLICK)(VOID* Record);               // CallClickActionHook
// Shapes that only hook-point functions have.
typedef UINT8 (*ENGINE_HOOK_POINT_SECURITY)(VOID);
typedef UINT32 (*ENGINE_HOOK_POINT_KEY)(const HOOK_KEY_RECORD* KeyRecord);
typedef VOID(EFIAPI* ENGINE_HOOK_POINT_NOTIFY)(EFI_EVENT Event, VOID* Context);

// One 64-bit word of a hook table: a hook id, the end word 0, or the
// address of a function of one of the shapes above. The constructors keep
// the table a constant (no code runs to build it).
union ENGINE_HOOK_WORD {
  UINT64 Value;
  ENGINE_HOOK_PLAIN Plain;
  ENGINE_HOOK_WITH_ARG WithArg;
  ENGINE_HOOK_WITH_ARGS WithArgs;
  ENGINE_HOOK_KEY Key;
  ENGINE_HOOK_COLOR_SCHEME ColorScheme;
  ENGINE_HOOK_CLICK Click;
  ENGINE_HOOK_POINT_SECURITY PointSecurity;
  ENGINE_HOOK_POINT_KEY PointKey;
  ENGINE_HOOK_POINT_NOTIFY PointNotify;

  constexpr ENGINE_HOOK_WORD(UINT64 Id) : Value(Id) {}
  constexpr ENGINE_HOOK_WORD(ENGINE_HOOK_PLAIN F) : Plain(F) {}
  constexpr ENGINE_HOOK_WORD(ENGINE_HOOK_WITH_ARG F) : WithArg(F) {}
  constexpr ENGINE_HOOK_WORD(ENGINE_HOOK_WITH_ARGS F) : WithArgs(F) {}
  constexpr ENGINE_HOOK_WORD(ENGINE_HOOK_KEY F) : Key(F) {}
  constexpr ENGINE_HOOK_WORD(ENGINE_HOOK_COLOR_SCHEME F) : ColorScheme(F) {}
  constexpr ENGINE_HOOK_WORD(ENGINE_HOOK_CLICK F) : Click(F) {}
  constexpr ENGINE_HOOK_WORD(ENGINE_HOOK_POINT_SECURITY F) : PointSecurity(F) {}
  constexpr ENGINE_HOOK_WORD(ENGINE_HOOK_POINT_KEY F) : PointKey(F) {}
  constexpr ENGINE_HOOK_WORD(ENGINE_HOOK_POINT_NOTIFY F) : PointNotify(F) {}
};
static_assert(sizeof(ENGINE_HOOK_WORD) == 8, "a hook table word is 64 bits");

// The engine's hook table: for every hook in ascending id order the id, its
// hook-point function and its handlers; then ENGINE_HOOK_TABLE_END with
// DoNothing, then the word 0.
extern const ENGINE_HOOK_WORD EngineHookTable[];

// The 64-bit value of a table word.
UINT64 HookWordValue(const ENGINE_HOOK_WORD& Word);

// Finds the handlers of HookId in Table (which ends with a word 0). Returns
// the index of the first handler and sets *First to it and *Last to the
// index of the last one (First - 1 for an empty list). Returns 0 with
// *First = 0 when the id is absent; *Last is then left alone. First and
// Last may be null.
UINTN FindHookHandlersInTable(const ENGINE_HOOK_WORD* Table, UINT64 HookId, UINTN* First, UINTN* Last);
UINTN FindHookHandlers(UINT64 HookId, UINTN* First, UINTN* Last);

// The callers' shapes. Each runs the handlers of the id in table order and
// runs Default (which may be null) only when the id is absent.
VOID CallHookInTable(const ENGINE_HOOK_WORD* Table, UINT64 HookId, ENGINE_HOOK_PLAIN Default);
VOID CallHook(UINT64 HookId, ENGINE_HOOK_PLAIN Default);

// Result of the last handler run; 0 for an empty list; Default's result
// when the id is absent.
UINTN CallHookWithArgInTable(const ENGINE_HOOK_WORD* Table, UINT64 HookId, ENGINE_HOOK_WITH_ARG Default, UINTN Arg);
UINTN CallHookWithArg(UINT64 HookId, ENGINE_HOOK_WITH_ARG Default, UINTN Arg);

VOID CallHookWithArgsInTable(const ENGINE_HOOK_WORD* Table, UINT64 HookId, ENGINE_HOOK_WITH_ARGS Default,
                             UINTN Arg1, UINTN Arg2);
VOID CallHookWithArgs(UINT64 HookId, ENGINE_HOOK_WITH_ARGS Default, UINTN Arg1, UINTN Arg2);

// OR of the low bytes the handlers of ENGINE_HOOK_POST_SECURITY_CHECK
// return (0 for an empty list); without the id, the low byte of Default.
UINT8 CallSecurityCheckHookInTable(const ENGINE_HOOK_WORD* Table, ENGINE_HOOK_PLAIN Default);
UINT8 CallSecurityCheckHook();

// Runs the handlers of ENGINE_HOOK_MAP_KEY_ACTION, each on a fresh copy of
// KeyRecord (KeyRecord itself is never written). Returns the action code of
// the last handler, 0 for an empty list; without the id, Default's code on
// a copy. A null KeyRecord counts as a record of zeros.
UINT32 CallKeyHookInTable(const ENGINE_HOOK_WORD* Table, const HOOK_KEY_RECORD* KeyRecord, ENGINE_HOOK_KEY Default);
UINT32 CallKeyHook(const HOOK_KEY_RECORD* KeyRecord);

// Runs the handlers of ENGINE_HOOK_GET_COLOR_SCHEME with the 15 output
// pointers (each may be null). Returns the last handler's result (0 for an
// empty list); without the id, Default's result.
EFI_STATUS CallColorSchemeHookInTable(const ENGINE_HOOK_WORD* Table, UINT8** Outputs, ENGINE_HOOK_COLOR_SCHEME Default);
EFI_STATUS CallColorSchemeHook(UINT8** Outputs);

// Runs the handlers of ENGINE_HOOK_MAP_CLICK_ACTION with Record. Returns the
// last handler's action code (0 for an empty list); without the id,
// Default's code.
UINT32 CallClickActionHookInTable(const ENGINE_HOOK_WORD* Table, VOID* Record, ENGINE_HOOK_CLICK Default);
UINT32 CallClickActionHook(VOID* Record);

// The hook point of ENGINE_HOOK_POST_KEY_POLL: the notification function of
// the hot-key timers. Runs the hook with the event and the context as its
// two arguments (default PollPostHotKeys).
VOID EFIAPI PostKeyPollHookPoint(EFI_EVENT Event, VOID* Context);
