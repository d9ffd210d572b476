// Simple Text Input (Ex) over the console key queue: see console_input.h.
#include "emu/console/console_input.h"

#include "emu/core/core.h"

namespace emu {

// Takes keystrokes from the host into one queue and serves them to firmware through the simple and
// the extended input protocols. PushKey stamps the key state, then either feeds the password
// matcher while input is locked or queues the key and signals the notification event for matching
// registrations. The wait events look at the same queue and lock as the read calls, so a waiter
// wakes when its own kind of read can succeed. Boot services must be available at construction,
// because the events are created there.
ConsoleInput::ConsoleInput() {
  In_.Proto.Reset = Reset;
  In_.Proto.ReadKeyStroke = ReadKeyStroke;
  InEx_.Proto.Reset = ResetEx;
  InEx_.Proto.ReadKeyStrokeEx = ReadKeyStrokeEx;
  InEx_.Proto.SetState = SetState;
  InEx_.Proto.RegisterKeyNotify = RegisterKeyNotify;
  InEx_.Proto.UnregisterKeyNotify = UnregisterKeyNotify;
  EFI_BOOT_SERVICES* bs = CurrentCore().BootServices();
  // The events keep this as their context, so the object must stay at its address until the
  // destructor closes them.
  bs->CreateEvent(EVT_NOTIFY_WAIT, TPL_NOTIFY, WaitNotify, this, &In_.Proto.WaitForKey);
  bs->CreateEvent(EVT_NOTIFY_WAIT, TPL_NOTIFY, WaitExNotify, this, &InEx_.Proto.WaitForKeyEx);
  bs->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, KeyNotifyDispatch, this, &NotifyEvent_);
}

ConsoleInput::~ConsoleInput() {
  // Without a core there are no boot services left to close the events with.
  if (!HaveCore()) return;
  EFI_BOOT_SERVICES* bs = CurrentCore().BootServices();
  for (EFI_EVENT e : {In_.Proto.WaitForKey, InEx_.Proto.WaitForKeyEx, NotifyEvent_})
    if (e) bs->CloseEvent(e);
}

// Pops keys from a copy until one is not partial. A queue of lone modifiers gives false here
// although PendingKeys counts them.
bool ConsoleInput::HasFullKey() const {
  // The queue is small; a copy keeps KeyQueue's interface minimal.
  KeyQueue copy = Queue_;
  EFI_KEY_DATA k;
  while (copy.Pop(&k))
    if (!IsPartialKey(k)) return true;
  return false;
}

// Signals only when ReadKeyStroke would return a key; a lone modifier must not wake a reader that
// would then get EFI_NOT_READY.
VOID EFIAPI ConsoleInput::WaitNotify(EFI_EVENT event, VOID* context) {
  ConsoleInput* self = (ConsoleInput*)context;
  if (!self->Locked_ && self->HasFullKey()) CurrentCore().BootServices()->SignalEvent(event);
}

// Partial keys count here, since ReadKeyStrokeEx returns them too.
VOID EFIAPI ConsoleInput::WaitExNotify(EFI_EVENT event, VOID* context) {
  ConsoleInput* self = (ConsoleInput*)context;
  if (!self->Locked_ && !self->Queue_.Empty()) CurrentCore().BootServices()->SignalEvent(event);
}

VOID EFIAPI ConsoleInput::KeyNotifyDispatch(EFI_EVENT event, VOID* context) {
  ConsoleInput* self = (ConsoleInput*)context;
  std::vector<Notify> due;
  // The list is taken away before any callback runs, so a callback that pushes a key adds to a
  // fresh list instead of the one being walked.
  due.swap(self->PendingNotifies_);
  for (Notify& n : due) n.Fn(&n.Key);
}

