// The widget library's state word.
#include "gui/widgets/widget_state.h"

UINT64 WidgetStateMask = 0;
