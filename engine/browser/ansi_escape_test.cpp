// Tests of the ANSI colour-sequence parser.
#include "engine/browser/ansi_escape.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The rows meet both sides of the index limit: "[1;2;3;44m" after ESC has its 'm' at index 10 and
// is accepted, while "[1;22;33;44m" has it at 12 and gives 0 with the outputs kept.
TEST(AnsiEscapeTest, ParsesTheSequencesAtTheStart) {
  struct Case {
    const char* Name;
    std::u16string Text;
    UINTN Result;
    UINT8 First, Second, Last;  // 99: left as it was
  } cases[] = {
      {"brightness, foreground, background", u"\x1b[1;37;44mText", 9, 1, 37, 44},
      {"no parameters", u"\x1b[m", 2, 99, 99, 99},
      {"one number", u"\x1b[31m", 4, 99, 99, 31},
      {"two numbers", u"\x1b[1;32m", 6, 1, 99, 32},
      {"further separators are ignored", u"\x1b[1;2;3;4m", 9, 1, 2, 4},
      {"an empty number is 255", u"\x1b[;5m", 4, 255, 99, 5},
      {"eight-bit arithmetic", u"\x1b[300m", 5, 99, 99, 44},
      {"the m at index 10", u"\x1b[1;2;3;44m", 10, 1, 2, 44},
      {"the m after index 10", u"\x1b[1;22;33;44m", 0, 99, 99, 99},
      {"no m before the end", u"\x1b[1;2", 0, 99, 99, 99},
      {"no bracket", u"\x1b(1m", 0, 99, 99, 99},
      {"no escape", u"[1;2m", 0, 99, 99, 99},
      {"empty", u"", 0, 99, 99, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // No row expects 99 as a parsed number, so an output that still holds it was not written.
    UINT8 first = 99, second = 99, last = 99;
    EXPECT_EQ(AnsiEscapeParse((const CHAR16*)c.Text.c_str(), &first, &second, &last), c.Result);
    EXPECT_EQ(first, c.First);
    EXPECT_EQ(second, c.Second);
    EXPECT_EQ(last, c.Last);
  }
  // Null text gives 0 before an output pointer is looked at.
  EXPECT_EQ(AnsiEscapeParse(nullptr, nullptr, nullptr, nullptr), 0u);
}

TEST(AnsiEscapeTest, NeverReadsPastAShortText) {
  // The text ends right after the bracket: a read past it would find the
  // 'm' of the next buffer in memory.
  CHAR16 text[12] = {0x1B, u'[', 0, u'm', u'm', u'm', u'm', u'm', u'm', u'm', u'm', u'm'};
  // The terminator at index 2 stops the search at once, so first must still hold 7 although an 'm'
  // follows in the array.
  UINT8 first = 7;
  EXPECT_EQ(AnsiEscapeParse(text, &first, nullptr, nullptr), 0u);
  EXPECT_EQ(first, 7);
}

}  // namespace
