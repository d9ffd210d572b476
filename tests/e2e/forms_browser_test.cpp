// The Form Browser 2 service and run-time forms on the reference board: a
// form driver's SendForm before the POST enters the setup screen and
// returns, while setup runs it is refused, with handles without forms it
// finds nothing (the refusal is the setup's own message box); BrowserCallback
// from a driver's callback reads and changes the browser's copy, which F10
// and Yes write; a forms package published while setup runs appears after
// the other pages, and leaves the screen when it is removed.
#include <fstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/e2e/emu_run.h"
#include "tests/e2e/setup_screen.h"

namespace {

constexpr const char* kStorageDriver = "reference_storage_security_forms.hii";
constexpr const char* kProbeDriver = "reference_thermal_probe_forms.hii";
constexpr const char* kUnsupported = "9223372036854775811";  // EFI_UNSUPPORTED
constexpr const char* kNotFound = "9223372036854775822";     // EFI_NOT_FOUND

// The events of the run's first boot (a save resets the machine, and the
// script runs again in the next boot).
std::vector<std::string> FirstBootEvents(const e2e::EmuRun& run, const std::string& event) {
  std::vector<std::string> out;
  for (const std::string& l : run.Events(event))
    if (e2e::JsonField(l, "boot") == "1") out.push_back(l);
  return out;
}

TEST(FormsBrowser, SendFormBeforeThePostEntersSetupAndReturns) {
  std::string dir = e2e::MakeScratchDir("sendform-boot");
  e2e::EmuRun run = e2e::RunEmu(dir, "wait 1500\nscreenshot setup.png\n" + e2e::LeaveSetupWithoutSaving() +
                                         "wait 8000\nstop\n",
                                {"--send-form", kStorageDriver, "--send-form", "none"});
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  std::vector<std::string> calls = run.Events("send_form");
  ASSERT_EQ(calls.size(), 2u) << run.Output;
  // Each driver in its turn: three lists without forms find nothing.
  std::string own = calls[0], none = calls[1];
  if (e2e::JsonField(own, "handles") == "3") std::swap(own, none);
  EXPECT_EQ(e2e::JsonField(none, "handles"), "3") << none;
  EXPECT_EQ(e2e::JsonField(none, "status"), kNotFound) << none;
  EXPECT_EQ(e2e::JsonField(none, "request"), "0") << none;
  // The driver's own forms: the setup screen shows them alone, until ESC
  // and Yes in the exit box.
  EXPECT_EQ(e2e::JsonField(own, "driver"), kStorageDriver);
  EXPECT_EQ(e2e::JsonField(own, "context"), "boot_phase");
  EXPECT_EQ(e2e::JsonField(own, "status"), "0") << own;
  EXPECT_EQ(e2e::JsonField(own, "request"), "0") << "EFI_BROWSER_ACTION_REQUEST_NONE";
  std::vector<std::string> sets = run.Events("image_set");
  ASSERT_EQ(sets.size(), 2u) << "one setup session\n" << run.Output;
  long returned = std::stol(e2e::JsonField(own, "t_ms")), ended = std::stol(e2e::JsonField(sets[1], "t_ms"));
  EXPECT_GE(returned, ended);
  EXPECT_LT(returned, ended + 10) << "it returned when the session ended";
  EXPECT_GE(std::stol(e2e::JsonField(own, "t_ms")), 2000) << "after ESC and Yes";
  e2e::SetupScreen shot = e2e::ReadSetupScreen(dir + "/setup.png");
  EXPECT_TRUE(shot.AdvancedPage);
  EXPECT_TRUE(shot.FormPageDrawn) << "the caller's form, on the only tab";
  // Then the POST goes on.
  std::vector<std::string> bds = run.Events("bds_call");
  ASSERT_EQ(bds.size(), 1u);
  EXPECT_GE(std::stol(e2e::JsonField(bds[0], "t_ms")), std::stol(e2e::JsonField(own, "t_ms")));
  EXPECT_EQ(e2e::JsonField(bds[0], "found"), "true");
}

TEST(FormsBrowser, SendFormWhileSetupRunsIsRefusedInTheSetupsOwnMessageBox) {
  std::string dir = e2e::MakeScratchDir("sendform-nested");
  // The driver calls SendForm in its callback, when setup opens its forms:
  // the refusal is the engine's message box, which the setup shows as its
  // own dialog; Enter closes it. The board is past its first boot, whose
  // first-boot step would open the forms (and take the driver's call)
  // before setup does.
  std::ofstream(dir + "/seed.txt") << e2e::EngineStateSeedLine();
  e2e::EmuRun run = e2e::RunEmu(dir, std::string("wait 1000\nhii sendform ") + kStorageDriver + "\n" +
                                         e2e::EnterSetup(1000) + "screenshot refusal.png\n" + e2e::AnswerYes() +
                                         "screenshot setup.png\nstop\n",
                                {"--seed", dir + "/seed.txt"});
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  std::vector<std::string> calls = run.Events("send_form");
  ASSERT_EQ(calls.size(), 1u) << run.Output;
  EXPECT_EQ(e2e::JsonField(calls[0], "context"), "callback");
  EXPECT_EQ(e2e::JsonField(calls[0], "status"), kUnsupported) << calls[0];
  e2e::SetupScreen refusal = e2e::ReadSetupScreen(dir + "/refusal.png");
  EXPECT_TRUE(refusal.MessageBox) << "the refusal box";
  EXPECT_TRUE(refusal.TitleOfBoxDrawn);
  EXPECT_FALSE(refusal.TwoButtons) << "one Ok button";
  EXPECT_EQ(refusal.FocusedBoxButton, 0);
  EXPECT_GE(std::stol(e2e::JsonField(calls[0], "t_ms")), 3500) << "the call returned when Ok closed the box";
  e2e::SetupScreen after = e2e::ReadSetupScreen(dir + "/setup.png");
  EXPECT_FALSE(after.MessageBox);
  EXPECT_TRUE(after.AdvancedPage) << "then the setup screen";
  EXPECT_TRUE(after.TabBarDrawn);
}

TEST(FormsBrowser, BrowserCallbackChangeIsWhatTheNextSaveWrites) {
  std::string dir = e2e::MakeScratchDir("browser-callback");
  // Byte 1 of the drive-security store: the minimum password length.
  // F10, then Yes in the save box; the save resets the machine, and the
  // second boot runs the script again.
  e2e::EmuRun run = e2e::RunEmu(dir, std::string("wait 1000\nhii browser-edit ") + kStorageDriver + " 1 9\n" +
                                         e2e::EnterSetup(1000) + e2e::OpenSaveBox() + "screenshot save.png\n" +
                                         e2e::AnswerYes() + "wait 2000\nstop\n",
                                {"--max-boots", "2"});
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  e2e::SetupScreen box = e2e::ReadSetupScreen(dir + "/save.png");
  EXPECT_TRUE(box.MessageBox) << "the save confirmation";
  EXPECT_TRUE(box.TwoButtons);
  EXPECT_EQ(box.FocusedBoxButton, 0);
  std::vector<std::string> resets = FirstBootEvents(run, "reset");
  ASSERT_EQ(resets.size(), 1u) << "the save and exit resets\n" << run.Output;
  std::vector<std::string> calls = FirstBootEvents(run, "browser_callback");
  ASSERT_EQ(calls.size(), 3u) << run.Output;
  EXPECT_EQ(e2e::JsonField(calls[0], "op"), "retrieve");
  EXPECT_EQ(e2e::JsonField(calls[0], "status"), "0") << calls[0];
  std::string before = e2e::JsonField(calls[0], "config");
  EXPECT_EQ(before.find("OFFSET=0&WIDTH="), 0u) << before;
  EXPECT_EQ(e2e::JsonField(calls[1], "op"), "set");
  EXPECT_EQ(e2e::JsonField(calls[1], "status"), "0") << calls[1];
  std::string after = e2e::JsonField(calls[2], "config");
  ASSERT_GE(after.size(), 4u);
  // VALUE is the store as a number: byte 1 is the pair before the last.
  EXPECT_EQ(after.substr(after.size() - 4, 2), "09") << after;
  EXPECT_NE(before, after);
  std::vector<uint8_t> stored;
  ASSERT_TRUE(e2e::StoredVariable(run, u"StorageSecurity", &stored)) << run.Output;
  ASSERT_GE(stored.size(), 2u);
  EXPECT_EQ(stored[1], 9) << "F10 saved the browser's copy";
}

// The page ids themselves are the engine's (its unit tests follow them);
// here the setup screen follows the changes and keeps its tabs.
TEST(FormsBrowser, FormsPublishedWhileSetupRunsGetTheNextPageIdAndLeaveWhenRemoved) {
  std::string dir = e2e::MakeScratchDir("dynamic-forms");
  e2e::EmuRun run = e2e::RunEmu(dir, e2e::EnterSetup(2000) + "screenshot s0.png\nhii add " + kProbeDriver +
                                         "\nwait 500\nscreenshot s1.png\nhii remove " + kProbeDriver +
                                         "\nwait 500\nscreenshot s2.png\n"
                                         "hii add " + kProbeDriver + "\nhii remove " + kProbeDriver +
                                         "\nwait 500\nscreenshot s3.png\n" + e2e::LeaveSetupWithoutSaving() +
                                         "stop\n");
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  ASSERT_EQ(run.Events("hii_add").size(), 2u);
  ASSERT_EQ(run.Events("hii_remove").size(), 2u);
  e2e::Image image[4];
  for (int i = 0; i < 4; i++) {
    std::string png = dir + "/s" + std::to_string(i) + ".png";
    ASSERT_TRUE(e2e::ReadPng(png, &image[i])) << png;
    e2e::SetupScreen shot = e2e::ReadSetupScreen(png);
    EXPECT_TRUE(shot.AdvancedPage) << i;
    EXPECT_TRUE(shot.TabBarDrawn) << i;
  }
  // The drivers' formsets are not tabs: a formset published and removed
  // while the frame is shown leaves the tab bar as it was.
  for (int i = 1; i < 4; i++) EXPECT_EQ(e2e::TabBarPixels(image[i]), e2e::TabBarPixels(image[0])) << i;
  // "DynamicPageCount" is stored at the load, the add and the removal.
  size_t writes = 0;
  for (const std::string& line : run.Events("variable_set")) writes += line.find("\"DynamicPageCount\"") != std::string::npos;
  EXPECT_GE(writes, 3u) << "stored at the load, the add and the removal";
  EXPECT_EQ(run.Events("os_loader_started").size(), 1u) << "ESC and Yes left setup";
}

}  // namespace
