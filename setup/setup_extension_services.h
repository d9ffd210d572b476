// What the graphical setup serves through the engine's setup extension
// interface: the widget library's state mask and the edit box. Handed to
// the engine when a session starts and taken back when it ends.
#pragma once

#include "uefi/uefi_base.h"

VOID ProvideSetupExtensionServices();
VOID WithdrawSetupExtensionServices();
