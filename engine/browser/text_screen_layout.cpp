// The text screen metrics and frame layouts.
#include "engine/browser/text_screen_layout.h"

#include "engine/post/power_on_screen.h"
#include "engine/post/text_screen_buffer.h"

// Holds the frame geometry for both screen widths and picks the set in use. TextScreenMetrics must
// run after the screen geometry changes, since the margin, value column, table pointer and
// position bytes are shared globals. Each entry lists id, shown flag, width, height, top, left and
// colors; the 80-column help frame covers columns 54 to 78.
const FRAME_LAYOUT_ENTRY gFrameLayout80[kFrameLayoutEntries] = {
    {1, 1, 80, 1, 0, 0, 0x0F, 0x10, {}}, {4, 1, 80, 1, 1, 0, 0x07, 0x10, {}},
    {0, 1, 51, 20, 3, 1, 0x01, 0x70, {}}, {2, 1, 25, 9, 3, 54, 0x01, 0x70, {}},
    {3, 1, 25, 9, 13, 54, 0x01, 0x70, {}}, {5, 1, 80, 1, 23, 0, 0x07, 0x10, {}},
};
const FRAME_LAYOUT_ENTRY gFrameLayout100[kFrameLayoutEntries] = {
    {1, 1, 100, 1, 0, 0, 0x0F, 0x10, {}}, {4, 1, 100, 1, 1, 0, 0x07, 0x10, {}},
    {0, 1, 64, 26, 3, 1, 0x01, 0x70, {}}, {2, 1, 32, 11, 3, 67, 0x01, 0x70, {}},
    {3, 1, 32, 13, 16, 67, 0x01, 0x70, {}}, {5, 1, 100, 1, 30, 0, 0x07, 0x10, {}},
};

UINTN gFrameMargin = 2;
UINTN gValueColumn = 24;
const FRAME_LAYOUT_ENTRY* gCurrentLayoutTable = gFrameLayout80;
UINT8 gGuiTextScreenPosition[2] = {53, 12};

VOID TextScreenMetrics() {
  SelectTextMode();
  gFrameMargin = 2;
  gValueColumn = 24;
  gCurrentLayoutTable = gFrameLayout80;  // also after a 100-column screen
  gGuiTextScreenPosition[0] = 53;
  gGuiTextScreenPosition[1] = 12;
  // A width other than 100 keeps the 80-column values set above, so no unknown width is left
  // without a table.
  if (gTextColumns != 100) return;
  gValueColumn = 37;
  gCurrentLayoutTable = gFrameLayout100;
  gGuiTextScreenPosition[0] = 66;
  gGuiTextScreenPosition[1] = 15;
}

const FRAME_LAYOUT_ENTRY* FrameLayoutEntry(const FRAME_LAYOUT_ENTRY* Table, UINT32 FrameId) {
  for (UINTN i = 0; Table != nullptr && i < kFrameLayoutEntries; ++i)
    if (Table[i].FrameId == FrameId) return &Table[i];
  return nullptr;
}
