// The option-list builders not built yet: see option_list_placeholders.h.
#include "engine/boot/option_list_placeholders.h"

// Records which builder ran instead of building a list: one shared record holds a counter per
// builder and one LastPosition. The three builders that take a position overwrite it, cut to 16
// bits (0x10000 is kept as 0); the language builder leaves it alone.
OPTION_LIST_PLACEHOLDER_RUNS gOptionListPlaceholderRuns = {};

VOID BuildBootOptionList(CONTROL_RECORD*, UINTN Position) {
  gOptionListPlaceholderRuns.BootOptionList++;
  gOptionListPlaceholderRuns.LastPosition = static_cast<UINT16>(Position);
}
VOID BuildDriverOptionList(CONTROL_RECORD*, UINTN Position) {
  gOptionListPlaceholderRuns.DriverOptionList++;
  gOptionListPlaceholderRuns.LastPosition = static_cast<UINT16>(Position);
}
VOID BuildLegacyMemberOptionList(CONTROL_RECORD*, UINTN Position) {
  gOptionListPlaceholderRuns.LegacyMemberOptionList++;
  gOptionListPlaceholderRuns.LastPosition = static_cast<UINT16>(Position);
}
VOID BuildLanguageOptionList(CONTROL_RECORD*) { gOptionListPlaceholderRuns.LanguageOptionList++; }
