// The logo screen's handlers: see post_logo_screen.h.
#include "engine/post/post_logo_screen.h"

#include "engine/core/driver_globals.h"
#include "engine/core/engine_hook_handlers.h"
#include "engine/core/hii_utilities.h"
#include "engine/core/platform_variable_guids.h"
#include "engine/core/pool_memory.h"
#include "engine/core/post_manager_protocol.h"
#include "engine/core/variable_access.h"
#include "engine/post/boot_logo_table.h"
#include "engine/post/graphics_screen.h"
#include "engine/post/overclocking_badge.h"
#include "engine/post/power_on_screen.h"
#include "engine/post/read_engine_setup_variable.h"
#include "uefi/protocol/firmware_volume2.h"
#include "uefi/protocol/oem_badging.h"
#include "uefi/protocol/simple_text_input.h"

UINT32 gLogoScreenWidth = 0;
UINT32 gLogoScreenHeight = 0;

namespace {

constexpr UINTN kQuietBootByte = 80;
constexpr UINT8 kFitQuietBoot = 2;
constexpr UINTN kPlacementLogo = 8;
constexpr UINTN kPlacementFitLogo = 1;
constexpr UINTN kPlacementBottomCentre = 5;
// Badge coordinates beyond this are no place on any screen.
constexpr UINTN kLargestBadgeCoordinate = 0xFFFF;

// The console-input watch of SignalConsoleReady.
EFI_EVENT gConsoleInputWatch = nullptr;
VOID* gConsoleInputRegistration = nullptr;
BOOLEAN gConsoleReadySignalled = FALSE;

}  // namespace

BOOLEAN ReadLogoScreenFile(const EFI_GUID* File, VOID** Image, UINTN* Size) {
  UINTN count = 0;
  EFI_HANDLE* handles = nullptr;
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, GuidPtr(gEfiFirmwareVolume2ProtocolGuid), nullptr, &count,
                                        &handles)))
    return FALSE;
  *Image = nullptr;
  *Size = 0;
  return !EFI_ERROR(FvReadRawSection(File, Image, Size, count, handles)) && *Image != nullptr;
}

BOOLEAN LogoFitModeRequested() {
  UINT8* state = nullptr;
  UINTN size = 0;
  BOOLEAN fit = !EFI_ERROR(ReadEngineSetupVariable(&state, &size)) && state != nullptr && size > kQuietBootByte &&
                state[kQuietBootByte] == kFitQuietBoot;
  PoolFree(state);
  return fit;
}

namespace {

// One composition of the logo and the badges.
struct LOGO_COMPOSITION {
  BOOLEAN Complete = TRUE;     // every draw succeeded
  BOOLEAN ModeSwitch = TRUE;   // only the first image of the screen may switch the mode
  EFI_STATUS LastStatus = EFI_SUCCESS;
  BOOLEAN LogoDrawn = FALSE;
  UINTN LogoWidth = 0, LogoHeight = 0;
  UINTN LastWidth = 0, LastHeight = 0;
};

VOID DrawComposedImage(LOGO_COMPOSITION* C, const VOID* Image, UINTN Size, UINTN Placement, INTN X, INTN Y) {
  UINTN width = 0, height = 0;
  EFI_STATUS status = DrawLogoImage(Image, Size, Placement, X, Y, C->ModeSwitch, &width, &height);
  C->LastStatus = status;
  if (EFI_ERROR(status)) {
    C->Complete = FALSE;
    return;
  }
  C->ModeSwitch = FALSE;
  C->LastWidth = width;
  C->LastHeight = height;
}

// Every image of every badging service, at the place it gives and at its
// own size: fit mode scales the logo into 40 % of the screen, and a badge
// scaled like it would cover the screen's corner and the hint. Nor does a
// badge leave the mode fit mode chose.
VOID DrawOemBadges(LOGO_COMPOSITION* C) {
  UINTN count = 0;
  EFI_HANDLE* handles = nullptr;
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, GuidPtr(gEfiOemBadgingProtocolGuid), nullptr, &count, &handles)))
    return;
  const UINT8 fitMode = LogoFitMode;
  LogoFitMode = 0;
  if (fitMode != 0) C->ModeSwitch = FALSE;
  for (UINTN i = 0; i < count; ++i) {
    EFI_OEM_BADGING_PROTOCOL* badging = nullptr;
    if (EFI_ERROR(gBS->HandleProtocol(handles[i], GuidPtr(gEfiOemBadgingProtocolGuid), (VOID**)&badging)) ||
        badging == nullptr || badging->GetImage == nullptr)
      continue;
    UINT32 instance = 0;
    for (UINT32 taken = 0; taken < kMaxOemBadgesPerService; ++taken) {
      EFI_BADGING_FORMAT format = EfiBadgingFormatUnknown;
      UINT8* image = nullptr;
      UINTN size = 0, x = 0, y = 0;
      EFI_BADGING_DISPLAY_ATTRIBUTE attribute = EfiBadgingDisplayAttributeCustomized;
      UINT32 before = instance;
      if (EFI_ERROR(badging->GetImage(badging, &instance, &format, &image, &size, &attribute, &x, &y))) break;
      if (image != nullptr && x <= kLargestBadgeCoordinate && y <= kLargestBadgeCoordinate) {
        if (LogoDrawPass == 0) LogoDrawPass = 1;
        DrawComposedImage(C, image, size, (UINTN)attribute, (INTN)x, (INTN)y);
      }
      PoolFree(image);
      if (instance == before) break;  // a list that does not move on would repeat its image
    }
  }
  LogoFitMode = fitMode;
  gBS->FreePool(handles);
}

