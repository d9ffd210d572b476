// SetupWidgetEvent: the one event callback of every bound widget. It turns
// clicks, commits, timer ticks, back keys and key strokes into writes of the
// engine's current values, driver callbacks, page changes, calls of the
// functions the page builders put into their items, and hot-key dispatch;
// with the date and time clamps and the GUI's hot-key scan.
#pragma once

#include "gui/widgets/popup_list_state.h"
#include "setup/setup_node.h"

struct CONTROL_EVENT;
struct CONTROL_RECORD;
struct GUI_KEY_RECORD;

// 1 while question refreshes and monitor readouts follow the page timer.
extern UINT8 gSetupMonitorRefresh;

// The event callback (context: the node's item).
VOID SetupWidgetEvent(UINT64 Context, CONTROL_EVENT* Event, VOID* Data);

// One row of the hot-key table: a key (scan code and character), its shift
// state pattern and the handler run when it matches.
struct SETUP_HOT_KEY_ROW {
  UINT16 ScanCode;
  UINT16 UnicodeChar;
  UINT32 ShiftPattern;
  VOID (*Handler)();
};

// The hot-key table the scan reads (its rows and their count).
extern const SETUP_HOT_KEY_ROW* gSetupHotKeyTable;
extern UINTN gSetupHotKeyCount;

// Runs the handler of every row of the hot-key table whose key equals
// Key's and whose shift pattern Key's shift state matches, in table order;
// never stops early. FALSE always.
BOOLEAN MatchSetupHotKey(const GUI_KEY_RECORD* Key);

// Stores Value into the field ItemKind (0x10020 to 0x10025) of the edited
// time, clamped: the year to 1998-2097; the month to 1-12, then the day
// lowered to the days of the new month; the day to 1 and the days of the
// month; the hour 0 above 23; the minute and second 0 above 59.
VOID SetupClampEditedTimeField(UINT32 ItemKind, INT32 Value);

// The action of a special engine control (the control's condition names a
// special-control record); 1 when it showed a message or ran a menu
// action, else 0.
UINT8 SetupNodeSpecialAction(CONTROL_RECORD* Control, SETUP_NODE_ITEM* Item);