bool ConsoleInput::PushKey(const EFI_KEY_DATA& key) {
  EFI_KEY_DATA k = key;
  k.KeyState.KeyShiftState |= EFI_SHIFT_STATE_VALID;
  // Replaces whatever toggle state the caller passed with the one set through SetState.
  k.KeyState.KeyToggleState = Toggle_;
  // A locked key is consumed by the password matcher: it reaches neither queue nor notifications,
  // yet counts as accepted.
  if (Locked_) {
    LockedKey(k);
    return true;
  }
  // A dropped key returns before the matching below, so it triggers no notification.
  if (!Queue_.Push(k)) {
    CurrentCore().GetRecorder().Event("key_dropped", {{"scan", (unsigned)k.Key.ScanCode},
                                                      {"char", (unsigned)k.Key.UnicodeChar}});
    return false;
  }
  bool any = false;
  for (const auto& n : Notifies_) {
    if (KeyMatchesNotify(n->Key, k)) {
      // Key and function are copied, so the pending entry does not depend on the registration
      // staying in Notifies_.
      PendingNotifies_.push_back(Notify{k, n->Fn});
      any = true;
    }
  }
  if (any && NotifyEvent_) CurrentCore().BootServices()->SignalEvent(NotifyEvent_);
  return true;
}

// Builds the typed attempt one key at a time. Typing a, b, backspace, c, ENTER compares "ac" with
// the password.
void ConsoleInput::LockedKey(const EFI_KEY_DATA& key) {
  CHAR16 c = key.Key.UnicodeChar;
  if (key.Key.ScanCode != SCAN_NULL) return;
  if (c == CHAR_CARRIAGE_RETURN) {
    if (Typed_ == Password_) {
      Locked_ = false;
      CurrentCore().GetRecorder().Event("stdin_unlocked", {});
    }
    // Cleared after a wrong attempt as well, so the next one starts empty.
    Typed_.clear();
  } else if (c == CHAR_BACKSPACE) {
    if (!Typed_.empty()) Typed_.pop_back();
  } else if (c >= 0x20 && Typed_.size() < 256) {
    // Characters past the 256th are ignored until ENTER or backspace makes room.
    Typed_ += c;
  }
}

