// Setup and drive passwords on the reference board: a setup password from a
// seed is asked at POST (three wrong ones lock the machine, the right one
// boots), the setup-entry prompt leaves the level its password gives, the
// stored fields never hold the password, and a locked SATA drive is
// unlocked by its password at POST (or stays locked and the next option
// boots) and is frozen before the loader starts.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/e2e/emu_run.h"
#include "tests/e2e/setup_passwords.h"
#include "tests/e2e/setup_screen.h"

namespace {

// Runs the emulated board with stored setup passwords or with a password-locked SATA drive, types
// at the prompts from a script, and judges the run afterwards from its event record, screens and
// files. The setup tests pass a seed to Boot; the drive tests use DriveBoot, which first has
// DriveBoard write a board description of the test's own. Which password level was granted is read
// by counting uninstall events of the two GUIDs here with SignalsOf. Drive commands are compared
// as one ordered list from SecurityCommands.
constexpr const char* kAdminPassed = "541D5A75-95EE-43C7-9E5D-2394DC486249";
constexpr const char* kUserPassed = "AB1404CA-4801-4208-98BF-30D521DAD4D3";

using e2e::EngineStateSeed;
using e2e::HashedField;
using e2e::Utf16Upper;

// The Timeout line is appended straight to the seed, so a seed that isn't empty must end with a
// newline or the two entries run together. The caller's extra arguments stay in front of --seed.
e2e::EmuRun Boot(const std::string& name, const std::string& seed, const std::string& script,
                 std::vector<std::string> args = {}) {
  std::string dir = e2e::MakeScratchDir(name);
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the emulator reads it.
  std::ofstream(dir + "/seed.txt") << seed << "Timeout 8BE4DF61-93CA-11D2-AA0D-00E098032B8C NV|BS|RT u16:2\n";
  args.push_back("--seed");
  args.push_back(dir + "/seed.txt");
  return e2e::RunEmu(dir, script, args);
}

std::string Screens(const e2e::EmuRun& run) {
  std::string all;
  for (const std::string& l : run.Events("screen_text")) all += l + "\n";
  return all;
}

// A level shows up as the uninstall of its GUID's protocol. Each matching record adds one, so a
// test can tell a single signal from a repeated one.
size_t SignalsOf(const e2e::EmuRun& run, const std::string& guid) {
  size_t n = 0;
  for (const std::string& l : run.Events("protocol_uninstalled")) n += e2e::JsonField(l, "guid") == guid;
  return n;
}

// A file that can't be opened gives an empty string, in which no search finds anything; check for
// empty before trusting that a password is absent.
std::string FileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// The needle is built from iterators, not from a C string, so zero bytes inside it take part in
// the search instead of ending it. An empty needle would count as found.
bool Holds(const std::string& hay, const std::vector<uint8_t>& needle) {
  return hay.find(std::string(needle.begin(), needle.end())) != std::string::npos;
}

// Typing a password and Enter; after a wrong one, Enter closes "Invalid Password".
std::string TypeLine(const std::string& text) { return "type \"" + text + "\"\nkey ENTER\nwait 300\n"; }

TEST(SetupPasswords, AskedAtPostThreeWrongOnesLockTheMachine) {
  std::string seed = EngineStateSeed(HashedField("secret1", 7), {});
  // After the third wrong password no extra Enter is sent: the right one is typed straight away,
  // to show that even it no longer helps. The 20 second wait is far longer than the seeded Timeout
  // of 2, so a machine that wasn't locked would have had time to start its loader.
  e2e::EmuRun run = Boot("pw-lockout", seed,
                         "wait 1500\ndump screen\nscreenshot prompt.png\n" + TypeLine("wrong1") + "key ENTER\n" +
                             TypeLine("wrong2") + "key ENTER\n" + TypeLine("wrong3") + TypeLine("secret1") +
                             "wait 20000\ndump screen\nscreenshot locked.png\nstop\n");
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  std::string screens = Screens(run);
  EXPECT_NE(screens.find("Enter Password"), std::string::npos) << screens;
  EXPECT_NE(screens.find("Invalid Password"), std::string::npos) << screens;
  EXPECT_TRUE(run.Events("os_loader_started").empty()) << "the locked machine booted";
  // The counts are unsigned, so a sum of zero means neither level was signalled.
  EXPECT_EQ(SignalsOf(run, kUserPassed) + SignalsOf(run, kAdminPassed), 0u);
  EXPECT_TRUE(std::filesystem::exists(run.Dir + "/locked.png"));
}

TEST(SetupPasswords, TheRightPasswordAtPostBootsAndTheStoreNeverHoldsIt) {
  std::string seed = EngineStateSeed(HashedField("secret1", 7), {});
  // The stored field was made from "secret1" and the typed text is "SeCrEt1", so this boot also
  // shows that letter case doesn't matter. The wrong try before it shows that one failure doesn't
  // use up the prompt.
  e2e::EmuRun run = Boot("pw-right", seed, "wait 1500\n" + TypeLine("wrong1") + "key ENTER\n" + TypeLine("SeCrEt1") +
                                               "wait 20000\nstop\n");
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  EXPECT_EQ(run.Events("os_loader_started").size(), 1u) << run.Output;
  EXPECT_EQ(SignalsOf(run, kAdminPassed), 1u) << "only a user password: the level is administrator";
  std::string nvram = FileBytes(run.Dir + "/nvram.vars");
  // Without this check a store that was never written would pass the searches below.
  ASSERT_FALSE(nvram.empty());
  EXPECT_FALSE(Holds(nvram, Utf16Upper("secret1")));
  // The line above looks for the form Utf16Upper gives; this one looks for plain single-byte text
  // in both cases.
  EXPECT_FALSE(nvram.find("secret1") != std::string::npos || nvram.find("SECRET1") != std::string::npos);
}

TEST(SetupPasswords, SetupEntryWithBothSetGivesTheLevelOfThePasswordTyped) {
  struct Case {
    const char* Name;
    const char* Typed;
    const char* Signal;
    bool Setup;  // DEL opens setup: not at the user's level
  } cases[] = {{"user", "userpw", kUserPassed, false}, {"administrator", "adminpw", kAdminPassed, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string seed = EngineStateSeed(HashedField("userpw", 1), HashedField("adminpw", 2));
    // Each case has its own scratch folder, so the second run can't pick up the store or the
    // screenshot of the first.
    e2e::EmuRun run = Boot(std::string("pw-both-") + c.Name, seed,
                           "wait 1500\n" + TypeLine(c.Typed) + "key DEL\nwait 1000\nscreenshot setup.png\n" +
                               e2e::LeaveSetupWithoutSaving() + "wait 3000\nstop\n");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    // One "register" call is expected when DEL opens setup and none when the user's level keeps it
    // shut. The keys that leave setup are sent in both cases.
    EXPECT_EQ(e2e::EventsWith(run, "image_set", "call", "register").size(), c.Setup ? 1u : 0u) << "setup opened";
    if (c.Setup) {
      e2e::SetupScreen shot = e2e::ReadSetupScreen(run.Dir + "/setup.png");
      EXPECT_TRUE(shot.AdvancedPage);
      EXPECT_FALSE(shot.MessageBox) << "no prompt at setup entry";
    }
    EXPECT_EQ(SignalsOf(run, c.Signal), 1u) << run.Output;
    // This compares pointers, not text. It works because the table's Signal values are the two
    // constants themselves; a GUID written out again in the table might not compare equal.
    EXPECT_EQ(SignalsOf(run, c.Signal == kUserPassed ? kAdminPassed : kUserPassed), 0u)
        << "no second prompt at setup entry";
    std::string nvram = FileBytes(run.Dir + "/nvram.vars");
    EXPECT_FALSE(Holds(nvram, Utf16Upper("userpw")));
    EXPECT_FALSE(Holds(nvram, Utf16Upper("adminpw")));
  }
}

// A board whose SATA drive (an image in the test's folder) has the password
// "drivepw" and a loader on its system partition; BootOrder: the SATA
// drive, then the USB stick.
std::string DriveBoard(const std::string& dir) {
  // The reference description is copied line by line and just the SATA drive line is replaced, so
  // the rest of the board stays as the other tests see it.
  std::ifstream in(VELK_REFERENCE_BOARD);
  std::string text, line;
  std::string satadir = dir + "/sata";
  // The folders must exist before the loader file is written, since an output stream doesn't
  // create them.
  std::filesystem::create_directories(satadir + "/EFI/BOOT");
  std::ofstream(satadir + "/EFI/BOOT/BOOTX64.EFI") << "VELKSIM:os-loader\n";
  while (std::getline(in, line)) {
    // rfind with position 0 can match only at the start of the line, so this is a prefix test; the
    // whole line is replaced, with whatever options it had.
    if (line.rfind("drive = sata", 0) == 0) {
      // An image of the test's own: its security state is kept beside it.
      line = "drive = sata image=" + dir + "/sata.img size_mib=256 dir=" + satadir + " password=drivepw";
    }
    text += line + "\n";
  }
  std::string path = dir + "/board.conf";
  std::ofstream(path) << text;
  return path;
}

// No setup password is seeded here, so the first password typed goes to the drive's prompt.
e2e::EmuRun DriveBoot(const std::string& name, const std::string& script) {
  std::string dir = e2e::MakeScratchDir(name);
  std::string board = DriveBoard(dir);
  std::ofstream(dir + "/seed.txt") << "BootOrder 8BE4DF61-93CA-11D2-AA0D-00E098032B8C NV|BS|RT u16:2,3\n"
                                   << "Timeout 8BE4DF61-93CA-11D2-AA0D-00E098032B8C NV|BS|RT u16:1\n";
  return e2e::RunEmu(dir, script, {"--board", board, "--seed", dir + "/seed.txt"});
}

// Gives "command:result" in the record's order. The tests compare the full list, so a missing,
// extra or reordered command fails them.
std::vector<std::string> SecurityCommands(const e2e::EmuRun& run) {
  std::vector<std::string> out;
  for (const std::string& l : run.Events("hdd_security"))
    out.push_back(e2e::JsonField(l, "command") + ":" + e2e::JsonField(l, "result"));
  return out;
}

TEST(DrivePasswords, ALockedDriveIsUnlockedAtPostBootsAndIsFrozenFirst) {
  e2e::EmuRun run = DriveBoot("hdd-unlock", "wait 1500\ndump screen\nscreenshot drive.png\n" + TypeLine("wrong") +
                                                "key ENTER\n" + TypeLine("DrivePW") + "wait 20000\nstop\n");
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  std::string screens = Screens(run);
  EXPECT_NE(screens.find("Enter User password:"), std::string::npos) << screens;
  // The reference board's SATA drive sits on port 2 (SATA6G_3).
  EXPECT_NE(screens.find("P2:Velk SATA SSD"), std::string::npos) << "the label names the port and the model\n" << screens;
  // The wrong try gives the aborted unlock and "DrivePW" the good one, although the board says
  // "drivepw": case is ignored here too. One launch follows, hence one freeze.
  std::vector<std::string> want = {"unlock:aborted", "unlock:ok", "freeze_lock:ok"};
  EXPECT_EQ(SecurityCommands(run), want);
  std::vector<std::string> loaders = run.Events("os_loader_started");
  ASSERT_EQ(loaders.size(), 1u) << run.Output;
  EXPECT_NE(e2e::JsonField(loaders[0], "path").find("Sata"), std::string::npos) << loaders[0];
  // Frozen before the loader starts: the record's order (same millisecond).
  size_t freezeAt = run.Record.size(), loaderAt = run.Record.size();
  for (size_t i = 0; i < run.Record.size(); ++i) {
    const std::string& l = run.Record[i];
    if (l.find("\"freeze_lock\"") != std::string::npos && freezeAt == run.Record.size()) freezeAt = i;
    if (l.find("\"os_loader_started\"") != std::string::npos && loaderAt == run.Record.size()) loaderAt = i;
  }
  EXPECT_LT(freezeAt, loaderAt) << "frozen before the loader starts";
  for (const std::string& l : run.Record)
    EXPECT_EQ(l.find("drivepw"), std::string::npos) << "the record shows no password: " << l;
  // The password must first appear at byte 16; a missing file or a password kept as typed gives
  // npos and fails.
  EXPECT_EQ(FileBytes(run.Dir + "/sata.img.security").find("DRIVEPW"), 16u) << "kept beside the image, upper case";
}

TEST(DrivePasswords, ThreeWrongPasswordsLeaveTheDriveLockedAndTheNextOptionBoots) {
  // The dump comes before the Enter that closes the last message, so the text is still on the
  // screen. The later Enter lets the boot go on.
  e2e::EmuRun run = DriveBoot("hdd-locked", "wait 1500\n" + TypeLine("a1") + "key ENTER\n" + TypeLine("b2") +
                                                "key ENTER\n" + TypeLine("c3") + "dump screen\nkey ENTER\n"
                                                "wait 20000\nstop\n");
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  EXPECT_NE(Screens(run).find("Invalid Password. HDD is Locked"), std::string::npos) << Screens(run);
  // A locked drive refuses the freeze; each launch (the SATA option, then
  // the stick) sends it again.
  std::vector<std::string> want = {"unlock:aborted", "unlock:aborted", "unlock:aborted", "freeze_lock:aborted",
                                   "freeze_lock:aborted"};
  EXPECT_EQ(SecurityCommands(run), want);
  std::vector<std::string> loaders = run.Events("os_loader_started");
  ASSERT_EQ(loaders.size(), 1u) << run.Output;
  // The loader's name tells the stick from the SATA drive, so this proves that the second boot
  // option ran.
  EXPECT_EQ(e2e::JsonField(loaders[0], "loader"), "usb-loader") << loaders[0];
}

}  // namespace
