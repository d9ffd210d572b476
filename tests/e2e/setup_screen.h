// The setup screen as the end-to-end tests drive and read it: the key
// sequences that enter setup, open its boxes and answer them, and what a
// screenshot shows (the Advanced frame, its tabs, a message box and
// which of its buttons has the focus). These are the only places that know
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
};
SetupScreen ReadSetupScreen(const std::string& png);

// The band of the tab bar as pixels (to compare it between shots).
std::vector<uint32_t> TabBarPixels(const Image& image);

}  // namespace e2e
