// The power-on screen: see power_on_screen.h.
#include "engine/post/power_on_screen.h"

#include "engine/boot/key_options.h"
#include "engine/core/driver_globals.h"
#include "engine/core/driver_start.h"
#include "engine/core/engine_hook_handlers.h"
#include "engine/core/engine_hooks.h"
#include "engine/core/firmware_support.h"
#include "engine/core/hii_utilities.h"
#include "engine/core/pool_memory.h"
#include "engine/core/post_flow_state.h"
#include "engine/core/stub_routines.h"
#include "engine/post/post_message_area.h"
#include "engine/boot/platform_languages.h"
#include "engine/post/read_engine_setup_variable.h"
#include "engine/post/text_screen_buffer.h"
#include "uefi/protocol/device_path.h"
#include "uefi/protocol/firmware_volume2.h"
#include "uefi/protocol/simple_text_output.h"

EFI_GRAPHICS_OUTPUT_PROTOCOL* gGraphicsOutput = nullptr;
EFI_CONSOLE_CONTROL_PROTOCOL* gConsoleControl = nullptr;
UINT8 gLogoScreenShown = 0;
VOID* gPostScreenState = nullptr;
EFI_EVENT gHotKeyTimer = nullptr;
EFI_EVENT gPostTimer = nullptr;
UINT32 gPowerOnScreenWidth = 0;
UINT32 gPowerOnScreenHeight = 0;

namespace {

constexpr UINTN kQuietBootByte = 80;
constexpr UINTN kFallbackRows = 24;
constexpr UINTN kFallbackColumns = 80;
constexpr UINTN kConsoleControlRecord = 1;  // in gConsoleNotifyRecords

// The current text mode's size.
EFI_STATUS QueryCurrentTextMode(UINTN* Columns, UINTN* Rows) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = gST->ConOut;
  if (out == nullptr || out->Mode == nullptr) return EFI_UNSUPPORTED;
  UINTN columns = 0, rows = 0;
  EFI_STATUS status = out->QueryMode(out, (UINTN)out->Mode->Mode, &columns, &rows);
  if (EFI_ERROR(status)) return status;
  *Columns = columns;
  *Rows = rows;
  return EFI_SUCCESS;
}

VOID UseFallbackGeometry() {
  SetTextGeometry(kFallbackRows, kFallbackColumns);
}

// Step 3 of the set-up: the quiet-boot byte of the engine's state.
VOID ReadQuietBootByte() {
  UINT8* state = nullptr;
  UINTN size = 0;
  gLogoScreenShown = 0;
  if (EFI_ERROR(ReadEngineSetupVariable(&state, &size))) return;
  if (size > kQuietBootByte) gLogoScreenShown = state[kQuietBootByte];
  PoolFree(state);
}

// Step 4: the geometry follows a smaller console; a larger one is set to
// the geometry unless the logo screen is used.
VOID FitTextGeometry() {
  UINTN columns = 0, rows = 0;
  if (EFI_ERROR(QueryCurrentTextMode(&columns, &rows))) {
    UseFallbackGeometry();
    return;
  }
  if (rows < gTextRows && columns < gTextColumns) {
    ReflowMessageRows(columns);
    SetTextGeometry(rows, columns);
  } else if (rows > gTextRows && columns > gTextColumns && !gLogoScreenShown) {
    SelectTextMode();
  }
}

// Step 5: the logo screen.
VOID DrawLogoScreen() {
  PostState = 2;
  if (gConsoleControl != nullptr) gConsoleControl->SetMode(gConsoleControl, EfiConsoleControlScreenGraphics);
  CallHook(ENGINE_HOOK_DRAW_POST_LOGO, &DrawPostLogoScreen);
  gPostProgressBar.LogoDrawn = 1;
  if (gPostProgressBar.Active) ProgressBarRedraw();
}

// Clears the console; the shown buffer no longer mirrors it, so every cell
// is written again by the next flush.
VOID ClearConsole(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* Out) {
  Out->ClearScreen(Out);
  if (gShownScreen != nullptr) MemZero(gShownScreen, sizeof *gShownScreen);
}

// Centre offset of a text area of Cells cells of CellPixels in Pixels; 0
// when the area does not fit.
INTN CentredOffset(UINT32 Pixels, UINTN Cells, UINTN CellPixels) {
  UINT64 area = (UINT64)Cells * CellPixels;
  return area < Pixels ? (INTN)((Pixels - area) / 2) : 0;
}

