// The compatibility BIOS as the boot layer uses it: the protocol located
// once, its BBS table and drive array with their counts, the descriptions of
// BBS entries in low memory, and the legacy boots.
#pragma once

#include "uefi/protocol/legacy_bios.h"

// The located protocol; null until LocateLegacyBios found one.
extern EFI_LEGACY_BIOS_PROTOCOL* gLegacyBios;

// Locates EFI_LEGACY_BIOS_PROTOCOL into gLegacyBios on first use; later
// calls succeed at once. On failure gLegacyBios stays null.
EFI_STATUS LocateLegacyBios();
// Forgets the located protocol (tear-down, or a new platform in tests).
VOID ForgetLegacyBios();

// The compatibility BIOS's tables (owned by it).
struct LEGACY_BBS_INFO {
  UINT16 HddCount;
  HDD_INFO* HddInfo;  // HddCount records, or null
  UINT16 BbsCount;
  BBS_TABLE* BbsTable;  // BbsCount entries
};

// LocateLegacyBios and GetBbsInfo. A table that is null while its count is
// not 0 counts as empty.
EFI_STATUS GetLegacyBbsInfo(LEGACY_BBS_INFO* Info);

// The BBS entry at Index, or null for an index at or past the count.
BBS_TABLE* LegacyBbsEntry(const LEGACY_BBS_INFO* Info, UINTN Index);

// The longest description read, in characters.
constexpr UINTN kBbsDescriptionMax = 50;
// The entry's ASCII description (at DescStringSegment * 16 +
// DescStringOffset of low memory, read through the hardware-access
// interface up to its NUL or kBbsDescriptionMax characters) widened into
// Text (kBbsDescriptionMax + 1 characters). False when the entry has none.
BOOLEAN BbsEntryDescription(const BBS_TABLE* Entry, CHAR16* Text);

// LegacyBoot of the located protocol with no device path and no options.
EFI_STATUS LegacyBootDefault();
// Locates the protocol and boots the BBS path (its first node) with no
// options. Returns only when the boot failed.
EFI_STATUS LegacyBootDevicePath(const EFI_DEVICE_PATH_PROTOCOL* DevicePath);
