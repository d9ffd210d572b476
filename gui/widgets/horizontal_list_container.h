// CHorizontalListContainer: the tab bars and button bars: its children run
// from left to right inside a clipped viewport; Left and Right move the
// focus (wrapping round unless told to stop at the ends) and scroll the
// newly focused child into view, and can activate it as it gets the focus.
#pragma once

#include "gui/widgets/list_container.h"

class CHorizontalListContainer : public CListContainer {
 public:
  // Tagged "CHorizontalListContainer": the scroll bar, the list content
  // (its size follows its children) with a horizontal linear layout.
  explicit CHorizontalListContainer(CView* Parent);

  // Left and Right (Up and Down alike), Home and End.
  BOOLEAN OnKey(UINT32 Action) override;
  VOID OnEvent(UINT32 Code) override;
  // The base tags, then 388 (activate on focus), 400 (stop at the ends),
  // 346 and 347.
  VOID SetProperties(PROPERTY_ENTRY* List) override;

  BOOLEAN ActivateOnFocus = FALSE;
  BOOLEAN StopAtEnds = FALSE;

 private:
  BOOLEAN Step(BOOLEAN Forward);
  INT32 ViewportLeft();
  INT32 ViewportRight();
};
