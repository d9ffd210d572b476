// The run-time option lists of the boot pages' one-of questions, whose own
// code is not built yet. Each counts its runs (tests read the counts) and
// leaves the question as it is; the real routines replace this file.
#pragma once

#include "engine/forms/control_record.h"

struct OPTION_LIST_PLACEHOLDER_RUNS {
  UINTN BootOptionList;
  UINTN DriverOptionList;
  UINTN LegacyMemberOptionList;
  UINTN LanguageOptionList;
  UINT16 LastPosition;  // the position of the last list built
};
extern OPTION_LIST_PLACEHOLDER_RUNS gOptionListPlaceholderRuns;

// Rebuild the options of Control's private opcode copy: the visible boot
// options, driver options or members of the current legacy group and
// "Disabled", the option of entry Position marked as the default; the
// platform's languages.
VOID BuildBootOptionList(CONTROL_RECORD* Control, UINTN Position);
VOID BuildDriverOptionList(CONTROL_RECORD* Control, UINTN Position);
VOID BuildLegacyMemberOptionList(CONTROL_RECORD* Control, UINTN Position);
VOID BuildLanguageOptionList(CONTROL_RECORD* Control);
