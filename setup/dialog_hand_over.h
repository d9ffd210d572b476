// The hand-over of the engine's prompts to the graphical setup: while the
// GUI runs, the POST manager's message box, menu and progress box are the
// GUI's dialogs, the engine's confirmations are asked in the GUI's message
// box and an edit box's number out of range brings up the GUI's error box;
// at the end the engine's own come back.
#pragma once

#include "uefi/uefi_base.h"

// Builds the shared dialog pages, installs the hot keys and puts the GUI's
// dialogs into the POST manager's entries 4 (PostMessageBox), 13 (PostMenu)
// and 15 (PostProgressBox), into the engine's confirmation box and into the
// edit boxes' services (the range error); the entries found there are kept. A second call does nothing.
// @retval EFI_SUCCESS / EFI_OUT_OF_RESOURCES (nothing is replaced then)
EFI_STATUS InstallDialogHandOver();
// Puts the kept entries back and releases the dialog pages.
VOID RemoveDialogHandOver();
// True between the two.
BOOLEAN DialogHandOverInstalled();
