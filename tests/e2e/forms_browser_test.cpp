// The Form Browser 2 service and run-time forms on the reference board: a
// form driver's SendForm before the POST enters the setup screen and
// returns, while setup runs it is refused, with handles without forms it
// finds nothing; BrowserCallback from a driver's callback reads and changes
// the browser's copy, which the next save writes; a forms package published
// while setup runs gets the next page id and "DynamicPageCount" grows, a
// removed one keeps its page id.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "emu/runtime/nvram_image.h"
#include "gtest/gtest.h"
#include "tests/e2e/emu_run.h"

namespace {

constexpr const char* kStorageDriver = "reference_storage_security_forms.hii";
constexpr const char* kProbeDriver = "reference_thermal_probe_forms.hii";
constexpr const char* kUnsupported = "9223372036854775811";  // EFI_UNSUPPORTED
constexpr const char* kNotFound = "9223372036854775822";     // EFI_NOT_FOUND

std::string Screens(const e2e::EmuRun& run) {
  std::string all;
  for (const std::string& l : run.Events("screen_text")) all += l + "\n";
  return all;
}

// The number after "Page ids in use: " in a screen record; -1 without one.
long PageIdsInUse(const std::string& screen) {
  size_t at = screen.find("Page ids in use: ");
  return at == std::string::npos ? -1 : std::stol(screen.substr(at + 17));
}

// The number after "formsets parsed at run time: " ("DynamicPageCount").
long DynamicPageCount(const std::string& screen) {
  const std::string key = "formsets parsed at run time: ";
  size_t at = screen.find(key);
  return at == std::string::npos ? -1 : std::stol(screen.substr(at + key.size()));
}

// The page id shown before Title on a screen record ("[N] Title"); -1 when
// it is not listed.
long PageIdOf(const std::string& screen, const std::string& title) {
  size_t at = screen.find("] " + title + "\"");
  if (at == std::string::npos) return -1;
  size_t open = screen.rfind('[', at);
  return std::stol(screen.substr(open + 1, at - open - 1));
}

// A variable of the NVRAM file the run left.
bool StoredVariable(const e2e::EmuRun& run, const std::u16string& name, std::vector<uint8_t>* data) {
  std::ifstream f(run.Dir + "/nvram.vars", std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  emu::NvramImage image;
  std::string error;
  if (emu::ParseNvramImage(bytes.data(), bytes.size(), &image, &error) != EFI_SUCCESS) {
    ADD_FAILURE() << error;
    return false;
  }
  for (const emu::StoredVariable& v : image.Variables)
    if (v.Name == name) {
      *data = v.Data;
      return true;
    }
  return false;
}

TEST(FormsBrowser, SendFormBeforeThePostEntersSetupAndReturns) {
  std::string dir = e2e::MakeScratchDir("sendform-boot");
  e2e::EmuRun run = e2e::RunEmu(dir, "wait 1500\ndump screen\nkey ESC\nwait 8000\nstop\n",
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
  // The driver's own forms: the setup screen lists them alone, until ESC.
  EXPECT_EQ(e2e::JsonField(own, "driver"), kStorageDriver);
  EXPECT_EQ(e2e::JsonField(own, "context"), "boot_phase");
  EXPECT_EQ(e2e::JsonField(own, "status"), "0") << own;
  EXPECT_EQ(e2e::JsonField(own, "request"), "0") << "EFI_BROWSER_ACTION_REQUEST_NONE";
  EXPECT_EQ(std::stol(e2e::JsonField(own, "t_ms")), 1500) << "it returned when ESC left the screen";
  std::string screens = Screens(run);
  EXPECT_NE(screens.find("Setup pages:"), std::string::npos) << screens;
  EXPECT_NE(PageIdOf(screens, "Storage Security"), -1) << screens;
  EXPECT_EQ(PageIdOf(screens, "Network Device"), -1) << "only the caller's formset\n" << screens;
  EXPECT_EQ(PageIdOf(screens, "Setup"), -1) << "only the caller's formset\n" << screens;
  // Then the POST goes on.
  std::vector<std::string> bds = run.Events("bds_call");
  ASSERT_EQ(bds.size(), 1u);
  EXPECT_GE(std::stol(e2e::JsonField(bds[0], "t_ms")), 1500);
  EXPECT_EQ(e2e::JsonField(bds[0], "found"), "true");
}

TEST(FormsBrowser, SendFormWhileSetupRunsIsRefused) {
  std::string dir = e2e::MakeScratchDir("sendform-nested");
  e2e::EmuRun run = e2e::RunEmu(dir, std::string("wait 1000\nhii sendform ") + kStorageDriver +
                                         "\nwait 1000\nkey DEL\nwait 2000\ndump screen\nkey ENTER\nwait 1000\n"
                                         "dump screen\nkey ESC\nwait 500\nstop\n");
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  std::vector<std::string> calls = run.Events("send_form");
  ASSERT_EQ(calls.size(), 1u) << run.Output;
  EXPECT_EQ(e2e::JsonField(calls[0], "context"), "callback");
  EXPECT_EQ(e2e::JsonField(calls[0], "status"), kUnsupported) << calls[0];
  std::vector<std::string> screens = run.Events("screen_text");
  ASSERT_EQ(screens.size(), 2u);
  EXPECT_NE(screens[0].find("SendForm Unsupported"), std::string::npos) << "the refusal box\n" << screens[0];
  EXPECT_NE(screens[1].find("Setup pages:"), std::string::npos) << "then the setup screen\n" << screens[1];
}

TEST(FormsBrowser, BrowserCallbackChangeIsWhatTheNextSaveWrites) {
  std::string dir = e2e::MakeScratchDir("browser-callback");
  // Byte 1 of the drive-security store: the minimum password length.
  e2e::EmuRun run = e2e::RunEmu(dir, std::string("wait 1000\nhii browser-edit ") + kStorageDriver +
                                         " 1 9\nwait 1000\nkey DEL\nwait 2000\nkey F10\nwait 3000\nstop\n");
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  std::vector<std::string> calls = run.Events("browser_callback");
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
  ASSERT_TRUE(StoredVariable(run, u"StorageSecurity", &stored)) << run.Output;
  ASSERT_GE(stored.size(), 2u);
  EXPECT_EQ(stored[1], 9) << "F10 saved the browser's copy";
}

TEST(FormsBrowser, FormsPublishedWhileSetupRunsGetTheNextPageIdAndKeepItWhenRemoved) {
  std::string dir = e2e::MakeScratchDir("dynamic-forms");
  e2e::EmuRun run = e2e::RunEmu(dir, std::string("wait 2000\nkey DEL\nwait 1000\ndump screen\nhii add ") + kProbeDriver +
                                         "\nwait 500\ndump screen\nhii remove " + kProbeDriver +
                                         "\nwait 500\ndump screen\n"
                                         "hii add " + kProbeDriver + "\nhii remove " + kProbeDriver +
                                         "\nwait 500\ndump screen\nkey ESC\nwait 500\nstop\n");
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  std::vector<std::string> screens = run.Events("screen_text");
  ASSERT_EQ(screens.size(), 4u) << run.Output;
  long before = PageIdsInUse(screens[0]);
  ASSERT_GT(before, 1) << screens[0];
  EXPECT_EQ(PageIdOf(screens[0], "Thermal Probe"), -1);
  // Added: its page takes the next id, the other pages keep theirs.
  EXPECT_EQ(PageIdOf(screens[1], "Thermal Probe"), before) << screens[1];
  EXPECT_EQ(PageIdsInUse(screens[1]), before + 1);
  EXPECT_EQ(PageIdOf(screens[1], "Storage Security"), PageIdOf(screens[0], "Storage Security"));
  // Removed: gone from the screen, its id stays reserved.
  EXPECT_EQ(PageIdOf(screens[2], "Thermal Probe"), -1) << screens[2];
  EXPECT_EQ(PageIdsInUse(screens[2]), before + 1);
  // Published and removed again between two passes: nothing changes.
  EXPECT_EQ(PageIdOf(screens[3], "Thermal Probe"), -1) << screens[3];
  EXPECT_EQ(PageIdsInUse(screens[3]), before + 1);
  ASSERT_EQ(run.Events("hii_add").size(), 2u);
  ASSERT_EQ(run.Events("hii_remove").size(), 2u);
  // "DynamicPageCount" grows by one with the add and drops with the removal.
  long dynamic = DynamicPageCount(screens[0]);
  ASSERT_GE(dynamic, 0) << screens[0];
  EXPECT_EQ(DynamicPageCount(screens[1]), dynamic + 1);
  EXPECT_EQ(DynamicPageCount(screens[2]), dynamic);
  EXPECT_EQ(DynamicPageCount(screens[3]), dynamic);
  size_t writes = 0;
  for (const std::string& line : run.Events("variable_set")) writes += line.find("\"DynamicPageCount\"") != std::string::npos;
  EXPECT_GE(writes, 3u) << "stored at the load, the add and the removal";
}

}  // namespace
