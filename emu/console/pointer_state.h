// PointerState: where the host pointer is over the framebuffer and which
// buttons are down, as the display backends and scripts leave it, for the
// pointer protocols of the platform to report.
#pragma once

#include <cstdint>

namespace emu {

struct PointerState {
  int32_t X = 0;  // framebuffer pixels
  int32_t Y = 0;
  bool LeftButton = false;
  bool RightButton = false;
  // Movement since the last TakeMovement(), for relative pointers.
  int32_t MovedX = 0;
  int32_t MovedY = 0;
  int32_t MovedZ = 0;  // wheel
  // Counts every change, so a reader sees whether anything happened.
  uint64_t Changes = 0;
};

}  // namespace emu
