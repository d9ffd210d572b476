// The engine's boot-logo state protocol: see boot_logo_state_protocol.h.
#include "engine/post/boot_logo_state_protocol.h"

#include "engine/post/graphics_screen.h"

static EFI_STATUS EFIAPI BootLogoInvalidate() {
  InvalidateBootLogoTable();
  return EFI_SUCCESS;
}

BOOT_LOGO_STATE_PROTOCOL gBootLogoState = {BootLogoInvalidate};
