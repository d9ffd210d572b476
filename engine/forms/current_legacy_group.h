// The legacy option whose group the BBS priority pages show, and keeping
// that choice across a rebuild of the variable cache (by option number,
// since the record it points at can move).
#pragma once

#include "engine/core/boot_option_record.h"

// Null when no legacy group is chosen.
extern BOOT_OPTION_RECORD* gCurrentLegacyGroup;

// The option number of gCurrentLegacyGroup when it points at one of the
// records of gBootOptions; FALSE (and *Number untouched) otherwise.
BOOLEAN CurrentLegacyGroupNumber(UINT16* Number);

// gCurrentLegacyGroup becomes the record of Number (none when Known is
// FALSE or the option is gone); with a record, its member count goes into
// the first two bytes of the cached member-count variable.
VOID RestoreCurrentLegacyGroup(BOOLEAN Known, UINT16 Number);
