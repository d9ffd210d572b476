// The setup screen of the end-to-end tests: see setup_screen.h.
#include "tests/e2e/setup_screen.h"

#include <png.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace e2e {

namespace {

// The Advanced frame at 1024 x 768 (its first style set): the top bar's
// colour right of the title, the hardware monitor's below its readouts,
// the band of the tab bar (y 81 to 110 left of the monitor), the form area
// under it, and the face of the bottom bar's first button (150 x 26 at
// (150, 708)).
constexpr uint32_t kTopBar = 0x121C28;
constexpr uint32_t kMonitor = 0x0E1720;
constexpr uint32_t kButtonFace = 0x1B2938;
constexpr uint32_t kButtonFocused = 0x2F7FD0;
constexpr int kTabBarBottom = kTabBarTop + kTabHeight, kFormAreaRight = 837;
// The message box: its band from y 229, 350 high, and its buttons (130 x 35
// at y 534; Ok at x 480 alone or 520 beside Cancel at 660).
constexpr uint32_t kBoxBand = 0x2B2C2D;
constexpr uint32_t kBoxButton = 0x3C3D3E;
constexpr uint32_t kBoxButtonFocused = 0x3D7AB8;
// The clock (time and date) at (18, 43), 170 x 36; the question rows of a
// form page, 35 apart from y 117 (each 29 high), their prompts left of
// x 540 and the focus band's colour at their left end; the tabs are
// clicked at their middle; the monitor's processor temperature
// readout at (934, 170), 86 x 18.
constexpr int kClockX = 18, kClockY = 43, kClockWidth = 170, kClockHeight = 36;
constexpr int kRowTop = 117, kRowPitch = 35, kRowHeight = 29, kRowCount = 13, kPromptRight = 540;
constexpr int kFormBottom = 576;
constexpr uint32_t kRowFocused = 0x5C6166;
constexpr int kFirstTabCentre = kTabBarLeft + kTabWidth / 2, kTabY = kTabBarTop + 11;
constexpr int kCpuTemperatureX = 934, kCpuTemperatureY = 170, kCpuTemperatureWidth = 86, kCpuTemperatureHeight = 18;
// A spot of the layout on the monitor panel below its readouts.
constexpr int kAsideX = 930, kAsideY = 640;

// What the box's shade leaves of a colour below it (of 255).
constexpr int kShadeKeeps = 135;

uint32_t Shaded(uint32_t c) {
  auto ch = [](uint32_t v) { return uint32_t(v * kShadeKeeps / 255); };
  return ch(c >> 16 & 0xFF) << 16 | ch(c >> 8 & 0xFF) << 8 | ch(c & 0xFF);
}

// Equal within rounding.
bool Near(uint32_t a, uint32_t b) {
  for (int shift : {0, 8, 16})
    if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > 2) return false;
  return true;
}

bool Is(uint32_t pixel, uint32_t colour, bool shaded) { return Near(pixel, shaded ? Shaded(colour) : colour); }

// Within `tolerance` in every channel (a band drawn with a gradient).
bool Within(uint32_t a, uint32_t b, int tolerance) {
  for (int shift : {0, 8, 16})
    if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > tolerance) return false;
  return true;
}

// Text on the frame's dark faces: a channel well above them (white, grey
// and cyan texts alike).
bool Inked(uint32_t p) { return (p >> 16 & 0xFF) > 0xA0 || (p >> 8 & 0xFF) > 0xA0 || (p & 0xFF) > 0xA0; }

struct Point {
  int X, Y;
};

std::string Wait(int ms) { return "wait " + std::to_string(ms) + "\n"; }

}  // namespace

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

