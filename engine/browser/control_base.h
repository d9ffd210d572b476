// The control base of the engine's text-mode objects: the CONTROL_METHODS
// table of eleven operations, the CONTROL_OBJECT head every control and
// popup record starts with, the action codes the controls act on, the
// records a control fills before it calls back, and the base slot
// implementations the concrete types reuse.
#pragma once

#include "engine/browser/object_model.h"
#include "engine/forms/control_record.h"
#include "uefi/uefi_base.h"

struct CONTROL_OBJECT;
struct ACTION_READER;

// callback(container, control, callback data): the container is whatever
// registered the callback (a frame, or nothing for standalone popups).
typedef EFI_STATUS (*CONTROL_CALLBACK)(VOID* Container, CONTROL_OBJECT* Control, VOID* CallbackData);

struct CONTROL_METHODS {
  EFI_STATUS (*Create)(CONTROL_OBJECT** Control);                                         // 0
  EFI_STATUS (*Destroy)(CONTROL_OBJECT* Control, BOOLEAN FreeIt);                         // 1
  EFI_STATUS (*Initialize)(CONTROL_OBJECT* Control, const CONTROL_RECORD* Record);        // 2
  EFI_STATUS (*Draw)(CONTROL_OBJECT* Control);                                            // 3
  EFI_STATUS (*HandleAction)(CONTROL_OBJECT* Control, ACTION_READER* Reader);             // 4
  EFI_STATUS (*SetCallback)(CONTROL_OBJECT* Control, VOID* Container, CONTROL_CALLBACK Callback,
                            VOID* CallbackData);                                          // 5
  EFI_STATUS (*SetFocus)(CONTROL_OBJECT* Control, BOOLEAN Focus);                         // 6
  EFI_STATUS (*SetPosition)(CONTROL_OBJECT* Control, UINT16 Left, UINT16 Top);            // 7
  EFI_STATUS (*SetDimensions)(CONTROL_OBJECT* Control, UINT16 Width, UINT16 Height);      // 8
  EFI_STATUS (*SetAttributes)(CONTROL_OBJECT* Control, UINT8 Foreground, UINT8 Background);  // 9
  EFI_STATUS (*GetControlHeight)(CONTROL_OBJECT* Control, const VOID* LayoutEntry, UINT16* Height);  // 10
};

// The head of every control record; the types append their fields.
struct CONTROL_OBJECT {
  const CONTROL_METHODS* Methods;  // the first four fields are a ROOT_OBJECT
  CONTROL_CALLBACK Callback;
  VOID* CallbackContainer;
  VOID* CallbackData;
  CONTROL_RECORD ControlData;  // copy of the record's 64-byte header
  UINT16 Left;
  UINT16 Top;
  UINT16 Width;
  UINT16 Height;
  UINT8 Foreground;
  UINT8 Background;
  UINT8 Focused;
  UINT8 Editing;
  UINT32 FrameId;
};
static_assert(sizeof(CONTROL_RECORD) == kControlRecordHeaderSize, "the control data is the 64-byte header");
static_assert(offsetof(CONTROL_OBJECT, ControlData) == sizeof(ROOT_OBJECT), "a control starts with a root object");

// Action codes (what CallKeyHook and CallClickActionHook return).
enum ACTION_CODE : UINT32 {
  ACTION_NONE = 0,
  ACTION_LEFT = 1,
  ACTION_RIGHT = 2,
  ACTION_UP = 3,
  ACTION_DOWN = 4,
  ACTION_PAGE_UP = 5,
  ACTION_PAGE_DOWN = 6,
  ACTION_TAB = 7,
  ACTION_SHIFT_TAB = 8,
  ACTION_ENTER = 9,
  ACTION_PLUS = 10,
  ACTION_MINUS = 11,
  ACTION_BACKSPACE = 12,
  ACTION_ESCAPE = 13,
  ACTION_LETTER = 14,
  ACTION_DIGIT = 15,
  ACTION_KEY_K = 16,
  ACTION_KEY_M = 17,
  ACTION_HOME = 18,
  ACTION_END = 19,
  ACTION_CLICK_SELECT = 20,
  ACTION_CLICK_KIND6 = 21,
  ACTION_CLICK_KIND9 = 22,
  ACTION_SPACE = 24,
};