// The drawn area as a BMP for the boot-logo table (fit mode only).
VOID PublishDrawnArea() {
  UINTN size = 0;
  VOID* bmp = CaptureLogoAsBmp(&size);
  if (bmp == nullptr) return;
  if (LogoFitMode == 1) {
    INT64 x = 0, y = 0, w = 0, h = 0;
    LogoBoundingBox(&x, &y, &w, &h, FALSE);
    PublishBootLogoTable(bmp, (UINT32)x, (UINT32)y, TRUE);
    // The table owns the image once it is installed.
    if (gBootLogoTable != nullptr && gBootLogoTable->ImageAddress == (UINT64)(UINTN)bmp) return;
  }
  PoolFree(bmp);
}

VOID EFIAPI IgnoreSignal(EFI_EVENT Event, VOID* Context) {}

VOID SignalConsoleReadyGroup() {
  EFI_EVENT event = nullptr;
  if (EFI_ERROR(gBS->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, &IgnoreSignal, nullptr,
                                   GuidPtr(gConsoleReadyEventGroupGuid), &event)))
    return;
  gBS->SignalEvent(event);
  gBS->CloseEvent(event);
}

VOID EFIAPI ConsoleInputArrived(EFI_EVENT Event, VOID* Context) {
  if (gConsoleReadySignalled || gST == nullptr || gST->ConIn == nullptr) return;
  gConsoleReadySignalled = TRUE;
  SignalConsoleReadyGroup();
}

}  // namespace

BOOLEAN ReadSetupVariableByte(UINTN Offset, UINT8* Value) {
  if (Value == nullptr || gRT == nullptr) return FALSE;
  UINTN size = 0;
  UINT8* setup = (UINT8*)GetVariableAlloc(u"Setup", &gSetupVariableGuid, nullptr, &size);
  BOOLEAN found = setup != nullptr && size > Offset;
  if (found) *Value = setup[Offset];
  PoolFree(setup);
  return found;
}

