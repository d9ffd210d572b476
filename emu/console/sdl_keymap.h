// The translation of SDL keyboard events into UEFI keystrokes: special keys
// from key-down events (F-keys, arrows, editing keys, ESC, ENTER, TAB,
// BACKSPACE, and letters with Ctrl or Alt), printable text from text-input
// events.
#pragma once

#include <SDL.h>

#include <vector>

#include "uefi/protocol/simple_text_input_ex.h"

namespace emu {

// The shift state of SDL modifier bits (with EFI_SHIFT_STATE_VALID).
UINT32 SdlShiftState(Uint16 mod);

// A key-down event: true with *key for the keys it reports; false for keys
// whose character arrives as text input instead.
bool SdlKeyDownToEfi(const SDL_KeyboardEvent& event, EFI_KEY_DATA* key);

// The keystrokes of a text-input event (plane-0 characters only).
std::vector<EFI_KEY_DATA> SdlTextToEfi(const char* utf8, Uint16 mod);

}  // namespace emu
