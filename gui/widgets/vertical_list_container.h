// CVerticalListContainer: the vertical list of a setup page (its question
// rows) and of most lists of the screens: its children stack from top to
// bottom inside a clipped viewport; the arrow, page and Home/End keys move
// the focus and scroll the newly focused child into view; the pointer drags
// or flings the content.
#pragma once

#include "gui/widgets/list_container.h"

class CVerticalListContainer : public CListContainer {
 public:
  // Tagged "CVerticalListContainer": the scroll bar under the content view,
  // the list's content view (its height follows its children) with a
  // vertical linear layout.
  explicit CVerticalListContainer(CView* Parent);

  // Up, Down, Page Up, Page Down, Home and End (and 25, End without taking
  // the focus).
  BOOLEAN OnKey(UINT32 Action) override;
  VOID OnEvent(UINT32 Code) override;

 private:
  // The viewport's top and bottom on the screen.
  INT32 ViewportTop();
  INT32 ViewportBottom();
  BOOLEAN Up();
  BOOLEAN Down();
  BOOLEAN PageUp();
  BOOLEAN PageDown();
  BOOLEAN Home();
  BOOLEAN End(BOOLEAN TakeFocus);
  // The first child whose next focusable view starts strictly inside the
  // viewport gets the focus.
  VOID FocusFirstInside();
  VOID KeepFocusedVisible();
};
