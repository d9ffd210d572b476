// Tests of the popup base's line handling: the widest line and the line
// count of a text, and the lines cut out of a text in place.
#include "engine/browser/popup_base.h"

#include <string>
#include <vector>

#include "engine/browser/testing/popup_test_fixture.h"

namespace {

using namespace popuptest;

// Checks that PopupWidestLine and PopupCutLine agree on line ends: CR, LF and CR LF each close one
// line, and a break at the end of the text opens no further one. The first is tested with a table
// of texts, the second by walking one text to its terminator.
class PopupBaseTest : public PopupTest {};

TEST_F(PopupBaseTest, WidestLineEndsLinesAtCrLfAndCrLf) {
  struct Case {
    const char* Name;
    const CHAR16* Text;
    UINTN Widest;
    UINTN Lines;
  } cases[] = {
      {"no text", nullptr, 0, 0},
      {"an empty text", u"", 0, 0},
      {"one line", u"abc", 3, 1},
      {"CR LF", u"ab\r\ncdef", 4, 2},
      {"LF and a lone CR", u"ab\ncdef\rg", 4, 3},
      {"a break at the end adds no line", u"abc\r\n", 3, 1},
      {"an empty line between breaks", u"a\r\n\r\nbc", 2, 3},
      {"an empty last line before the end", u"a\r\n\r\n", 1, 2},
      {"only a break", u"\n", 0, 1},
      {"LF CR is two breaks", u"a\n\rb", 1, 3},
      {"colour escapes take no columns", u"\x1b[31mab\r\nc", 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Starting at 99 shows that the count is written even when it is 0.
    UINTN lines = 99;
    EXPECT_EQ(PopupWidestLine(c.Text, &lines), c.Widest);
    EXPECT_EQ(lines, c.Lines);
  }
}

TEST_F(PopupBaseTest, CutLineSplitsATextInPlace) {
  std::u16string text = u"one\r\ntwo\nthree\rfour";
  std::vector<std::u16string> lines;
  CHAR16* line = text.data();
  // The guard ends the loop should PopupCutLine stop advancing, so a failure cannot hang the test.
  for (int guard = 0; *line != 0 && guard < 10; ++guard) {
    CHAR16* next = PopupCutLine(line);
    lines.emplace_back(line);
    line = next;
  }
  EXPECT_EQ(lines, (std::vector<std::u16string>{u"one", u"two", u"three", u"four"}));
  EXPECT_EQ(line, text.data() + text.size()) << "the last line ends at the end of the text";
  CHAR16 empty[] = u"";
  EXPECT_EQ(PopupCutLine(empty), empty);
}

}  // namespace