bool ReadBmp24(const std::string& path, Image* image) {
  std::ifstream f(path, std::ios::binary);
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  auto le32 = [&b](size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24; };
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M' || le32(14) != 40 || (b[28] | b[29] << 8) != 24) return false;
  uint32_t offset = le32(10), w = le32(18), h = le32(22);
  size_t row = (size_t(w) * 3 + 3) & ~size_t(3);
  if (w == 0 || h == 0 || w > 4096 || h > 4096 || offset > b.size() || (b.size() - offset) / row < h) return false;
  image->Width = int(w);
  image->Height = int(h);
  image->Pixels.resize(size_t(w) * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const uint8_t* p = &b[offset + (h - 1 - y) * row + x * 3];  // B, G, R
      image->Pixels[size_t(y) * w + x] = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
  return true;
}

int BrightPixels(const Image& image, int Y0, int Y1) {
  int n = 0;
  for (int y = Y0; y < Y1 && y < image.Height; y++)
    for (int x = 0; x < image.Width; x++) n += (image.At(x, y) & 0xFF) > 0xC0 && ((image.At(x, y) >> 16) & 0xFF) > 0xC0;
  return n;
}

std::string EnterSetup(int waitMs) { return Wait(waitMs) + "key DEL\n" + Wait(1500); }
std::string OpenSaveBox() { return "key F10\n" + Wait(500); }
std::string OpenExitBox() { return "key ESC\n" + Wait(500); }
std::string AnswerYes() { return PressFocused(); }
std::string AnswerNo() { return FocusNo() + PressFocused(); }
std::string FocusNo() { return "key RIGHT\n" + Wait(300); }
std::string PressFocused() { return "key ENTER\n" + Wait(500); }
std::string LeaveSetupWithoutSaving() { return OpenExitBox() + AnswerYes(); }
std::string SaveAndLeaveSetup() { return OpenSaveBox() + AnswerYes(); }

std::string ClickLeave(int Width, int Height) {
  // The box's first button: 130 x 35 at (520, 534) beside Cancel.
  return OpenExitBox() + ClickAt(520 + 65, 534 + 17, Width, Height);
}

std::string ClickAt(int X, int Y, int Width, int Height) {
  int x = X * Width / 1024, y = Y * Height / 768;
  return "pointer move " + std::to_string(x) + " " + std::to_string(y) + "\n" + Wait(200) + "pointer down\n" +
         Wait(200) + "pointer up\n" + Wait(500);
}

std::string PointerAside(int Width, int Height) {
  return "pointer move " + std::to_string(kAsideX * Width / 1024) + " " + std::to_string(kAsideY * Height / 768) +
         "\n" + Wait(200);
}

std::string ClickTab(int Index, int Width, int Height) {
  return ClickAt(kFirstTabCentre + kTabPitch * Index, kTabY, Width, Height);
}

SetupScreen ReadSetupScreen(const std::string& png) {
  SetupScreen s;
  Image image;
  if (!ReadPng(png, &image) || image.Width < 1024 || image.Height < 768) return s;
  s.Read = true;
  // The page is laid out at 1024 x 768 and scaled to the screen.
  const double sx = image.Width / 1024.0, sy = image.Height / 768.0;
  auto at = [&](int x, int y) { return image.At(int(x * sx), int(y * sy)); };
  auto bright = [&](int y0, int y1) { return BrightPixels(image, int(y0 * sy), int(y1 * sy)); };
  s.MessageBox = Is(at(100, 300), kBoxBand, false);
  if (s.MessageBox) {
    s.TitleOfBoxDrawn = bright(239, 269) > 50;
    uint32_t second = at(780, 564);
    s.TwoButtons = Is(second, kBoxButton, false) || Is(second, kBoxButtonFocused, false);
    uint32_t first = at(s.TwoButtons ? 640 : 600, 564);
    if (Is(first, kBoxButtonFocused, false)) s.FocusedBoxButton = 0;
    if (s.TwoButtons && Is(second, kBoxButtonFocused, false)) s.FocusedBoxButton = 1;
  }
  bool shaded = s.MessageBox;
  s.AdvancedPage = Is(at(1000, 20), kTopBar, shaded) && Is(at(1000, 650), kMonitor, shaded);
  if (!s.AdvancedPage) return s;
  s.TitleDrawn = !shaded && bright(8, 34) > 300;
  s.VersionDrawn = !shaded && bright(740, 760) > 50;
  // Text in the tab bar (the forms' titles) and in the form area (the
  // first tab's questions), left of the monitor.
  auto text = [&](int y0, int y1) {
    int n = 0;
    for (int y = y0; y < y1; y++)
      for (int x = 0; x < kFormAreaRight; x++) n += (at(x, y) & 0xFF) > 0xC0 && (at(x, y) >> 16 & 0xFF) > 0xC0;
    return n;
  };
  s.TabBarDrawn = text(kTabBarTop, kTabBarBottom) > 200;
  s.FormPageDrawn = !shaded && text(kTabBarBottom + 10, 560) > 500;
  // The "CPU" heading: cyan text (its colour, or the anti-aliased edges of
  // it, green and blue well above red).
  int heading = 0;
  for (int y = 110; y < 140; y++)
    for (int x = 850; x < 900; x++) {
      uint32_t p = at(x, y);
      int r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
      heading += g > r + 60 && b > r + 60;
    }
  s.MonitorPanel = heading > 20;
  s.MonitorEdgeScaled = Is(at(846, 650), kMonitor, shaded) && !Is(at(840, 650), kMonitor, shaded);
  uint32_t bottom = at(154, 712);
  s.BottomBar = Is(bottom, kButtonFace, shaded) || Is(bottom, kButtonFocused, shaded);
  if (shaded) return s;
  // The clock: its time (large) and its date (small) on the top bar.
  auto inked = [&](int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = int(y0 * sy); y < int(y1 * sy); y++)
      for (int x = int(x0 * sx); x < int(x1 * sx); x++) n += Inked(image.At(x, y));
    return n;
  };
  s.ClockDrawn = inked(kClockX + 70, kClockY - 6, kClockX + kClockWidth, kClockY + kClockHeight - 4) > 150 &&
                 inked(kClockX, kClockY - 6, kClockX + 66, kClockY + 6) > 40;
  s.FirstRowDrawn = inked(40, kRowTop, kFormAreaRight - 20, kRowTop + kRowHeight) > 100;
  for (int row = 0; row < kRowCount && s.FocusedRow < 0; row++)
    if (Within(at(10, kRowTop + kRowPitch * row + kRowHeight / 2), kRowFocused, 8)) s.FocusedRow = row;
  return s;
}

