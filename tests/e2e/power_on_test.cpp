// Power-on of the reference board: the platform loads the setup driver
// from the board's firmware volume, starts it, and its line reaches the
// graphics console, the screen dump and the screenshot.
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "gtest/gtest.h"
#include "tests/e2e/emu_run.h"

namespace {

struct Png {
  unsigned Width = 0, Height = 0;
  std::vector<uint32_t> Pixels;  // 0xRRGGBB
};

bool ReadPng(const std::string& path, Png* out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return false;
  out->Width = image.width;
  out->Height = image.height;
  out->Pixels.resize((size_t)image.width * image.height);
  for (size_t i = 0; i < out->Pixels.size(); ++i)
    out->Pixels[i] = (uint32_t)rgb[i * 3] << 16 | (uint32_t)rgb[i * 3 + 1] << 8 | rgb[i * 3 + 2];
  return true;
}

TEST(PowerOn, DriverLoadsFromTheVolumeAndWritesItsLine) {
  std::string dir = e2e::MakeScratchDir("power-on");
  e2e::EmuRun run = e2e::RunEmu(dir, "wait 200\ndump screen\nscreenshot boot.png\nstop\n");
  ASSERT_EQ(run.ExitCode, 0) << run.Output;

  // The driver came from the board's volume, by its file name, and started.
  std::vector<std::string> started = run.Events("image_started");
  ASSERT_FALSE(started.empty()) << run.Output;
  bool driver = false;
  for (const std::string& l : started) {
    if (e2e::JsonField(l, "path").find("FvFile(5B5C8C0A-3E61-4F2A-9D0B-6C1F0E2A7B41)") != std::string::npos) {
      driver = true;
      EXPECT_EQ(e2e::JsonField(l, "status"), "0") << l;
    }
  }
  EXPECT_TRUE(driver) << "no start of the setup driver in the record";

  // Its line is on the text screen...
  std::vector<std::string> screens = run.Events("screen_text");
  ASSERT_EQ(screens.size(), 1u) << run.Output;
  EXPECT_NE(screens[0].find("\"rows\":[\"Velk setup driver started\""), std::string::npos) << screens[0];

  // ...and drawn: the screenshot has lit pixels, all of them within the
  // first text row and the cursor's row below it (cells are 19 pixels high).
  std::vector<std::string> shots = run.Events("screenshot");
  ASSERT_FALSE(shots.empty());
  Png png;
  ASSERT_TRUE(ReadPng(dir + "/boot.png", &png));
  EXPECT_EQ(png.Width, 1024u);
  EXPECT_EQ(png.Height, 768u);
  unsigned lit = 0, top = png.Height, bottom = 0, left = png.Width;
  for (unsigned y = 0; y < png.Height; ++y)
    for (unsigned x = 0; x < png.Width; ++x)
      if (png.Pixels[(size_t)y * png.Width + x] != 0) {
        ++lit;
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        left = std::min(left, x);
      }
  EXPECT_GT(lit, 100u);
  EXPECT_LT(bottom - top, 2u * 19u) << "lit pixels outside the first two rows";
  // 25 letters of 8 pixels: the text spans at least 190 pixels to the right of its start.
  unsigned right = 0;
  for (unsigned y = top; y <= top + 16 && y < png.Height; ++y)
    for (unsigned x = left; x < png.Width; ++x)
      if (png.Pixels[(size_t)y * png.Width + x] != 0) right = std::max(right, x);
  EXPECT_GT(right - left, 190u);

  // The run ended because the script said so.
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
