// EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL: the keyboard with shift and toggle
// state, SetState and key notification.
#pragma once

#include "uefi/uefi_base.h"
#include "uefi/protocol/simple_text_input.h"

// Extends the basic keyboard table with modifier and lock state and with callbacks for chosen
// keys. ReadKeyStrokeEx returns an EFI_KEY_DATA, which wraps the basic EFI_INPUT_KEY with the
// state at that keystroke. The same record type describes the key to watch in RegisterKeyNotify,
// whose handle is later given to UnregisterKeyNotify.
inline constexpr EFI_GUID gEfiSimpleTextInputExProtocolGuid = {
    0xDD9E7534, 0x7762, 0x4698, {0x8C, 0x14, 0xF5, 0x85, 0x17, 0xA6, 0x25, 0xAA}};

typedef UINT8 EFI_KEY_TOGGLE_STATE;

struct EFI_KEY_STATE {
  // Means something only while EFI_SHIFT_STATE_VALID is set. Left Control held reads 0x80000000 |
  // 0x00000008 = 0x80000008, so test single bits rather than comparing the whole word.
  UINT32 KeyShiftState;
  // Has its own valid bit, EFI_TOGGLE_STATE_VALID, independent of the one in KeyShiftState.
  EFI_KEY_TOGGLE_STATE KeyToggleState;
};

struct EFI_KEY_DATA {
  EFI_INPUT_KEY Key;
  EFI_KEY_STATE KeyState;
};

// KeyShiftState bits.
constexpr UINT32 EFI_SHIFT_STATE_VALID = 0x80000000;
constexpr UINT32 EFI_RIGHT_SHIFT_PRESSED = 0x00000001;
constexpr UINT32 EFI_LEFT_SHIFT_PRESSED = 0x00000002;
constexpr UINT32 EFI_RIGHT_CONTROL_PRESSED = 0x00000004;
constexpr UINT32 EFI_LEFT_CONTROL_PRESSED = 0x00000008;
constexpr UINT32 EFI_RIGHT_ALT_PRESSED = 0x00000010;
constexpr UINT32 EFI_LEFT_ALT_PRESSED = 0x00000020;
constexpr UINT32 EFI_RIGHT_LOGO_PRESSED = 0x00000040;
constexpr UINT32 EFI_LEFT_LOGO_PRESSED = 0x00000080;
constexpr UINT32 EFI_MENU_KEY_PRESSED = 0x00000100;
constexpr UINT32 EFI_SYS_REQ_PRESSED = 0x00000200;

// KeyToggleState bits.
constexpr EFI_KEY_TOGGLE_STATE EFI_TOGGLE_STATE_VALID = 0x80;
// A mode rather than a lock: set through SetState, it asks for partial keystrokes too, such as a
// modifier pressed alone, which arrive with both Key members zero.
constexpr EFI_KEY_TOGGLE_STATE EFI_KEY_STATE_EXPOSED = 0x40;
constexpr EFI_KEY_TOGGLE_STATE EFI_SCROLL_LOCK_ACTIVE = 0x01;
constexpr EFI_KEY_TOGGLE_STATE EFI_NUM_LOCK_ACTIVE = 0x02;
constexpr EFI_KEY_TOGGLE_STATE EFI_CAPS_LOCK_ACTIVE = 0x04;

// Scan codes only the extended protocol reports.
constexpr UINT16 SCAN_F13 = 0x68;
// F13 to F24 follow 0x5B + n, not the 0x0A + n of F1 to F12: F24 is 0x5B + 24 = 0x73.
constexpr UINT16 SCAN_F14 = 0x69;
constexpr UINT16 SCAN_F15 = 0x6A;
constexpr UINT16 SCAN_F16 = 0x6B;
constexpr UINT16 SCAN_F17 = 0x6C;
constexpr UINT16 SCAN_F18 = 0x6D;
constexpr UINT16 SCAN_F19 = 0x6E;
constexpr UINT16 SCAN_F20 = 0x6F;
constexpr UINT16 SCAN_F21 = 0x70;
constexpr UINT16 SCAN_F22 = 0x71;
constexpr UINT16 SCAN_F23 = 0x72;
constexpr UINT16 SCAN_F24 = 0x73;
constexpr UINT16 SCAN_MUTE = 0x7F;
constexpr UINT16 SCAN_VOLUME_UP = 0x80;
constexpr UINT16 SCAN_VOLUME_DOWN = 0x81;

struct EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL;

typedef EFI_STATUS(EFIAPI* EFI_KEY_NOTIFY_FUNCTION)(IN EFI_KEY_DATA* KeyData);

typedef EFI_STATUS(EFIAPI* EFI_INPUT_RESET_EX)(IN EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* This,
                                               IN BOOLEAN ExtendedVerification);
typedef EFI_STATUS(EFIAPI* EFI_INPUT_READ_KEY_EX)(IN EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* This,
                                                  OUT EFI_KEY_DATA* KeyData);
// Takes the toggle byte by pointer although it is only an input. Include the valid bit: Caps Lock
// alone is 0x80 | 0x04 = 0x84.
typedef EFI_STATUS(EFIAPI* EFI_SET_STATE)(IN EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* This,
                                          IN EFI_KEY_TOGGLE_STATE* KeyToggleState);
// Keep the value written to NotifyHandle, since it is what identifies this registration when it is
// removed.
typedef EFI_STATUS(EFIAPI* EFI_REGISTER_KEYSTROKE_NOTIFY)(IN EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* This,
                                                          IN EFI_KEY_DATA* KeyData,
                                                          IN EFI_KEY_NOTIFY_FUNCTION KeyNotificationFunction,
                                                          OUT VOID** NotifyHandle);
// Must run before the code holding the callback is unloaded; otherwise the keyboard driver keeps a
// pointer to code that is gone.
typedef EFI_STATUS(EFIAPI* EFI_UNREGISTER_KEYSTROKE_NOTIFY)(IN EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* This,
                                                            IN VOID* NotificationHandle);

struct EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL {
  EFI_INPUT_RESET_EX Reset;
  EFI_INPUT_READ_KEY_EX ReadKeyStrokeEx;
  EFI_EVENT WaitForKeyEx;
  EFI_SET_STATE SetState;
  EFI_REGISTER_KEYSTROKE_NOTIFY RegisterKeyNotify;
  EFI_UNREGISTER_KEYSTROKE_NOTIFY UnregisterKeyNotify;
};

// 4 bytes of Key, then 4 + 1 of state padded to 8, make 12.
static_assert(sizeof(EFI_KEY_DATA) == 12, "key data size");
static_assert(offsetof(EFI_KEY_DATA, KeyState) == 4, "key data order");
static_assert(offsetof(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL, UnregisterKeyNotify) == 40, "protocol order");
