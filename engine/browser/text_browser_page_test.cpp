// The text-mode browser over the reference board's main page.
#include "engine/browser/testing/text_browser_fixture.h"

namespace textbrowsertest {
namespace {

TEST(TextBrowserPage, Explore) {
  testdir::TestCaseDir dir;
  Machine m(dir.Dir() + "/nvram.vars", true, 80);
  UINTN main = m.PageTitled(u"Main");
  ASSERT_NE(main, 0u);
  m.Open(main);
  std::cout << m.ScreenText();
  m.Type({Down(), Down(), Right()});
  std::cout << m.ScreenText();
}

}  // namespace
}  // namespace textbrowsertest
