// Tests of the board's POST popup request file.
#include "emu/board_post_popups.h"

#include <gtest/gtest.h>

namespace emu {
namespace {

// Feeds request text to ParsePostPopups and checks both outcomes. The first test parses one text
// holding every popup kind it covers and compares the resulting fields; the second runs a table of
// bad lines and compares the exact error. Nothing is shared between the tests, so each builds its
// own output vector and error string.
TEST(BoardPostPopupsTest, ParsesEveryPopup) {
  std::vector<PostPopupRequest> r;
  std::string error;
  ASSERT_TRUE(ParsePostPopups("# comment\n"
                              "message \"Title\" \"Text \\\"quoted\\\"\" 0x13\n"
                              "\n"
                              "message-ex \"T\" \"M\" \"L\" 4 4 buttons 0x38 57 hotkeys F1 ESC   # trailing\n"
                              "progress \"T\" \"M\" \"L\" 10 50 100\n"
                              "info \"T\" \"M\" 3\n"
                              "menu \"T\" \"H\" item \"A\" callback item \"B\" disabled key F3 separator item \"C\" kind 3 key y\n"
                              "entry \"T\" field \"Name\" 8 letters text \"Jo\" field \"PIN\" 4 digits password\n",
                              "popups", &r, &error))
      << error;
  ASSERT_EQ(r.size(), 6u);
  EXPECT_EQ(r[0].Kind, PostPopupKind::Message);
  EXPECT_EQ(r[0].Text, "Text \"quoted\"");
  EXPECT_EQ(r[0].Type, 0x13u);
  // Comment lines count: the message stands on the second line of the text, after "# comment", so
  // its Line is 2.
  EXPECT_EQ(r[0].Line, 2);
  // Hex and decimal numbers mix freely in one list.
  EXPECT_EQ(r[1].Buttons, (std::vector<uint16_t>{0x38, 57}));
  ASSERT_EQ(r[1].HotKeys.size(), 2u);
  EXPECT_EQ(r[1].HotKeys[0].Key.ScanCode, 0x0B);
  EXPECT_EQ(r[1].BoxKind, 4);
  EXPECT_EQ(r[2].Percents, (std::vector<uint64_t>{10, 50, 100}));
  EXPECT_EQ(r[3].Seconds, 3u);
  ASSERT_EQ(r[4].Items.size(), 4u);
  EXPECT_TRUE(r[4].Items[0].Callback);
  // No kind is written for item B; "disabled" alone gives it Kind 1.
  EXPECT_EQ(r[4].Items[1].Kind, 1);
  EXPECT_TRUE(r[4].Items[1].HasKey);
  EXPECT_TRUE(r[4].Items[2].Separator);
  // The separator takes an index of its own, which puts item C at 3 rather than 2.
  EXPECT_EQ(r[4].Items[3].Kind, 3);
  EXPECT_EQ(r[4].Items[3].Key.Key.UnicodeChar, u'y');
  ASSERT_EQ(r[5].Fields.size(), 2u);
  EXPECT_EQ(r[5].Fields[0].Initial, "Jo");
  EXPECT_EQ(r[5].Fields[0].Class, 2);
  EXPECT_TRUE(r[5].Fields[1].Password);
  EXPECT_EQ(r[5].Fields[1].MaxLength, 4);
}

TEST(BoardPostPopupsTest, RefusesBadLinesWithTheirNumber) {
  struct Case {
    const char* Text;
    const char* Error;
  } cases[] = {
      {"popup \"T\"\n", "popups:1: unknown popup 'popup'"},
      {"message \"T\" \"M\"\n", "popups:1: a number expected"},
      {"message \"T\" \"M\" 256\n", "popups:1: a number up to 255 expected"},
      {"\nmessage \"T\n", "popups:2: unterminated text"},
      {"message T \"M\" 1\n", "popups:1: a quoted text expected"},
      {"message \"T\" \"M\" 1 extra\n", "popups:1: unexpected 'extra'"},
      {"menu \"T\" \"H\"\n", "popups:1: 1 to 200 items expected"},
      {"menu \"T\" \"H\" item \"A\" key NOKEY\n", "popups:1: a key name expected"},
      {"entry \"T\" field \"N\" 300 any\n", "popups:1: a number up to 255 expected"},
      {"entry \"T\" field \"N\" 4 hex\n", "popups:1: a character class expected"},
      {"message-ex \"T\" \"M\" \"L\" 0 4 colours\n", "popups:1: buttons or hotkeys expected"},
      {"info \"T\" \"M\" -1\n", "popups:1: a number up to 3600 expected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    // One element is put in beforehand, so a parser that cleared or appended before failing would
    // change the size.
    std::vector<PostPopupRequest> r(1);
    std::string error;
    EXPECT_FALSE(ParsePostPopups(c.Text, "popups", &r, &error));
    EXPECT_EQ(error, c.Error);
    EXPECT_EQ(r.size(), 1u) << "left as it was";
  }
}

}  // namespace
}  // namespace emu
