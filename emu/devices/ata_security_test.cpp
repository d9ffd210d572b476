// The simulated ATA security feature set: the state machine of the
// commands (set, unlock, disable, freeze), the attempt counter, the lock at
// power-on and the state kept beside the image.
#include "emu/devices/ata_security.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/testing/test_case_dir.h"
#include "uefi/protocol/hdd_security.h"

namespace emu {
namespace {

// Runs AtaSecurity through command sequences and checks the result and the state they leave. The
// first test is a table of cases, each on a new drive held in memory, whose steps build on one
// another; a power cycle hands the saved state back to PowerOn. The second test opens the same
// state file with successive drive objects that share one recorder, then cuts the file short. Pw
// turns text into the zero-padded buffer the commands take, using at most 32 characters.
std::vector<uint8_t> Pw(const std::string& text) {
  std::vector<uint8_t> b(HDD_PASSWORD_BUFFER_BYTES, 0);
  for (size_t i = 0; i < text.size() && i < 32; ++i) b[i] = (uint8_t)text[i];
  return b;
}

TEST(AtaSecurityTest, CommandsFollowTheSecurityStates) {
  enum Op { Set, Unlock, Disable, Freeze, PowerCycle };
  struct Step {
    Op What;
    // 0 for user, 1 for master; Freeze and PowerCycle ignore it, and the password too.
    UINT16 Type;
    const char* Password;
    EFI_STATUS Result;
    UINT16 Status;  // after the step
  };
  // Short names keep the rows readable. S appears in every row because Status() always sets it; a
  // successful unlock removes L but keeps E, since the password remains set.
  constexpr UINT16 S = HDD_SECURITY_SUPPORTED, E = HDD_SECURITY_ENABLED, L = HDD_SECURITY_LOCKED,
                   F = HDD_SECURITY_FROZEN, X = HDD_SECURITY_COUNT_EXPIRED;
  // Steps start from a drive without passwords. In the expiry case the fifth wrong password brings
  // the counter to 5, so even the right "ONE" is refused next, until the power cycle sets the
  // counter back to 0. In the master case, the first unlock with type 1 fails because no master
  // password has been set yet.
  struct Case {
    const char* Name;
    std::vector<Step> Steps;
  } cases[] = {
      {"set, then locked only after a power cycle",
       {{Set, 0, "ONE", EFI_SUCCESS, S | E}, {PowerCycle, 0, "", EFI_SUCCESS, S | E | L},
        {Unlock, 0, "TWO", EFI_ACCESS_DENIED, S | E | L}, {Unlock, 0, "ONE", EFI_SUCCESS, S | E}}},
      {"a locked drive refuses set, disable and freeze",
       {{Set, 0, "ONE", EFI_SUCCESS, S | E}, {PowerCycle, 0, "", EFI_SUCCESS, S | E | L},
        {Set, 0, "TWO", EFI_ACCESS_DENIED, S | E | L}, {Disable, 0, "ONE", EFI_ACCESS_DENIED, S | E | L},
        {Freeze, 0, "", EFI_ACCESS_DENIED, S | E | L}}},
      {"five wrong unlocks expire the counter until a power cycle",
       {{Set, 0, "ONE", EFI_SUCCESS, S | E}, {PowerCycle, 0, "", EFI_SUCCESS, S | E | L},
        {Unlock, 0, "A", EFI_ACCESS_DENIED, S | E | L}, {Unlock, 0, "B", EFI_ACCESS_DENIED, S | E | L},
        {Unlock, 0, "C", EFI_ACCESS_DENIED, S | E | L}, {Unlock, 0, "D", EFI_ACCESS_DENIED, S | E | L},
        {Unlock, 0, "E", EFI_ACCESS_DENIED, S | E | L | X}, {Unlock, 0, "ONE", EFI_ACCESS_DENIED, S | E | L | X},
        {PowerCycle, 0, "", EFI_SUCCESS, S | E | L}, {Unlock, 0, "ONE", EFI_SUCCESS, S | E}}},
      {"frozen: no set, unlock or disable until a power cycle",
       {{Set, 0, "ONE", EFI_SUCCESS, S | E}, {Freeze, 0, "", EFI_SUCCESS, S | E | F},
        {Set, 0, "TWO", EFI_ACCESS_DENIED, S | E | F}, {Disable, 0, "ONE", EFI_ACCESS_DENIED, S | E | F},
        {Unlock, 0, "ONE", EFI_ACCESS_DENIED, S | E | F}, {PowerCycle, 0, "", EFI_SUCCESS, S | E | L}}},
      {"disable needs the password and clears it",
       {{Set, 0, "ONE", EFI_SUCCESS, S | E}, {Disable, 0, "TWO", EFI_ACCESS_DENIED, S | E},
        {Disable, 0, "ONE", EFI_SUCCESS, S}, {PowerCycle, 0, "", EFI_SUCCESS, S}}},
      {"the master password unlocks once it is set",
       {{Set, 0, "USER", EFI_SUCCESS, S | E}, {PowerCycle, 0, "", EFI_SUCCESS, S | E | L},
        {Unlock, 1, "", EFI_ACCESS_DENIED, S | E | L}, {PowerCycle, 0, "", EFI_SUCCESS, S | E | L},
        {Unlock, 0, "USER", EFI_SUCCESS, S | E}, {Set, 1, "MASTER", EFI_SUCCESS, S | E},
        {PowerCycle, 0, "", EFI_SUCCESS, S | E | L}, {Unlock, 1, "MASTER", EFI_SUCCESS, S | E}}},
      {"no password: unlock is refused", {{Unlock, 0, "", EFI_ACCESS_DENIED, S}, {Freeze, 0, "", EFI_SUCCESS, S | F}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // With no file name and no recorder, Save and Record return at once, so these cases touch
    // neither disk nor log.
    AtaSecurity drive("sata", "", nullptr);
    drive.PowerOn(AtaSecurity::Stored{});
    for (size_t i = 0; i < c.Steps.size(); ++i) {
      const Step& s = c.Steps[i];
      std::vector<uint8_t> pw = Pw(s.Password);
      // A power cycle returns nothing, so its rows expect this initial value.
      EFI_STATUS result = EFI_SUCCESS;
      switch (s.What) {
        case Set: result = drive.SetPassword(s.Type, pw.data()); break;
        case Unlock: result = drive.Unlock(s.Type, pw.data()); break;
        case Disable: result = drive.Disable(s.Type, pw.data()); break;
        case Freeze: result = drive.FreezeLock(); break;
        // Saved() refers to the drive's own member; the copy stands for state a caller kept
        // separately.
        case PowerCycle: drive.PowerOn(AtaSecurity::Stored(drive.Saved())); break;
      }
      // The trace names only the case, so the step index is added to locate a failure. EXPECT lets
      // the remaining steps run.
      EXPECT_EQ(result, s.Result) << "step " << i;
      EXPECT_EQ(drive.Status(), s.Status) << "step " << i;
    }
  }
}

TEST(AtaSecurityTest, TheStateIsKeptBesideTheImageAndTheRecordHoldsNoPassword) {
  testdir::TestCaseDir dir;
  std::string file = dir.Path("sata.img.security");
  // Declared before the drives because each keeps a pointer to it, and shared so that the lines of
  // all of them add up.
  Recorder rec;
  {
    // Each block builds a new object, so only the file can carry the password from one to the
    // next.
    AtaSecurity drive("sata", file, &rec);
    drive.PowerOn();
    EXPECT_EQ(drive.Status(), HDD_SECURITY_SUPPORTED) << "no file: no password";
    // Saves the state, which creates the file, but records no command.
    drive.ApplyBoardPassword("BOARDPW", "");
    EXPECT_TRUE(drive.Locked()) << "the board's password locks the drive at this power-on";
    std::vector<uint8_t> pw = Pw("BOARDPW");
    EXPECT_EQ(drive.Unlock(HDD_PASSWORD_USER, pw.data()), EFI_SUCCESS);
  }
  {
    AtaSecurity drive("sata", file, &rec);
    drive.PowerOn();
    EXPECT_TRUE(drive.Locked()) << "the password survived the power cycle";
    drive.ApplyBoardPassword("OTHER", "");  // the drive has one: the board's is not applied again
    std::vector<uint8_t> pw = Pw("BOARDPW");
    EXPECT_EQ(drive.Unlock(HDD_PASSWORD_USER, pw.data()), EFI_SUCCESS);
    // Works only after the unlock above, as a locked drive refuses it. The cleared state is saved
    // for the next block to read.
    EXPECT_EQ(drive.Disable(HDD_PASSWORD_USER, pw.data()), EFI_SUCCESS);
  }
  {
    AtaSecurity drive("sata", file, &rec);
    drive.PowerOn();
    EXPECT_FALSE(drive.Locked()) << "disabled for good";
  }
  std::vector<std::string> lines = rec.LinesOf("hdd_security");
  // One unlock from the first block, an unlock and a disable from the second. PowerOn and
  // ApplyBoardPassword add no such line, and the third block sends no command.
  EXPECT_EQ(lines.size(), 3u);
  for (const std::string& l : lines) {
    EXPECT_EQ(l.find("BOARDPW"), std::string::npos) << l;
    EXPECT_EQ(l.find("OTHER"), std::string::npos) << l;
  }
  // Ten bytes keep the 8-byte magic intact, so it is the size check against 80 bytes that rejects
  // the file.
  std::filesystem::resize_file(file, 10);
  AtaSecurity damaged("sata", file, &rec);
  damaged.PowerOn();
  EXPECT_FALSE(damaged.Locked()) << "an unreadable state file is a drive without passwords";
  // Only the damaged file counts: the first PowerOn found no file, which is not recorded as an
  // error.
  EXPECT_EQ(rec.LinesOf("hdd_security_error").size(), 1u);
}

}  // namespace
}  // namespace emu
