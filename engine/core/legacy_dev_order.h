// The legacy device order image ("LegacyDevOrder"): a sequence of groups,
// each a u32 BBS device type, a u16 length that counts itself and the u16
// entries, read here with every length checked against the image.
#pragma once

#include "uefi/uefi_base.h"

inline constexpr EFI_GUID gLegacyDevOrderVariableGuid = {
    0xA56074DB, 0x65FE, 0x45F7, {0xBD, 0x21, 0x2D, 0x2B, 0xDD, 0x8E, 0x96, 0x52}};
inline constexpr CHAR16 kLegacyDevOrderVariableName[] = u"LegacyDevOrder";

// Bytes of a group's head: the type and the length word.
constexpr UINTN kLegacyGroupHeadSize = 6;

// One group of an image, by its place in the caller's bytes.
struct LEGACY_ORDER_GROUP {
  UINT32 DeviceType;
  UINTN Offset;       // of the group's start in the image
  UINTN NextOffset;   // where the next group starts
  UINTN EntryCount;   // u16 entries after the head
  const UINT8* Entries;  // EntryCount u16 values, possibly unaligned
};

// The group that starts at Offset of the Size bytes of Image. Group is
// written only on success.
// @retval EFI_SUCCESS            Group describes it
// @retval EFI_NOT_FOUND          Offset is at or past the end of the image
// @retval EFI_INVALID_PARAMETER  Image or Group null
// @retval EFI_VOLUME_CORRUPTED   the head does not fit, the length word is 0,
//                                odd, not smaller than the image, or the
//                                entries run past the end
EFI_STATUS LegacyOrderGroupAt(const UINT8* Image, UINTN Size, UINTN Offset, LEGACY_ORDER_GROUP* Group);

// Entry Index of Group (Index below EntryCount).
UINT16 LegacyOrderEntry(const LEGACY_ORDER_GROUP* Group, UINTN Index);
