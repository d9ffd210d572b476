// Power-on of the reference board: the platform loads the setup driver from
// the board's firmware volume and starts it; the driver registers its strings
// in nine languages, binds its setup database, installs its three protocols on
// one handle and watches for the consoles. A cold boot's text POST screen
// shows the board's mark at the top left of the centred text area and the
// board's POST lines below it.
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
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

// An RGB image: Width x Height pixels, three bytes each, top row first.
struct Rgb {
  unsigned Width = 0, Height = 0;
  std::vector<uint8_t> Pixels;
  const uint8_t* At(unsigned x, unsigned y) const { return &Pixels[(size_t(y) * Width + x) * 3]; }
};

bool ReadPng(const std::string& path, Rgb* out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  out->Width = image.width;
  out->Height = image.height;
  out->Pixels.resize(PNG_IMAGE_SIZE(image));
  bool ok = png_image_finish_read(&image, nullptr, out->Pixels.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}

// A 24-bit bottom-up BMP with a 40-byte information header, as the build
// writes the board's mark.
bool ReadBmp24(const std::string& path, Rgb* out) {
  std::ifstream f(path, std::ios::binary);
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M' || Le32(b, 14) != 40 || (b[28] | b[29] << 8) != 24) return false;
  uint32_t offset = Le32(b, 10), w = Le32(b, 18), h = Le32(b, 22);
  size_t row = (size_t(w) * 3 + 3) & ~size_t(3);
  if (w == 0 || h == 0 || w > 4096 || h > 4096 || offset > b.size() || (b.size() - offset) / row < h) return false;
  out->Width = w;
  out->Height = h;
  out->Pixels.resize(size_t(w) * h * 3);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const uint8_t* p = &b[offset + (h - 1 - y) * row + x * 3];  // B, G, R
      uint8_t* q = &out->Pixels[(size_t(y) * w + x) * 3];
      q[0] = p[2], q[1] = p[1], q[2] = p[0];
    }
  return true;
}

// The board's mark as the build converted it, beside the board's description.
std::string LogoBmpPath() {
  std::string board = VELK_REFERENCE_BOARD;
  return board.substr(0, board.rfind('/')) + "/images/post_screen_logo.bmp";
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

TEST(PowerOn, ColdBootShowsTheBoardsLinesUnderItsMark) {
  std::string dir = e2e::MakeScratchDir("post-screen");
  e2e::EmuRun run = e2e::RunEmu(dir, "wait 3000\ndump screen\nscreenshot post.png\nstop\n");
  ASSERT_EQ(run.ExitCode, 0) << run.Output;

  // The board's lines went through the POST manager before the boot phase
  // handed the boot to the driver, each one taken.
  const std::vector<std::string> lines = {"Velk Reference Board, firmware 1.0 (01/01/2026)",
                                          "Processor: Velk Emulated Processor, 16 threads at 3600 MHz",
                                          "Memory: 256 MB", "",
                                          "Press DEL or F2 to enter Setup, F8 for the Boot Menu"};
  std::vector<std::string> messages = run.Events("post_message");
  ASSERT_EQ(messages.size(), lines.size()) << run.Output;
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(e2e::JsonField(messages[i], "text"), lines[i]);
    EXPECT_EQ(e2e::JsonField(messages[i], "status"), "0") << messages[i];
  }
  size_t lastMessage = 0, bdsCall = 0;
  for (size_t i = 0; i < run.Record.size(); ++i) {
    std::string event = e2e::JsonField(run.Record[i], "event");
    if (event == "post_message") lastMessage = i;
    if (event == "bds_call" && bdsCall == 0) bdsCall = i;
  }
  EXPECT_LT(lastMessage, bdsCall);

  // The mark covers the first rows of the text area; the lines follow,
  // with a blank row before the hint.
  Rgb logo;
  ASSERT_TRUE(ReadBmp24(LogoBmpPath(), &logo)) << LogoBmpPath();
  size_t covered = (logo.Height + 18) / 19;
  std::vector<std::string> dumps = run.Events("screen_text");
  ASSERT_EQ(dumps.size(), 1u) << run.Output;
  std::string rows;
  for (size_t r = 0; r < covered; ++r) rows += std::string(r ? "," : "") + "\"\"";
  for (const std::string& l : lines) rows += ",\"" + l + "\"";
  EXPECT_NE(dumps[0].find("\"rows\":[" + rows + ","), std::string::npos) << dumps[0];
  unsigned columns = std::stoul(e2e::JsonField(dumps[0], "columns"));
  unsigned textRows = std::stoul(e2e::JsonField(dumps[0], "rows_count"));

  // The screenshot holds the mark pixel for pixel at the top left of the
  // centred text area (8 x 19 cells), and black beside it.
  Rgb shot;
  ASSERT_TRUE(ReadPng(dir + "/post.png", &shot));
  ASSERT_GE(shot.Width, columns * 8);
  ASSERT_GE(shot.Height, textRows * 19);
  unsigned x0 = (shot.Width - columns * 8) / 2, y0 = (shot.Height - textRows * 19) / 2;
  ASSERT_LE(x0 + logo.Width, shot.Width);
  size_t lit = 0, differing = 0;
  for (unsigned y = 0; y < logo.Height; ++y)
    for (unsigned x = 0; x < logo.Width; ++x) {
      const uint8_t* want = logo.At(x, y);
      lit += want[0] + want[1] + want[2] > 96;
      differing += memcmp(want, shot.At(x0 + x, y0 + y), 3) != 0;
    }
  EXPECT_GT(lit, logo.Width * logo.Height / 10) << "the mark is more than a black box";
  EXPECT_EQ(differing, 0u) << "at (" << x0 << ", " << y0 << ")";
  for (unsigned y = y0; y < y0 + logo.Height; ++y) {
    const uint8_t* left = shot.At(x0 - 1, y);
    const uint8_t* right = shot.At(x0 + logo.Width + 8, y);
    EXPECT_EQ(left[0] | left[1] | left[2] | right[0] | right[1] | right[2], 0) << "row " << y;
  }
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
