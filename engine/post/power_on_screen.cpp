// The power-on screen's consoles: see power_on_screen.h.
#include "engine/post/power_on_screen.h"

#include "engine/core/driver_globals.h"
#include "uefi/protocol/device_path.h"

EFI_GRAPHICS_OUTPUT_PROTOCOL* gGraphicsOutput = nullptr;
EFI_CONSOLE_CONTROL_PROTOCOL* gConsoleControl = nullptr;
UINT8 gLogoScreenShown = 0;
VOID* gPostScreenState = nullptr;
EFI_EVENT gHotKeyTimer = nullptr;
EFI_EVENT gPostTimer = nullptr;

VOID RelocateGraphicsOutput() {
  gGraphicsOutput = nullptr;
  UINTN count = 0;
  EFI_HANDLE* handles = nullptr;
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, GuidPtr(gEfiGraphicsOutputProtocolGuid), nullptr, &count,
                                        &handles)))
    return;
  for (UINTN i = 0; i < count; ++i) {
    VOID* path = nullptr;
    if (EFI_ERROR(gBS->HandleProtocol(handles[i], GuidPtr(gEfiDevicePathProtocolGuid), &path))) continue;
    // That handle's own interface: the first instance LocateProtocol finds
    // may be a display without a device path.
    VOID* gop = nullptr;
    if (!EFI_ERROR(gBS->HandleProtocol(handles[i], GuidPtr(gEfiGraphicsOutputProtocolGuid), &gop)))
      gGraphicsOutput = (EFI_GRAPHICS_OUTPUT_PROTOCOL*)gop;
  }
  gBS->FreePool(handles);
}

VOID EFIAPI RelocateGraphicsOutputNotify(EFI_EVENT Event, VOID* Context) { RelocateGraphicsOutput(); }