// Step 6 of the text screen: the image at the top left of the centred text
// area. Returns the text rows it covers.
UINTN DrawTextScreenImage() {
  UINT32 width = 0, height = 0;
  if (EFI_ERROR(GetScreenResolution(&width, &height))) return 0;
  UINTN count = 0;
  EFI_HANDLE* handles = nullptr;
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, GuidPtr(gEfiFirmwareVolume2ProtocolGuid), nullptr, &count,
                                        &handles)))
    return 0;
  VOID* image = nullptr;
  UINTN size = 0;
  if (EFI_ERROR(FvReadRawSection(&gPostTextScreenImageFileGuid, &image, &size, count, handles))) return 0;
  UINTN drawnWidth = 0, drawnHeight = 0;
  EFI_STATUS status = DrawLogoImage(image, size, 0, CentredOffset(width, gTextColumns, kTextCellWidth),
                                    CentredOffset(height, gTextRows, kTextCellHeight), FALSE, &drawnWidth,
                                    &drawnHeight);
  PoolFree(image);
  InvalidateBootLogoTable();
  if (EFI_ERROR(status)) return 0;
  return (drawnHeight + kTextCellHeight - 1) / kTextCellHeight;
}

}  // namespace

VOID InitPostScreen() {
  gConsoleControl = (EFI_CONSOLE_CONTROL_PROTOCOL*)gConsoleNotifyRecords[kConsoleControlRecord].Interface;
  if (gConsoleControl == nullptr) {
    // Called by the POST flow before the notification saw the interface.
    VOID* control = nullptr;
    if (!EFI_ERROR(gBS->LocateProtocol(GuidPtr(gEfiConsoleControlProtocolGuid), nullptr, &control)))
      gConsoleControl = (EFI_CONSOLE_CONTROL_PROTOCOL*)control;
  }
  LoadPlatformLanguages();
  ReadQuietBootByte();
  if (gST->ConOut != nullptr) FitTextGeometry();
  GetScreenResolution(&gPowerOnScreenWidth, &gPowerOnScreenHeight);
  if (gGraphicsOutput != nullptr && gLogoScreenShown) DrawLogoScreen();
  if (gST->ConOut == nullptr) return;
  if (!gLogoScreenShown || gGraphicsOutput == nullptr) {
    ClearGraphicsScreen();
    InvalidateBootLogoTable();
    DrawTextPostScreen();
  }
  CallHook(ENGINE_HOOK_POST_SCREEN_DRAWN, static_cast<ENGINE_HOOK_PLAIN>(&DoNothing));
}

VOID StartPostInput() {
  if (gPostInputStarted) return;
  gPostInputStarted = 1;
  LoadKeyOptions();
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL* saved = nullptr;
  UINT32 width = 0, height = 0;
  if (gGraphicsOutput != nullptr) saved = SaveGraphicsScreen(&width, &height);
  if (CallSecurityCheckHook() != 0) {
    RestoreGraphicsScreen(saved, width, height);
  } else {
    PoolFree(saved);
  }
  StartHotKeyTimer();
}

VOID StartHotKeyTimer() {
  if (gHotKeyTimer != nullptr) return;
  if (EFI_ERROR(CreateTimerEvent(&gHotKeyTimer, &PostKeyPollHookPoint, nullptr, TimerPeriodic, kHotKeyTimerPeriod,
                                 TPL_CALLBACK)))
    return;
  gBS->SignalEvent(gHotKeyTimer);
}

VOID DrawTextPostScreen() {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = gST->ConOut;
  if (out == nullptr) return;
  BOOLEAN booting = PostState == 6 || PostState == 7;
  if (!booting) PostState = 1;
  if (gConsoleControl != nullptr) gConsoleControl->SetMode(gConsoleControl, EfiConsoleControlScreenText);
  UINTN columns = 0, rows = 0;
  if (EFI_ERROR(QueryCurrentTextMode(&columns, &rows))) {
    UseFallbackGeometry();
  } else if (rows > gTextRows && columns > gTextColumns) {
    SelectTextMode();
  }
  out->EnableCursor(out, FALSE);
  out->SetAttribute(out, TEXT_SCREEN_DEFAULT_ATTRIBUTE);
  ClearConsole(out);
  if (booting) {
    InvalidateBootLogoTable();
    return;
  }
  ClearConsole(out);
  out->EnableCursor(out, FALSE);
  // The image follows the console's clear: a text console on the graphics
  // screen fills its whole text area when it clears, which would wipe it.
  UINTN covered = gGraphicsOutput != nullptr ? DrawTextScreenImage() : 0;
  PlaceMessageArea(covered);
  CallHook(ENGINE_HOOK_POST_TEXT_SCREEN, static_cast<ENGINE_HOOK_PLAIN>(&DoNothing));
}

EFI_STATUS SelectTextMode() {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = gST->ConOut;
  if (out == nullptr) return EFI_UNSUPPORTED;
  out->Reset(out, FALSE);
  INT32 modes = out->Mode != nullptr ? out->Mode->MaxMode : 0;
  for (INT32 mode = 0; mode < modes; ++mode) {
    UINTN columns = 0, rows = 0;
    if (EFI_ERROR(out->QueryMode(out, (UINTN)mode, &columns, &rows))) continue;
    if (columns != gTextColumns || rows != gTextRows) continue;
    EFI_STATUS status = out->SetMode(out, (UINTN)mode);
    if (!EFI_ERROR(status)) return status;
    break;
  }
  UseFallbackGeometry();
  return out->SetMode(out, 0);
}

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
