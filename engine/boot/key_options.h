// The Key#### hot-key options: the list the POST key poll matches, loaded
// from the Key#### variables whose boot option exists and whose CRC-32
// matches, each variable read with its size checked against its keys.
#pragma once

#include "uefi/uefi_base.h"

// One loaded Key#### option.
struct HOT_KEY_OPTION {
  UINT16 ScanCode;      // OR of the scan codes of the option's keys
  UINT16 UnicodeChar;   // OR of their characters
  UINT32 ShiftState;    // kHotKeyShiftValid plus the modifier bits
  UINT16 BootOption;    // the Boot#### the keys start
  UINT32 BootOptionCrc;
};

constexpr UINT32 kHotKeyShiftValid = 0x80000000;

extern HOT_KEY_OPTION* gHotKeyOptions;
extern UINTN gHotKeyOptionCount;

inline constexpr CHAR16 kBootOptionSupportVariableName[] = u"BootOptionSupport";

// Empties the list (the buffer is released).
VOID ClearKeyOptions();
// Trims the list's buffer to its count.
VOID TrimKeyOptions();

// True for "Key" and four hexadecimal digits (case ignored) with the
// terminator, NameSize bytes in all.
BOOLEAN IsKeyOptionName(const CHAR16* Name, UINTN NameSize);

// Reads one Key#### variable (EFI global-variable GUID) and appends its
// record. The keys follow the 10-byte head as the UEFI specification lays
// them out; a variable shorter than its key count needs, a boot option that
// cannot be read or a CRC that is 0 or differs skips the option.
// @retval EFI_SUCCESS           appended
// @retval EFI_NOT_FOUND         skipped (missing, short, CRC)
// @retval EFI_OUT_OF_RESOURCES  the list could not grow
EFI_STATUS LoadKeyOption(const CHAR16* Name);

// Empties the list, sets bit 0 of "BootOptionSupport", and loads every
// Key#### variable of the EFI global-variable GUID.
EFI_STATUS LoadKeyOptions();
