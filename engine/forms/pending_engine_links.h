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
#include "engine/core/post_flow_state.h"

// The boot and driver option records, their arrays and the free numbers.
#include "engine/core/boot_option_record.h"

// The edit of one entry of the current legacy group (engine/boot): a new
// image of the whole LegacyDevOrder in *Image (the caller frees it) with
// *Size, *Offset set to 0; EFI_UNSUPPORTED, nothing written, without a
// current group.
EFI_STATUS OrderedListMove(UINT16 Value, UINTN* Offset, UINTN* Size, VOID** Image);
