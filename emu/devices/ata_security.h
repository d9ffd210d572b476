// AtaSecurity: the security feature set of a simulated ATA drive: a user and
// a master password, locked at power-on while a user password is set, an
// unlock attempt counter that expires after five wrong passwords, and the
// frozen state that only a power-on clears.
//
// The passwords and the enabled state are the drive's own (they live in
// its flash on a real drive): they are kept with the drive's image, in a
// file beside it, or in memory for a drive whose blocks live in memory.
// Every command is recorded ("hdd_security": drive, command, type, result),
// never the password itself.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "emu/core/recorder.h"
#include "uefi/uefi_base.h"

namespace emu {

class AtaSecurity {
 public:
  static constexpr size_t kPasswordBytes = 32;
  static constexpr unsigned kMaxUnlockAttempts = 5;
  using Password = std::array<uint8_t, kPasswordBytes>;

  // What survives a power cycle.
  struct Stored {
    bool Enabled = false;  // a user password is set
    Password User{};
    Password Master{};
    bool MasterSet = false;  // a master password other than the factory one
  };

  // name: how the record names the drive; file: where the stored part is
  // kept (empty: nowhere, the caller keeps Saved()).
  AtaSecurity(std::string name, std::string file, Recorder* recorder);

  // Power-on: reads the stored part (a missing or unreadable file is a
  // drive without passwords), then locks when a user password is set.
  void PowerOn();
  // Power-on from a stored part the caller kept.
  void PowerOn(const Stored& stored);
  const Stored& Saved() const { return Stored_; }

  // The board's password: set as the user password when the drive has none
  // yet (the drive then locks at this power-on, as after a power cycle),
  // upper-cased as the setup program sends a typed password.
  void ApplyBoardPassword(const std::string& user, const std::string& master);

  bool Locked() const { return Locked_; }
  bool Frozen() const { return Frozen_; }
  bool Expired() const { return Attempts_ >= kMaxUnlockAttempts; }
  unsigned Attempts() const { return Attempts_; }
  // HDD_SECURITY_SUPPORTED | ENABLED | LOCKED | FROZEN | COUNT_EXPIRED.
  UINT16 Status() const;
  UINT32 PasswordFlags() const;

  // The commands: type 0 user, 1 master; the buffer as the interface gives
  // it (33 bytes, zero-padded ASCII). EFI_SUCCESS, or EFI_ACCESS_DENIED for
  // a command the drive aborts (wrong password, locked, frozen, expired).
  EFI_STATUS SetPassword(UINT16 type, const uint8_t* password);
  EFI_STATUS Unlock(UINT16 type, const uint8_t* password);
  EFI_STATUS Disable(UINT16 type, const uint8_t* password);
  EFI_STATUS FreezeLock();

  // The password as the drive compares it: the first 32 bytes, zero-padded.
  static Password FromBuffer(const uint8_t* buffer);

 private:
  void Save() const;
  void Load();
  void Record(const char* command, UINT16 type, EFI_STATUS result) const;

  std::string Name_;
  std::string File_;
  Recorder* Rec_;
  Stored Stored_;
  bool Locked_ = false;
  bool Frozen_ = false;
  unsigned Attempts_ = 0;
};

}  // namespace emu
