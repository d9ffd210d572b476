// KeyCodeService: the board's KEY_CODE_PROTOCOL over the console's key
// queue. A read takes the next keystroke from the same queue Simple Text
// Input (Ex) reads, so a key read here is gone from the other readers; the
// record carries the physical key in the EFI_KEY numbering when the key is
// known. Lone modifier presses are passed over unless the reader's key
// state is exposed, when they come as shift-only records.
#pragma once

#include "emu/console/console_input.h"
#include "emu/console/protocol_binding.h"
#include "uefi/protocol/key_code.h"

namespace emu {

// The physical key (EFI_KEY numbering) of a keystroke on a US keyboard
// layout; 0 when the key has no place on it.
UINT32 EfiKeyOf(const EFI_KEY_DATA& key);

class KeyCodeService {
 public:
  // Creates WaitForKeyCode through the boot services of the current Core.
  explicit KeyCodeService(ConsoleInput& input);
  ~KeyCodeService();
  KeyCodeService(const KeyCodeService&) = delete;
  KeyCodeService& operator=(const KeyCodeService&) = delete;

  KEY_CODE_PROTOCOL* Protocol() { return &Proto_.Proto; }
  bool Exposed() const { return Exposed_; }

  /// @retval EFI_SUCCESS            the key queue is emptied
  /// @retval EFI_INVALID_PARAMETER  This is not the board's key-code protocol
  static EFI_STATUS EFIAPI Reset(KEY_CODE_PROTOCOL* This, BOOLEAN ExtendedVerification);
  /// @retval EFI_SUCCESS            *KeyData holds the next keystroke
  /// @retval EFI_NOT_READY          no keystroke waiting (or input locked); *KeyData untouched
  /// @retval EFI_INVALID_PARAMETER  KeyData is NULL or This is foreign
  static EFI_STATUS EFIAPI ReadKeyCode(KEY_CODE_PROTOCOL* This, KEY_CODE_DATA* KeyData);
  /// Sets the keyboard's toggle state; EFI_KEY_STATE_EXPOSED turns the
  /// shift-only records on, its absence turns them off.
  /// @retval EFI_SUCCESS            the state is set
  /// @retval EFI_UNSUPPORTED        the state lacks EFI_TOGGLE_STATE_VALID or has unknown bits
  /// @retval EFI_INVALID_PARAMETER  KeyToggleState is NULL or This is foreign
  static EFI_STATUS EFIAPI SetState(KEY_CODE_PROTOCOL* This, EFI_KEY_TOGGLE_STATE* KeyToggleState);

 private:
  static VOID EFIAPI WaitNotify(EFI_EVENT event, VOID* context);
  bool KeyPending() const;

  ProtocolBinding<KEY_CODE_PROTOCOL, KeyCodeService> Proto_{this};
  ConsoleInput& Input_;
  bool Exposed_ = false;
};

}  // namespace emu
