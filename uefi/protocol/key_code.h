// KEY_CODE_PROTOCOL: the board's key-code reader on the console-input
// handle. It works like Simple Text Input Ex, but a read fills a 20-byte
// record: the EFI_KEY_DATA of the stroke, then the physical key in the
// EFI_KEY numbering and four bytes of the keyboard controller's own.
//
// A read with no key pending returns EFI_NOT_READY and leaves the record
// alone. A shift or control key pressed alone is reported (when the
// reader's key state is exposed) as a record whose toggle state has
// EFI_KEY_STATE_EXPOSED and whose scan code and character are both 0.
#pragma once

#include "uefi/protocol/simple_text_input_ex.h"
#include "uefi/uefi_base.h"

inline constexpr EFI_GUID gKeyCodeProtocolGuid = {
    0x0ADFB62D, 0xFF74, 0x484C, {0x89, 0x44, 0xF8, 0x5C, 0x4B, 0xEA, 0x87, 0xA8}};

#pragma pack(push, 1)
struct KEY_CODE_DATA {
  EFI_INPUT_KEY Key;        // 0: scan code, 2: Unicode character
  UINT32 KeyShiftState;     // 4: EFI_KEY_SHIFT_STATE bits
  UINT8 KeyToggleState;     // 8: EFI_KEY_TOGGLE_STATE bits
  UINT8 Reserved[3];        // 9..11
  UINT32 EfiKey;            // 12: physical key, EFI_KEY numbering
  UINT32 ControllerData;    // 16: the controller's scan code; nobody reads it
};
#pragma pack(pop)
static_assert(sizeof(KEY_CODE_DATA) == 20, "KEY_CODE_DATA is 20 bytes");

// TRUE for the record of a shift or control key pressed alone.
inline BOOLEAN IsShiftOnlyKeyCode(const KEY_CODE_DATA& Data) {
  return (Data.KeyToggleState & EFI_KEY_STATE_EXPOSED) != 0 && Data.Key.ScanCode == 0 && Data.Key.UnicodeChar == 0;
}

struct KEY_CODE_PROTOCOL;

typedef EFI_STATUS(EFIAPI* KEY_CODE_RESET)(IN KEY_CODE_PROTOCOL* This, IN BOOLEAN ExtendedVerification);
typedef EFI_STATUS(EFIAPI* KEY_CODE_READ)(IN KEY_CODE_PROTOCOL* This, OUT KEY_CODE_DATA* KeyData);
typedef EFI_STATUS(EFIAPI* KEY_CODE_SET_STATE)(IN KEY_CODE_PROTOCOL* This,
                                               IN EFI_KEY_TOGGLE_STATE* KeyToggleState);

struct KEY_CODE_PROTOCOL {
  KEY_CODE_RESET Reset;
  KEY_CODE_READ ReadKeyCode;
  EFI_EVENT WaitForKeyCode;     // signalled while a key is pending
  KEY_CODE_SET_STATE SetState;  // EFI_KEY_STATE_EXPOSED turns shift-only records on
};
