// Bounded reading of the groups of a legacy device order image.
#include "engine/core/legacy_dev_order.h"

EFI_STATUS LegacyOrderGroupAt(const UINT8* Image, UINTN Size, UINTN Offset, LEGACY_ORDER_GROUP* Group) {
  if (Image == nullptr || Group == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (Offset >= Size) {
    return EFI_NOT_FOUND;
  }
  if (Size - Offset < kLegacyGroupHeadSize) {
    return EFI_VOLUME_CORRUPTED;
  }
  const UINT8* head = Image + Offset;
  UINT32 type = (UINT32)head[0] | ((UINT32)head[1] << 8) | ((UINT32)head[2] << 16) | ((UINT32)head[3] << 24);
  UINTN length = (UINTN)head[4] | ((UINTN)head[5] << 8);
  // The length word counts itself: the rest of the group is length bytes
  // from offset 4 on.
  if (length < 2 || length >= Size || (length & 1) != 0 || length > Size - Offset - 4) {
    return EFI_VOLUME_CORRUPTED;
  }
  Group->DeviceType = type;
  Group->Offset = Offset;
  Group->NextOffset = Offset + 4 + length;
  Group->EntryCount = (length - 2) / 2;
  Group->Entries = head + kLegacyGroupHeadSize;
  return EFI_SUCCESS;
}

UINT16 LegacyOrderEntry(const LEGACY_ORDER_GROUP* Group, UINTN Index) {
  const UINT8* entry = Group->Entries + 2 * Index;
  return (UINT16)(entry[0] | (entry[1] << 8));
}
