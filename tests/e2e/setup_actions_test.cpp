// The setup's confirmations on velk-emu, driven by keys on the graphical
// screen: F10 opens the save box and ESC the exit box; No (the second
// button, reached with the arrow key) stays in setup with nothing written,
// Yes saves and resets or leaves without saving and boots. The value saved
// is one a form driver changed through BrowserCallback.
#include <fstream>
#include <string>
#include <vector>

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

}  // namespace
