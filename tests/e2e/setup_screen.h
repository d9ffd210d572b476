// The setup screen as the end-to-end tests drive and read it: the key
// sequences that enter setup, open its boxes and answer them, and what a
// screenshot shows (the Advanced frame, its tabs, clock, question rows and
// monitor readouts, a message box and which of its buttons has the focus). These are the only places that know
// the screen's layout, so that a new layout changes only this file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace e2e {

// A PNG screenshot as 0xRRGGBB pixels.
struct Image {
  int Width = 0, Height = 0;
  std::vector<uint32_t> Pixels;
  uint32_t At(int X, int Y) const { return Pixels[size_t(Y) * Width + X]; }
};
bool ReadPng(const std::string& path, Image* image);
// A 24-bit bottom-up BMP with a 40-byte information header (as the build
// converts the board's pictures).
bool ReadBmp24(const std::string& path, Image* image);

// Pixels of the row band [Y0, Y1) with red and blue above 0xC0 (white text).
int BrightPixels(const Image& image, int Y0, int Y1);

// Script lines. DEL at POST (after `waitMs` of the POST) and time for the
// setup page to be drawn.
std::string EnterSetup(int waitMs = 2000);
// F10: the save confirmation ("Save configuration and exit?").
std::string OpenSaveBox();
// ESC on the Advanced page: the "Exit Without Saving" box.
std::string OpenExitBox();
// The first button of the box shown (Yes / Ok), or its second (No /
// Cancel): the keyboard reaches them as the user's would.
std::string AnswerYes();
std::string AnswerNo();
// The keyboard focus to the box's second button (No / Cancel), and Enter
// on the focused button: AnswerNo is the two.
std::string FocusNo();
std::string PressFocused();
// ESC, then Yes: setup left without saving.
std::string LeaveSetupWithoutSaving();
// F10, then Yes: saved, setup left (and the machine reset).
std::string SaveAndLeaveSetup();
// ESC, then a left click on the first button (Ok) of the "Exit Without
// Saving" box on a screen of Width x Height: setup left by the pointer.
std::string ClickLeave(int Width = 1024, int Height = 768);
// A left click at (X, Y) of the 1024 x 768 layout on a screen of Width x
// Height as a user makes it: the pointer moves there, the button goes down
// and comes up again a little later.
std::string ClickAt(int X, int Y, int Width = 1024, int Height = 768);
// The pointer moved to (X, Y) of the layout, where it covers no question
// row and no tab (screenshots to compare are then alike but for the page).
std::string PointerAside(int Width = 1024, int Height = 768);
// The tab bar's tabs in the 1024 x 768 layout: Width x Height from
// (kTabBarLeft + Index * kTabPitch, kTabBarTop), their titles drawn at
// kTabTextSize pixels.
constexpr int kTabBarLeft = 44, kTabBarTop = 81, kTabWidth = 90, kTabHeight = 29, kTabPitch = 94;
constexpr int kTabTextSize = 13;
// A click on tab Index of the tab bar (0 the first, the forms' order).
std::string ClickTab(int Index, int Width = 1024, int Height = 768);

// What a screenshot of the setup shows, at any screen size (the page is
// scaled); all false when it cannot be read.
struct SetupScreen {
  bool Read = false;
  bool AdvancedPage = false;  // the Advanced frame (under a box or not)
  bool TitleDrawn = false;    // its title line holds text
  bool VersionDrawn = false;  // its version line holds text
  bool TabBarDrawn = false;   // the tab bar holds the forms' titles
  bool FormPageDrawn = false; // the form area shows a page's questions
  bool MonitorPanel = false;  // the hardware monitor with its headings
  bool MonitorEdgeScaled = false;  // the monitor's left edge where the scale puts it
  bool BottomBar = false;     // the bottom bar's buttons
  bool MessageBox = false;    // a message box over it
  bool TitleOfBoxDrawn = false;
  bool TwoButtons = false;    // the box has a second button
  int FocusedBoxButton = -1;  // 0 the first (Yes / Ok), 1 the second, -1 none
  bool ClockDrawn = false;    // the top bar's clock shows the time and the date
  bool FirstRowDrawn = false; // the form page's first question row holds text
  int FocusedRow = -1;        // the question row with the focus band (0 the top one), -1 none
};
SetupScreen ReadSetupScreen(const std::string& png);

// The band of the tab bar as pixels (to compare it between shots).
std::vector<uint32_t> TabBarPixels(const Image& image);
// The pixels of the rectangle (X, Y, W x H) of the 1024 x 768 layout,
// scaled to the image.
std::vector<uint32_t> RegionPixels(const Image& image, int X, int Y, int W, int H);
// The open form page as pixels: its question rows with the focus band and
// the prompts, not the value column (the page's clock ticks there).
std::vector<uint32_t> FormPromptPixels(const Image& image);
// The hardware monitor's readout of the processor temperature.
std::vector<uint32_t> CpuTemperaturePixels(const Image& image);
// Pixels of `pixels` drawn in a warning red (red well above green and blue).
int WarningPixels(const std::vector<uint32_t>& pixels);

// The text in the value field of the form page's Row-th row, counted from
// the top of the form area in rows of one line (35 pixels apart at
// 1024 x 768; the rows above it must all be one-line rows), as a mask of its face (1
// where the text covers half a pixel or more): the same value gives the
// same mask whether the field has the focus (a lighter face) or not.
std::vector<uint8_t> FormRowValueText(const Image& image, int Row);

// The title and text band of a message box as pixels: two shots of boxes
// that ask the same question hold the same pixels.
std::vector<uint32_t> BoxTextPixels(const Image& image);

// Script lines that type Text one key at a time (the setup screen reads
// one key per pass: keys typed at once would be dropped).
std::string TypeKeys(const std::string& Text);

}  // namespace e2e