EFI_STATUS ConsoleInput::LockStdIn(const CHAR16* password) {
  if (!password) return EFI_INVALID_PARAMETER;
  std::u16string p(password);
  if (!Locked_) {
    Locked_ = true;
    Password_ = p;
    Typed_.clear();
    // Keys typed before the lock are discarded, so they cannot turn up at a reader after the
    // unlock.
    Queue_.Clear();
    return EFI_SUCCESS;
  }
  if (p != Password_) return EFI_DEVICE_ERROR;
  Locked_ = false;
  Typed_.clear();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ConsoleInput::Reset(EFI_SIMPLE_TEXT_INPUT_PROTOCOL* This, BOOLEAN ExtendedVerification) {
  CurrentCore().Tick();
  ConsoleInput* self = decltype(In_)::From(This);
  if (!self) return EFI_INVALID_PARAMETER;
  // Only the queue is emptied; the lock, toggle state and registrations stay. ExtendedVerification
  // makes no difference.
  self->Queue_.Clear();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ConsoleInput::ReadKeyStroke(EFI_SIMPLE_TEXT_INPUT_PROTOCOL* This, EFI_INPUT_KEY* Key) {
  CurrentCore().Tick();
  ConsoleInput* self = decltype(In_)::From(This);
  if (!self || !Key) return EFI_INVALID_PARAMETER;
  if (self->Locked_) {
    self->NoKeyRead();
    return EFI_NOT_READY;
  }
  EFI_KEY_DATA k;
  // Partial keys are removed on the way. With a lone Shift followed by 'a' queued, this returns
  // 'a' and the Shift is gone for the extended reader too.
  while (self->Queue_.Pop(&k)) {
    if (IsPartialKey(k)) continue;
    *Key = ToSimpleInputKey(k);
    self->EmptyReads_ = 0;
    return EFI_SUCCESS;
  }
  self->NoKeyRead();
  return EFI_NOT_READY;
}

// A firmware that polls for keys in a loop (the hot-key wait of the POST,
// the GUI's passes) would keep a host core busy under the real clock, and
// run a pass every few microseconds of virtual time; the second empty read
// in a row lets the platform sleep, or step its virtual clock, towards the
// next timer or input.
void ConsoleInput::NoKeyRead() {
  // Both protocols share the count. The first empty read only raises it to 1; the second and later
  // ones idle until a successful read sets it back to 0.
  if (++EmptyReads_ >= 2) CurrentCore().PollIdle();
}

EFI_STATUS EFIAPI ConsoleInput::ResetEx(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* This, BOOLEAN ExtendedVerification) {
  CurrentCore().Tick();
  ConsoleInput* self = decltype(InEx_)::From(This);
  if (!self) return EFI_INVALID_PARAMETER;
  self->Queue_.Clear();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ConsoleInput::ReadKeyStrokeEx(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* This, EFI_KEY_DATA* KeyData) {
  CurrentCore().Tick();
  ConsoleInput* self = decltype(InEx_)::From(This);
  if (!self || !KeyData) return EFI_INVALID_PARAMETER;
  EFI_KEY_DATA k;
  // The lock is tested first, so a locked read never pops a key.
  if (self->Locked_ || !self->Queue_.Pop(&k)) {
    self->NoKeyRead();
    return EFI_NOT_READY;
  }
  self->EmptyReads_ = 0;
  *KeyData = k;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ConsoleInput::SetState(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* This, EFI_KEY_TOGGLE_STATE* KeyToggleState) {
  CurrentCore().Tick();
  ConsoleInput* self = decltype(InEx_)::From(This);
  if (!self || !KeyToggleState) return EFI_INVALID_PARAMETER;
  if (!(*KeyToggleState & EFI_TOGGLE_STATE_VALID)) return EFI_UNSUPPORTED;
  const EFI_KEY_TOGGLE_STATE known = EFI_TOGGLE_STATE_VALID | EFI_KEY_STATE_EXPOSED | EFI_SCROLL_LOCK_ACTIVE |
                                     EFI_NUM_LOCK_ACTIVE | EFI_CAPS_LOCK_ACTIVE;
  // Bits outside the known set are refused as well, leaving the old state in place.
  if (*KeyToggleState & ~known) return EFI_UNSUPPORTED;
  // Keys already queued keep the toggle state they were stamped with; only later ones get this.
  self->Toggle_ = *KeyToggleState;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ConsoleInput::RegisterKeyNotify(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* This, EFI_KEY_DATA* KeyData,
                                                  EFI_KEY_NOTIFY_FUNCTION KeyNotificationFunction,
                                                  VOID** NotifyHandle) {
  CurrentCore().Tick();
  ConsoleInput* self = decltype(InEx_)::From(This);
  if (!self || !KeyData || !KeyNotificationFunction || !NotifyHandle) return EFI_INVALID_PARAMETER;
  // A duplicate must agree in function, scan code, character, shift and toggle state; a different
  // function for the same key gets its own entry.
  for (const auto& n : self->Notifies_) {
    if (n->Fn == KeyNotificationFunction && n->Key.Key.ScanCode == KeyData->Key.ScanCode &&
        n->Key.Key.UnicodeChar == KeyData->Key.UnicodeChar &&
        n->Key.KeyState.KeyShiftState == KeyData->KeyState.KeyShiftState &&
        n->Key.KeyState.KeyToggleState == KeyData->KeyState.KeyToggleState) {
      *NotifyHandle = n.get();
      return EFI_SUCCESS;
    }
  }
  // Each entry has its own allocation because its address is the handle, which must survive growth
  // of the vector.
  self->Notifies_.push_back(std::make_unique<Notify>(Notify{*KeyData, KeyNotificationFunction}));
  *NotifyHandle = self->Notifies_.back().get();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ConsoleInput::UnregisterKeyNotify(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* This, VOID* NotificationHandle) {
  CurrentCore().Tick();
  ConsoleInput* self = decltype(InEx_)::From(This);
  if (!self || !NotificationHandle) return EFI_INVALID_PARAMETER;
  for (auto it = self->Notifies_.begin(); it != self->Notifies_.end(); ++it) {
    // Handles are compared by address and not dereferenced, so an unknown pointer simply finds no
    // match.
    if (it->get() == NotificationHandle) {
      self->Notifies_.erase(it);
      return EFI_SUCCESS;
    }
  }
  return EFI_INVALID_PARAMETER;
}

}  // namespace emu
