// Tests of the SDL key translation and of the SDL backend's event handling,
// on SDL's dummy video driver (no display needed).
#include "emu/console/sdl_backend.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "emu/console/sdl_keymap.h"

namespace emu {
namespace {

// Feeds made-up SDL events to the key translation and to SdlBackend and checks the UEFI keystrokes
// and pointer reports that come out. KeyDown builds the key events for both parts. The keymap
// tests call the translation functions directly; the backend test passes events through
// HandleEvent into a RecordingSink, then sends one through SDL's own queue to cover Poll. The
// backend keeps pointer position and buttons between events, so the order of the events in that
// test matters.
SDL_KeyboardEvent KeyDown(SDL_Keycode sym, Uint16 mod = 0) {
  SDL_KeyboardEvent e{};
  e.type = SDL_KEYDOWN;
  e.state = SDL_PRESSED;
  e.keysym.sym = sym;
  e.keysym.mod = mod;
  return e;
}

// Shift lists just the modifier bits, as EFI_SHIFT_STATE_VALID is added in the comparison.
// Ctrl+Shift+x must give a capital X and still report both modifiers.
TEST(SdlKeymapTest, SpecialKeysTable) {
  struct Case {
    SDL_Keycode Sym;
    Uint16 Mod;
    UINT16 Scan;
    CHAR16 Char;
    UINT32 Shift;
  } cases[] = {
      {SDLK_F1, 0, SCAN_F1, 0, 0},
      {SDLK_F2, 0, SCAN_F2, 0, 0},
      {SDLK_F10, 0, SCAN_F10, 0, 0},
      {SDLK_F12, KMOD_LSHIFT, SCAN_F12, 0, EFI_LEFT_SHIFT_PRESSED},
      {SDLK_DELETE, 0, SCAN_DELETE, 0, 0},
      {SDLK_ESCAPE, 0, SCAN_ESC, 0, 0},
      {SDLK_RETURN, 0, 0, CHAR_CARRIAGE_RETURN, 0},
      {SDLK_KP_ENTER, 0, 0, CHAR_CARRIAGE_RETURN, 0},
      {SDLK_UP, 0, SCAN_UP, 0, 0},
      {SDLK_DOWN, 0, SCAN_DOWN, 0, 0},
      {SDLK_LEFT, KMOD_RCTRL, SCAN_LEFT, 0, EFI_RIGHT_CONTROL_PRESSED},
      {SDLK_RIGHT, 0, SCAN_RIGHT, 0, 0},
      {SDLK_PAGEUP, 0, SCAN_PAGE_UP, 0, 0},
      {SDLK_PAGEDOWN, 0, SCAN_PAGE_DOWN, 0, 0},
      {SDLK_HOME, 0, SCAN_HOME, 0, 0},
      {SDLK_END, 0, SCAN_END, 0, 0},
      {SDLK_INSERT, 0, SCAN_INSERT, 0, 0},
      {SDLK_TAB, KMOD_LSHIFT, 0, CHAR_TAB, EFI_LEFT_SHIFT_PRESSED},
      {SDLK_BACKSPACE, 0, 0, CHAR_BACKSPACE, 0},
      {SDLK_x, KMOD_LCTRL, 0, u'x', EFI_LEFT_CONTROL_PRESSED},
      {SDLK_x, KMOD_LCTRL | KMOD_LSHIFT, 0, u'X', EFI_LEFT_CONTROL_PRESSED | EFI_LEFT_SHIFT_PRESSED},
      {SDLK_s, KMOD_LALT, 0, u's', EFI_LEFT_ALT_PRESSED},
  };
  for (const Case& c : cases) {
    EFI_KEY_DATA k{};
    ASSERT_TRUE(SdlKeyDownToEfi(KeyDown(c.Sym, c.Mod), &k)) << c.Sym;
    EXPECT_EQ(k.Key.ScanCode, c.Scan) << c.Sym;
    EXPECT_EQ(k.Key.UnicodeChar, c.Char) << c.Sym;
    EXPECT_EQ(k.KeyState.KeyShiftState, EFI_SHIFT_STATE_VALID | c.Shift) << c.Sym;
  }
  EFI_KEY_DATA k;
  EXPECT_FALSE(SdlKeyDownToEfi(KeyDown(SDLK_a), &k)) << "plain letters arrive as text";
  EXPECT_FALSE(SdlKeyDownToEfi(KeyDown(SDLK_LSHIFT, KMOD_LSHIFT), &k));
}

TEST(SdlKeymapTest, TextBecomesCharacters) {
  // The text is typed with Shift held, yet the expected shift state has no Shift bit: the
  // character already reflects it.
  auto keys = SdlTextToEfi("a\xC3\xA9", KMOD_LSHIFT);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].Key.UnicodeChar, u'a');
  EXPECT_EQ(keys[1].Key.UnicodeChar, 0xE9);
  EXPECT_EQ(keys[0].KeyState.KeyShiftState, EFI_SHIFT_STATE_VALID);
  EXPECT_TRUE(SdlTextToEfi("x", KMOD_LCTRL).empty()) << "Ctrl combinations come from key-down";
  // U+1F600 needs two UTF-16 units, which one keystroke cannot hold, so no key comes out.
  EXPECT_TRUE(SdlTextToEfi("\xF0\x9F\x98\x80", 0).empty());
}

