// The built-in fan record rows: a DC row and a PWM row per fan (in the
// order 14, 15, 16, 17, 18, 20, 21, 22, 33, 29). They are writable program
// state: every load rebuilds parts of them and every apply writes the
// manual points into the row of the fan's mode.
#pragma once

#include "uefi/protocol/zfan_fan_records.h"

constexpr UINTN ZFAN_TEMPLATE_ROWS = 20;
extern ZFAN_FAN_RECORD ZfanTemplates[ZFAN_TEMPLATE_ROWS];

// Puts every row back to its built-in values (the tests; the first use).
VOID ZfanResetTemplates();
// Sets the built-in values once, before the rows are first used.
VOID ZfanEnsureTemplates();
