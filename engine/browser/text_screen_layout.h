// The screen metrics and frame layouts of the engine's 80- and 100-column
// text screens: the frame margin, the value column, the current layout
// table (six frames: title, menu bar, main, help, navigation help, status
// line) and the two position bytes the graphical setup keeps.
#pragma once

#include "uefi/uefi_base.h"

#pragma pack(push, 1)
struct FRAME_LAYOUT_ENTRY {
  UINT32 FrameId;  // 0 main, 1 title, 2 help, 3 navigation help, 4 menu bar, 5 status line
  UINT32 Shown;    // 1: the frame is drawn
  UINT8 Width;
  UINT8 Height;
  UINT8 Top;
  UINT8 Left;
  UINT8 Foreground;
  UINT8 Background;
  UINT8 Reserved[6];
};
#pragma pack(pop)
static_assert(sizeof(FRAME_LAYOUT_ENTRY) == 20, "a layout entry is 20 bytes");

constexpr UINTN kFrameLayoutEntries = 6;
extern const FRAME_LAYOUT_ENTRY gFrameLayout80[kFrameLayoutEntries];
extern const FRAME_LAYOUT_ENTRY gFrameLayout100[kFrameLayoutEntries];

// Controls start this many columns inside their frame.
extern UINTN gFrameMargin;
// The column where the values of the questions start.
extern UINTN gValueColumn;
// The layout table of the screen in use (80 columns until
// TextScreenMetrics finds 100).
extern const FRAME_LAYOUT_ENTRY* gCurrentLayoutTable;
// The two position bytes of the graphical setup's text geometry (53 and 12;
// 66 and 15 on a 100-column screen).
extern UINT8 gGuiTextScreenPosition[2];

// Selects the text mode for the current geometry and sets the metrics.
VOID TextScreenMetrics();
// The entry of FrameId in Table, or null.
const FRAME_LAYOUT_ENTRY* FrameLayoutEntry(const FRAME_LAYOUT_ENTRY* Table, UINT32 FrameId);
