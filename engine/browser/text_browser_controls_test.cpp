// The question controls of the text-mode browser driven through the
// harness: keys typed on the platform's keyboard, the platform's screen
// dump read back, the values read from the engine's current values.
#include <cstring>

#include "engine/browser/main_menu_control.h"
#include "engine/browser/one_of_control.h"
#include "engine/browser/testing/text_browser_test_forms.h"
#include "engine/browser/text_statement_control.h"
#include "engine/core/password_encoding.h"
#include "engine/core/password_hash.h"
#include "engine/forms/question_value.h"
#include "engine/forms/variable_slice.h"
#include "uefi/hii/ifr.h"

namespace textbrowsertest {
namespace {

using Bytes = std::vector<uint8_t>;

// Holds a machine with the browser test page open for one test. Tests name a control by its prompt
// and a value by its offset in a variable store, and mostly run in the same order: Set the stored
// bytes, Focus the control, type keys, then compare Get and the drawn row.
class BrowserControls : public ::testing::Test {
 protected:
  void SetUp() override {
    M = std::make_unique<Machine>(Dir.Dir() + "/nvram.vars", true, 80, std::vector<TestForms>{BrowserTestForms()});
    Page = M->PageTitled(u"Browser Test");
    ASSERT_NE(Page, 0u);
    M->Open(Page);
  }
  void TearDown() override { M.reset(); }

  static FRAME_OBJECT* Main() { return PageFrame(TextCurrentPage(), kFrameMain); }
  static std::u16string PromptOf(CONTROL_OBJECT* c) { return ControlPrompt(c); }
  // Takes the first control on the main frame whose prompt matches. A missing page or prompt
  // records a failure and gives null, so a test that goes on to use the pointer asserts it first.
  static CONTROL_OBJECT* Control(const std::u16string& prompt) {
    FRAME_OBJECT* main = Main();
    for (UINT32 i = 0; main != nullptr && i < main->ControlCount; ++i)
      if (PromptOf(main->Controls[i]) == prompt) return main->Controls[i];
    ADD_FAILURE() << "no control " << std::string(prompt.begin(), prompt.end());
    return nullptr;
  }
  // Focuses the control anew (its field selection starts again).
  void Focus(const std::u16string& prompt) {
    FRAME_OBJECT* main = Main();
    CONTROL_OBJECT* current = FrameCurrentControl(main);
    // The old focus must be dropped and the frame's index cleared before the new focus is set.
    // Otherwise asking for the control that is already current would not start it from its first
    // field, and the tests count Tab presses from there.
    if (current != nullptr) current->Methods->SetFocus(current, FALSE);
    main->CurrentControl = kNoCurrentControl;
    // If no prompt matches, the frame is left with no current control, and keys typed afterwards
    // do not reach the one a test meant.
    for (UINT32 i = 0; i < main->ControlCount; ++i)
      if (PromptOf(main->Controls[i]) == prompt) ASSERT_TRUE(FrameFocusControl(main, i));
    ApplicationDraw(M->App());
  }
  // Turns a variable's name into its index in the engine's variable list, which is what the slice
  // calls take. A miss also returns 0, so the recorded failure is what tells it from the first
  // store.
  static UINTN Store(const std::u16string& name) {
    for (UINTN i = 0; i < GetVariableCount(); ++i)
      if (std::u16string((const char16_t*)GetVariableRecord(i)->Name) == name) return i;
    ADD_FAILURE() << "no store";
    return 0;
  }
  // Overwrites as many bytes as the value holds, starting at the offset, so the vector's length
  // must match the question's width. A failed assertion here leaves this helper but not the
  // calling test.
  static void Set(UINTN offset, const Bytes& value, const std::u16string& store = u"TbTest") {
    ASSERT_EQ(WriteVariableSlice(Store(store), offset, value.size(), value.data()), EFI_SUCCESS);
  }
  // Uses EXPECT because an ASSERT cannot stand in a function that returns a value. After a failed
  // read the test still goes on with the buffer.
  static Bytes Get(UINTN offset, UINTN size, const std::u16string& store = u"TbTest") {
    Bytes b(size);
    EXPECT_EQ(ReadVariableSlice(Store(store), offset, size, b.data(), FALSE), EFI_SUCCESS);
    return b;
  }
  // Lays text out as stored: low byte first, zero-filled to the given number of characters, and
  // cut there. "ABC" in 8 characters gives 41 00 42 00 43 00 and ten zero bytes; a text of exactly
  // 8 characters leaves no room for a terminator.
  static Bytes Wide(const std::u16string& text, size_t chars) {
    Bytes b(chars * 2, 0);
    for (size_t i = 0; i < text.size() && i < chars; ++i) {
      b[2 * i] = (uint8_t)text[i];
      b[2 * i + 1] = (uint8_t)(text[i] >> 8);
    }
    return b;
  }
  // The screen row that holds Text, or "".
  std::string RowWith(const std::string& text) {
    for (const std::string& row : M->Screen())
      if (row.find(text) != std::string::npos) return row;
    return "";
  }
  static std::vector<Key> Typed(const std::string& text) {
    std::vector<Key> keys;
    for (char c : text) keys.push_back(Char((char16_t)c));
    return keys;
  }
  // Joins key groups in order. Tests index the watched screens by key position, so adding a key to
  // a group shifts the later screen numbers.
  static std::vector<Key> Join(std::initializer_list<std::vector<Key>> parts) {
    std::vector<Key> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  }