// CONTROL_CALLBACK_DATA: what a control fills before it calls back. Kind and
// size first; the kinds below follow.
struct CONTROL_CALLBACK_DATA {
  UINT32 Kind;
  UINT32 Size;
};
constexpr UINT32 CALLBACK_KIND_PAGE = 1;      // go to a page
constexpr UINT32 CALLBACK_KIND_VALUE = 2;     // a committed value
constexpr UINT32 CALLBACK_KIND_BUTTON = 3;    // a message-box button
constexpr UINT32 CALLBACK_KIND_PASSWORD = 7;  // a new password
constexpr UINT32 CALLBACK_KIND_MENU = 8;      // a main-menu page

struct CALLBACK_DATA_VALUE {  // kind 2 and kind 7
  CONTROL_CALLBACK_DATA Header;
  UINT32 VariableIndex;
  UINT32 Offset;
  UINT32 Width;
  UINT32 Reserved;
  VOID* Value;
};
static_assert(sizeof(CALLBACK_DATA_VALUE) == 32, "kind-2 callback data is 32 bytes");

struct CALLBACK_DATA_BUTTON {  // kind 3
  CONTROL_CALLBACK_DATA Header;
  UINT8 Button;
  UINT8 Reserved[7];
};
static_assert(sizeof(CALLBACK_DATA_BUTTON) == 16, "kind-3 callback data is 16 bytes");

// The base table (SetFocus unsupported) and its slots.
extern const CONTROL_METHODS gControlBaseMethods;

// @retval EFI_OUT_OF_RESOURCES  No record (and *Control stays null).
EFI_STATUS ControlBaseCreate(CONTROL_OBJECT** Control);
// Runs the root Destroy without freeing, then frees the record when FreeIt.
EFI_STATUS ControlBaseDestroy(CONTROL_OBJECT* Control, BOOLEAN FreeIt);
// Copies the 64-byte header of Record.
// @retval EFI_UNSUPPORTED  Record, its opcode pointer or its parsed flag is
//                          missing; nothing is copied.
EFI_STATUS ControlBaseInitialize(CONTROL_OBJECT* Control, const CONTROL_RECORD* Record);
EFI_STATUS ControlBaseDraw(CONTROL_OBJECT* Control);
EFI_STATUS ControlBaseHandleAction(CONTROL_OBJECT* Control, ACTION_READER* Reader);
EFI_STATUS ControlBaseSetCallback(CONTROL_OBJECT* Control, VOID* Container, CONTROL_CALLBACK Callback,
                                  VOID* CallbackData);
// The focus test of the question types: refusing (EFI_UNSUPPORTED) to take
// the focus while the control's condition class is not 0.
EFI_STATUS ControlBaseSetFocus(CONTROL_OBJECT* Control, BOOLEAN Focus);
// The focus slot of the popups: stores the argument with no test.
EFI_STATUS ControlStoreFocus(CONTROL_OBJECT* Control, BOOLEAN Focus);
EFI_STATUS ControlBaseSetPosition(CONTROL_OBJECT* Control, UINT16 Left, UINT16 Top);
EFI_STATUS ControlBaseSetDimensions(CONTROL_OBJECT* Control, UINT16 Width, UINT16 Height);
// Each colour is stored only when it is not 0.
EFI_STATUS ControlBaseSetAttributes(CONTROL_OBJECT* Control, UINT8 Foreground, UINT8 Background);
// One row.
EFI_STATUS ControlBaseGetControlHeight(CONTROL_OBJECT* Control, const VOID* LayoutEntry, UINT16* Height);
// A slot a type does not support.
EFI_STATUS ControlUnsupportedHeight(CONTROL_OBJECT* Control, const VOID* LayoutEntry, UINT16* Height);

// The 15 entries of the engine's colour scheme (ENGINE_HOOK_GET_COLOR_SCHEME);
// Scheme[0] is entry 1. While gColorSchemeFill is set (a frame being
// filled), its entries that are not 0 replace the scheme's.
VOID ReadColorScheme(UINT8* Scheme);
extern const UINT8* gColorSchemeFill;
