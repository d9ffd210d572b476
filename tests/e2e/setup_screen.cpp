// The setup screen of the end-to-end tests: see setup_screen.h.
#include "tests/e2e/setup_screen.h"

#include <png.h>

#include <cstdlib>

namespace e2e {

namespace {

// The temporary Advanced page at 1024 x 768: its background, the faces of
// its page buttons (two columns from (40, 100), 440 x 48, a row every 64)
// and of its Exit button at (40, 690), 200 x 44.
constexpr uint32_t kPageBackground = 0x1B2A3A;
constexpr uint32_t kButtonFace = 0x2C4660;
constexpr uint32_t kButtonFocused = 0x3D7AB8;
constexpr uint32_t kExitFace = 0x8A2C2C;
constexpr uint32_t kExitFocused = 0xB83D3D;
constexpr int kPageButtonSlots = 12;
// The message box: its band from y 229, 350 high, and its buttons (130 x 35
// at y 534; Ok at x 480 alone or 520 beside Cancel at 660).
constexpr uint32_t kBoxBand = 0x2B2C2D;
constexpr uint32_t kBoxButton = 0x3C3D3E;
constexpr uint32_t kBoxButtonFocused = 0x3D7AB8;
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

struct Point {
  int X, Y;
};
// A point of page button `index` right of its text, near its lower edge.
Point PageButtonPoint(int index) { return {40 + (index % 2) * 480 + 400, 100 + (index / 2) * 64 + 42}; }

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

std::string ClickExit(int Width, int Height) {
  int x = (40 + 100) * Width / 1024, y = (690 + 22) * Height / 768;
  return "pointer move " + std::to_string(x) + " " + std::to_string(y) + "\n" + Wait(200) + "pointer down\n" +
         Wait(200) + "pointer up\n" + Wait(500);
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
  s.AdvancedPage = Is(at(900, 650), kPageBackground, shaded) && Is(at(1000, 20), kPageBackground, shaded);
  if (!s.AdvancedPage) return s;
  s.TitleDrawn = !shaded && bright(24, 72) > 300;
  s.VersionDrawn = !shaded && bright(72, 96) > 50;
  for (int i = 0; i < kPageButtonSlots; i++) {
    Point p = PageButtonPoint(i);
    if (s.MessageBox && p.Y >= 229) break;  // under the band
    uint32_t pixel = at(p.X, p.Y);
    if (Is(pixel, kButtonFocused, shaded)) {
      s.FocusedPageButton = i;
    } else if (!Is(pixel, kButtonFace, shaded)) {
      break;
    }
    s.PageButtons++;
  }
  uint32_t exit = at(220, 730);
  s.ExitButton = Is(exit, kExitFace, shaded) || Is(exit, kExitFocused, shaded);
  s.ExitButtonFocused = Is(exit, kExitFocused, shaded);
  s.BackgroundRightOfExit = Is(at(250, 712), kPageBackground, shaded);
  return s;
}

std::vector<uint32_t> PageButtonPixels(const Image& image, int index) {
  std::vector<uint32_t> out;
  int x0 = 40 + (index % 2) * 480, y0 = 100 + (index / 2) * 64;
  for (int y = y0; y < y0 + 48 && y < image.Height; y++)
    for (int x = x0; x < x0 + 440 && x < image.Width; x++) out.push_back(image.At(x, y));
  return out;
}

}  // namespace e2e
