// CSlidingPageContainer: the page container at the root of a dialog or
// popup: the focus always circles inside it.
#pragma once

#include "gui/widgets/page_container.h"

class CSlidingPageContainer : public CPageContainer {
 public:
  explicit CSlidingPageContainer(CView* Parent) : CPageContainer(Parent) {}

  // Left and Up search backward, Right, Down and Tab forward, each wrapping
  // once round the children; focus-in as in the searching modes; every
  // other event is ignored.
  VOID OnEvent(UINT32 Code) override;
};
