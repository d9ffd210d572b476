// The security feature set of a simulated ATA drive: see ata_security.h.
#include "emu/devices/ata_security.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "uefi/protocol/hdd_security.h"

namespace emu {

namespace {

// Models the password lock of an ATA drive as a state machine. Stored_ holds what outlives a power
// cycle, while Locked_, Frozen_ and Attempts_ are set afresh by PowerOn. Each command checks the
// state, acts or refuses, and reports the outcome through Record either way; changes to the
// passwords also go through Save. PowerOn must come before ApplyBoardPassword, because it
// overwrites what that call sets.
constexpr char kMagic[8] = {'V', 'L', 'K', 'A', 'T', 'A', 'S', '1'};
// Magic at 0, the enabled flag at 8, the master flag at 9, six zero bytes, the user password at 16
// and the master at 48: 80 bytes in all.
constexpr size_t kFileBytes = 8 + 8 + 2 * AtaSecurity::kPasswordBytes;

// The file is replaced whole: written beside it, then renamed over it.
bool WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
  std::string temp = path + ".new";
  {
    // The enclosing block closes the stream before the rename, which some platforms refuse for an
    // open file.
    std::ofstream f(temp, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
    // A failed open or write leaves the stream in a failed state, so this one test catches those
    // as well.
    if (!f.flush()) {
      *error = "cannot write " + temp;
      return false;
    }
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    *error = "cannot replace " + path;
    return false;
  }
  return true;
}

// Any type other than master reads as "user", including values the commands refuse.
const char* TypeName(UINT16 type) { return type == HDD_PASSWORD_MASTER ? "master" : "user"; }

// The board's password as the setup program sends a typed one: "a" to "z"
// upper-cased.
AtaSecurity::Password FromText(const std::string& text) {
  // Starts zeroed, so short text is padded and text beyond 32 characters is cut: "Ab1" gives 'A',
  // 'B', '1' and 29 zero bytes.
  AtaSecurity::Password p{};
  for (size_t i = 0; i < text.size() && i < p.size(); ++i) {
    char c = text[i];
    p[i] = (uint8_t)(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
  return p;
}

}  // namespace

AtaSecurity::AtaSecurity(std::string name, std::string file, Recorder* recorder)
    : Name_(std::move(name)), File_(std::move(file)), Rec_(recorder) {}

// Always reads 32 bytes from a non-null buffer, whatever the length of the text in it.
AtaSecurity::Password AtaSecurity::FromBuffer(const uint8_t* buffer) {
  Password p{};
  if (buffer != nullptr) std::memcpy(p.data(), buffer, p.size());
  return p;
}

// Clears the state first, so each early return leaves a drive without passwords. A missing file is
// silent; a malformed one is recorded.
void AtaSecurity::Load() {
  Stored_ = Stored{};
  if (File_.empty()) return;
  std::ifstream f(File_, std::ios::binary);
  if (!f) return;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // The size test comes first because the reads below use fixed offsets.
  if (bytes.size() != kFileBytes || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
    if (Rec_) Rec_->Event("hdd_security_error", {{"drive", Name_}, {"error", "unreadable security state"}});
    return;
  }
  Stored_.Enabled = bytes[8] != 0;
  Stored_.MasterSet = bytes[9] != 0;
  std::memcpy(Stored_.User.data(), &bytes[16], kPasswordBytes);
  std::memcpy(Stored_.Master.data(), &bytes[16 + kPasswordBytes], kPasswordBytes);
}

void AtaSecurity::Save() const {
  if (File_.empty()) return;
  std::vector<uint8_t> bytes(kFileBytes, 0);
  std::memcpy(bytes.data(), kMagic, sizeof kMagic);
  bytes[8] = Stored_.Enabled;
  bytes[9] = Stored_.MasterSet;
  std::memcpy(&bytes[16], Stored_.User.data(), kPasswordBytes);
  std::memcpy(&bytes[16 + kPasswordBytes], Stored_.Master.data(), kPasswordBytes);
  std::string error;
  // A failed write is only recorded; the state in memory keeps the change.
  if (!WriteWhole(File_, bytes, &error) && Rec_)
    Rec_->Event("hdd_security_error", {{"drive", Name_}, {"error", error}});
}

// With no file name this starts without passwords; a caller that keeps the state itself uses the
// other overload.
void AtaSecurity::PowerOn() {
  Load();
  PowerOn(Stored_);
}

void AtaSecurity::PowerOn(const Stored& stored) {
  // The argument may be Stored_ itself, as in the call from PowerOn().
  Stored_ = stored;
  Locked_ = Stored_.Enabled;
  Frozen_ = false;
  Attempts_ = 0;
}

void AtaSecurity::ApplyBoardPassword(const std::string& user, const std::string& master) {
  bool changed = false;
  if (!user.empty() && !Stored_.Enabled) {
    Stored_.User = FromText(user);
    Stored_.Enabled = true;
    // PowerOn worked out the lock before this password existed, so it is set by hand here.
    Locked_ = true;
    changed = true;
  }
  // A master password alone neither enables security nor locks the drive.
  if (!master.empty() && !Stored_.MasterSet) {
    Stored_.Master = FromText(master);
    Stored_.MasterSet = true;
    changed = true;
  }
  if (changed) Save();
}

UINT16 AtaSecurity::Status() const {
  UINT16 status = HDD_SECURITY_SUPPORTED;
  if (Stored_.Enabled) status |= HDD_SECURITY_ENABLED;
  if (Locked_) status |= HDD_SECURITY_LOCKED;
  if (Frozen_) status |= HDD_SECURITY_FROZEN;
  if (Expired()) status |= HDD_SECURITY_COUNT_EXPIRED;
  return status;
}

UINT32 AtaSecurity::PasswordFlags() const {
  UINT32 flags = 0;
  if (!Frozen_) flags |= HDD_PASSWORD_FLAG_MASTER_SETTABLE;
  if (Stored_.Enabled) flags |= HDD_PASSWORD_FLAG_USER_SET;
  return flags;
}

// Called after the command has acted, so the lock, freeze and attempt values are those it left
// behind.
void AtaSecurity::Record(const char* command, UINT16 type, EFI_STATUS result) const {
  if (Rec_ == nullptr) return;
  Rec_->Event("hdd_security", {{"drive", Name_},
                               {"command", command},
                               {"type", TypeName(type)},
                               {"result", result == EFI_SUCCESS ? "ok" : "aborted"},
                               {"locked", Locked_},
                               {"frozen", Frozen_},
                               {"attempts", Attempts_}});
}

// A new user password enables security but leaves the drive unlocked until the next PowerOn.
EFI_STATUS AtaSecurity::SetPassword(UINT16 type, const uint8_t* password) {
  EFI_STATUS result = EFI_ACCESS_DENIED;
  if (password != nullptr && !Locked_ && !Frozen_ && type <= HDD_PASSWORD_MASTER) {
    if (type == HDD_PASSWORD_USER) {
      Stored_.User = FromBuffer(password);
      Stored_.Enabled = true;
    } else {
      Stored_.Master = FromBuffer(password);
      Stored_.MasterSet = true;
    }
    Save();
    result = EFI_SUCCESS;
  }
  Record("set_password", type, result);
  return result;
}

// Only a wrong password counts as an attempt, not a refusal due to state. Success does not reset
// the counter: after four wrong tries and a right one, a single further wrong password expires it.
EFI_STATUS AtaSecurity::Unlock(UINT16 type, const uint8_t* password) {
  EFI_STATUS result = EFI_ACCESS_DENIED;
  if (password != nullptr && Stored_.Enabled && !Frozen_ && !Expired() && type <= HDD_PASSWORD_MASTER) {
    const Password& wanted = type == HDD_PASSWORD_USER ? Stored_.User : Stored_.Master;
    // A master password that was never set cannot match; trying it counts as a wrong attempt.
    bool known = type == HDD_PASSWORD_USER || Stored_.MasterSet;
    if (known && FromBuffer(password) == wanted) {
      Locked_ = false;
      result = EFI_SUCCESS;
    } else {
      ++Attempts_;
    }
  }
  Record("unlock", type, result);
  return result;
}

// Unlike Unlock, this also needs the drive to be unlocked already. Wrong passwords go to the same
// counter that Unlock uses.
EFI_STATUS AtaSecurity::Disable(UINT16 type, const uint8_t* password) {
  EFI_STATUS result = EFI_ACCESS_DENIED;
  if (password != nullptr && Stored_.Enabled && !Locked_ && !Frozen_ && !Expired() && type <= HDD_PASSWORD_MASTER) {
    const Password& wanted = type == HDD_PASSWORD_USER ? Stored_.User : Stored_.Master;
    bool known = type == HDD_PASSWORD_USER || Stored_.MasterSet;
    if (known && FromBuffer(password) == wanted) {
      Stored_.Enabled = false;
      // Only the user password is cleared; the master password and its flag stay.
      Stored_.User = Password{};
      Save();
      result = EFI_SUCCESS;
    } else {
      ++Attempts_;
    }
  }
  Record("disable_password", type, result);
  return result;
}

// Needs no password to be set, and succeeds again on a drive that is already frozen.
EFI_STATUS AtaSecurity::FreezeLock() {
  EFI_STATUS result = EFI_ACCESS_DENIED;
  if (!Locked_) {
    Frozen_ = true;
    result = EFI_SUCCESS;
  }
  // The command has no password type; the user type only fills the field.
  Record("freeze_lock", HDD_PASSWORD_USER, result);
  return result;
}

}  // namespace emu
