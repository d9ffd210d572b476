// The POST popups on the power-on screen of the reference board: the
// board's popup driver (--post-popups) calls each popup slot of the POST
// manager once the POST flow runs; scripted keys answer them and the
// record holds each answer ("post_popup") and what the screen showed.
#include <fstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/e2e/emu_run.h"

namespace {

// Drives the POST popups from a request file and a key script, then checks the answers and the
// screens they left. RunPopups writes the requests, runs the emulator to its end and sorts the
// record into answers and screen dumps, both in the order they happened. The tests index these
// lists, so each "dump screen" in a script gives the next entry of Screens. Waits between keys let
// the box react before the next key or dump; changing one can move a dump to another state of the
// box.
struct PopupRun {
  e2e::EmuRun Run;
  std::vector<std::string> Answers;  // "post_popup" records
  std::vector<std::string> Screens;  // "screen_text" records
};

// Stored variables are switched off with --no-nvram, and the request file is closed before the run
// starts. The whole run is kept as well, for its output and for other events such as menu
// callbacks.
PopupRun RunPopups(const std::string& name, const std::string& popups, const std::string& script) {
  std::string dir = e2e::MakeScratchDir(name);
  std::ofstream(dir + "/popups.txt") << popups;
  PopupRun r;
  r.Run = e2e::RunEmu(dir, script, {"--no-nvram", "--post-popups", dir + "/popups.txt"});
  r.Answers = r.Run.Events("post_popup");
  r.Screens = r.Run.Events("screen_text");
  return r;
}

// The dump keeps each screen row as a string of its own, so the text looked for must lie within
// one row.
bool Shows(const std::string& Screen, const std::string& Text) { return Screen.find(Text) != std::string::npos; }

TEST(PostPopupsTest, MessageBoxAnsweredNo) {
  PopupRun r = RunPopups("message_no", "message \"Drive check\" \"Continue the boot?\" 3\n",
                         "wait 2000\ndump screen\nkey RIGHT\nwait 300\nkey ENTER\nwait 500\ndump screen\nstop\n");
  ASSERT_EQ(r.Answers.size(), 1u) << r.Run.Output;
  EXPECT_EQ(e2e::JsonField(r.Answers[0], "kind"), "message");
  EXPECT_EQ(e2e::JsonField(r.Answers[0], "status"), "0");
  // Buttons count from zero: Yes is 0 and has the focus at first, so one Right moves to No, which
  // is 1.
  EXPECT_EQ(e2e::JsonField(r.Answers[0], "button"), "1") << "Right then Enter chose No";
  ASSERT_EQ(r.Screens.size(), 2u);
  EXPECT_TRUE(Shows(r.Screens[0], "Drive check") && Shows(r.Screens[0], "Continue the boot?"));
  EXPECT_TRUE(Shows(r.Screens[0], "Yes    No"));
  EXPECT_FALSE(Shows(r.Screens[1], "Continue the boot?")) << "the screen under the box is back";
  EXPECT_TRUE(Shows(r.Screens[1], "Press DEL or F2 to enter Setup"));
}

TEST(PostPopupsTest, MessageBoxWithHotKeysEndsOnlyAtOne) {
  // "a" and Enter are sent before the dump and F5 after it, so the dump shows whether ordinary
  // keys, Enter included, closed the box.
  PopupRun r = RunPopups("message_ex_hot_key",
                         "message-ex \"Update\" \"Flash the new image?\" \"F1 help  F5 flash\" 4 0 hotkeys F1 F5\n",
                         "wait 2000\nkey a\nwait 200\nkey ENTER\nwait 200\ndump screen\nkey F5\nwait 500\nstop\n");
  ASSERT_EQ(r.Answers.size(), 1u) << r.Run.Output;
  EXPECT_EQ(e2e::JsonField(r.Answers[0], "status"), "0");
  // The record prints the UEFI scan code in decimal: F5 is 0x0F, so 15.
  EXPECT_EQ(e2e::JsonField(r.Answers[0], "hot_key_scan"), "15") << "F5 ended the box";
  EXPECT_EQ(e2e::JsonField(r.Answers[0], "button"), "238") << "no button was chosen";
  ASSERT_EQ(r.Screens.size(), 1u);
  EXPECT_TRUE(Shows(r.Screens[0], "Flash the new image?")) << "other keys leave the box open";
  EXPECT_TRUE(Shows(r.Screens[0], "F1 help  F5 flash")) << "the legend in the bottom border";
}

TEST(PostPopupsTest, MenuItemWithCallbackKeepsTheMenuOpen) {
  // Rows count from zero and include the separator: First is 0, Second 1, the separator 2, Third 3
  // and Fourth 4. The first Down goes to 1, where Enter runs the callback and gives no answer. The
  // next Down passes 2 and 3 and lands on 4, where Enter ends the menu.
  PopupRun r = RunPopups(
      "menu_callback",
      "menu \"Boot menu\" \"Choose a device\" item \"First device\" item \"Second device\" callback separator "
      "item \"Third device\" disabled item \"Fourth device\"\n",
      "wait 2000\nkey DOWN\nwait 300\nkey ENTER\nwait 500\ndump screen\nkey DOWN\nwait 300\nkey ENTER\nwait 500\n"
      "dump screen\nstop\n");
  std::vector<std::string> callbacks = r.Run.Events("post_menu_callback");
  ASSERT_EQ(callbacks.size(), 1u) << r.Run.Output;
  EXPECT_EQ(e2e::JsonField(callbacks[0], "item"), "1");
  // Enter was pressed twice, but just the second press gives an answer; the first shows up as the
  // callback record.
  ASSERT_EQ(r.Answers.size(), 1u);
  EXPECT_EQ(e2e::JsonField(r.Answers[0], "status"), "0");
  EXPECT_EQ(e2e::JsonField(r.Answers[0], "selection"), "4") << "Down skipped the separator and the disabled row";
  ASSERT_EQ(r.Screens.size(), 2u);
  EXPECT_TRUE(Shows(r.Screens[0], "Boot menu") && Shows(r.Screens[0], "Second device") &&
              Shows(r.Screens[0], "Choose a device"))
      << "the menu stays open after the callback";
  EXPECT_FALSE(Shows(r.Screens[1], "Boot menu"));
}

TEST(PostPopupsTest, EntryFormFilledAndAccepted) {
  PopupRun r = RunPopups(
      "entry_form", "entry \"Identity\" field \"Name\" 4 letters text \"Jo\" field \"PIN\" 4 digits password\n",
      // "a" and "b" fill the name to its four letters, "c" and "7" are
      // refused; in the PIN field "x" is refused.
      "wait 2000\nkey a\nwait 200\nkey 7\nwait 200\nkey b\nwait 200\nkey c\nwait 200\nkey TAB\nwait 200\n"
      "key 1\nwait 200\nkey x\nwait 200\nkey 2\nwait 200\ndump screen\nkey ENTER\nwait 500\ndump screen\nstop\n");
  ASSERT_EQ(r.Answers.size(), 1u) << r.Run.Output;
  EXPECT_EQ(e2e::JsonField(r.Answers[0], "kind"), "entry");
  EXPECT_EQ(e2e::JsonField(r.Answers[0], "status"), "0");
  // "Jo" takes "a" and "b" and becomes "Joab". The fields are joined by a bar, and the password
  // field is masked in the record too, two stars for 1 and 2.
  EXPECT_EQ(e2e::JsonField(r.Answers[0], "texts"), "Joab|**");
  ASSERT_EQ(r.Screens.size(), 2u);
  // A field is drawn at its full length: two stars and two blanks for the four places of the PIN.
  EXPECT_TRUE(Shows(r.Screens[0], "Identity") && Shows(r.Screens[0], "[Joab]") && Shows(r.Screens[0], "[**  ]"))
      << "the PIN shows masked";
  EXPECT_FALSE(Shows(r.Screens[0], "[12"));
  EXPECT_FALSE(Shows(r.Screens[1], "Identity"));
}

TEST(PostPopupsTest, EntryFormEscaped) {
  PopupRun r = RunPopups("entry_escaped", "entry \"Identity\" field \"Name\" 8 any text \"Jo\"\n",
                         "wait 2000\nkey a\nwait 200\nkey ESC\nwait 500\nstop\n");
  ASSERT_EQ(r.Answers.size(), 1u) << r.Run.Output;
  // EFI_ABORTED is the error bit plus 21 (0x15). The record holds the status as a decimal number,
  // so the expected value is turned into decimal text as well.
  EXPECT_EQ(e2e::JsonField(r.Answers[0], "status"), std::to_string(0x8000000000000015ull)) << "EFI_ABORTED";
  // "a" was typed before Escape, so an edit made directly in the buffer would have left "Joa".
  EXPECT_EQ(e2e::JsonField(r.Answers[0], "texts"), "Jo") << "the caller's buffer is left alone";
}

TEST(PostPopupsTest, ProgressBoxAdvances) {
  // The dumps fall at about 1.5, 2.5, 3.5 and 5 seconds. The first three sit midway between the
  // one-second steps, so a small delay doesn't show the wrong percentage; the last comes after the
  // box has closed.
  PopupRun r = RunPopups("progress", "progress \"Update\" \"Writing the image\" \"Please wait\" 37 70 100\n",
                         // The box opens as POST starts and moves on once a second.
                         "wait 1500\ndump screen\nwait 1000\ndump screen\nwait 1000\ndump screen\nwait 1500\n"
                         "dump screen\nstop\n");
  // Three percentages give five answers, because the box also answers outside its steps; the
  // record for 37 is therefore at index 1, not 0.
  ASSERT_EQ(r.Answers.size(), 5u) << r.Run.Output;
  EXPECT_EQ(e2e::JsonField(r.Answers[1], "percent"), "37");
  for (const std::string& a : r.Answers) EXPECT_EQ(e2e::JsonField(a, "status"), "0") << a;
  ASSERT_EQ(r.Screens.size(), 4u);
  EXPECT_TRUE(Shows(r.Screens[0], "37%") && Shows(r.Screens[0], "Please wait"));
  EXPECT_TRUE(Shows(r.Screens[1], "70%"));
  EXPECT_TRUE(Shows(r.Screens[2], "100%"));
  // Counts the full-block characters of the bar. Moving on by one byte is enough, as the later
  // bytes of a UTF-8 character can't match its first. Just growth is compared, so the bar's width
  // may change.
  auto blocks = [](const std::string& s) {
    size_t n = 0;
    for (size_t at = s.find("\u2588"); at != std::string::npos; at = s.find("\u2588", at + 1)) ++n;
    return n;
  };
  EXPECT_LT(blocks(r.Screens[0]), blocks(r.Screens[1]));
  EXPECT_LT(blocks(r.Screens[1]), blocks(r.Screens[2]));
  EXPECT_FALSE(Shows(r.Screens[3], "Writing the image")) << "closed";
}

TEST(PostPopupsTest, InformationBoxClosesOnItsTimer) {
  // No key is sent, so nothing but the timer can close the box. The dumps at about 1.5 and 4
  // seconds lie on either side of its end.
  PopupRun r = RunPopups("info_timer", "info \"Notice\" \"The board is ready\" 2\n",
                         "wait 1500\ndump screen\nwait 2500\ndump screen\nstop\n");
  ASSERT_EQ(r.Answers.size(), 1u) << r.Run.Output;
  EXPECT_EQ(e2e::JsonField(r.Answers[0], "status"), "0");
  EXPECT_EQ(e2e::JsonField(r.Answers[0], "timer"), "true");
  ASSERT_EQ(r.Screens.size(), 2u);
  EXPECT_TRUE(Shows(r.Screens[0], "The board is ready"));
  EXPECT_FALSE(Shows(r.Screens[1], "The board is ready")) << "closed after two seconds";
  EXPECT_TRUE(Shows(r.Screens[1], "Press DEL or F2 to enter Setup"));
}

TEST(PostPopupsTest, ABadRequestFileEndsTheRun) {
  // The menu has a title and a help text but no item, which is below the lower limit of one.
  PopupRun r = RunPopups("bad_request", "menu \"Title\" \"Help\"\n", "stop\n");
  EXPECT_NE(r.Run.Output.find("1 to 200 items expected"), std::string::npos) << r.Run.Output;
  EXPECT_TRUE(r.Answers.empty());
}

}  // namespace
