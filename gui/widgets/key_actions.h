// The key action codes the widgets act on (the engine's key map gives them
// to the focused control).
#pragma once

#include "uefi/uefi_base.h"

enum : UINT32 {
  kActionLeft = 1,
  kActionRight = 2,
  kActionUp = 3,
  kActionDown = 4,
  kActionPageUp = 5,
  kActionPageDown = 6,
  kActionTab = 7,
  kActionEnter = 9,
  kActionHome = 18,
  kActionEnd = 19,
  kActionEndQuiet = 25,  // End without taking the focus
};
