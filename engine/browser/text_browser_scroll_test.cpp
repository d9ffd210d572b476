// The main frame of a page with more controls than its rows: the visible
// window follows the focus, page up and down and home and end move it, and
// a scroll bar stands in the frame's last column.
#include <string>

#include "engine/browser/testing/text_browser_fixture.h"

namespace textbrowsertest {
namespace {

constexpr EFI_GUID kLongFormsGuid = {0x5D2E8A61, 0x7F1B, 0x4A2C, {0x8B, 0x38, 0x52, 0xE9, 0x1D, 0x7F, 0x64, 0xC5}};
constexpr int kRows = 40;

// A page of kRows checkboxes, "Row 1" to "Row 40".
TestForms LongForms() {
  TestForms f;
  f.Name = "long_forms";
  f.Guid = kLongFormsGuid;
  std::string vfr =
      "#define LONG_GUID {0x5D2E8A61, 0x7F1B, 0x4A2C, {0x8B, 0x38, 0x52, 0xE9, 0x1D, 0x7F, 0x64, 0xC5}}\n"
      "typedef struct { UINT8 Row[" + std::to_string(kRows) + "]; } LONG_DATA;\n"
      "formset guid = LONG_GUID, title = STRING_TOKEN(STR_LONG_TITLE), help = STRING_TOKEN(STR_LONG_HELP),\n"
      "  varstore LONG_DATA, varid = 1, name = LongList, guid = LONG_GUID;\n"
      "  form formid = 1, title = STRING_TOKEN(STR_LONG_TITLE);\n";
  std::string uni = "#langdef en-US \"English\"\n#string STR_LONG_TITLE #language en-US \"Long List\"\n"
                    "#string STR_LONG_HELP #language en-US \"Long help\"\n";
  for (int i = 1; i <= kRows; ++i) {
    std::string id = "STR_ROW_" + std::to_string(i);
    vfr += "    checkbox varid = LongList.Row[" + std::to_string(i - 1) + "], prompt = STRING_TOKEN(" + id +
           "), help = STRING_TOKEN(STR_LONG_HELP), endcheckbox;\n";
    uni += "#string " + id + " #language en-US \"Row " + std::to_string(i) + "\"\n";
  }
  vfr += "  endform;\nendformset;\n";
  f.Vfr = vfr;
  f.Uni = uni;
  return f;
}

std::string Focused() {
  CONTROL_OBJECT* c = FrameCurrentControl(PageFrame(TextCurrentPage(), kFrameMain));
  std::u16string p = ControlPrompt(c);
  return std::string(p.begin(), p.end());
}

// The rows of the main frame that show "Row N", as the numbers.
std::vector<int> ShownRows(Machine& m) {
  std::vector<int> rows;
  for (const std::string& line : m.Screen()) {
    size_t at = line.find("Row ");
    if (at != std::string::npos && at < 10) rows.push_back(std::stoi(line.substr(at + 4)));
  }
  return rows;
}

TEST(TextBrowserScrolling, TheWindowFollowsTheFocusAndPagesMoveIt) {
  struct Case {
    UINTN Columns;
    int Visible;  // the main frame's rows less one
  } cases[] = {{80, 19}, {100, 25}};
  for (const Case& c : cases) {
    testdir::TestCaseDir dir;
    Machine m(dir.Dir() + "/nvram.vars", true, c.Columns, {LongForms()});
    UINTN page = m.PageTitled(u"Long List");
    ASSERT_NE(page, 0u);
    m.Open(page);
    std::vector<int> shown = ShownRows(m);
    ASSERT_EQ((int)shown.size(), c.Visible) << m.ScreenText();
    EXPECT_EQ(shown.front(), 1);
    const FRAME_LAYOUT_ENTRY* layout = FrameLayoutEntry(gCurrentLayoutTable, kFrameMain);
    const std::string top = m.Screen()[layout->Top];
    EXPECT_NE(top.find("\u25B2"), std::string::npos) << "a scroll bar while rows are hidden: " << top;

    m.Type(std::vector<Key>(c.Visible, Down()));
    EXPECT_EQ(Focused(), "Row " + std::to_string(c.Visible + 1));
    shown = ShownRows(m);
    EXPECT_EQ(shown.back(), c.Visible + 1) << "the focus is always shown";
    EXPECT_EQ(shown.front(), 2);

    m.Type({{SCAN_END, 0}});
    shown = ShownRows(m);
    EXPECT_EQ(shown.back(), kRows) << m.ScreenText();
    m.Type({{SCAN_HOME, 0}});
    shown = ShownRows(m);
    EXPECT_EQ(shown.front(), 1) << m.ScreenText();
    EXPECT_EQ(Focused(), "Row 1");
    m.Type({{SCAN_PAGE_DOWN, 0}});
    shown = ShownRows(m);
    EXPECT_GT(shown.front(), 1);
    EXPECT_EQ(Focused(), "Row " + std::to_string(shown.front())) << "the first row of the window takes the focus";
    m.Type({{SCAN_PAGE_UP, 0}});
    EXPECT_EQ(ShownRows(m).front(), 1);
  }
}

}  // namespace
}  // namespace textbrowsertest
