// ConsoleInput: Simple Text Input and Simple Text Input Ex over one key
// queue. WaitForKey/WaitForKeyEx are EVT_NOTIFY_WAIT events signalled while
// keys are pending; key notifications run from a TPL_CALLBACK event when a
// matching key arrives. Also holds the Console Control lock of standard
// input: while locked no key reaches a reader and typed keys are matched
// against the password (ENTER ends an attempt).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "emu/console/key_queue.h"
#include "emu/console/protocol_binding.h"
#include "uefi/protocol/simple_text_input.h"
#include "uefi/protocol/simple_text_input_ex.h"

namespace emu {

class ConsoleInput {
 public:
  // Creates the events through the boot services of the current Core.
  ConsoleInput();
  ~ConsoleInput();
  ConsoleInput(const ConsoleInput&) = delete;
  ConsoleInput& operator=(const ConsoleInput&) = delete;

  EFI_SIMPLE_TEXT_INPUT_PROTOCOL* Simple() { return &In_.Proto; }
  EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* Ex() { return &InEx_.Proto; }

  // A keystroke from the host (backend, script, test). The shift state gets
  // its VALID bit, the toggle state is the console's. False when dropped
  // (queue full).
  bool PushKey(const EFI_KEY_DATA& key);
  size_t PendingKeys() const { return Queue_.Size(); }
  // Whether a keystroke with a scan code or character waits (not only lone modifiers).
  bool HasFullKey() const;
  EFI_KEY_TOGGLE_STATE ToggleState() const { return Toggle_; }

  // Console Control's LockStdIn: locks with the password when unlocked;
  // when locked, the right password unlocks.
  // @retval EFI_SUCCESS       locked or unlocked
  // @retval EFI_DEVICE_ERROR  locked and the password is wrong
  EFI_STATUS LockStdIn(const CHAR16* password);
  bool Locked() const { return Locked_; }

  /// @retval EFI_SUCCESS  the queue is emptied
  static EFI_STATUS EFIAPI Reset(EFI_SIMPLE_TEXT_INPUT_PROTOCOL* This, BOOLEAN ExtendedVerification);
  /// @retval EFI_SUCCESS    *Key written (Ctrl+letter as a control character)
  /// @retval EFI_NOT_READY  no keystroke waiting (or input locked)
  static EFI_STATUS EFIAPI ReadKeyStroke(EFI_SIMPLE_TEXT_INPUT_PROTOCOL* This, EFI_INPUT_KEY* Key);
  static EFI_STATUS EFIAPI ResetEx(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* This, BOOLEAN ExtendedVerification);
  /// @retval EFI_SUCCESS    *KeyData written with shift and toggle state
  /// @retval EFI_NOT_READY  no keystroke waiting (or input locked)
  static EFI_STATUS EFIAPI ReadKeyStrokeEx(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* This, EFI_KEY_DATA* KeyData);
  /// @retval EFI_UNSUPPORTED  the state lacks EFI_TOGGLE_STATE_VALID
  static EFI_STATUS EFIAPI SetState(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* This, EFI_KEY_TOGGLE_STATE* KeyToggleState);
  /// Registering the same key and function twice returns the first handle.
  /// @retval EFI_INVALID_PARAMETER  a NULL argument
  static EFI_STATUS EFIAPI RegisterKeyNotify(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* This, EFI_KEY_DATA* KeyData,
                                             EFI_KEY_NOTIFY_FUNCTION KeyNotificationFunction, VOID** NotifyHandle);
  /// @retval EFI_INVALID_PARAMETER  not a handle RegisterKeyNotify returned
  static EFI_STATUS EFIAPI UnregisterKeyNotify(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* This, VOID* NotificationHandle);

 private:
  struct Notify {
    EFI_KEY_DATA Key;
    EFI_KEY_NOTIFY_FUNCTION Fn;
  };
  static VOID EFIAPI WaitNotify(EFI_EVENT event, VOID* context);
  static VOID EFIAPI WaitExNotify(EFI_EVENT event, VOID* context);
  static VOID EFIAPI KeyNotifyDispatch(EFI_EVENT event, VOID* context);
  void LockedKey(const EFI_KEY_DATA& key);

  ProtocolBinding<EFI_SIMPLE_TEXT_INPUT_PROTOCOL, ConsoleInput> In_{this};
  ProtocolBinding<EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL, ConsoleInput> InEx_{this};
  KeyQueue Queue_;
  EFI_KEY_TOGGLE_STATE Toggle_ = EFI_TOGGLE_STATE_VALID;
  EFI_EVENT NotifyEvent_ = nullptr;
  std::vector<std::unique_ptr<Notify>> Notifies_;
  std::vector<Notify> PendingNotifies_;
  bool Locked_ = false;
  // Reads in a row that found no key; from the second on, the platform may
  // sleep until something can arrive.
  unsigned EmptyReads_ = 0;
  void NoKeyRead();
  std::u16string Password_;
  std::u16string Typed_;
};

}  // namespace emu
