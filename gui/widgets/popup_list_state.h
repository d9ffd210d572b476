// The program-wide state of the popup-list dialog that the list box
// reports into: while a dialog runs its own modal loop, a chosen row is
// stored here and ends that loop instead of raising an event.
#pragma once

#include "uefi/uefi_base.h"

// 1 while a dialog or a tool page runs its own modal loop.
extern UINT8 gSetupDialogOpen;
// Set when a list row was chosen while a dialog was open; cleared by the
// dialog's buttons.
extern UINT8 gPopupListChosen;
// The row chosen last.
extern UINT16 gPopupListChosenIndex;
