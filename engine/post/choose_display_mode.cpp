// The display-mode handler of the engine hook table (run before a legacy
// boot and before an image starts): the display's preferred mode, chosen by
// ApplyPreferredDisplayMode, once the platform's services exist.
#include "engine/core/driver_globals.h"
#include "engine/core/engine_hook_handlers.h"
#include "engine/post/graphics_screen.h"

UINTN ChooseDisplayMode() {
  // Without boot and runtime services there is no display to set.
  if (gBS == nullptr || gRT == nullptr) return EFI_SUCCESS;
  return ApplyPreferredDisplayMode();
}
