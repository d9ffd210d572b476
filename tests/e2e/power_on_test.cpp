// Power-on of the reference board: the platform loads the setup driver from
// the board's firmware volume and starts it; the driver registers its strings
// in nine languages, binds its setup database, installs its three protocols on
// one handle and watches for the consoles.
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <vector>

#include "gtest/gtest.h"
#include "tests/e2e/emu_run.h"

namespace {

constexpr const char* kDriverFile = "FvFile(5B5C8C0A-3E61-4F2A-9D0B-6C1F0E2A7B41)";
constexpr const char* kPostManager = "8A91B1E1-56C7-4ADC-ABEB-1C2CA1729EFF";
constexpr const char* kFormBrowser2 = "B9D4C360-BCFB-4F9B-9298-53C136982258";
constexpr const char* kBootLogoState = "73905351-EB4D-4637-A83B-D1BF6C1C48EB";

bool PngSize(const std::string& path, unsigned* w, unsigned* h) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  *w = image.width;
  *h = image.height;
  png_image_free(&image);
  return true;
}

TEST(PowerOn, DriverStartsFromTheVolumeWithItsProtocolsStringsAndDatabase) {
  std::string dir = e2e::MakeScratchDir("power-on");
  e2e::EmuRun run = e2e::RunEmu(dir, "wait 200\nscreenshot boot.png\nstop\n");
  ASSERT_EQ(run.ExitCode, 0) << run.Output;

  // The driver came from the board's volume, by its file name, and started.
  bool started = false;
  for (const std::string& l : run.Events("image_started"))
    if (e2e::JsonField(l, "path").find(kDriverFile) != std::string::npos) {
      started = true;
      EXPECT_EQ(e2e::JsonField(l, "status"), "0") << l;
    }
  EXPECT_TRUE(started) << "no start of the setup driver in the record\n" << run.Output;

  // Its string packages: one package list (named by the driver's file) with
  // nine string packages; the board's form drivers publish theirs too.
  std::vector<std::string> lists;
  for (const std::string& l : run.Events("hii_package_list_added"))
    if (e2e::JsonField(l, "guid") == "5B5C8C0A-3E61-4F2A-9D0B-6C1F0E2A7B41") lists.push_back(l);
  ASSERT_EQ(lists.size(), 1u) << run.Output;
  for (const char* lang : {"en-US", "fr-FR", "zh-TW", "zh-CN", "ja-JP", "de-DE", "es-ES", "ru-RU", "ko-KR"})
    EXPECT_NE(lists[0].find(std::string("\"") + lang + "\""), std::string::npos) << lang << ": " << lists[0];
  EXPECT_NE(lists[0].find("\"types\":[4,4,4,4,4,4,4,4,4]"), std::string::npos) << lists[0];

  // The three protocols on one handle, the POST manager first.
  std::string pmHandle, fbHandle, logoHandle;
  std::vector<std::string> installed = run.Events("protocol_installed");
  size_t pmAt = installed.size(), fbAt = installed.size();
  for (size_t i = 0; i < installed.size(); ++i) {
    std::string guid = e2e::JsonField(installed[i], "guid"), handle = e2e::JsonField(installed[i], "handle");
    if (guid == kPostManager) pmHandle = handle, pmAt = i;
    if (guid == kFormBrowser2) fbHandle = handle, fbAt = i;
    if (guid == kBootLogoState) logoHandle = handle;
  }
  ASSERT_FALSE(pmHandle.empty()) << "POST manager not installed";
  EXPECT_EQ(fbHandle, pmHandle);
  EXPECT_EQ(logoHandle, pmHandle);
  EXPECT_LT(pmAt, fbAt);

  // The console notifications: the five console protocols, then the display again.
  std::set<std::string> watched;
  for (const std::string& l : run.Events("protocol_notify_registered")) watched.insert(e2e::JsonField(l, "guid"));
  for (const char* g : {"9042A9DE-23DC-4A38-96FB-7ADED080516A", "F42F7782-012E-4C12-9956-49F94304F721",
                        "387477C1-69C7-11D2-8E39-00A0C969723B", "387477C2-69C7-11D2-8E39-00A0C969723B",
                        "C7A7030C-C3D8-45EE-BED9-5D9E76762953"})
    EXPECT_EQ(watched.count(g), 1u) << g;

  // The setup database, bound from the driver's own file.
  bool bound = false;
  for (const std::string& l : run.Events("status_code"))
    bound |= e2e::JsonField(l, "text").find("Setup database bound:") != std::string::npos;
  EXPECT_TRUE(bound) << run.Output;

  unsigned w = 0, h = 0;
  ASSERT_TRUE(PngSize(dir + "/boot.png", &w, &h));
  EXPECT_EQ(w, 1024u);
  EXPECT_EQ(h, 768u);
  std::vector<std::string> ends = run.Events("boot_end");
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(e2e::JsonField(ends[0], "reason"), "script_stop");
}

TEST(PowerOn, BadArgumentsAndMissingFirmwareFailCleanly) {
  std::string dir = e2e::MakeScratchDir("bad-args");
  e2e::EmuRun unknown = e2e::RunEmu(dir, "", {"--no-such-option"});
  EXPECT_EQ(unknown.ExitCode, 2);
  e2e::EmuRun noFd = e2e::RunEmu(dir, "stop\n", {"--fd", dir + "/missing.fd"});
  EXPECT_EQ(noFd.ExitCode, 1) << noFd.Output;
  EXPECT_NE(noFd.Output.find("missing.fd"), std::string::npos) << noFd.Output;
}

}  // namespace
