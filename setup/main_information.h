// The Main form's information rows: the text statements of the setup's own
// Main form whose prompt names a piece of the board's live information (the
// processor, its speed, the memory installed and the slots that hold a
// module) show it as their value at Advanced-mode entry. The setup form set
// gives these prompts the fixed string ids below.
#pragma once

#include "uefi/uefi_base.h"

constexpr UINT16 kMainProcessorPrompt = 0x0400;
constexpr UINT16 kMainProcessorSpeedPrompt = 0x0401;
constexpr UINT16 kMainTotalMemoryPrompt = 0x0402;
constexpr UINT16 kMainMemorySlotsPrompt = 0x0403;

// Stores the information under the value string (the second text) of each
// such statement, in every language of its package. A row whose provider
// gives no text keeps the text it has. Run after the system information is
// built and before the form pages are.
VOID FillMainInformationRows();
