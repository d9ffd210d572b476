// The key-code reader over the console key queue: see key_code_service.h.
#include "emu/console/key_code_service.h"

#include <cstring>

#include "emu/core/core.h"

namespace emu {

namespace {

// Positions of the EFI_KEY numbering used below.
enum : UINT32 {
  // Turns keystrokes from the shared console input into records that also carry an EFI_KEY number.
  // ReadKeyCode pulls strokes through the input's Ex protocol and EfiKeyOf works out the number
  // from scan code, character or modifiers. Exposed_, set through SetState, decides whether lone
  // modifiers are delivered, and both the read loop and the wait event follow it.
  kLCtrl = 0, kLAlt = 2, kSpaceBar = 3, kA2 = 4, kRCtrl = 7, kLeftArrow = 8, kDownArrow = 9, kRightArrow = 10,
  kEnter = 13, kLShift = 14, kB1 = 16, kRShift = 26, kUpArrow = 27, kC1 = 32, kTab = 48, kD1 = 49, kDel = 62,
  kEnd = 63, kPgDn = 64, kE0 = 68, kBackSpace = 81, kIns = 82, kHome = 83, kPgUp = 84, kEsc = 89, kF1 = 90,
  kPause = 104,
};

// The rows of a US layout: unshifted and shifted characters, in key order.
struct KeyRow {
  // First is the number of the row's first character; the others follow by position, so both
  // strings must list the keys in the same order.
  UINT32 First;
  const char* Plain;
  const char* Shifted;
};
// Relies on consecutive numbers within a row: the 13 characters from kD1 take 49 to 61, just
// before kDel at 62.
constexpr KeyRow kRows[] = {
    {kE0, "`1234567890-=", "~!@#$%^&*()_+"},
    {kD1, "qwertyuiop[]\\", "QWERTYUIOP{}|"},
    {kC1, "asdfghjkl;'", "ASDFGHJKL:\""},
    {kB1, "zxcvbnm,./", "ZXCVBNM<>?"},
};

UINT32 EfiKeyOfScan(UINT16 scan) {
  static const struct {
    UINT16 Scan;
    UINT32 Key;
  } kScans[] = {
      {SCAN_UP, kUpArrow}, {SCAN_DOWN, kDownArrow}, {SCAN_RIGHT, kRightArrow}, {SCAN_LEFT, kLeftArrow},
      {SCAN_HOME, kHome},  {SCAN_END, kEnd},        {SCAN_INSERT, kIns},       {SCAN_DELETE, kDel},
      {SCAN_PAGE_UP, kPgUp}, {SCAN_PAGE_DOWN, kPgDn}, {SCAN_ESC, kEsc},        {SCAN_PAUSE, kPause},
  };
  // Function keys are computed from their distance: F1 gives 90, F10 gives 99 and F11 gives 100.
  if (scan >= SCAN_F1 && scan <= SCAN_F10) return kF1 + (scan - SCAN_F1);
  if (scan == SCAN_F11 || scan == SCAN_F12) return kF1 + 10 + (scan - SCAN_F11);
  for (const auto& s : kScans)
    if (s.Scan == scan) return s.Key;
  return 0;
}

UINT32 EfiKeyOfChar(CHAR16 c) {
  switch (c) {
    case u' ': return kSpaceBar;
    case CHAR_CARRIAGE_RETURN: return kEnter;
    case CHAR_TAB: return kTab;
    case CHAR_BACKSPACE: return kBackSpace;
    default: break;
  }
  // Must come before the cast to char, which would otherwise cut U+0161 down to 0x61 and find 'a'.
  if (c >= 0x80) return 0;
  for (const KeyRow& row : kRows) {
    for (const char* set : {row.Plain, row.Shifted}) {
      // The test of c matters because strchr finds the terminator when asked for 0, which would
      // yield kE0 + 13, the number of backspace.
      const char* at = c ? strchr(set, (char)c) : nullptr;
      // Shifted and plain characters share a key: 'r' and 'R' are both at offset 3, giving 49 + 3
      // = 52.
      if (at) return row.First + (UINT32)(at - set);
    }
  }
  return 0;
}

// A lone modifier: the key of its first pressed bit.
UINT32 EfiKeyOfModifier(UINT32 shift) {
  static const struct {
    UINT32 Bit;
    UINT32 Key;
  } kMods[] = {
      {EFI_LEFT_SHIFT_PRESSED, kLShift},  {EFI_RIGHT_SHIFT_PRESSED, kRShift}, {EFI_LEFT_CONTROL_PRESSED, kLCtrl},
      {EFI_RIGHT_CONTROL_PRESSED, kRCtrl}, {EFI_LEFT_ALT_PRESSED, kLAlt},     {EFI_RIGHT_ALT_PRESSED, kA2},
  };
  // Without the valid bit the other shift bits carry no meaning.
  if (!(shift & EFI_SHIFT_STATE_VALID)) return 0;
  // Table order decides when several are down: left shift with left Alt gives kLShift.
  for (const auto& m : kMods)
    if (shift & m.Bit) return m.Key;
  return 0;
}

}  // namespace

UINT32 EfiKeyOf(const EFI_KEY_DATA& key) {
  // Scan code wins over character, and modifiers count only when both are empty, so Ctrl with a
  // letter gives the letter's key.
  if (key.Key.ScanCode != SCAN_NULL) return EfiKeyOfScan(key.Key.ScanCode);
  if (key.Key.UnicodeChar != CHAR_NULL) return EfiKeyOfChar(key.Key.UnicodeChar);
  return EfiKeyOfModifier(key.KeyState.KeyShiftState);
}

KeyCodeService::KeyCodeService(ConsoleInput& input) : Input_(input) {
  Proto_.Proto.Reset = Reset;
  Proto_.Proto.ReadKeyCode = ReadKeyCode;
  Proto_.Proto.SetState = SetState;
  // WaitNotify runs when a client waits on or checks the event. It receives this as context, so
  // the destructor has to close the event.
  CurrentCore().BootServices()->CreateEvent(EVT_NOTIFY_WAIT, TPL_NOTIFY, WaitNotify, this,
                                            &Proto_.Proto.WaitForKeyCode);
}

KeyCodeService::~KeyCodeService() {
  // Skipped when the core is already gone, as there are no boot services left to call.
  if (HaveCore() && Proto_.Proto.WaitForKeyCode) CurrentCore().BootServices()->CloseEvent(Proto_.Proto.WaitForKeyCode);
}

bool KeyCodeService::KeyPending() const {
  if (Input_.Locked()) return false;
  // Has to match the filter in ReadKeyCode; otherwise the event would signal for a lone modifier
  // that the read then drops.
  return Exposed_ ? Input_.PendingKeys() > 0 : Input_.HasFullKey();
}

VOID EFIAPI KeyCodeService::WaitNotify(EFI_EVENT event, VOID* context) {
  KeyCodeService* self = static_cast<KeyCodeService*>(context);
  if (self->KeyPending()) CurrentCore().BootServices()->SignalEvent(event);
}

EFI_STATUS EFIAPI KeyCodeService::Reset(KEY_CODE_PROTOCOL* This, BOOLEAN ExtendedVerification) {
  CurrentCore().Tick();
  KeyCodeService* self = decltype(Proto_)::From(This);
  if (!self) return EFI_INVALID_PARAMETER;
  EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* ex = self->Input_.Ex();
  // Resets the shared input, so other readers of it are affected too; Exposed_ keeps its value.
  return ex->Reset(ex, ExtendedVerification);
}

EFI_STATUS EFIAPI KeyCodeService::ReadKeyCode(KEY_CODE_PROTOCOL* This, KEY_CODE_DATA* KeyData) {
  CurrentCore().Tick();
  KeyCodeService* self = decltype(Proto_)::From(This);
  if (!self || !KeyData) return EFI_INVALID_PARAMETER;
  EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* ex = self->Input_.Ex();
  EFI_KEY_DATA k{};
  for (;;) {
    // Partial keys passed over by this loop are consumed. Any status but success, an error
    // included, ends as EFI_NOT_READY.
    if (ex->ReadKeyStrokeEx(ex, &k) != EFI_SUCCESS) return EFI_NOT_READY;
    if (!IsPartialKey(k) || self->Exposed_) break;  // lone modifiers only while exposed
  }
  KEY_CODE_DATA record{};
  record.Key = k.Key;
  record.KeyShiftState = k.KeyState.KeyShiftState;
  // The exposed bit is added from this service's own flag, on top of what the stroke reports.
  record.KeyToggleState = (UINT8)(k.KeyState.KeyToggleState | (self->Exposed_ ? EFI_KEY_STATE_EXPOSED : 0));
  record.EfiKey = EfiKeyOf(k);
  *KeyData = record;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI KeyCodeService::SetState(KEY_CODE_PROTOCOL* This, EFI_KEY_TOGGLE_STATE* KeyToggleState) {
  CurrentCore().Tick();
  KeyCodeService* self = decltype(Proto_)::From(This);
  if (!self || !KeyToggleState) return EFI_INVALID_PARAMETER;
  EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* ex = self->Input_.Ex();
  EFI_STATUS status = ex->SetState(ex, KeyToggleState);
  // Updated after the input has accepted the state, so a refused request leaves the old setting in
  // force.
  if (status == EFI_SUCCESS) self->Exposed_ = (*KeyToggleState & EFI_KEY_STATE_EXPOSED) != 0;
  return status;
}

}  // namespace emu
