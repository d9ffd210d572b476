// CDirtyRectList: the screen areas to repaint in the next frame, at most 40
// rectangles in screen pixels. An area overlapping an entry joins it; one
// more disjoint area than the list holds collapses it to the whole screen.
#pragma once

#include "gui/runtime/view/gui_geometry.h"

constexpr UINT32 kMaxDirtyRects = 40;

class CDirtyRectList {
 public:
  // Adds Area (cut to Screen first; nothing when it does not overlap
  // Screen). The first entry that overlaps it takes it in, and then every
  // other entry that overlaps the grown one, until none does; an entry
  // taken in this way is left empty in its place, so the count never
  // shrinks and the entries never overlap. An area that overlaps nothing is
  // appended; when the list is full it becomes the single entry Screen.
  // Returns TRUE when the list changed.
  BOOLEAN Add(const GUI_RECT& Area, const GUI_RECT& Screen);
  // The single entry Screen.
  VOID CollapseTo(const GUI_RECT& Screen);
  VOID Clear() { Count = 0; }

  UINT32 GetCount() const { return Count; }
  // Entry Index; an empty rectangle beyond the count.
  GUI_RECT Get(UINT32 Index) const;
  const GUI_RECT* GetRects() const { return Rects; }

 private:
  // Joins into Rects[Into] every other entry that overlaps it, until none
  // does.
  VOID AbsorbOverlaps(UINT32 Into);

  UINT32 Count = 0;
  GUI_RECT Rects[kMaxDirtyRects] = {};
};
