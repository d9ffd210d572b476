// The submenu control of a text-mode page: a REF's prompt behind a "►"
// marker in the frame margin; Enter opens the REF's destination page.
#pragma once

#include "engine/browser/control_base.h"
#include "engine/browser/text_control_family.h"

struct SUBMENU_CONTROL {
  CONTROL_OBJECT Control;
  UINT8 ValueColumn;
  UINT8 Style;  // 0; 1 shows "[Press Enter]" at the value column, 2 no marker
  QUESTION_COLOURS Colours;
  UINT8 PlainForeground;
  UINT8 PlainBackground;
  UINT8 MarkerFocusedForeground;
  UINT8 MarkerUnfocusedForeground;
  UINT8 RefreshCounter;
  UINT16 HelpId;
};

// Kind-1 and kind-8 callback data: the page to open.
struct CALLBACK_DATA_PAGE {
  CONTROL_CALLBACK_DATA Header;
  UINT16 Page;
  UINT16 Reserved;
};
static_assert(sizeof(CALLBACK_DATA_PAGE) == 12, "page callback data is 12 bytes");

extern const CONTROL_METHODS gSubmenuControlMethods;

constexpr CHAR16 kSubmenuMarker = 0x25BA;  // ►
