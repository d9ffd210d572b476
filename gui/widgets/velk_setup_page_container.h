// CVelkSetupPageContainer: the page container of the Advanced-mode frame:
// Left and Right go to its tab bar (its first child that is a horizontal
// list), and when the focus enters one of its pages it reports which
// control now has the focus (code 30).
#pragma once

#include "gui/widgets/page_container.h"

class CVelkSetupPageContainer : public CPageContainer {
 public:
  // Tagged "CVelkSetupPageContainer".
  explicit CVelkSetupPageContainer(CView* Parent);

  // Keys are not used by the frame itself.
  BOOLEAN OnKey(UINT32 Action) override;
  VOID OnEvent(UINT32 Code) override;

 private:
  CView* FindTabBar();
  VOID ReportFocusedControl();
};
