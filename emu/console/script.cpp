// Parsing console scripts: see script.h for the format.
#include "emu/console/script.h"

#include <cctype>
#include <fstream>
#include <sstream>

#include "emu/core/recorder.h"

namespace emu {

namespace {

// Turns script text into a list of commands, or into one error naming the first line that failed.
// Script::Parse splits each line into words and passes them to ParseCommand, which chooses a
// parser by the first word and fills one ScriptCommand. A failure travels back up as false with
// its reason in why, and Parse puts the script name and line number in front. Commands collect in
// a local list that replaces the caller's only after the last line, so a script is taken whole or
// not at all.
std::string Lower(std::string s) {
  // tolower is undefined for negative values other than EOF, so bytes above 0x7F need the cast
  // where char is signed.
  for (char& c : s) c = (char)tolower((unsigned char)c);
  return s;
}

// Both VALID bits are set even when no modifier is held, so a reader can tell "none pressed" from
// "state not reported".
EFI_KEY_DATA MakeKey(UINT16 scan, CHAR16 ch, UINT32 shift = 0) {
  EFI_KEY_DATA k{};
  k.Key.ScanCode = scan;
  k.Key.UnicodeChar = ch;
  k.KeyState.KeyShiftState = EFI_SHIFT_STATE_VALID | shift;
  k.KeyState.KeyToggleState = EFI_TOGGLE_STATE_VALID;
  return k;
}

// Splits a line into words; a "quoted string" is one word (kept with its
// quotes so the caller can tell), a '#' outside quotes ends the line.
bool SplitWords(const std::string& line, std::vector<std::string>* words, std::string* why) {
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (isspace((unsigned char)c)) {
      ++i;
    } else if (c == '#') {
      break;
    } else if (c == '"') {
      std::string w = "\"";
      ++i;
      bool closed = false;
      while (i < line.size()) {
        // An escape is copied as a pair and not decoded, so \" does not end the string.
        // ParseString decodes it later.
        if (line[i] == '\\' && i + 1 < line.size()) {
          w += line[i];
          w += line[i + 1];
          i += 2;
        } else if (line[i] == '"') {
          closed = true;
          ++i;
          break;
        } else {
          w += line[i++];
        }
      }
      if (!closed) {
        *why = "unterminated string";
        return false;
      }
      // The stored word begins with the opening quote, which is how ParseString and the screenshot
      // check recognise a quoted word.
      words->push_back(w);
    } else {
      // A '#' also ends a word: `wait 10#x` gives "wait" and "10", and the outer loop then stops
      // at the '#'.
      size_t start = i;
      while (i < line.size() && !isspace((unsigned char)line[i]) && line[i] != '#') ++i;
      words->push_back(line.substr(start, i - start));
    }
  }
  return true;
}

// Accepts decimal digits only, so a sign or a space fails. *out is written only on success.
bool ParseNumber(const std::string& s, uint64_t max, uint64_t* out) {
  // Twelve digits stay below 10^12, so v cannot overflow 64 bits and one comparison with max at
  // the end is enough. Leading zeros count towards the twelve.
  if (s.empty() || s.size() > 12) return false;
  uint64_t v = 0;
  for (char c : s) {
    if (!isdigit((unsigned char)c)) return false;
    v = v * 10 + (uint64_t)(c - '0');
  }
  if (v > max) return false;
  *out = v;
  return true;
}

// Works in two passes: escapes are first decoded into UTF-8 bytes, then each UTF-16 unit becomes
// one keystroke. Keys may already have been added when a later character fails, so the caller must
// drop the command on false.
bool ParseString(const std::string& word, std::vector<EFI_KEY_DATA>* keys, std::string* why) {
  if (word.size() < 1 || word[0] != '"') {
    *why = "expected a \"quoted string\"";
    return false;
  }
  std::string raw;
  for (size_t i = 1; i < word.size(); ++i) {
    if (word[i] != '\\') {
      raw += word[i];
      continue;
    }
    if (i + 1 >= word.size()) {
      *why = "string ends in a lone backslash";
      return false;
    }
    char e = word[++i];
    switch (e) {
      case '"': raw += '"'; break;
      case '\\': raw += '\\'; break;
      // The Enter key delivers a carriage return, so \n yields the same character as `key enter`.
      case 'n': raw += '\r'; break;
      case 't': raw += '\t'; break;
      default:
        *why = std::string("unknown escape \\") + e;
        return false;
    }
  }
  for (char16_t c : Utf8ToUtf16(raw)) {
    // A character above U+FFFF turns into two surrogate units, which would otherwise become two
    // separate keystrokes.
    if (c >= 0xD800 && c < 0xE000) {
      *why = "characters beyond plane 0 cannot be typed";
      return false;
    }
    // U+FFFD is Unicode's replacement character for undecodable input. One written on purpose in
    // the script is refused as well.
    if (c == 0xFFFD) {
      *why = "text is not valid UTF-8";
      return false;
    }
    keys->push_back(MakeKey(SCAN_NULL, c));
  }
  return true;
}

// The button is an optional last word at index `at`: 2 for down and up, 4 for click. When it is
// absent *b is left alone, so the ScriptCommand default, left, applies.
bool ParseButton(const std::vector<std::string>& w, size_t at, PointerButton* b, std::string* why) {
  if (w.size() <= at) return true;
  if (w.size() > at + 1) {
    *why = "too many arguments";
    return false;
  }
  std::string name = Lower(w[at]);
  if (name == "left") {
    *b = PointerButton::Left;
  } else if (name == "right") {
    *b = PointerButton::Right;
  } else {
    *why = "pointer button must be left or right, not '" + w[at] + "'";
    return false;
  }
  return true;
}

bool ParseCoordinates(const std::vector<std::string>& w, ScriptCommand* cmd, std::string* why) {
  uint64_t x, y;
  // The size test has to come first because the other operands index w[2] and w[3]. The limit of
  // 65535 also makes the casts to int32_t below lossless.
  if (w.size() < 4 || !ParseNumber(w[2], 65535, &x) || !ParseNumber(w[3], 65535, &y)) {
    *why = "expected pointer " + Lower(w[1]) + " X Y with X, Y in 0..65535";
    return false;
  }
  cmd->X = (int32_t)x;
  cmd->Y = (int32_t)y;
  return true;
}

bool ParsePointer(const std::vector<std::string>& w, ScriptCommand* cmd, std::string* why) {
  if (w.size() < 2) {
    *why = "pointer needs move, down, up or click";
    return false;
  }
  std::string sub = Lower(w[1]);
  if (sub == "move") {
    cmd->Op = ScriptOp::PointerMove;
    if (!ParseCoordinates(w, cmd, why)) return false;
    // ParseCoordinates ignores extra words. Move has no optional argument and so checks here,
    // while click leaves that to ParseButton.
    if (w.size() > 4) {
      *why = "too many arguments";
      return false;
    }
    return true;
  }
  if (sub == "click") {
    cmd->Op = ScriptOp::PointerClick;
    return ParseCoordinates(w, cmd, why) && ParseButton(w, 4, &cmd->Button, why);
  }
  if (sub == "down" || sub == "up") {
    cmd->Op = sub == "down" ? ScriptOp::PointerDown : ScriptOp::PointerUp;
    return ParseButton(w, 2, &cmd->Button, why);
  }
  *why = "unknown pointer action '" + w[1] + "'";
  return false;
}

// A form driver's name: a package file name of the board.
bool SafeDriverName(const std::string& n) {
  // A quote is not among the accepted characters, so a quoted word fails as a name.
  if (n.empty() || n.size() > 128) return false;
  for (char c : n)
    if (!isalnum((unsigned char)c) && c != '_' && c != '-' && c != '.') return false;
  return true;
}

bool ParseHii(const std::vector<std::string>& w, ScriptCommand* cmd, std::string* why) {
  cmd->Op = ScriptOp::Platform;
  // A bare `hii` gives an empty sub, which the next test refuses before w[2] is touched.
  std::string sub = w.size() > 1 ? Lower(w[1]) : "";
  // The count includes "hii" and the action: browser-edit has NAME, OFFSET and VALUE after them,
  // the others just NAME.
  size_t want = sub == "browser-edit" ? 5 : 3;
  if ((sub != "add" && sub != "remove" && sub != "sendform" && sub != "browser-edit") || w.size() != want) {
    *why = "expected hii add NAME, hii remove NAME, hii sendform NAME or hii browser-edit NAME OFFSET VALUE";
    return false;
  }
  if (!SafeDriverName(w[2])) {
    *why = "a form driver's name is letters, digits, '_', '-' and '.'";
    return false;
  }
  uint64_t n = 0;
  // Only the ranges matter here. n is overwritten and dropped, and the numbers go on as text in
  // Args.
  if (sub == "browser-edit" && (!ParseNumber(w[3], 0xFFFF, &n) || !ParseNumber(w[4], 255, &n))) {
    *why = "hii browser-edit needs OFFSET 0..65535 and VALUE 0..255";
    return false;
  }
  cmd->Args = {"hii", sub};
  cmd->Args.insert(cmd->Args.end(), w.begin() + 2, w.end());
  return true;
}

// `sensor ID VALUE`: a fixed reading (a signed 32-bit number) for a sensor
// id or fan channel of the board's sensors from this point of the run.
bool ParseSensor(const std::vector<std::string>& w, ScriptCommand* cmd, std::string* why) {
  cmd->Op = ScriptOp::Platform;
  uint64_t id = 0, magnitude = 0;
  // ParseNumber takes no sign, so the minus is cut off first and the limit depends on it: up to
  // 2147483648 after a minus, 2147483647 without. A lone "-" does not count as negative and then
  // fails as a non-digit.
  bool negative = w.size() == 3 && w[2].size() > 1 && w[2][0] == '-';
  if (w.size() != 3 || !ParseNumber(w[1], 0xFFFFFFFFu, &id) ||
      !ParseNumber(negative ? w[2].substr(1) : w[2], negative ? 0x80000000u : 0x7FFFFFFFu, &magnitude)) {
    *why = "expected sensor ID VALUE (ID 0..4294967295, VALUE a signed 32-bit reading)";
    return false;
  }
  cmd->Args = {"sensor", w[1], w[2]};
  return true;
}

bool SafeRelativePath(const std::string& p) {
  if (p.empty() || p[0] == '/') return false;
  std::stringstream ss(p);
  std::string part;
  // Whole path components are compared, so `a/../b.png` is refused while `a..b.png` passes.
  while (std::getline(ss, part, '/'))
    if (part == "..") return false;
  return true;
}

// Needs at least one word, which Parse ensures by skipping empty lines.
bool ParseCommand(const std::vector<std::string>& w, ScriptCommand* cmd, std::string* why) {
  std::string op = Lower(w[0]);
  // n leaves out the command word itself, hence the n + 1. On a mismatch it also fills in why, so
  // callers can simply return false.
  auto wantArgs = [&](size_t n) {
    if (w.size() == n + 1) return true;
    *why = op + " takes " + std::to_string(n) + (n == 1 ? " argument" : " arguments");
    return false;
  };
  if (op == "key") {
    cmd->Op = ScriptOp::Key;
    if (!wantArgs(1)) return false;
    EFI_KEY_DATA k;
    if (!Script::KeyFromName(w[1], &k)) {
      *why = "unknown key '" + w[1] + "'";
      return false;
    }
    cmd->Keys.push_back(k);
    return true;
  }
  if (op == "type") {
    cmd->Op = ScriptOp::Type;
    return wantArgs(1) && ParseString(w[1], &cmd->Keys, why);
  }
  if (op == "wait") {
    cmd->Op = ScriptOp::Wait;
    if (!wantArgs(1)) return false;
    if (!ParseNumber(w[1], Script::kMaxWaitMs, &cmd->WaitMs)) {
      *why = "wait needs milliseconds in 0.." + std::to_string(Script::kMaxWaitMs);
      return false;
    }
    return true;
  }
  if (op == "screenshot") {
    cmd->Op = ScriptOp::Screenshot;
    if (!wantArgs(1)) return false;
    cmd->Path = w[1];
    // A quoted word still carries its opening quote and would become part of the file name.
    // SafeRelativePath runs first and refuses an empty path, so index 0 exists.
    if (!SafeRelativePath(cmd->Path) || cmd->Path[0] == '"') {
      *why = "screenshot needs a relative path without '..'";
      return false;
    }
    return true;
  }
  if (op == "pointer") return ParsePointer(w, cmd, why);
  if (op == "dump") {
    cmd->Op = ScriptOp::DumpScreen;
    if (w.size() != 2 || Lower(w[1]) != "screen") {
      *why = "expected 'dump screen'";
      return false;
    }
    return true;
  }
  if (op == "stop") {
    cmd->Op = ScriptOp::Stop;
    return wantArgs(0);
  }
  if (op == "hii") return ParseHii(w, cmd, why);
  if (op == "sensor") return ParseSensor(w, cmd, why);
  *why = "unknown command '" + w[0] + "'";
  return false;
}

}  // namespace