std::vector<uint32_t> TabBarPixels(const Image& image) {
  std::vector<uint32_t> out;
  const double sx = image.Width / 1024.0, sy = image.Height / 768.0;
  for (int y = int(kTabBarTop * sy); y < int(kTabBarBottom * sy) && y < image.Height; y++)
    for (int x = 0; x < int(kFormAreaRight * sx) && x < image.Width; x++) out.push_back(image.At(x, y));
  return out;
}

std::vector<uint32_t> RegionPixels(const Image& image, int X, int Y, int W, int H) {
  std::vector<uint32_t> out;
  const double sx = image.Width / 1024.0, sy = image.Height / 768.0;
  for (int y = int(Y * sy); y < int((Y + H) * sy) && y < image.Height; y++)
    for (int x = int(X * sx); x < int((X + W) * sx) && x < image.Width; x++) out.push_back(image.At(x, y));
  return out;
}

std::vector<uint32_t> FormPromptPixels(const Image& image) {
  return RegionPixels(image, 0, kRowTop, kPromptRight, kFormBottom - kRowTop);
}

std::vector<uint32_t> CpuTemperaturePixels(const Image& image) {
  return RegionPixels(image, kCpuTemperatureX, kCpuTemperatureY, kCpuTemperatureWidth, kCpuTemperatureHeight);
}

int WarningPixels(const std::vector<uint32_t>& pixels) {
  int n = 0;
  for (uint32_t p : pixels) {
    int r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
    n += r > g + 80 && r > b + 80;
  }
  return n;
}

namespace {

// Inside a question row (kRowTop, kRowPitch) the value field's face,
// without its frame and the row's focus band around it: from x 556 to 794,
// 8 to 26 below the row's top.
constexpr int kValueLeft = 556, kValueRight = 794, kFaceTop = 8, kFaceBottom = 26;
// The message box's title and text, above its buttons.
constexpr int kBoxTextTop = 239, kBoxTextBottom = 520, kBoxTextLeft = 200, kBoxTextRight = 820;

}  // namespace

std::vector<uint8_t> FormRowValueText(const Image& image, int Row) {
  int top = kRowTop + Row * kRowPitch;
  std::vector<uint32_t> face = RegionPixels(image, kValueLeft, top + kFaceTop, kValueRight - kValueLeft, kFaceBottom - kFaceTop);
  std::vector<uint8_t> mask;
  if (face.empty()) return mask;
  // The face's colour at its right end (beyond any text) and the text's
  // near-white: a pixel's cover is its green channel between the two.
  const int ground = face[(kValueRight - kValueLeft) * image.Width / 1024 - 1] >> 8 & 0xFF, ink = 0xF0;
  for (uint32_t p : face) mask.push_back(2 * ((int(p >> 8 & 0xFF)) - ground) >= ink - ground ? 1 : 0);
  return mask;
}

std::vector<uint32_t> BoxTextPixels(const Image& image) {
  return RegionPixels(image, kBoxTextLeft, kBoxTextTop, kBoxTextRight - kBoxTextLeft, kBoxTextBottom - kBoxTextTop);
}

std::string TypeKeys(const std::string& Text) {
  std::string out;
  for (char c : Text) out += std::string("key ") + c + "\n" + Wait(100);
  return out;
}

}  // namespace e2e
