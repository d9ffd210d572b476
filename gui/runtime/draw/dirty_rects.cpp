// CDirtyRectList: joining overlapping areas, appending disjoint ones and the
// collapse to the whole screen when the list is full.
#include "gui/runtime/draw/dirty_rects.h"

// Keeps a bounded set of disjoint repaint areas. Add cuts an area to the screen, joins it to the
// first entry it meets and lets AbsorbOverlaps follow up the growth, or else appends it. Count
// limits what Get returns, so old slots behind it stay hidden.
GUI_RECT CDirtyRectList::Get(UINT32 Index) const {
  if (Index >= Count) {
    return GUI_RECT{0, 0, 0, 0};
  }
  return Rects[Index];
}

VOID CDirtyRectList::CollapseTo(const GUI_RECT& Screen) {
  Rects[0] = Screen;
  Count = 1;
}

VOID CDirtyRectList::AbsorbOverlaps(UINT32 Into) {
  BOOLEAN Grew = TRUE;
  // A grown entry can reach one the scan has already passed, so passes repeat until one joins
  // nothing.
  while (Grew) {
    Grew = FALSE;
    for (UINT32 Index = 0; Index < Count; Index++) {
      if (Index != Into && Rects[Index].Intersects(Rects[Into])) {
        Rects[Into] = GuiRectUnion(Rects[Into], Rects[Index]);
        Rects[Index] = GUI_RECT{0, 0, 0, 0};
        Grew = TRUE;
      }
    }
  }
}

BOOLEAN CDirtyRectList::Add(const GUI_RECT& Area, const GUI_RECT& Screen) {
  GUI_RECT Cut;
  if (!GuiRectIntersect(Area, Screen, &Cut)) {
    return FALSE;
  }
  for (UINT32 Index = 0; Index < Count; Index++) {
    if (Rects[Index].Intersects(Cut)) {
      GUI_RECT Joined = GuiRectUnion(Rects[Index], Cut);
      GuiRectIntersect(Joined, Screen, &Rects[Index]);
      AbsorbOverlaps(Index);
      return TRUE;
    }
  }
  // Emptied entries still count here, so the collapse can come with fewer than 40 areas in use.
  if (Count == kMaxDirtyRects) {
    CollapseTo(Screen);
    return TRUE;
  }
  Rects[Count++] = Cut;
  return TRUE;
}
