// The graphical setup session on velk-emu: DEL at POST switches to the
// 1024-wide mode, registers the image set, reads the three fonts and draws
// the Advanced page with them; a click on its Exit button ends the session
// and the machine boots. A board without the pointer driver boots on
// without the session, boot mode 0x12 runs the flash utility's entry
// instead of the Advanced page, and a board without a 1024-wide mode keeps
// its mode and scales the page.
#include <png.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/e2e/emu_run.h"

namespace {

constexpr const char* kImageSet = "CC5840D2-D8EA-459E-BAF4-349AC710EBBE";
const char* const kFonts[] = {"10131007-9EDD-469F-A07A-6D875C1FF85F", "5C617E2E-B148-41C2-A6BA-886BC6A09420",
                              "F1D5B606-ABF8-4DD1-93F3-165EFB07C8A1"};
constexpr uint32_t kPageBackground = 0x1B2A3A;
constexpr uint32_t kExitFace = 0x8A2C2C;

// The Exit button at 1024 x 768: (40, 690), 200 x 44.
struct Point {
  int X, Y;
};
Point ExitCentre(double ScaleX, double ScaleY) { return {int((40 + 100) * ScaleX), int((690 + 22) * ScaleY)}; }

std::string Click(Point P) {
  return "pointer move " + std::to_string(P.X) + " " + std::to_string(P.Y) +
         "\nwait 200\npointer down\nwait 200\npointer up\nwait 500\n";
}

// The reference board's description with `replace` lines put in place of
// the lines of the same keys (and appended when the board has none).
std::string BoardWith(const std::string& dir, const std::vector<std::string>& replace) {
  std::ifstream in(VELK_REFERENCE_BOARD);
  std::ostringstream out;
  std::vector<bool> used(replace.size(), false);
  for (std::string line; std::getline(in, line);) {
    bool replaced = false;
    for (size_t i = 0; i < replace.size(); i++) {
      std::string key = replace[i].substr(0, replace[i].find(' '));
      if (line.compare(0, key.size() + 1, key + " ") == 0) {
        out << replace[i] << "\n";
        used[i] = replaced = true;
      }
    }
    if (!replaced) out << line << "\n";
  }
  for (size_t i = 0; i < replace.size(); i++)
    if (!used[i]) out << replace[i] << "\n";
  std::string path = dir + "/board.conf";
  std::ofstream(path) << out.str();
  return path;
}

// A PNG screenshot as 0xRRGGBB pixels.
struct Image {
  int Width = 0, Height = 0;
  std::vector<uint32_t> Pixels;
  uint32_t At(int X, int Y) const { return Pixels[size_t(Y) * Width + X]; }
};
bool ReadPng(const std::string& path, Image* image) {
  png_image png = {};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
  png.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) return false;
  image->Width = int(png.width);
  image->Height = int(png.height);
  image->Pixels.resize(size_t(png.width) * png.height);
  for (size_t i = 0; i < image->Pixels.size(); i++)
    image->Pixels[i] = uint32_t(rgb[3 * i]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
  return true;
}

// Pixels of the row band [Y0, Y1) brighter than the page (text).
int BrightPixels(const Image& image, int Y0, int Y1) {
  int n = 0;
  for (int y = Y0; y < Y1; y++)
    for (int x = 0; x < image.Width; x++) n += (image.At(x, y) & 0xFF) > 0xC0 && ((image.At(x, y) >> 16) & 0xFF) > 0xC0;
  return n;
}

constexpr const char* kEnterSetup = "wait 2000\nkey DEL\nwait 1500\nscreenshot setup.png\n";

TEST(SetupSession, DeleteStartsTheGraphicalSessionAndExitBoots) {
  std::string dir = e2e::MakeScratchDir("session-del");
  // The board starts in 1280 x 1024: the session switches to 1024 x 768.
  std::string board = BoardWith(dir, {"display_start = 1280x1024"});
  e2e::EmuRun run = e2e::RunEmu(dir, std::string(kEnterSetup) + Click(ExitCentre(1, 1)), {"--board", board});
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  std::vector<std::string> sets = run.Events("image_set");
  ASSERT_EQ(sets.size(), 2u) << run.Output;
  // The last mode set before the session registered its images (after it,
  // the engine goes back to its own mode for the boot).
  std::string modeAtStart;
  for (const std::string& mode : run.Events("gop_set_mode"))
    if (std::stol(e2e::JsonField(mode, "t_ms")) <= std::stol(e2e::JsonField(sets[0], "t_ms"))) modeAtStart = mode;
  ASSERT_FALSE(modeAtStart.empty()) << run.Output;
  EXPECT_EQ(e2e::JsonField(modeAtStart, "width"), "1024") << modeAtStart;
  EXPECT_EQ(e2e::JsonField(modeAtStart, "height"), "768") << modeAtStart;
  EXPECT_EQ(e2e::JsonField(sets[0], "call"), "register");
  EXPECT_EQ(e2e::JsonField(sets[0], "set"), kImageSet);
  EXPECT_EQ(e2e::JsonField(sets[1], "call"), "release");
  for (const char* font : kFonts) EXPECT_EQ(e2e::EventsWith(run, "fv_section_read", "file", font).size(), 1u) << font;
  EXPECT_EQ(e2e::EventsWith(run, "pointer_driver", "call", "stop").size(), 1u) << "stopped at the end";
  EXPECT_EQ(e2e::EventsWith(run, "pointer_driver", "call", "pointer_mode").size(), 1u);
  // The page, drawn with the real fonts: the title is text on the page's
  // background, the Exit button in its colour.
  Image shot;
  ASSERT_TRUE(ReadPng(dir + "/setup.png", &shot)) << dir;
  ASSERT_EQ(shot.Width, 1024);
  EXPECT_EQ(shot.At(900, 400), kPageBackground);
  EXPECT_GT(BrightPixels(shot, 24, 72), 300) << "the title line";
  Point exit = ExitCentre(1, 1);
  EXPECT_EQ(shot.At(exit.X + 80, exit.Y), kExitFace);
  std::vector<std::string> loaders = run.Events("os_loader_started");
  ASSERT_EQ(loaders.size(), 1u) << run.Output;
  long sessionEnd = std::stol(e2e::JsonField(sets[1], "t_ms"));
  EXPECT_GE(std::stol(e2e::JsonField(loaders[0], "t_ms")), sessionEnd) << "booted after the session";
  EXPECT_GE(sessionEnd, 3500) << "the session waited for the click";
}

TEST(SetupSession, WithoutThePointerDriverNoSessionStartsAndTheMachineBoots) {
  std::string dir = e2e::MakeScratchDir("session-no-pointer");
  std::string board = BoardWith(dir, {"pointer_driver = no"});
  e2e::EmuRun run = e2e::RunEmu(dir, "wait 2000\nkey DEL\nwait 3000\n", {"--board", board});
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  EXPECT_TRUE(run.Events("image_set").empty()) << "no session";
  EXPECT_TRUE(run.Events("pointer_driver").empty());
  for (const char* font : kFonts) EXPECT_TRUE(e2e::EventsWith(run, "fv_section_read", "file", font).empty()) << font;
  std::vector<std::string> loaders = run.Events("os_loader_started");
  ASSERT_EQ(loaders.size(), 1u) << "the engine boots on\n" << run.Output;
  EXPECT_LT(std::stol(e2e::JsonField(loaders[0], "t_ms")), 5000) << "right after DEL, before the time-out";
}

TEST(SetupSession, FlashBootModeRunsTheFlashEntryInsteadOfTheAdvancedPage) {
  std::string dir = e2e::MakeScratchDir("session-flash");
  e2e::EmuRun run = e2e::RunEmu(dir, "wait 2000\nkey DEL\nwait 3000\n", {"--boot-mode", "0x12"});
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  std::vector<std::string> sets = run.Events("image_set");
  ASSERT_EQ(sets.size(), 2u) << "the session ran\n" << run.Output;
  long sessionStart = std::stol(e2e::JsonField(sets[0], "t_ms"));
  long sessionEnd = std::stol(e2e::JsonField(sets[1], "t_ms"));
  EXPECT_LT(sessionEnd - sessionStart, 1000) << "no Advanced page waited for a click";
  EXPECT_EQ(run.Events("os_loader_started").size(), 1u);
}

TEST(SetupSession, BoardWithoutA1024WideModeKeepsItsModeAndScalesThePage) {
  std::string dir = e2e::MakeScratchDir("session-1080");
  std::string board = BoardWith(dir, {"display_modes = 1920x1080", "display_start = 1920x1080"});
  const double sx = 1920.0 / 1024, sy = 1080.0 / 768;
  e2e::EmuRun run = e2e::RunEmu(dir, std::string(kEnterSetup) + Click(ExitCentre(sx, sy)), {"--board", board});
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  for (const std::string& mode : run.Events("gop_set_mode")) EXPECT_EQ(e2e::JsonField(mode, "width"), "1920") << mode;
  Image shot;
  ASSERT_TRUE(ReadPng(dir + "/setup.png", &shot)) << dir;
  ASSERT_EQ(shot.Width, 1920);
  ASSERT_EQ(shot.Height, 1080);
  EXPECT_EQ(shot.At(1800, 700), kPageBackground) << "the page fills the screen";
  Point exit = ExitCentre(sx, sy);
  EXPECT_EQ(shot.At(exit.X + 150, exit.Y), kExitFace) << "the Exit button, scaled";
  EXPECT_EQ(shot.At(int(250 * sx), exit.Y), kPageBackground) << "right of the scaled button";
  EXPECT_GT(BrightPixels(shot, int(24 * sy), int(72 * sy)), 500) << "the title line";
  EXPECT_EQ(run.Events("os_loader_started").size(), 1u) << "the click on the scaled button left setup";
}

}  // namespace
