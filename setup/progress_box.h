// The graphical progress box: a modal page with a title, a message, a
// "Progress: " line and a slider. While the GUI runs it answers the POST
// manager's PostProgressBox, one pass of the modal loop per call.
#pragma once

#include "setup/setup_node.h"

// Modes of ShowProgressBox.
constexpr UINT8 kProgressOpen = 1;
constexpr UINT8 kProgressUpdate = 2;
constexpr UINT8 kProgressClose = 3;

// Rows of the progress page.
constexpr UINT32 kProgressRowRoot = 69;
constexpr UINT32 kProgressRowTitle = 72;
constexpr UINT32 kProgressRowMessage = 73;
constexpr UINT32 kProgressRowLine = 74;
constexpr UINT32 kProgressRowSlider = 75;

extern SETUP_NODE* gProgressPage;

EFI_STATUS BuildProgressPage();
VOID ReleaseProgressPage();
SETUP_NODE* ProgressRow(UINT32 RowKey);

// The line of an update at Percent: "Progress: " then the percentage (99 at
// 99 and above), "%", and at 100 and above as many dots as the dot counter
// holds (0, 1, 2, 3, then 0 again on each such update). Into Buffer of
// Count characters.
VOID ProgressLineText(UINTN Percent, CHAR16* Buffer, UINTN Count);

/**
  Opens (1), updates (2) or closes (3) the progress box; other modes do
  nothing. The fourth argument is not read.

  @retval EFI_SUCCESS      done
  @retval EFI_UNSUPPORTED  an update without Handle
**/
EFI_STATUS ShowProgressBox(UINT8 Mode, CHAR16* Title, CHAR16* Message, CHAR16* Unused, UINTN Percent, VOID** Handle);
// The PostProgressBox replacement: EFI_NOT_READY without console output,
// else ShowProgressBox with the modal loop held to one pass.
EFI_STATUS EFIAPI ProgressBoxService(UINT8 Mode, CHAR16* Title, CHAR16* Message, CHAR16* Unused, UINTN Percent,
                                     VOID** Handle, VOID* HotKey);
// The percentage the slider shows (the last opened or updated).
UINT32 ProgressBoxValue();
