// Display backend helpers: see display_backend.h.
#include "emu/console/display_backend.h"

#include <cstdlib>

namespace emu {

bool DisplayNamed() {
  const char* x = getenv("DISPLAY");
  const char* w = getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

}  // namespace emu
