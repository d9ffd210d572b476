// Placeholders of the boot flow: see boot_flow_placeholders.h.
#include "engine/boot/boot_flow_placeholders.h"

BOOT_FLOW_PLACEHOLDER_RUNS gBootFlowPlaceholderRuns = {};

VOID ShowBootFlowMessage(const BOOT_FLOW_ENTRY*) { ++gBootFlowPlaceholderRuns.ShowBootFlowMessage; }