// Strips modifiers from the front, then tries the remainder as a lone modifier, a named key, a
// function key and finally a single character. *key is written only on success.
bool Script::KeyFromName(const std::string& name, EFI_KEY_DATA* key) {
  UINT32 shift = 0;
  std::string rest = name;
  for (;;) {
    size_t plus = rest.find('+');
    // A '+' in first or last place is not a separator. For `ctrl++` the first pass removes "ctrl+"
    // and leaves "+", which stops the loop and is typed as a character, while `ctrl+` matches
    // nothing and fails.
    if (plus == std::string::npos || plus == 0 || plus + 1 == rest.size()) break;
    std::string mod = Lower(rest.substr(0, plus));
    if (mod == "ctrl" || mod == "control") shift |= EFI_LEFT_CONTROL_PRESSED;
    else if (mod == "alt") shift |= EFI_LEFT_ALT_PRESSED;
    else if (mod == "shift") shift |= EFI_LEFT_SHIFT_PRESSED;
    else return false;
    rest = rest.substr(plus + 1);
  }
  static const struct {
    const char* Name;
    UINT16 Scan;
    CHAR16 Char;
  } kNames[] = {
      {"esc", SCAN_ESC, 0},       {"escape", SCAN_ESC, 0},     {"enter", SCAN_NULL, CHAR_CARRIAGE_RETURN},
      {"tab", SCAN_NULL, CHAR_TAB}, {"backspace", SCAN_NULL, CHAR_BACKSPACE}, {"bs", SCAN_NULL, CHAR_BACKSPACE},
      {"del", SCAN_DELETE, 0},    {"delete", SCAN_DELETE, 0},  {"ins", SCAN_INSERT, 0},
      {"insert", SCAN_INSERT, 0}, {"home", SCAN_HOME, 0},      {"end", SCAN_END, 0},
      {"pgup", SCAN_PAGE_UP, 0},  {"pageup", SCAN_PAGE_UP, 0}, {"pgdn", SCAN_PAGE_DOWN, 0},
      {"pagedown", SCAN_PAGE_DOWN, 0}, {"up", SCAN_UP, 0},     {"down", SCAN_DOWN, 0},
      {"left", SCAN_LEFT, 0},     {"right", SCAN_RIGHT, 0},    {"space", SCAN_NULL, u' '},
      {"pause", SCAN_PAUSE, 0},
  };
  // A modifier pressed alone: no scan code, no character.
  static const struct {
    const char* Name;
    UINT32 Bit;
  } kModifiers[] = {
      {"shift", EFI_LEFT_SHIFT_PRESSED},   {"rshift", EFI_RIGHT_SHIFT_PRESSED}, {"ctrl", EFI_LEFT_CONTROL_PRESSED},
      {"rctrl", EFI_RIGHT_CONTROL_PRESSED}, {"alt", EFI_LEFT_ALT_PRESSED},     {"ralt", EFI_RIGHT_ALT_PRESSED},
  };
  std::string lower = Lower(rest);
  for (const auto& m : kModifiers) {
    if (lower == m.Name) {
      *key = MakeKey(SCAN_NULL, CHAR_NULL, shift | m.Bit);
      return true;
    }
  }
  for (const auto& n : kNames) {
    if (lower == n.Name) {
      *key = MakeKey(n.Scan, n.Char, shift);
      return true;
    }
  }
  if (lower.size() >= 2 && lower.size() <= 3 && lower[0] == 'f') {
    uint64_t n;
    // F5 gives n = 5 and so SCAN_F1 + 4, which relies on the scan codes of F1 to F12 being
    // consecutive. The n >= 1 test keeps F0 from landing below SCAN_F1.
    if (ParseNumber(lower.substr(1), 12, &n) && n >= 1) {
      *key = MakeKey((UINT16)(SCAN_F1 + n - 1), 0, shift);
      return true;
    }
  }
  // Uses rest and not lower, so `key Y` keeps its capital. Control characters, the space and
  // non-ASCII bytes fall outside the range.
  if (rest.size() == 1 && rest[0] > 0x20 && rest[0] < 0x7F) {
    *key = MakeKey(SCAN_NULL, (CHAR16)rest[0], shift);
    return true;
  }
  return false;
}