UINTN DrawPostLogoScreen() {
  if (gBS == nullptr || gRT == nullptr) return EFI_SUCCESS;  // no machine to draw on
  LOGO_COMPOSITION composition;
  // A composition's box starts empty: with nothing drawn there is no area.
  gLogoBoxLeft = gLogoBoxTop = gLogoBoxRight = gLogoBoxBottom = 0;
  // The logo screen owns the whole screen: what the text console drew
  // before it switched to graphics (its cursor) does not stay.
  RelocateGraphicsOutput();
  ClearGraphicsScreen();
  VOID* logo = nullptr;
  UINTN logoSize = 0;
  BOOLEAN haveLogo = ReadLogoScreenFile(&gPostLogoFileGuid, &logo, &logoSize);
  UINTN placement = kPlacementLogo;
  LogoFitMode = 0;
  if (LogoFitModeRequested()) {
    LogoFitMode = 1;
    ChooseDisplayMode();
    placement = kPlacementFitLogo;
  }
  LogoDrawPass = 1;
  if (haveLogo) {
    DrawComposedImage(&composition, logo, logoSize, placement, 0, 0);
    if (!EFI_ERROR(composition.LastStatus)) {
      composition.LogoDrawn = TRUE;
      composition.LogoWidth = composition.LastWidth;
      composition.LogoHeight = composition.LastHeight;
    }
  }
  PoolFree(logo);
  DrawOemBadges(&composition);
  LogoDrawPass = 0;
  UINT32 width = 0, height = 0;
  if (composition.Complete) {
    PublishDrawnArea();
    GetScreenResolution(&width, &height);
    UINT8 hint = 0;
    if (width < kUhdScreenWidth && height < kUhdScreenHeight && ReadSetupVariableByte(kPowerOnHintSetupByte, &hint) &&
        hint == 1 && gPostManager.DrawPostGraphicsText != nullptr) {
      gPostManager.DrawPostGraphicsText(const_cast<CHAR16*>(kPowerOnHintText), 0, kPowerOnHintBottomMargin,
                                        kPlacementBottomCentre, kPowerOnHintColor, 0x000000);
    }
  }
  width = height = 0;
  GetScreenResolution(&width, &height);
  gLogoScreenWidth = width;
  gLogoScreenHeight = height;
  // The overclocking badge places itself under the logo, whatever badge
  // was drawn after it; without a logo, under the last image.
  gLastLogoWidth = composition.LogoDrawn ? composition.LogoWidth : composition.LastWidth;
  gLastLogoHeight = composition.LogoDrawn ? composition.LogoHeight : composition.LastHeight;
  return composition.LastStatus;
}

UINTN DrawUhdHintImage() {
  if (gBS == nullptr || gRT == nullptr) return EFI_SUCCESS;
  UINT32 width = 0, height = 0;
  UINT8 hint = 0;
  if (EFI_ERROR(GetScreenResolution(&width, &height)) || (width < kUhdScreenWidth && height < kUhdScreenHeight) ||
      !ReadSetupVariableByte(kPowerOnHintSetupByte, &hint) || hint == 0)
    return EFI_SUCCESS;
  VOID* image = nullptr;
  UINTN size = 0;
  if (!ReadLogoScreenFile(&gUhdHintImageFileGuid, &image, &size)) return EFI_SUCCESS;
  LogoDrawPass = 1;
  LogoFitMode = 0;
  UINTN drawnWidth = 0, drawnHeight = 0;
  DrawLogoImage(image, size, kPlacementBottomCentre, 0, 0, FALSE, &drawnWidth, &drawnHeight);
  PoolFree(image);
  LogoDrawPass = 0;
  return EFI_SUCCESS;
}

UINTN SignalConsoleReady() {
  if (gBS == nullptr || gST == nullptr) return EFI_SUCCESS;
  if (gST->ConIn != nullptr) {
    SignalConsoleReadyGroup();
    return EFI_SUCCESS;
  }
  if (gConsoleInputWatch != nullptr) return EFI_SUCCESS;  // already watching
  gConsoleReadySignalled = FALSE;
  if (EFI_ERROR(gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, &ConsoleInputArrived, nullptr,
                                 &gConsoleInputWatch)))
    return EFI_SUCCESS;
  if (EFI_ERROR(gBS->RegisterProtocolNotify(GuidPtr(gEfiSimpleTextInProtocolGuid), gConsoleInputWatch,
                                            &gConsoleInputRegistration))) {
    gBS->CloseEvent(gConsoleInputWatch);
    gConsoleInputWatch = nullptr;
  }
  return EFI_SUCCESS;
}

VOID StopConsoleInputWatch() {
  if (gConsoleInputWatch != nullptr && gBS != nullptr) gBS->CloseEvent(gConsoleInputWatch);
  gConsoleInputWatch = nullptr;
  gConsoleInputRegistration = nullptr;
  gConsoleReadySignalled = FALSE;
}
