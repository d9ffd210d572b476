// The screen scale factors of the graphical setup: lengths are designed
// for a 1024 x 768 screen and multiplied by these for the real one.
#pragma once

#include "uefi/uefi_base.h"

constexpr UINT32 kGuiDesignWidth = 1024;
constexpr UINT32 kGuiDesignHeight = 768;

// Screen width / 1024 and height / 768; 1.0 until the graphical setup sets
// them at its start.
extern float GuiScaleX;
extern float GuiScaleY;

// Sets both factors for a screen of Width x Height; a 0 side keeps 1.0.
VOID SetGuiScale(UINT32 Width, UINT32 Height);

// Value x Scale in 32-bit float, truncated toward zero (signed and
// unsigned lengths); results beyond the type's range are cut to it.
INT32 GuiScaleSigned(INT32 Value, float Scale);
UINT32 GuiScaleUnsigned(UINT32 Value, float Scale);