bool Script::Parse(const std::string& text, const std::string& name, Script* out, std::string* error) {
  std::vector<ScriptCommand> commands;
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    auto fail = [&](const std::string& why) {
      if (error) *error = name + ":" + std::to_string(lineNo) + ": " + why;
      return false;
    };
    // Checked before the carriage return is removed, so in a CRLF file that byte counts towards
    // the limit.
    if (line.size() > kMaxLineLength) return fail("line longer than " + std::to_string(kMaxLineLength) + " bytes");
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> words;
    std::string why;
    if (!SplitWords(line, &words, &why)) return fail(why);
    if (words.empty()) continue;
    ScriptCommand cmd;
    cmd.Line = lineNo;
    if (!ParseCommand(words, &cmd, &why)) return fail(why);
    // Tested before the push, so exactly kMaxCommands are accepted. Blank and comment lines never
    // get this far and do not count.
    if (commands.size() >= kMaxCommands) return fail("more than " + std::to_string(kMaxCommands) + " commands");
    commands.push_back(std::move(cmd));
  }
  out->Commands_ = std::move(commands);
  return true;
}

bool Script::Load(const std::string& path, Script* out, std::string* error) {
  // Binary mode passes line endings through unchanged, and Parse removes the carriage returns
  // itself.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = path + ": cannot open script";
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  // The path serves as the script's name, so errors read "path:line: reason".
  return Parse(text.str(), path, out, error);
}

}  // namespace emu
