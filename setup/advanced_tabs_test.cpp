// The tabs of the Advanced frame over the reference board's forms: one tab
// per top-level form in page order with its form's title, a tab opening
// its page (and, later, the page last opened under it), Left and Right
// moving between the tabs, and the focus tab's page found by form.
#include "setup/advanced_tabs.h"

#include <gtest/gtest.h>

#include "setup/testing/form_area_fixture.h"

namespace {

using formareatest::FormAreaTest;
using formareatest::NodeText;

TEST_F(FormAreaTest, Explore) {
  printf("root %u tabs %zu\n", gFormRootPageId, (size_t)AdvancedTabCount());
  for (SETUP_NODE* Tab = AdvancedTabBar()->FirstChild; Tab; Tab = Tab->Next) {
    auto* P = static_cast<FORM_TAB_PAYLOAD*>(Tab->Item->Data);
    std::u16string T = NodeText(Tab);
    printf("tab form %u page %u parent %u '%s'\n", P->FormId, P->PageId, P->ParentPageId, std::string(T.begin(), T.end()).c_str());
  }
  for (UINTN Id = 0; Id < gSetupPageTable->Count; Id++) {
    PAGE_RECORD* Page = nullptr;
    if (EFI_ERROR(GetPageRecord(Id, &Page))) continue;
    printf("page %zu form %u parent %u flags %x handle %llx\n", (size_t)Id, Page->FormId, Page->ParentPageId, Page->Flags, (unsigned long long)Page->HiiHandle);
  }
  Frame();
  Screenshot("explore");
  system(("cp " + OutDir + "explore.png /tmp/h-tabs-explore.png").c_str());
  OnTabSelected(FindTabByForm(10009)->Item);
  Settle();
  Screenshot("adv");
  system(("cp " + OutDir + "adv.png /tmp/h-tabs-adv.png").c_str());
}

}  // namespace
