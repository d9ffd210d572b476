// The setup's confirmations on velk-emu, driven by keys on the graphical
// screen: F10 opens the save box and ESC the exit box; No (the second
// button, reached with the arrow key) stays in setup with nothing written,
// Yes saves and resets or leaves without saving and boots. The value saved
// is one a form driver changed through BrowserCallback. No gives the focus
// back to the form page's row that had it.
#include <fstream>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/testing/test_case_dir.h"
#include "gtest/gtest.h"
#include "tests/e2e/emu_run.h"
#include "tests/e2e/setup_screen.h"

namespace {

constexpr const char* kStorageDriver = "reference_storage_security_forms.hii";

// Byte 1 of the driver's store ("StorageSecurity") in the NVRAM file the
// run left, or -1 when the variable is not there.
int StoredMinimumLength(const e2e::EmuRun& run) {
  std::vector<uint8_t> data;
  return e2e::StoredVariable(run, u"StorageSecurity", &data) && data.size() >= 2 ? data[1] : -1;
}

struct BoxCase {
  const char* Name;
  bool Save;  // F10 (else ESC)
  bool Yes;
  // What follows: the value written and a reset, a boot, or setup stays.
  bool Written;
  bool Reset;
  bool Boots;
};

const BoxCase kBoxCases[] = {
    {"F10 Yes", true, true, true, true, false},
    {"F10 No", true, false, false, false, false},
    {"ESC Yes", false, true, false, false, true},
    {"ESC No", false, false, false, false, false},
};

TEST(SetupActions, SaveAndExitBoxesAnsweredByKeys) {
  for (const BoxCase& c : kBoxCases) {
    SCOPED_TRACE(c.Name);
    std::string dir = e2e::MakeScratchDir(std::string("box-") + (c.Save ? "save-" : "exit-") + (c.Yes ? "yes" : "no"));
    // The driver sets byte 1 of its store to 9 through BrowserCallback when
    // setup opens its forms: a change that only a save writes. The board is
    // past its first boot, whose first-boot step would open the forms
    // (and take the driver's change) before setup does.
    std::ofstream(dir + "/seed.txt") << e2e::EngineStateSeedLine();
    std::string script = std::string("wait 1000\nhii browser-edit ") + kStorageDriver + " 1 9\n" +
                         e2e::EnterSetup(1000) + (c.Save ? e2e::OpenSaveBox() : e2e::OpenExitBox()) +
                         "screenshot box.png\n";
    script += c.Yes ? e2e::PressFocused() : e2e::FocusNo() + "screenshot no.png\n" + e2e::PressFocused();
    script += "screenshot after.png\nwait 1000\nstop\n";
    e2e::EmuRun run = e2e::RunEmu(dir, script, {"--max-boots", "1", "--seed", dir + "/seed.txt"});
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    // The box, over the Advanced page, with two buttons and the focus on
    // the first (Yes / Ok).
    e2e::SetupScreen box = e2e::ReadSetupScreen(dir + "/box.png");
    EXPECT_TRUE(box.MessageBox);
    EXPECT_TRUE(box.AdvancedPage) << "under the box";
    EXPECT_TRUE(box.TitleOfBoxDrawn);
    EXPECT_TRUE(box.TwoButtons);
    EXPECT_EQ(box.FocusedBoxButton, 0);
    if (!c.Yes) {
      EXPECT_EQ(e2e::ReadSetupScreen(dir + "/no.png").FocusedBoxButton, 1) << "the arrow key reached No";
      e2e::SetupScreen after = e2e::ReadSetupScreen(dir + "/after.png");
      EXPECT_FALSE(after.MessageBox) << "No closed the box";
      EXPECT_TRUE(after.AdvancedPage) << "setup stays";
      EXPECT_EQ(e2e::JsonField(run.Events("boot_end").back(), "reason"), "script_stop");
    }
    EXPECT_EQ(StoredMinimumLength(run) == 9, c.Written) << StoredMinimumLength(run);
    EXPECT_EQ(run.Events("reset").size(), c.Reset ? 1u : 0u);
    EXPECT_EQ(run.Events("os_loader_started").size(), c.Boots ? 1u : 0u);
    std::vector<std::string> sets = run.Events("image_set");
    EXPECT_EQ(sets.size(), c.Yes ? 2u : 1u) << "the session ended only on Yes";
  }
}

// A box answered No gives the focus back to the row of the form page that
// had it when the box opened.
TEST(SetupActions, ABoxAnsweredNoLeavesTheFocusOnTheRowThatHadIt) {
  struct Case {
    const char* Name;
    std::string Open;
    int Downs;  // from the Advanced tab's first row
  } cases[] = {{"F10", e2e::OpenSaveBox(), 2}, {"F10", e2e::OpenSaveBox(), 4}, {"ESC", e2e::OpenExitBox(), 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Name) + " on row " + std::to_string(c.Downs));
    testdir::TestCaseDir dir;
    std::ofstream(dir.Path("setup-seed.txt")) << e2e::SetupSeedLine({{e2e::kSetupInstantPages, 1}});
    std::string script = e2e::EnterSetup() + e2e::PointerAside() + "key RIGHT\nwait 300\nkey RIGHT\nwait 300\n";
    for (int i = 0; i < c.Downs; i++) script += "key DOWN\nwait 300\n";
    script += "screenshot before.png\n" + c.Open + "screenshot box.png\n" + e2e::AnswerNo() +
              "screenshot after.png\nstop\n";
    e2e::EmuRun run = e2e::RunEmu(dir.Dir(), script, {"--max-boots", "1", "--seed", dir.Path("setup-seed.txt")});
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    e2e::SetupScreen before = e2e::ReadSetupScreen(dir.Path("before.png"));
    e2e::SetupScreen box = e2e::ReadSetupScreen(dir.Path("box.png"));
    e2e::SetupScreen after = e2e::ReadSetupScreen(dir.Path("after.png"));
    ASSERT_TRUE(before.Read && box.Read && after.Read);
    EXPECT_EQ(before.FocusedRow, c.Downs);
    EXPECT_TRUE(box.MessageBox);
    EXPECT_FALSE(after.MessageBox) << "No closed the box";
    EXPECT_TRUE(after.AdvancedPage);
    EXPECT_EQ(after.FocusedRow, c.Downs) << "the focus is back on the row";
  }
}

}  // namespace
