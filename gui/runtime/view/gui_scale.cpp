// The screen scale factors and the truncating scale of a length.
#include "gui/runtime/view/gui_scale.h"

// Keeps one factor per axis and scales lengths by them, clamping before each cast because
// converting an out-of-range float to an integer is undefined in C++.
float GuiScaleX = 1.0f;
float GuiScaleY = 1.0f;

VOID SetGuiScale(UINT32 Width, UINT32 Height) {
  GuiScaleX = Width != 0 ? static_cast<float>(Width) / static_cast<float>(kGuiDesignWidth) : 1.0f;
  GuiScaleY = Height != 0 ? static_cast<float>(Height) / static_cast<float>(kGuiDesignHeight) : 1.0f;
}

INT32 GuiScaleSigned(INT32 Value, float Scale) {
  float Result = static_cast<float>(Value) * Scale;
  // Only NaN differs from itself.
  if (!(Result == Result)) {
    return 0;
  }
  // As a float this limit rounds up to 2147483648, so whatever passes fits the cast.
  if (Result >= 2147483647.0f) {
    return 0x7FFFFFFF;
  }
  if (Result <= -2147483648.0f) {
    return static_cast<INT32>(0x80000000u);
  }
  return static_cast<INT32>(Result);
}

UINT32 GuiScaleUnsigned(UINT32 Value, float Scale) {
  float Result = static_cast<float>(Value) * Scale;
  // Written negated so that NaN also gives 0.
  if (!(Result > 0.0f)) {
    return 0;
  }
  if (Result >= 4294967295.0f) {
    return 0xFFFFFFFF;
  }
  return static_cast<UINT32>(Result);
}