class RecordingSink : public DisplaySink {
 public:
  void DisplayKey(const EFI_KEY_DATA& k) override { Keys.push_back(k); }
  void DisplayPointer(int32_t x, int32_t y, int32_t dz, bool left, bool right) override {
    X = x;
    Y = y;
    // Wheel steps add up over all events, while position and buttons keep the latest report.
    Dz += dz;
    Left = left;
    Right = right;
    ++PointerEvents;
  }
  void DisplayClosed() override { Closed = true; }
  std::vector<EFI_KEY_DATA> Keys;
  // X and Y start at -1, so a report at 0,0 differs from no report at all.
  int32_t X = -1, Y = -1, Dz = 0;
  bool Left = false, Right = false, Closed = false;
  int PointerEvents = 0;
};

TEST(SdlBackendTest, WindowOnTheDummyDriverTranslatesEvents) {
  // Must come before Create, since SDL picks its video driver when the video subsystem starts.
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  std::string error;
  auto b = SdlBackend::Create("test", 640, 480, &error);
  ASSERT_NE(b, nullptr) << error;
  EXPECT_STREQ(b->Name(), "sdl");
  EXPECT_TRUE(b->Interactive());
  Framebuffer fb;
  fb.Resize(640, 480);
  b->Present(fb);  // must not fail on a software renderer

  RecordingSink sink;
  SDL_Event e{};
  e.key = KeyDown(SDLK_F2);
  b->HandleEvent(e, sink);
  // SDL_Event is a union, so it is cleared before each new kind of event to keep fields of the
  // last one from showing through.
  e = SDL_Event{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = 100;
  e.motion.y = 50;
  b->HandleEvent(e, sink);
  e = SDL_Event{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = 101;
  e.button.y = 51;
  b->HandleEvent(e, sink);
  e = SDL_Event{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.y = 2;
  b->HandleEvent(e, sink);
  ASSERT_EQ(sink.Keys.size(), 1u);
  EXPECT_EQ(sink.Keys[0].Key.ScanCode, SCAN_F2);
  // Wheel events carry no position here; 101,51 and the held left button are what the backend
  // remembered from the click.
  EXPECT_EQ(sink.X, 101);
  EXPECT_EQ(sink.Y, 51);
  EXPECT_TRUE(sink.Left);
  EXPECT_FALSE(sink.Right);
  // The sign flips on the way: SDL's 2 for scrolling up arrives as -2.
  EXPECT_EQ(sink.Dz, -2);
  // Motion, button and wheel make three; the F2 key goes to DisplayKey instead.
  EXPECT_EQ(sink.PointerEvents, 3);
  EXPECT_FALSE(sink.Closed);
  e = SDL_Event{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  b->HandleEvent(e, sink);
  EXPECT_TRUE(sink.Closed);

  // Poll delivers queued SDL events the same way.
  RecordingSink polled;
  e = SDL_Event{};
  e.type = SDL_KEYDOWN;
  e.key = KeyDown(SDLK_ESCAPE);
  e.key.windowID = 0;
  ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  b->Poll(polled);
  bool sawEsc = false;
  // Looks for ESC among all the keys received, so other events waiting in SDL's queue do not upset
  // the test.
  for (const auto& k : polled.Keys) sawEsc |= k.Key.ScanCode == SCAN_ESC;
  EXPECT_TRUE(sawEsc);
}

}  // namespace
}  // namespace emu
