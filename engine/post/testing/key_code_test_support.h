// A key-code reader for the tests of the POST hot keys: a queue of 20-byte
// key records served through KEY_CODE_PROTOCOL on a handle of its own, which
// becomes the system table's console-input handle.
#pragma once

#include <deque>

#include "uefi/boot_services.h"
#include "uefi/protocol/key_code.h"
#include "uefi/system_table.h"

namespace keytest {

inline KEY_CODE_DATA Key(UINT16 ScanCode, CHAR16 Character, UINT32 ShiftState = 0, UINT8 ToggleState = 0) {
  KEY_CODE_DATA key = {};
  key.Key.ScanCode = ScanCode;
  key.Key.UnicodeChar = Character;
  key.KeyShiftState = ShiftState;
  key.KeyToggleState = ToggleState;
  return key;
}
// The record of a shift key pressed alone while the key state is exposed.
inline KEY_CODE_DATA ShiftOnly() { return Key(0, 0, 0x80000002, EFI_KEY_STATE_EXPOSED); }

struct FakeKeyCode {
  KEY_CODE_PROTOCOL Protocol = {};  // first: the protocol leads to the reader
  std::deque<KEY_CODE_DATA> Keys;
  int Reads = 0;
  EFI_HANDLE Handle = nullptr;
  EFI_BOOT_SERVICES* Bs;
  EFI_SYSTEM_TABLE* St;
  EFI_HANDLE SavedInHandle;

  static EFI_STATUS EFIAPI Read(KEY_CODE_PROTOCOL* This, KEY_CODE_DATA* Data) {
    auto* self = reinterpret_cast<FakeKeyCode*>(This);
    ++self->Reads;
    if (self->Keys.empty()) return EFI_NOT_READY;
    *Data = self->Keys.front();
    self->Keys.pop_front();
    return EFI_SUCCESS;
  }
  FakeKeyCode(EFI_BOOT_SERVICES* B, EFI_SYSTEM_TABLE* S) : Bs(B), St(S), SavedInHandle(S->ConsoleInHandle) {
    Protocol.ReadKeyCode = Read;
    Bs->InstallProtocolInterface(&Handle, GuidPtr(gKeyCodeProtocolGuid), EFI_NATIVE_INTERFACE, &Protocol);
    St->ConsoleInHandle = Handle;
  }
  ~FakeKeyCode() {
    St->ConsoleInHandle = SavedInHandle;
    Bs->UninstallProtocolInterface(Handle, GuidPtr(gKeyCodeProtocolGuid), &Protocol);
  }
  FakeKeyCode(const FakeKeyCode&) = delete;
  FakeKeyCode& operator=(const FakeKeyCode&) = delete;
  void Push(const KEY_CODE_DATA& Key) { Keys.push_back(Key); }
};

}  // namespace keytest
