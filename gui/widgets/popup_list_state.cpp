// The popup-list dialog's program-wide state.
#include "gui/widgets/popup_list_state.h"

UINT8 gSetupDialogOpen = 0;
UINT8 gPopupListChosen = 0;
UINT16 gPopupListChosenIndex = 0;
