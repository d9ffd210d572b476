// SDL keyboard events to UEFI keystrokes: see sdl_keymap.h.
#include "emu/console/sdl_keymap.h"

#include <string>

#include "emu/core/recorder.h"

namespace emu {

// Turns SDL key-down and text-input events into UEFI keystrokes, dividing the keys so that one
// press is not reported twice. SdlKeyDownToEfi takes special keys and Ctrl or Alt combinations and
// returns false for the rest; SdlTextToEfi takes the typed characters and ignores text while Ctrl
// or Alt is held. Both build their result with Make, which adds the shift state computed here.
UINT32 SdlShiftState(Uint16 mod) {
  UINT32 s = EFI_SHIFT_STATE_VALID;
  if (mod & KMOD_LSHIFT) s |= EFI_LEFT_SHIFT_PRESSED;
  if (mod & KMOD_RSHIFT) s |= EFI_RIGHT_SHIFT_PRESSED;
  if (mod & KMOD_LCTRL) s |= EFI_LEFT_CONTROL_PRESSED;
  if (mod & KMOD_RCTRL) s |= EFI_RIGHT_CONTROL_PRESSED;
  if (mod & KMOD_LALT) s |= EFI_LEFT_ALT_PRESSED;
  if (mod & KMOD_RALT) s |= EFI_RIGHT_ALT_PRESSED;
  if (mod & KMOD_LGUI) s |= EFI_LEFT_LOGO_PRESSED;
  if (mod & KMOD_RGUI) s |= EFI_RIGHT_LOGO_PRESSED;
  return s;
}

static EFI_KEY_DATA Make(UINT16 scan, CHAR16 ch, Uint16 mod) {
  EFI_KEY_DATA k{};
  k.Key.ScanCode = scan;
  k.Key.UnicodeChar = ch;
  k.KeyState.KeyShiftState = SdlShiftState(mod);
  k.KeyState.KeyToggleState = EFI_TOGGLE_STATE_VALID;
  return k;
}

bool SdlKeyDownToEfi(const SDL_KeyboardEvent& event, EFI_KEY_DATA* key) {
  SDL_Keycode sym = event.keysym.sym;
  Uint16 mod = event.keysym.mod;
  // Relies on F1 to F12 being consecutive in both numberings: SDLK_F12 is 11 above SDLK_F1, and
  // SCAN_F1 + 11 is SCAN_F12.
  if (sym >= SDLK_F1 && sym <= SDLK_F12) {
    *key = Make((UINT16)(SCAN_F1 + (sym - SDLK_F1)), 0, mod);
    return true;
  }
  static const struct {
    SDL_Keycode Sym;
    UINT16 Scan;
    CHAR16 Char;
  } kKeys[] = {
      {SDLK_UP, SCAN_UP, 0},           {SDLK_DOWN, SCAN_DOWN, 0},         {SDLK_LEFT, SCAN_LEFT, 0},
      {SDLK_RIGHT, SCAN_RIGHT, 0},     {SDLK_HOME, SCAN_HOME, 0},         {SDLK_END, SCAN_END, 0},
      {SDLK_INSERT, SCAN_INSERT, 0},   {SDLK_DELETE, SCAN_DELETE, 0},     {SDLK_PAGEUP, SCAN_PAGE_UP, 0},
      {SDLK_PAGEDOWN, SCAN_PAGE_DOWN, 0}, {SDLK_ESCAPE, SCAN_ESC, 0},     {SDLK_PAUSE, SCAN_PAUSE, 0},
      {SDLK_RETURN, SCAN_NULL, CHAR_CARRIAGE_RETURN}, {SDLK_KP_ENTER, SCAN_NULL, CHAR_CARRIAGE_RETURN},
      {SDLK_TAB, SCAN_NULL, CHAR_TAB}, {SDLK_BACKSPACE, SCAN_NULL, CHAR_BACKSPACE},
  };
  for (const auto& k : kKeys) {
    if (k.Sym == sym) {
      *key = Make(k.Scan, k.Char, mod);
      return true;
    }
  }
  // With Ctrl or Alt held SDL sends no text: the key itself is the character.
  if ((mod & (KMOD_CTRL | KMOD_ALT)) && sym >= 0x20 && sym < 0x7F) {
    CHAR16 c = (CHAR16)sym;
    // SDL names a letter key by its small letter whatever Shift does, so the capital is made here.
    // Other keys stay as they are: Ctrl+Shift+1 gives '1'.
    if ((mod & KMOD_SHIFT) && c >= u'a' && c <= u'z') c = (CHAR16)(c - u'a' + u'A');
    *key = Make(SCAN_NULL, c, mod);
    return true;
  }
  return false;
}

std::vector<EFI_KEY_DATA> SdlTextToEfi(const char* utf8, Uint16 mod) {
  std::vector<EFI_KEY_DATA> keys;
  if (!utf8 || (mod & (KMOD_CTRL | KMOD_ALT))) return keys;
  for (char16_t c : Utf8ToUtf16(utf8)) {
    // Drops both halves of a surrogate pair, as a keystroke holds a single 16-bit unit.
    if (c >= 0xD800 && c < 0xE000) continue;
    // Shift made the character what it is; it is not reported again.
    keys.push_back(Make(SCAN_NULL, c, (Uint16)(mod & ~KMOD_SHIFT)));
  }
  return keys;
}

}  // namespace emu
