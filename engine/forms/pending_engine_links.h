// What the forms code takes from parts of the engine that are not built
// yet, under the names those parts give them: the POST phase, the engine's
// language list, the boot and driver option records and the legacy-order
// edit. The definitions in
// pending_engine_links.cpp hold neutral values until the owning code takes
// each of them over; every routine here counts its calls for the tests.
#pragma once

#include "engine/forms/variable_record.h"

// The engine's phase (PostState) and its languages (EngineLanguageList).
#include "engine/core/engine_language_list.h"
#include "engine/post/post_flow_state.h"

// One member of a legacy group.
struct LEGACY_GROUP_MEMBER {
  UINT16 BbsIndex;
  CHAR16 Name[51];
};

// One Boot#### or Driver#### option.
struct BOOT_OPTION_RECORD {
  UINT16 OptionNumber;
  UINT32 Attributes;  // bit 0 active, bit 3 hidden
  CHAR16* Description;
  UINT8* DevicePath;
  UINT8* OptionalData;
  UINT64 OptionalDataSize;
  UINT64 LegacyGroupOffset;
  UINT16 LegacyMemberCount;
  LEGACY_GROUP_MEMBER* LegacyMembers;
};
constexpr UINT32 LOAD_OPTION_ACTIVE = 0x1;
constexpr UINT32 LOAD_OPTION_HIDDEN = 0x8;

extern BOOT_OPTION_RECORD* gBootOptions;
extern UINTN gBootOptionCount;
extern BOOT_OPTION_RECORD* gDriverOptions;
extern UINTN gDriverOptionCount;
// The highest option numbers no option of the kind uses; the boot value is
// also the placeholder of disabled entries in the cached orders.
extern UINT16 gNextFreeBootOptionNumber;
extern UINT16 gNextFreeDriverOptionNumber;

// The edit of one entry of the current legacy group: a new image of the
// whole LegacyDevOrder in *Image (the caller frees it) with *Size, *Offset
// set to 0. Not built yet: EFI_UNSUPPORTED, nothing written.
EFI_STATUS OrderedListMove(UINT16 Value, UINTN* Offset, UINTN* Size, VOID** Image);

// Calls of the routine above since the last reset (tests).
struct PENDING_LINK_CALLS {
  UINTN OrderedListMove;
};
extern PENDING_LINK_CALLS gPendingLinkCalls;
