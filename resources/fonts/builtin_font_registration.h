// Makes the built-in font file known to the GUI's file streams under its
// name "DroidSans.ttf" (registering it again changes nothing).
#pragma once

#include "uefi/uefi_base.h"

// @retval EFI_SUCCESS          the font file opens by its name
// @retval EFI_OUT_OF_RESOURCES the table of built-in files is full
EFI_STATUS RegisterBuiltinFont();
