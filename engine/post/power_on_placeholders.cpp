// Placeholders of the power-on screen's callees: see power_on_placeholders.h.
#include "engine/post/power_on_placeholders.h"

POWER_ON_PLACEHOLDER_STATE gPowerOnPlaceholders = {};

VOID LoadPlatformLanguages() { ++gPowerOnPlaceholders.LoadPlatformLanguages; }