  // Declared before the machine, so it is destroyed after it: the machine's variable file lies in
  // this directory.
  testdir::TestCaseDir Dir;
  std::unique_ptr<Machine> M;
  UINTN Page = 0;
};

TEST_F(BrowserControls, TextWithRefreshCountThreeSucceedsOnEveryThirdTimerAction) {
  CONTROL_OBJECT* shown = Control(u"Refreshing");
  ASSERT_NE(shown, nullptr);
  // Works on a copy, so the new refresh count does not reach the control already on the page.
  CONTROL_RECORD record = shown->ControlData;
  // The count's bits are cleared before 3 is put in. A plain OR would mix it with the count the
  // form gave, and the other flags must survive.
  record.Flags = (record.Flags & ~CONTROL_FLAG_REFRESH_MASK) | (3u << CONTROL_FLAG_REFRESH_SHIFT);
  CONTROL_OBJECT* text = nullptr;
  ASSERT_EQ(gTextStatementMethods.Control.Create(&text), EFI_SUCCESS);
  ASSERT_EQ(text->Methods->Initialize(text, &record), EFI_SUCCESS);
  ACTION_READER tick = {};
  tick.Action.Kind = ACTION_KIND_TIMER;
  tick.Action.Data.Ticks = 1;
  std::string pattern;
  // Nine ticks make three full rounds, which shows that the count starts again after each success
  // and does not merely pass once.
  for (int i = 0; i < 9; ++i) pattern += text->Methods->HandleAction(text, &tick) == EFI_SUCCESS ? 'S' : '-';
  EXPECT_EQ(pattern, "--S--S--S");
  ACTION_READER key = {};
  key.Action.Kind = ACTION_KIND_KEY;
  key.Action.Data.Key.Key.UnicodeChar = u'\r';
  EXPECT_EQ(text->Methods->HandleAction(text, &key), EFI_UNSUPPORTED) << "a text control takes no keys";
  EXPECT_EQ(text->Methods->SetFocus(text, TRUE), EFI_UNSUPPORTED);
  // This control was created by hand and never added to a frame, so the test has to destroy it.
  text->Methods->Destroy(text, TRUE);
}

TEST_F(BrowserControls, HelpFrameScrollsWithKAndMAndStopsAtTheLastLine) {
  Focus(u"Unmatched");
  std::string first = M->ScreenText();
  EXPECT_NE(first.find("one two"), std::string::npos) << first;
  EXPECT_EQ(first.find("LASTWORD"), std::string::npos) << "the long help needs more rows than the frame has";
  // The thirty m keys give screens 0 to 29 and the k gives screen 30. Screen 20 equal to screen 29
  // means the end was reached within 21 presses and the other nine changed nothing.
  std::vector<Key> keys(30, Char(u'm'));
  keys.push_back(Char(u'k'));
  std::vector<std::string> screens = M->TypeAndWatch(keys);
  EXPECT_EQ(screens[0].find("one two"), std::string::npos) << "m scrolls one line down:\n" << screens[0];
  EXPECT_NE(screens[29].find("LASTWORD"), std::string::npos) << "m past the end keeps the last lines:\n" << screens[29];
  EXPECT_EQ(screens[29], screens[20]) << "scrolling stops at the last line";
  EXPECT_NE(screens[30], screens[29]) << "k scrolls back";
  // The main area did not move: the subtitle's keys are only the help's.
  EXPECT_NE(RowWith("Unmatched"), "");
}

TEST_F(BrowserControls, MainMenuShowsMarkersAroundThePartOfTheCurrentPage) {
  // Before and After say whether tabs are cut off to the left or right of the visible part: the
  // first tab has none before it, the last none after it, and a middle one has both.
  struct Case {
    const char16_t* Page;
    bool Before, After;
  } cases[] = {{u"My Favorite", false, true}, {u"Tool", true, true}, {u"Exit", true, false}};
  for (const Case& c : cases) {
    UINTN id = M->PageTitled(c.Page);
    ASSERT_NE(id, 0u);
    M->Open(id);
    FRAME_OBJECT* bar = PageFrame(TextCurrentPage(), kFrameMenuBar);
    ASSERT_NE(bar, nullptr);
    // The width is set after the page is opened, because the bar is taken from the page now
    // current, and before the redraw that lays the tabs out.
    gMainMenuMethods.SetMenuWidth(bar->Controls[0], 26);  // fewer columns than the tabs need
    ApplicationDraw(M->App());
    std::string row = M->Screen()[1];
    EXPECT_EQ(row.find("\u25C4") != std::string::npos, c.Before) << row;
    EXPECT_EQ(row.find("\u25BA") != std::string::npos, c.After) << row;
    std::string title(c.Page, c.Page + std::char_traits<char16_t>::length(c.Page));
    EXPECT_NE(row.find(title), std::string::npos) << row;
  }
}

TEST_F(BrowserControls, SubPageShowsOnlyItsTabAndLeftAndRightDoNothing) {
  UINTN oc = M->PageTitled(u"OC Tweaker");
  ASSERT_NE(oc, 0u);
  M->Open(oc);
  Focus(u"DRAM Configuration");
  M->Type({Enter()});
  UINTN sub = TextCurrentPageIndex();
  // If Enter had not opened the sub page, the later checks on its tab bar would be looking at the
  // top-level page.
  ASSERT_NE(sub, oc);
  EXPECT_NE(M->Screen()[0].find("DRAM Configuration"), std::string::npos) << M->ScreenText();
  std::string bar = M->Screen()[1];
  // Counts how many of the tab titles occur in the bar; each find adds 0 or 1.
  int tabs = 0;
  for (const char* tab : {"My Favorite", "Main", "OC Tweaker", "Advanced", "H/W Monitor", "Tool", "Boot", "Exit"})
    tabs += bar.find(tab) != std::string::npos;
  EXPECT_EQ(tabs, 1) << "only the tab of the top-level page above it: " << bar;
  EXPECT_EQ(bar.find("\u25BA"), std::string::npos) << bar;
  M->Type({Left(), Right()});
  EXPECT_EQ(TextCurrentPageIndex(), sub);
  M->Type({Esc()});
  EXPECT_EQ(TextCurrentPageIndex(), oc) << "Escape goes back to the page it was opened from";
  M->Type({Right()});
  EXPECT_EQ(TextCurrentPageIndex(), M->PageTitled(u"Advanced")) << "a top-level page moves on with Right";
}

TEST_F(BrowserControls, ResetControlAppliesItsDefaultStoreWithoutTheFocus) {
  // 42 differs from the default of 700, so a reset that wrote nothing would be noticed.
  Set(kOffFactory, {0x2A, 0x00});
  CONTROL_OBJECT* reset = Control(u"Reset Values");
  ASSERT_NE(reset, nullptr);
  ASSERT_EQ(reset->Focused, 0);
  ACTION_READER enter = {};
  enter.Action.Kind = ACTION_KIND_KEY;
  enter.Action.Data.Key.Key.UnicodeChar = u'\r';
  // The action goes straight to the control's own handler, past the frame that would normally pass
  // keys to the focused control. 700 is 0x02BC, stored below as BC 02.
  EXPECT_EQ(reset->Methods->HandleAction(reset, &enter), EFI_SUCCESS);
  EXPECT_EQ(Get(kOffFactory, 2), (Bytes{0xBC, 0x02})) << "700 from the Factory store";
  ACTION_READER other = enter;
  other.Action.Data.Key.Key.UnicodeChar = u'+';
  EXPECT_EQ(reset->Methods->HandleAction(reset, &other), EFI_UNSUPPORTED);
}

TEST_F(BrowserControls, OneOfMatchingNoOptionShowsAndStoresTheSmallest) {
  Set(kOffUnmatched, {9});  // neither an option nor (its default 9) any option's value
  // No key is typed here: drawing the page is enough to replace the stored 9 with 3.
  ApplicationDraw(M->App());
  EXPECT_NE(RowWith("Unmatched").find("[Three]"), std::string::npos) << M->ScreenText();
  EXPECT_EQ(Get(kOffUnmatched, 1), Bytes{3});
}

TEST_F(BrowserControls, PlusAndMinusStepThroughTheOptionsAndWriteAtOnce) {
  struct Case {
    uint8_t Start;
    Key Pressed;
    uint8_t Stored;
    // The options run 0, 1, 2 and wrap at both ends: plus on 2 gives 0 and minus on 0 gives 2. No
    // case types Enter, so the stored byte shows that the step itself writes.
    const char* Shown;
  } cases[] = {{2, Char(u'+'), 0, "[Zero]"}, {0, Char(u'-'), 2, "[Two]"}, {0, Char(u'+'), 1, "[One]"}};
  for (const Case& c : cases) {
    Set(kOffWrap, {c.Start});
    Focus(u"Wrapping");
    M->Type({c.Pressed});
    EXPECT_EQ(Get(kOffWrap, 1), Bytes{c.Stored}) << int(c.Start);
    EXPECT_NE(RowWith("Wrapping").find(c.Shown), std::string::npos) << RowWith("Wrapping");
  }
}

TEST_F(BrowserControls, OrderedListMovesEntriesAndEscapeStillCommits) {
  // The selection travels with the entry it moves. In the last case two Downs select 3 in {1, 2,
  // 3}; the first plus gives {1, 3, 2} and the second {3, 1, 2}, which works only if 3 is still
  // selected after the first move.
  struct Case {
    std::vector<Key> Keys;
    Bytes Order;
  } cases[] = {
      {{Enter(), Char(u'+'), Esc()}, {1, 2, 3}},              // the first entry moved up: nothing moves
      {{Enter(), Char(u'-'), Esc()}, {2, 1, 3}},              // down one place, closed with Escape
      {{Enter(), Down(), Down(), Char(u'-'), Enter()}, {1, 2, 3}},  // the last stays last
      {{Enter(), Down(), Down(), Char(u'+'), Char(u'+'), Enter()}, {3, 1, 2}},
  };
  for (const Case& c : cases) {
    // The order is stored anew for each case, since the case before may have changed it.
    Set(kOffOrder, {1, 2, 3});
    Focus(u"Order");
    ((ONE_OF_CONTROL*)Control(u"Order"))->Selected = 0;  // the list opens on the entry chosen last
    M->Type(c.Keys);
    EXPECT_EQ(Get(kOffOrder, 3), c.Order);
    EXPECT_EQ(Control(u"Order")->Editing, 0) << "the list is closed";
  }
  // A closed list has room for one entry on its row, so a stored order beginning with 2 is drawn
  // as [Two].
  Set(kOffOrder, {2, 3, 1});
  ApplicationDraw(M->App());
  EXPECT_NE(RowWith("Order").find("[Two]"), std::string::npos) << "the first entry of the stored order";
}

TEST_F(BrowserControls, StringShorterThanItsMinimumIsRefusedAndKeepsTheOldText) {
  Set(kOffName, Wide(u"ABC", 8));
  Focus(u"Name");
  std::string box;
  // Key 0 opens the entry, keys 1 to 3 delete ABC, key 4 submits the empty text and key 5 closes
  // the message. The box is therefore read after key 4, before it disappears.
  M->Type({Enter(), Backspace(), Backspace(), Backspace(), Enter(), Enter()},
          [&](size_t i) {
            if (i == 4) box = M->ScreenText();
          });
  EXPECT_NE(box.find("Invalid Input Range"), std::string::npos) << box;
  EXPECT_EQ(Get(kOffName, 16), Wide(u"ABC", 8));
  EXPECT_NE(RowWith("Name").find("ABC"), std::string::npos);
}

TEST_F(BrowserControls, StringEntryTakesNoMoreThanTheMaximum) {
  Set(kOffName, Wide(u"", 8));
  Focus(u"Name");
  // Eleven letters are typed into a field of eight. I, J and K are dropped and the earlier letters
  // stay; the result fills all 16 bytes with no terminator.
  M->Type(Join({{Enter()}, Typed("ABCDEFGHIJK"), {Enter()}}));
  EXPECT_EQ(Get(kOffName, 16), Wide(u"ABCDEFGH", 8));
}

TEST_F(BrowserControls, ClearingASetPasswordAsksToClearAndNeedsNoConfirmation) {
  // The stored password is upper case while the test types "old", so the match depends on the
  // entry being upper-cased before it is compared. 20 characters make the 40 bytes passed on as
  // the size.
  Bytes plain = Wide(u"OLD", 20);
  CHAR16* encoded = PasswordCopyEncoded((CHAR16*)plain.data(), 40);
  ASSERT_NE(encoded, nullptr);
  Set(0, Bytes((uint8_t*)encoded, (uint8_t*)encoded + 40), u"VIRERIDivev");
  // The encoded copy comes from the pool and belongs to the caller; its bytes must be copied into
  // the store before it is freed.
  PoolFree(encoded);
  Focus(u"Administrator");
  // Key 0 opens the box, 1 to 3 type the current password and 4 submits it. Key 5 submits an empty
  // new password, which brings up the question, and key 6 answers it.
  std::vector<std::string> screens =
      M->TypeAndWatch(Join({{Enter()}, Typed("old"), {Enter()}, {Enter()}, {Enter()}}));
  EXPECT_NE(screens[0].find("Enter Current Password"), std::string::npos) << screens[0];
  EXPECT_NE(screens[4].find("Create New Password"), std::string::npos) << screens[4];
  EXPECT_NE(screens[5].find("Clear Old Password. Continue?"), std::string::npos) << screens[5];
  for (const std::string& s : screens) EXPECT_EQ(s.find("Confirm New Password"), std::string::npos) << s;
  // The search is case-sensitive, so the "Old" in the box's own wording does not count as a drawn
  // password.
  for (const std::string& s : screens) EXPECT_EQ(s.find("OLD"), std::string::npos) << "no password is drawn";
  EXPECT_EQ(Get(0, 40, u"VIRERIDivev"), Bytes(40, 0)) << "the password is cleared";
}

TEST_F(BrowserControls, WrongCurrentPasswordChangesNothing) {
  // This question's value is kept as plain characters in the case given, so it can be set without
  // the encoding the administrator password needs.
  Set(kOffSecret, Wide(u"pw", 8));
  Focus(u"Secret");
  std::string box;
  // Keys 1 and 2 are the wrong password and key 3 submits it, so the message is on the screen at
  // index 3; the last Enter closes it.
  M->Type(Join({{Enter()}, Typed("px"), {Enter()}, {Enter()}}), [&](size_t i) {
    if (i == 3) box = M->ScreenText();
  });
  EXPECT_NE(box.find("Invalid Password"), std::string::npos) << box;
  EXPECT_EQ(Get(kOffSecret, 16), Wide(u"pw", 8));
}

TEST_F(BrowserControls, NewPasswordNeedsAMatchingConfirmationWithinTheLimits) {
  struct Case {
    std::string New, Confirm;
    std::u16string Stored;
    const char* Message;
  } cases[] = {
      {"abc", "abc", u"abc", nullptr},
      {"abc", "abd", u"", "Invalid Password"},
      {"a", "", u"", "Invalid Input Range"},  // below the minimum of 2: no confirmation asked
  };
  for (const Case& c : cases) {
    // With an empty stored password the box starts with the new one and does not ask for a current
    // one.
    Set(kOffSecret, Wide(u"", 8));
    Focus(u"Secret");
    std::vector<Key> keys = Join({{Enter()}, Typed(c.New), {Enter()}});
    // Confirmation keys are sent just where a confirmation box is expected. After "a" the minimum
    // is already missed, and further typing would go to the message instead.
    if (c.Message == nullptr || std::string(c.Message) == "Invalid Password") keys = Join({keys, Typed(c.Confirm), {Enter()}});
    keys.push_back(Enter());  // closes a message
    std::vector<std::string> screens = M->TypeAndWatch(keys);
    EXPECT_EQ(Get(kOffSecret, 16), Wide(c.Stored, 8)) << c.New << "/" << c.Confirm;
    // The last key closes the message, so it is read one screen earlier. For "abc" and "abd" there
    // are ten keys and the message is on screen 8; for "a" there are four and it is on screen 2.
    if (c.Message != nullptr) EXPECT_NE(screens[keys.size() - 2].find(c.Message), std::string::npos) << screens[keys.size() - 2];
  }
}

TEST_F(BrowserControls, DrivePasswordVariableNeverAsksToClearTheOldPassword) {
  Set(16, Wide(u"ABC", 32), u"IDESecDev");
  Focus(u"Drive User");
  // Current (upper-cased), an empty new one, its confirmation, then the
  // drive service's answer (no drive is shown here).
  std::vector<std::string> screens =
      M->TypeAndWatch(Join({{Enter()}, Typed("abc"), {Enter()}, {Enter()}, {Enter()}, {Enter()}}));
  // Keys 0 to 4 open the box and enter the current password. Key 5 submits an empty new one: for
  // the administrator password this led to the clear question, here to a confirmation.
  EXPECT_NE(screens[4].find("Create New Password"), std::string::npos) << screens[4];
  EXPECT_NE(screens[5].find("Confirm New Password"), std::string::npos) << "an empty entry is confirmed:\n" << screens[5];
  for (const std::string& s : screens) EXPECT_EQ(s.find("Clear Old Password"), std::string::npos) << s;
}

TEST_F(BrowserControls, NumericsShowAndStepWithinTheirRange) {
  // Small is one signed byte from -10 (F6) to 10 (0A), and stepping stops at either end instead of
  // wrapping. Big is 64 bits wide with a step of 1000: 3000000000 is 0xB2D05E00 and becomes
  // 0xB2D061E8. Minus steps down when no entry is open but is a sign within one, so the -7 case
  // first types and deletes a 1 to open the entry.
  struct Case {
    const char16_t* Prompt;
    UINTN Offset;
    Bytes Start;
    std::vector<Key> Keys;
    Bytes Stored;
    const char* Shown;
  } cases[] = {
      {u"Small", kOffSmall, {0xF6}, {}, {0xF6}, "-10"},
      {u"Small", kOffSmall, {0x0A}, {Char(u'+')}, {0x0A}, "10"},           // at the maximum
      {u"Small", kOffSmall, {0xF6}, {Char(u'-')}, {0xF6}, "-10"},          // at the minimum
      {u"Small", kOffSmall, {0xFF}, {Char(u'+')}, {0x00}, "0"},
      {u"Small", kOffSmall, {0x00}, {Char(u'-')}, {0xFF}, "-1"},             // a step down
      {u"Small", kOffSmall, {0x00}, {Char(u'1'), Backspace(), Char(u'-'), Char(u'7'), Enter()}, {0xF9}, "-7"},
      {u"Small", kOffSmall, {0x00}, {Char(u'1'), Char(u'1'), Enter(), Enter()}, {0x00}, "0"},  // 11: refused
      {u"Big", kOffBig, {0x00, 0x5E, 0xD0, 0xB2, 0, 0, 0, 0}, {}, {0x00, 0x5E, 0xD0, 0xB2, 0, 0, 0, 0}, "3000000000"},
      {u"Big", kOffBig, {0x00, 0x5E, 0xD0, 0xB2, 0, 0, 0, 0}, {Char(u'+')}, {0xE8, 0x61, 0xD0, 0xB2, 0, 0, 0, 0},
       "3000001000"},
  };
  for (const Case& c : cases) {
    // Names the case in failures raised inside Set and Focus too, which do not know which row of
    // the table they serve.
    SCOPED_TRACE(c.Shown);
    Set(c.Offset, c.Start);
    Focus(c.Prompt);
    if (!c.Keys.empty()) M->Type(c.Keys);
    ApplicationDraw(M->App());
    EXPECT_EQ(Get(c.Offset, c.Start.size()), c.Stored) << c.Shown;
    std::string row = RowWith(std::string(c.Prompt, c.Prompt + std::char_traits<char16_t>::length(c.Prompt)));
    // The leading space keeps "10" from matching within "-10".
    EXPECT_NE(row.find(std::string(" ") + c.Shown), std::string::npos) << row;
  }
}

TEST_F(BrowserControls, ArrowsCommitATypedNumberAndKeepThePage) {
  struct Case {
    Key Arrow;
    uint8_t Stored;
  } cases[] = {{Left(), 5}, {Right(), 6}, {Down(), 7}};
  // Each arrow gets its own digit, and zero is stored before it, so a value left by the case
  // before cannot pass for this one's.
  uint8_t digit = 5;
  for (const Case& c : cases) {
    Set(kOffSmall, {0});
    Focus(u"Small");
    M->Type({Char((char16_t)(u'0' + digit++)), c.Arrow});
    EXPECT_EQ(Get(kOffSmall, 1), Bytes{c.Stored});
    EXPECT_EQ(TextCurrentPageIndex(), Page) << "a tab switch never drops the entry";
  }
}

TEST_F(BrowserControls, TypingOneTwoThreeIntoTheMinuteShowsTwentyThree) {
  Set(kOffClock, {10, 45, 30});
  Focus(u"Clock");
  // Tab moves from the hour to the minute. The digits then build 1 and 12, and 123 is no minute,
  // so the last two digits, 23, remain. Screen 3 is the one after the 3 and before Enter.
  std::vector<std::string> screens = M->TypeAndWatch({Tab(), Char(u'1'), Char(u'2'), Char(u'3'), Enter()});
  std::string shown;
  for (const std::string& line : std::vector<std::string>{screens[3]})
    if (line.find("[10:23:30]") != std::string::npos) shown = "[10:23:30]";
  EXPECT_EQ(shown, "[10:23:30]") << screens[3];
  EXPECT_EQ(Get(kOffClock, 3), (Bytes{10, 23, 30})) << "Enter writes the typed minute";
}

// The date in the test store: year (u16), month, day.
Bytes DateBytes(uint16_t year, uint8_t month, uint8_t day) { return {uint8_t(year), uint8_t(year >> 8), month, day}; }

TEST_F(BrowserControls, DateFieldsWrapAndKeepTheDayWithinItsMonth) {
  struct Case {
    Bytes Start;
    // The number is also how many Tabs reach the field, because a newly focused date starts at the
    // month. It follows the order on the screen, not the stored order of year, month, day.
    int Field;  // 0 month, 1 day, 2 year
    Key Pressed;
    Bytes Result;
  } cases[] = {
      {DateBytes(2023, 3, 1), 1, Char(u'-'), DateBytes(2023, 3, 31)},   // day 1 wraps to the month's last day
      {DateBytes(2023, 1, 31), 1, Char(u'+'), DateBytes(2023, 1, 1)},   // the last day wraps to 1
      {DateBytes(2023, 2, 28), 1, Char(u'+'), DateBytes(2023, 2, 1)},
      {DateBytes(2024, 2, 28), 1, Char(u'+'), DateBytes(2024, 2, 29)},
      {DateBytes(2023, 1, 31), 0, Char(u'+'), DateBytes(2023, 2, 28)},  // never 31 February
      {DateBytes(2023, 12, 15), 0, Char(u'+'), DateBytes(2023, 1, 15)},
      {DateBytes(2024, 2, 29), 2, Char(u'-'), DateBytes(2023, 2, 28)},
      {DateBytes(9999, 6, 1), 2, Char(u'+'), DateBytes(1900, 6, 1)},    // the clock's years
      {DateBytes(1900, 6, 1), 2, Char(u'-'), DateBytes(9999, 6, 1)},
  };
  for (const Case& c : cases) {
    Set(kOffDay, c.Start);
    Focus(u"Day");
    // Parentheses are needed here: they make a vector of Field copies of Tab, none for the month.
    std::vector<Key> keys(c.Field, Tab());
    keys.push_back(c.Pressed);
    M->Type(keys);
    // Each field wraps by itself: December plus one gives January of the same year. When the month
    // or year changes, a day that no longer exists drops to the month's last, so 31 January
    // becomes 28 February in 2023.
    EXPECT_EQ(Get(kOffDay, 4), c.Result) << c.Field << " " << int(c.Start[3]) << "/" << int(c.Start[2]);
  }
}

TEST_F(BrowserControls, TypedDayBeyondTheMonthIsNotWritten) {
  Set(kOffDay, DateBytes(2023, 2, 10));
  Focus(u"Day");
  M->Type({Tab(), Char(u'3'), Char(u'1'), Enter()});
  EXPECT_EQ(Get(kOffDay, 4), DateBytes(2023, 2, 10)) << "31 February is never stored";
  M->Type({Char(u'2'), Char(u'0'), Char(u'2'), Char(u'4'), Enter()});  // the year field now
  // The day is still 10, so the refused 31 was not kept aside and written along with the new year.
  EXPECT_EQ(Get(kOffDay, 4), DateBytes(2024, 2, 10));
}

// The main page's date and time live in the real-time clock.
class ClockPage : public ::testing::Test {
 protected:
  void SetUp() override {
    M = std::make_unique<Machine>(Dir.Dir() + "/nvram.vars", true, 100);
    UINTN main = M->PageTitled(u"Main");
    ASSERT_NE(main, 0u);
    M->Open(main);
  }
  // Fields not given here, the seconds among them, are set to zero.
  void SetClock(uint16_t year, uint8_t month, uint8_t day, uint8_t hour, uint8_t minute) {
    EFI_TIME t = {};
    t.Year = year;
    t.Month = month;
    t.Day = day;
    t.Hour = hour;
    t.Minute = minute;
    ASSERT_EQ(M->Platform().rt()->SetTime(&t), EFI_SUCCESS);
  }
  EFI_TIME Clock() {
    EFI_TIME t = {};
    EXPECT_EQ(M->Platform().rt()->GetTime(&t, nullptr), EFI_SUCCESS);
    return t;
  }
  // Does not drop an earlier focus as the other fixture's Focus does; the tests here call it once,
  // on a page just opened.
  void FocusPrompt(const std::u16string& prompt) {
    FRAME_OBJECT* main = PageFrame(TextCurrentPage(), kFrameMain);
    for (UINT32 i = 0; i < main->ControlCount; ++i)
      if (ControlPrompt(main->Controls[i]) == prompt) ASSERT_TRUE(FrameFocusControl(main, i));
    ApplicationDraw(M->App());
  }
  testdir::TestCaseDir Dir;
  std::unique_ptr<Machine> M;
};

TEST_F(ClockPage, YearDownFromTheTwentyNinthOfFebruaryGivesTheTwentyEighth) {
  SetClock(2024, 2, 29, 12, 0);
  FocusPrompt(u"System Date");
  // Two Tabs pass the month and the day to reach the year. The minus takes effect without Enter,
  // and the result is read from the platform's clock, not from a variable.
  M->Type({Tab(), Tab(), Char(u'-')});
  EFI_TIME t = Clock();
  EXPECT_EQ(t.Year, 2023);
  EXPECT_EQ(t.Month, 2);
  EXPECT_EQ(t.Day, 28);
}

TEST_F(ClockPage, HourPlusAtTwentyThreeGivesZeroWithoutChangingTheDate) {
  SetClock(2026, 3, 15, 23, 30);
  FocusPrompt(u"System Time");
  // The hour is the first field of the time, so no Tab is needed.
  std::vector<std::string> screens = M->TypeAndWatch({Char(u'+')});
  EFI_TIME t = Clock();
  EXPECT_EQ(t.Hour, 0);
  EXPECT_EQ(t.Minute, 30);
  EXPECT_EQ(t.Day, 15);
  EXPECT_EQ(t.Month, 3);
  EXPECT_EQ(t.Year, 2026);
  // The text stops before the seconds, so the check does not depend on them.
  EXPECT_NE(screens[0].find("[00:30:"), std::string::npos) << screens[0];
  EXPECT_NE(screens[0].find("03/15/2026"), std::string::npos) << screens[0];
}

}  // namespace
}  // namespace textbrowsertest
