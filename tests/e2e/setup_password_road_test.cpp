// The main road's password step on velk-emu, by keys on the graphical
// screen: DEL at POST opens the Advanced frame, the arrow keys reach a
// password question of the Main page, Enter opens the password dialog, the
// new password is typed twice (the boxes show masks), Ok stores it, F10 and
// Yes save and reset the machine. The NVRAM file then holds the password's
// one-way form in the question's field (never the password), and the next
// start asks for it: the user's password at POST, the administrator's when
// setup is entered; the right one boots or opens setup.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/testing/test_case_dir.h"
#include "gtest/gtest.h"
#include "tests/e2e/emu_run.h"
#include "tests/e2e/setup_passwords.h"
#include "tests/e2e/setup_screen.h"

namespace {

constexpr size_t kEngineStateSize = 81;  // "VIRERIDivev": the user's field at 0, the administrator's at 40
constexpr size_t kFieldBytes = 40;
constexpr const char* kPassword = "Road2Pw";

struct PasswordCase {
  const char* Name;
  int Downs;           // from System Language (the focus at setup entry) to the question
  size_t Field;        // the question's field in "VIRERIDivev"
  bool AskedAtPost;    // the user's: at every POST; the administrator's: at setup entry
};

// The case's name in the test's name and output.
void PrintTo(const PasswordCase& c, std::ostream* os) { *os << c.Name; }

const PasswordCase kCases[] = {
    {"administrator", 7, 40, false},
    {"user", 8, 0, true},
};

std::string Keys(const std::string& key, int times) {
  std::string out;
  for (int i = 0; i < times; i++) out += "key " + key + "\nwait 200\n";
  return out;
}

// The dialog's three boxes (current, new, confirmation) at 1024 x 768.
constexpr int kBoxX = 516, kBoxW = 242, kBoxH = 20;
constexpr int kBoxY[3] = {299, 347, 395};

// Columns of a box that its text (the mask characters) covers: pixels far
// from the box's own fill, which its right end shows. The same number of
// masks covers the same columns, whatever the box's state colours.
int MaskColumns(const e2e::Image& image, int box) {
  std::vector<uint32_t> pixels = e2e::RegionPixels(image, kBoxX, kBoxY[box], kBoxW, kBoxH);
  if (pixels.empty()) return -1;
  // The region's width as RegionPixels scales it.
  const double sx = image.Width / 1024.0;
  int width = std::min(int((kBoxX + kBoxW) * sx), image.Width) - int(kBoxX * sx);
  int height = int(pixels.size()) / width;
  auto channel = [](uint32_t p, int shift) { return int((p >> shift) & 0xFF); };
  uint32_t fill = pixels[size_t(height / 2) * width + (width - 3)];
  int columns = 0;
  for (int x = 0; x < width; x++) {
    bool text = false;
    for (int y = 0; y < height && !text; y++) {
      uint32_t p = pixels[size_t(y) * width + x];
      for (int shift : {0, 8, 16}) text |= std::abs(channel(p, shift) - channel(fill, shift)) > 0x60;
    }
    columns += text;
  }
  return columns;
}

e2e::Image Shot(const std::string& png) {
  e2e::Image image;
  EXPECT_TRUE(e2e::ReadPng(png, &image)) << png;
  return image;
}

std::string FileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

std::string Screens(const e2e::EmuRun& run) {
  std::string all;
  for (const std::string& l : run.Events("screen_text")) all += l + "\n";
  return all;
}

// One case a test process (each runs velk-emu twice).
class SetupPasswordRoad : public ::testing::TestWithParam<PasswordCase> {};

TEST_P(SetupPasswordRoad, APasswordSetInItsQuestionIsAskedForAtTheNextStart) {
  testdir::TestCaseDir root;
  const PasswordCase& c = GetParam();
  std::string dir = root.Path(c.Name);
  std::filesystem::create_directories(dir);
  std::string seed = dir + "/seed.txt";
  std::ofstream(seed) << "Timeout 8BE4DF61-93CA-11D2-AA0D-00E098032B8C NV|BS|RT u16:2\n"
                      << e2e::SetupSeedLine({{e2e::kSetupInstantPages, 1}});
  std::string script = e2e::EnterSetup() + e2e::PointerAside() + Keys("DOWN", c.Downs) + "key ENTER\nwait 500\n" +
                       "screenshot dialog.png\n" + e2e::TypeKeys(kPassword) + "key ENTER\nwait 300\n" +
                       e2e::TypeKeys(kPassword) + "screenshot typed.png\n" + Keys("TAB", 1) + e2e::PressFocused() +
                       "screenshot closed.png\n" + e2e::OpenSaveBox() + e2e::AnswerYes() + "wait 1000\nstop\n";
  e2e::EmuRun run = e2e::RunEmu(dir, script, {"--max-boots", "1", "--seed", seed});
  ASSERT_EQ(run.ExitCode, 0) << run.Output;

  // The dialog over the frame: no password yet, so the current box takes
  // no keys; the new password and its confirmation show one mask each.
  e2e::Image dialog = Shot(dir + "/dialog.png"), typed = Shot(dir + "/typed.png");
  EXPECT_TRUE(e2e::ReadSetupScreen(dir + "/dialog.png").AdvancedPage) << "over the frame";
  for (int box = 0; box < 3; box++) EXPECT_EQ(MaskColumns(dialog, box), 0) << "box " << box << " opens empty";
  EXPECT_EQ(MaskColumns(typed, 0), 0) << "the current box took nothing";
  EXPECT_GT(MaskColumns(typed, 1), 0);
  EXPECT_EQ(MaskColumns(typed, 1), MaskColumns(typed, 2)) << "the same number of masks";
  e2e::SetupScreen closed = e2e::ReadSetupScreen(dir + "/closed.png");
  EXPECT_TRUE(closed.AdvancedPage && closed.FormPageDrawn) << "Ok closed the dialog";
  EXPECT_FALSE(closed.MessageBox) << "the password was accepted";
  EXPECT_EQ(run.Events("reset").size(), 1u) << "F10 and Yes saved and reset";

  // The store holds the one-way form in the question's field only.
  std::vector<uint8_t> state;
  ASSERT_TRUE(e2e::StoredVariable(run, u"VIRERIDivev", &state));
  ASSERT_EQ(state.size(), kEngineStateSize);
  std::vector<uint8_t> field(state.begin() + c.Field, state.begin() + c.Field + kFieldBytes);
  std::vector<uint8_t> other(state.begin() + (kFieldBytes - c.Field), state.begin() + (2 * kFieldBytes - c.Field));
  EXPECT_EQ(std::vector<uint8_t>(field.begin(), field.begin() + 2), (std::vector<uint8_t>{0xD0, 0xFD}))
      << "the one-way form's marker";
  EXPECT_EQ(other, std::vector<uint8_t>(kFieldBytes, 0)) << "the other password stays unset";
  std::string nvram = FileBytes(dir + "/nvram.vars");
  std::vector<uint8_t> upper = e2e::Utf16Upper(kPassword);
  EXPECT_EQ(nvram.find(std::string(upper.begin(), upper.end())), std::string::npos);
  EXPECT_EQ(nvram.find(kPassword), std::string::npos);

  // The next start, with the NVRAM the run left, asks for it.
  std::string next = c.AskedAtPost ? "wait 1500\ndump screen\n" : e2e::EnterSetup() + "dump screen\n";
  next += std::string("type \"") + kPassword + "\"\nkey ENTER\nwait 1500\nscreenshot after.png\n";
  next += c.AskedAtPost ? "wait 8000\nstop\n" : "stop\n";
  e2e::EmuRun again = e2e::RunEmu(dir, next, {"--max-boots", "1"});
  ASSERT_EQ(again.ExitCode, 0) << again.Output;
  EXPECT_NE(Screens(again).find("Enter Password"), std::string::npos) << Screens(again);
  if (c.AskedAtPost) {
    EXPECT_EQ(again.Events("os_loader_started").size(), 1u) << "the right password boots";
  } else {
    e2e::SetupScreen setup = e2e::ReadSetupScreen(dir + "/after.png");
    EXPECT_TRUE(setup.AdvancedPage && setup.FormPageDrawn) << "the right password opens setup";
  }
}

INSTANTIATE_TEST_SUITE_P(Passwords, SetupPasswordRoad, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PasswordCase>& info) { return std::string(info.param.Name); });

}  // namespace
