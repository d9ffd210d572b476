// Tests of script parsing (commands, keys, errors with line numbers) and of
// the runner's timing against a simulated platform clock.
#include "emu/console/script.h"

#include <gtest/gtest.h>

#include <map>

#include "emu/console/script_runner.h"

namespace emu {
namespace {

// Parses script texts and checks the resulting commands, keystrokes and error messages, then plays
// scripts through ScriptRunner on a simulated clock. MustParse supplies the scripts for both
// halves; the label "t" it passes to Script::Parse is the name that opens messages such as "t:2:
// ...". For the runner tests, FakeTarget queues timers by due time and RunUntil moves the clock in
// fixed steps, firing what has come due. Each target call appends a line with the current
// millisecond to Log, which the tests compare with the expected sequence. A failed parse here
// marks the test as failed but still returns the script, so callers carry on.
Script MustParse(const std::string& text) {
  Script s;
  std::string error;
  EXPECT_TRUE(Script::Parse(text, "t", &s, &error)) << error;
  return s;
}

// Named keys and modifiers match in any letter case ("f12", "Down", "RShift"), while a single
// character keeps its case: "y" and "Y" give different characters. A modifier without a side means
// the left one, and a modifier alone is a keystroke with scan code and character both 0. In
// "ctrl++" the first plus separates and the second is the key.
TEST(ScriptTest, KeyNamesTable) {
  const UINT32 V = EFI_SHIFT_STATE_VALID;
  struct Case {
    const char* Name;
    UINT16 Scan;
    CHAR16 Char;
    UINT32 Shift;
  } cases[] = {
      {"F2", SCAN_F2, 0, V},
      {"f12", SCAN_F12, 0, V},
      {"F1", SCAN_F1, 0, V},
      {"DEL", SCAN_DELETE, 0, V},
      {"ENTER", 0, CHAR_CARRIAGE_RETURN, V},
      {"esc", SCAN_ESC, 0, V},
      {"UP", SCAN_UP, 0, V},
      {"Down", SCAN_DOWN, 0, V},
      {"LEFT", SCAN_LEFT, 0, V},
      {"RIGHT", SCAN_RIGHT, 0, V},
      {"TAB", 0, CHAR_TAB, V},
      {"BACKSPACE", 0, CHAR_BACKSPACE, V},
      {"PGUP", SCAN_PAGE_UP, 0, V},
      {"PGDN", SCAN_PAGE_DOWN, 0, V},
      {"HOME", SCAN_HOME, 0, V},
      {"END", SCAN_END, 0, V},
      {"INS", SCAN_INSERT, 0, V},
      {"SPACE", 0, u' ', V},
      {"y", 0, u'y', V},
      {"Y", 0, u'Y', V},
      {"+", 0, u'+', V},
      {"ctrl+x", 0, u'x', V | EFI_LEFT_CONTROL_PRESSED},
      {"ctrl++", 0, u'+', V | EFI_LEFT_CONTROL_PRESSED},
      {"alt+F4", SCAN_F4, 0, V | EFI_LEFT_ALT_PRESSED},
      {"shift+TAB", 0, CHAR_TAB, V | EFI_LEFT_SHIFT_PRESSED},
      {"CTRL+ALT+DEL", SCAN_DELETE, 0, V | EFI_LEFT_CONTROL_PRESSED | EFI_LEFT_ALT_PRESSED},
      {"shift", 0, 0, V | EFI_LEFT_SHIFT_PRESSED},
      {"RShift", 0, 0, V | EFI_RIGHT_SHIFT_PRESSED},
      {"ctrl", 0, 0, V | EFI_LEFT_CONTROL_PRESSED},
      {"ralt", 0, 0, V | EFI_RIGHT_ALT_PRESSED},
      {"ctrl+shift", 0, 0, V | EFI_LEFT_CONTROL_PRESSED | EFI_LEFT_SHIFT_PRESSED},
  };
  for (const Case& c : cases) {
    // Zeroed for each case, so a field that KeyFromName leaves unset cannot pass on the value of
    // the case before.
    EFI_KEY_DATA k{};
    ASSERT_TRUE(Script::KeyFromName(c.Name, &k)) << c.Name;
    EXPECT_EQ(k.Key.ScanCode, c.Scan) << c.Name;
    EXPECT_EQ(k.Key.UnicodeChar, c.Char) << c.Name;
    EXPECT_EQ(k.KeyState.KeyShiftState, c.Shift) << c.Name;
  }
  EFI_KEY_DATA k;
  // F0 and F13 lie just outside F1..F12, "ctrl+" has a modifier and separator but no key, and "xy"
  // is neither a name nor a single character.
  for (const char* bad : {"F0", "F13", "meta+x", "xy", "", "ctrl+", "\x01", "shiftt", "meta"})
    EXPECT_FALSE(Script::KeyFromName(bad, &k)) << bad;
}

TEST(ScriptTest, ParsesEveryCommand) {
  Script s = MustParse(
      "# a comment\n"
      "\n"
      "key F2   # enter setup\n"
      "type \"a \\\"b\\\" #\\n\"\n"
      "wait 500\n"
      "screenshot shots/main.png\n"
      "pointer move 10 20\n"
      "pointer down\n"
      "pointer up right\n"
      "pointer click 5 6 right\n"
      "dump screen\n"
      "stop\r\n");
  const auto& c = s.Commands();
  // An ASSERT, because the indexed checks below would read past the end of a shorter list.
  ASSERT_EQ(c.size(), 10u);
  EXPECT_EQ(c[0].Op, ScriptOp::Key);
  EXPECT_EQ(c[0].Line, 3);
  EXPECT_EQ(c[0].Keys[0].Key.ScanCode, SCAN_F2);
  EXPECT_EQ(c[1].Op, ScriptOp::Type);
  std::u16string typed;
  for (const auto& k : c[1].Keys) typed += k.Key.UnicodeChar;
  // Inside quotes a # is text rather than the start of a comment, and the escape \n is typed as a
  // carriage return, the character the ENTER key sends.
  EXPECT_EQ(typed, u"a \"b\" #\r");
  EXPECT_EQ(c[2].Op, ScriptOp::Wait);
  EXPECT_EQ(c[2].WaitMs, 500u);
  EXPECT_EQ(c[3].Op, ScriptOp::Screenshot);
  EXPECT_EQ(c[3].Path, "shots/main.png");
  EXPECT_EQ(c[4].Op, ScriptOp::PointerMove);
  EXPECT_EQ(c[4].X, 10);
  EXPECT_EQ(c[4].Y, 20);
  EXPECT_EQ(c[5].Op, ScriptOp::PointerDown);
  // "pointer down" names no button, so the left one is the default.
  EXPECT_EQ(c[5].Button, PointerButton::Left);
  EXPECT_EQ(c[6].Op, ScriptOp::PointerUp);
  EXPECT_EQ(c[6].Button, PointerButton::Right);
  EXPECT_EQ(c[7].Op, ScriptOp::PointerClick);
  EXPECT_EQ(c[7].X, 5);
  EXPECT_EQ(c[7].Button, PointerButton::Right);
  EXPECT_EQ(c[8].Op, ScriptOp::DumpScreen);
  EXPECT_EQ(c[9].Op, ScriptOp::Stop);
  EXPECT_EQ(c[9].Line, 12);
}

// Platform commands stay as word lists, with the command and action words in lower case: "HII
// Remove" becomes "hii", "remove". Numbers are range-checked but kept as text. The sensor lines
// use the limits of both ranges: 4294967295 for an unsigned 32-bit ID, -2147483648 and 2147483647
// for a signed 32-bit value.
TEST(ScriptTest, PlatformCommandsKeepTheirWords) {
  Script s = MustParse(
      "hii add probe.hii\nHII Remove probe.hii\nhii sendform none\nhii browser-edit a_b-c.hii 1 42\n"
      "sensor 897 950\nSensor 4294967295 -2147483648\nsensor 0 2147483647\n");
  const auto& c = s.Commands();
  ASSERT_EQ(c.size(), 7u);
  for (const ScriptCommand& cmd : c) EXPECT_EQ(cmd.Op, ScriptOp::Platform);
  EXPECT_EQ(c[0].Args, (std::vector<std::string>{"hii", "add", "probe.hii"}));
  EXPECT_EQ(c[1].Args, (std::vector<std::string>{"hii", "remove", "probe.hii"}));
  EXPECT_EQ(c[2].Args, (std::vector<std::string>{"hii", "sendform", "none"}));
  EXPECT_EQ(c[3].Args, (std::vector<std::string>{"hii", "browser-edit", "a_b-c.hii", "1", "42"}));
  EXPECT_EQ(c[4].Args, (std::vector<std::string>{"sensor", "897", "950"}));
  EXPECT_EQ(c[5].Args, (std::vector<std::string>{"sensor", "4294967295", "-2147483648"}));
  EXPECT_EQ(c[6].Args, (std::vector<std::string>{"sensor", "0", "2147483647"}));
}

TEST(ScriptTest, TypesUtf8Text) {
  Script s = MustParse("type \"\xC3\xA9\xE4\xB8\xAD\\t\"");
  // Keystrokes are counted per character, not per byte: C3 A9 is U+00E9, E4 B8 AD is U+4E2D, and
  // the escape \t adds the third.
  ASSERT_EQ(s.Commands()[0].Keys.size(), 3u);
  EXPECT_EQ(s.Commands()[0].Keys[0].Key.UnicodeChar, 0x00E9);
  EXPECT_EQ(s.Commands()[0].Keys[1].Key.UnicodeChar, 0x4E2D);
  EXPECT_EQ(s.Commands()[0].Keys[2].Key.UnicodeChar, CHAR_TAB);
}

// Compares whole messages, so a change of wording in the parser has to be made here too. Several
// cases sit one step past a limit: 86400001 ms, 4294967296 as an ID, and 2147483648 and
// -2147483649 as values.
TEST(ScriptTest, ErrorsNameTheLine) {
  struct Case {
    const char* Text;
    const char* Error;
  } cases[] = {
      {"key F2\nfrobnicate 3\n", "t:2: unknown command 'frobnicate'"},
      {"key F99", "t:1: unknown key 'F99'"},
      {"key", "t:1: key takes 1 argument"},
      {"key F2 F3", "t:1: key takes 1 argument"},
      {"type hello", "t:1: expected a \"quoted string\""},
      {"type \"open", "t:1: unterminated string"},
      {"type \"\\q\"", "t:1: unknown escape \\q"},
      {"type \"\xF0\x9F\x98\x80\"", "t:1: characters beyond plane 0 cannot be typed"},
      {"wait", "t:1: wait takes 1 argument"},
      {"wait -5", "t:1: wait needs milliseconds in 0..86400000"},
      {"wait 86400001", "t:1: wait needs milliseconds in 0..86400000"},
      {"wait 12ms", "t:1: wait needs milliseconds in 0..86400000"},
      {"\n\nscreenshot /etc/x.png", "t:3: screenshot needs a relative path without '..'"},
      {"screenshot a/../../x.png", "t:1: screenshot needs a relative path without '..'"},
      {"pointer", "t:1: pointer needs move, down, up or click"},
      {"pointer jump", "t:1: unknown pointer action 'jump'"},
      {"pointer move 1", "t:1: expected pointer move X Y with X, Y in 0..65535"},
      {"pointer move 1 2 3", "t:1: too many arguments"},
      {"pointer click 1 99999", "t:1: expected pointer click X Y with X, Y in 0..65535"},
      {"pointer down middle", "t:1: pointer button must be left or right, not 'middle'"},
      {"dump", "t:1: expected 'dump screen'"},
      {"hii", "t:1: expected hii add NAME, hii remove NAME, hii sendform NAME or hii browser-edit NAME OFFSET VALUE"},
      {"hii publish x", "t:1: expected hii add NAME, hii remove NAME, hii sendform NAME or hii browser-edit NAME OFFSET VALUE"},
      {"hii add", "t:1: expected hii add NAME, hii remove NAME, hii sendform NAME or hii browser-edit NAME OFFSET VALUE"},
      {"hii add a b", "t:1: expected hii add NAME, hii remove NAME, hii sendform NAME or hii browser-edit NAME OFFSET VALUE"},
      {"hii add ../x", "t:1: a form driver's name is letters, digits, '_', '-' and '.'"},
      {"hii remove \"x\"", "t:1: a form driver's name is letters, digits, '_', '-' and '.'"},
      {"hii browser-edit x 1", "t:1: expected hii add NAME, hii remove NAME, hii sendform NAME or hii browser-edit NAME OFFSET VALUE"},
      {"hii browser-edit x 70000 1", "t:1: hii browser-edit needs OFFSET 0..65535 and VALUE 0..255"},
      {"hii browser-edit x 1 256", "t:1: hii browser-edit needs OFFSET 0..65535 and VALUE 0..255"},
      {"sensor 897", "t:1: expected sensor ID VALUE (ID 0..4294967295, VALUE a signed 32-bit reading)"},
      {"sensor 897 950 1", "t:1: expected sensor ID VALUE (ID 0..4294967295, VALUE a signed 32-bit reading)"},
      {"sensor 4294967296 1", "t:1: expected sensor ID VALUE (ID 0..4294967295, VALUE a signed 32-bit reading)"},
      {"sensor -1 1", "t:1: expected sensor ID VALUE (ID 0..4294967295, VALUE a signed 32-bit reading)"},
      {"sensor 897 2147483648", "t:1: expected sensor ID VALUE (ID 0..4294967295, VALUE a signed 32-bit reading)"},
      {"sensor 897 -2147483649", "t:1: expected sensor ID VALUE (ID 0..4294967295, VALUE a signed 32-bit reading)"},
      {"sensor 897 -", "t:1: expected sensor ID VALUE (ID 0..4294967295, VALUE a signed 32-bit reading)"},
      {"sensor 897 9.5", "t:1: expected sensor ID VALUE (ID 0..4294967295, VALUE a signed 32-bit reading)"},
      {"sensor 0x381 950", "t:1: expected sensor ID VALUE (ID 0..4294967295, VALUE a signed 32-bit reading)"},
      {"stop now", "t:1: stop takes 0 arguments"},
  };
  for (const Case& c : cases) {
    // Starts each case from a script with one command, so the size check below can tell an
    // untouched script from one that a failed parse cleared or partly filled.
    Script s = MustParse("key ESC");
    std::string error;
    EXPECT_FALSE(Script::Parse(c.Text, "t", &s, &error)) << c.Text;
    EXPECT_EQ(error, c.Error) << c.Text;
    EXPECT_EQ(s.Commands().size(), 1u) << "a failed parse leaves the script as it was";
  }
  std::string error;
  Script s;
  // The 5000 bytes would also be an unknown command; the expected message shows that the length
  // limit is reported instead.
  EXPECT_FALSE(Script::Parse(std::string(5000, 'k'), "t", &s, &error));
  EXPECT_EQ(error, "t:1: line longer than 4096 bytes");
  EXPECT_FALSE(Script::Load("/nonexistent/dir/script.txt", &s, &error));
  EXPECT_NE(error.find("cannot open script"), std::string::npos);
}

// A platform clock and host-timer queue like the core's, for the runner.
class FakeTarget : public ScriptTarget {
 public:
  uint64_t NowNs() override { return Now; }
  // The key pairs the due time with a rising id, so the map's first entry is the earliest timer,
  // and timers due at the same time keep the order in which they were scheduled. Ids start at 0,
  // so 0 is a real id and cannot stand for "no timer".
  uint64_t Schedule(uint64_t atNs, std::function<void()> fn) override {
    Timers.emplace(std::make_pair(atNs, Seq), fn);
    return Seq++;
  }
  // The id is the second half of the key, so the map cannot look it up directly and is scanned. An
  // id that has already fired or was never given out changes nothing.
  void Cancel(uint64_t id) override {
    for (auto it = Timers.begin(); it != Timers.end(); ++it)
      if (it->first.second == id) {
        Timers.erase(it);
        return;
      }
  }
  void ScriptKey(const EFI_KEY_DATA& k) override {
    // Whole milliseconds, rounded down: a key at 5.3 ms is logged under 5. Scan code and character
    // are written as numbers, so F2 reads "key12/0" and the letter a "key0/97".
    Log.push_back(std::to_string(Now / 1000000) + ":key" + std::to_string(k.Key.ScanCode) + "/" +
                  std::to_string(k.Key.UnicodeChar));
  }
  void ScriptScreenshot(const std::string& p) override { Log.push_back(std::to_string(Now / 1000000) + ":shot " + p); }
  void ScriptPointerMove(int32_t x, int32_t y) override {
    Log.push_back(std::to_string(Now / 1000000) + ":move " + std::to_string(x) + "," + std::to_string(y));
  }
  void ScriptPointerButton(PointerButton b, bool down) override {
    Log.push_back(std::to_string(Now / 1000000) + (down ? ":down" : ":up") + (b == PointerButton::Left ? "L" : "R"));
  }
  void ScriptDumpScreen() override { Log.push_back(std::to_string(Now / 1000000) + ":dump"); }
  void ScriptPlatform(const std::vector<std::string>& args) override {
    std::string line = std::to_string(Now / 1000000) + ":";
    // Each word brings its own leading space, giving "5: hii add p.hii".
    for (const std::string& a : args) line += " " + a;
    Log.push_back(line);
  }
  void ScriptStop() override {
    Log.push_back(std::to_string(Now / 1000000) + ":stop");
    // Ends RunUntil before its next step; timers already due in the current step still fire.
    Stopped = true;
  }
  // Advances time in steps like platform calls do, firing due timers late
  // by up to one step.
  void RunUntil(uint64_t endNs, uint64_t stepNs) {
    // The end is tested before the step, so the clock can pass it: 100 ms in steps of 7 ms ends at
    // 105 ms.
    while (Now < endNs && !Stopped) {
      Now += stepNs;
      // The front is read afresh on each pass, so a timer that a callback schedules for a time
      // already reached fires within the same step.
      while (!Timers.empty() && Timers.begin()->first.first <= Now) {
        // Copied and erased before the call, because the callback may schedule or cancel timers;
        // afterwards the first entry might be another timer.
        auto fn = Timers.begin()->second;
        Timers.erase(Timers.begin());
        fn();
      }
    }
  }
  uint64_t Now = 0;
  uint64_t Seq = 0;
  bool Stopped = false;
  std::multimap<std::pair<uint64_t, uint64_t>, std::function<void()>> Timers;
  std::vector<std::string> Log;
};

TEST(ScriptRunnerTest, CommandsRunAtTheirPlatformTimes) {
  // Declared before the runner and so destroyed after it, which matters because the runner's
  // destructor may still call Cancel on the target.
  FakeTarget t;
  t.Now = 5000000;  // the script starts at 5 ms
  ScriptRunner r(t, MustParse("key F2\nwait 100\ntype \"ab\"\npointer click 3 4\nwait 250\n"
                              "screenshot s.png\ndump screen\nwait 0\nkey ESC\nstop\nkey F10\n"));
  r.Start();
  // Steps below 1 ms hide the lateness in the log. The commands after "wait 100" are planned for
  // 105 ms and fire at 105.2 ms, which is still logged as 105.
  t.RunUntil(2000000000, 300000);  // 0.3 ms steps
  std::vector<std::string> want = {"5:key12/0", "105:key0/97", "105:key0/98", "105:move 3,4", "105:downL",
                                   "105:upL",   "355:shot s.png", "355:dump", "355:key23/0", "355:stop"};
  EXPECT_EQ(t.Log, want);
  // The runner counts as done although "key F10" after the stop never ran, and it leaves no timer
  // behind.
  EXPECT_TRUE(r.Done());
  EXPECT_TRUE(t.Timers.empty());
}

TEST(ScriptRunnerTest, WaitsAddUpFromPlannedTimesNotFromLateTimers) {
  FakeTarget t;
  ScriptRunner r(t, MustParse("wait 10\nkey a\nwait 10\nkey b\nwait 10\nkey c\n"));
  r.Start();
  // Timers fire up to 7 ms late; the planned times 10, 20, 30 still hold as
  // the basis of the next command.
  t.RunUntil(100000000, 7000000);
  // Steps of 7 ms reach the planned 10, 20 and 30 ms at 14, 21 and 35. Were each wait added to the
  // late firing time instead, b would come at 28 and c at 42.
  std::vector<std::string> want = {"14:key0/97", "21:key0/98", "35:key0/99"};
  EXPECT_EQ(t.Log, want);
}

TEST(ScriptRunnerTest, DestroyingARunnerCancelsItsTimer) {
  FakeTarget t;
  {
    ScriptRunner r(t, MustParse("key a\nwait 50\nkey b\n"));
    r.Start();
    t.RunUntil(10000000, 1000000);
    // "key a" has run by 10 ms; the one timer left is for "key b", planned at 50 ms.
    EXPECT_EQ(t.Timers.size(), 1u);
  }
  EXPECT_TRUE(t.Timers.empty());
  // Runs well past 50 ms to show that "key b" is not sent once the runner is gone; a timer left in
  // the queue would call into a destroyed object.
  t.RunUntil(100000000, 1000000);
  EXPECT_EQ(t.Log.size(), 1u);
}

TEST(ScriptRunnerTest, PlatformCommandsRunAtTheirTimes) {
  FakeTarget t;
  ScriptRunner r(t, MustParse("wait 5\nhii add p.hii\n"));
  r.Start();
  t.RunUntil(20000000, 1000000);
  EXPECT_EQ(t.Log, (std::vector<std::string>{"5: hii add p.hii"}));
}

// A comment alone parses to zero commands, so the runner is done from the start and must not leave
// a timer with nothing to run.
TEST(ScriptRunnerTest, EmptyScriptSchedulesNothing) {
  FakeTarget t;
  ScriptRunner r(t, MustParse("# nothing\n"));
  r.Start();
  EXPECT_TRUE(r.Done());
  EXPECT_TRUE(t.Timers.empty());
}

}  // namespace
}  // namespace emu
