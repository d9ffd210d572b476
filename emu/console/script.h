// Script: scripted console input, parsed from a text file. Format, one
// command a line; blank lines and '#' comments (a whole line, or after a
// command outside quotes) are skipped; keywords and key names are
// case-insensitive:
//
//   key NAME            one keystroke. NAME: F1..F12, ESC, ENTER, TAB,
//                       BACKSPACE, DEL (DELETE), INS (INSERT), HOME, END,
//                       PGUP, PGDN, UP, DOWN, LEFT, RIGHT, SPACE, or one
//                       printable character (as written: `key y`, `key Y`).
//                       Modifiers before it with '+': ctrl+x, alt+F4,
//                       shift+TAB, ctrl+alt+DEL (shift state of Input Ex).
//                       SHIFT, RSHIFT, CTRL, RCTRL, ALT, RALT alone: the
//                       modifier pressed by itself (no scan code, no
//                       character), as `key shift` or `key ctrl+shift`.
//   type "text"         one keystroke per character; \" \\ \n (ENTER) and
//                       \t (TAB) escapes.
//   wait MS             the next command runs MS milliseconds of platform
//                       time later (0..86400000).
//   screenshot NAME.png a PNG of the screen, NAME relative to the output
//                       directory (no absolute path, no '..').
//   pointer move X Y    pointer to framebuffer pixel (X, Y).
//   pointer down [left|right]   button pressed (left when not given).
//   pointer up [left|right]     button released.
//   pointer click X Y [left|right]   move, press, release.
//   dump screen         records the text screen as a "screen_text" event.
//   hii add NAME        the board's form driver NAME (a package list of its
//                       "dynamic_forms") publishes its forms; hii remove
//                       NAME removes them again.
//   hii sendform NAME   form driver NAME calls SendForm for its own forms at
//                       its next chance (its next callback, or the boot
//                       phase); NAME "none" passes three handles without
//                       forms.
//   hii browser-edit NAME OFFSET VALUE
//                       in its next callback, form driver NAME reads its
//                       buffer store through BrowserCallback and changes
//                       the byte at OFFSET to VALUE (0..255).
//   sensor ID VALUE     from now on the board's sensors read VALUE (a
//                       signed 32-bit number: tenths of a degree, mV or
//                       RPM as the id reads) for sensor id or fan channel
//                       ID, as a board file's "sensor = ID VALUE" does from
//                       power-on; recorded as "sensor_set".
//   stop                ends the boot (BootEndReason::ScriptStop).
//
// Commands between two waits run at the same platform time, in order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "uefi/protocol/simple_text_input_ex.h"

namespace emu {

enum class ScriptOp {
  Key,
  Type,
  Wait,
  Screenshot,
  PointerMove,
  PointerDown,
  PointerUp,
  PointerClick,
  DumpScreen,
  Stop,
  Platform,  // a command of a platform module (hii ..., sensor ...), in Args
};
enum class PointerButton { Left, Right };

struct ScriptCommand {
  ScriptOp Op = ScriptOp::Stop;
  int Line = 0;
  std::vector<EFI_KEY_DATA> Keys;  // Key, Type
  uint64_t WaitMs = 0;             // Wait
  std::string Path;                // Screenshot
  int32_t X = 0, Y = 0;            // PointerMove, PointerClick
  PointerButton Button = PointerButton::Left;
  std::vector<std::string> Args;   // Platform: the words, the module's name first
};

class Script {
 public:
  static constexpr uint64_t kMaxWaitMs = 86400000;
  static constexpr size_t kMaxLineLength = 4096;
  static constexpr size_t kMaxCommands = 100000;

  // Parses script text; `name` prefixes the error ("NAME:LINE: reason").
  // On failure *out is left as it was.
  static bool Parse(const std::string& text, const std::string& name, Script* out, std::string* error);
  // Reads and parses a file.
  static bool Load(const std::string& path, Script* out, std::string* error);

  // The keystroke a key name stands for (see the format above).
  static bool KeyFromName(const std::string& name, EFI_KEY_DATA* key);

  const std::vector<ScriptCommand>& Commands() const { return Commands_; }

 private:
  std::vector<ScriptCommand> Commands_;
};

}  // namespace emu
