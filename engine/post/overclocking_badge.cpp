// The overclocking badge of the logo screen: see overclocking_badge.h.
#include "engine/post/overclocking_badge.h"

#include "engine/core/driver_globals.h"
#include "engine/core/engine_hook_handlers.h"
#include "engine/core/hii_utilities.h"
#include "engine/core/pool_memory.h"
#include "engine/core/processor_platform.h"
#include "engine/post/graphics_screen.h"
#include "engine/post/post_logo_screen.h"
#include "uefi/protocol/platform_register.h"

// Draws the overclocking percentage beside the logo as four separate images: plate, tens digit,
// ones digit and percent sign. Each public draw function goes through DrawBadgePart, which works
// out the percentage anew, places its part and draws one image. The position depends on the logo
// size in these two globals; while either is 0, nothing is drawn. Whatever goes wrong, the part is
// left out and success is returned.
UINT64 gLastLogoWidth = 0;
UINT64 gLastLogoHeight = 0;

namespace {

constexpr EFI_GUID kBadgeGuid = {0x214CF916, 0xE34D, 0x4A0A, {0xA6, 0x7D, 0x98, 0x25, 0x09, 0x78, 0x3C, 0x14}};
constexpr EFI_GUID kPercentGuid = {0x64319970, 0x9EDB, 0x49BC, {0xA7, 0xD0, 0xF0, 0x8C, 0x60, 0x56, 0xA3, 0xB2}};
// Digits 1 to 9, then 0.
constexpr EFI_GUID kDigitGuids[10] = {
    {0xC515A6B9, 0x69D3, 0x4019, {0xBC, 0x1B, 0x1E, 0x39, 0x46, 0xBF, 0xAD, 0xDA}},
    {0x86ED18E3, 0xAFBE, 0x4AA8, {0x9B, 0x48, 0x22, 0xB5, 0x13, 0xE3, 0x9B, 0x31}},
    {0x73984CDE, 0xE166, 0xAAA3, {0x41, 0x39, 0x02, 0x56, 0x59, 0xB4, 0x80, 0xD5}},
    {0x2729DA2E, 0x6D75, 0x42C0, {0xB1, 0xB3, 0x97, 0x4B, 0xC0, 0x70, 0xC3, 0xC8}},
    {0x74D09D73, 0xEA28, 0x4C3B, {0x98, 0xF7, 0x7D, 0x63, 0x87, 0xF0, 0x3A, 0xD5}},
    {0xE137C6D3, 0x4F2B, 0xB718, {0xA6, 0x7D, 0x62, 0xDC, 0xBD, 0x60, 0xE0, 0x41}},
    {0x8ED397B7, 0x4555, 0x4E5D, {0xA3, 0xF6, 0x5E, 0x2E, 0xF7, 0xE7, 0x07, 0xEC}},
    {0xF86BDB9F, 0x9701, 0x419B, {0x95, 0xF4, 0x2C, 0xDF, 0xBE, 0xEB, 0x8E, 0x08}},
    {0x7D18864E, 0xA967, 0x4647, {0x96, 0x6F, 0x3C, 0xF2, 0x07, 0x7C, 0x66, 0x77}},
    {0x5B201283, 0x4CD5, 0x4DD6, {0xB3, 0x00, 0x8F, 0x39, 0xEE, 0x82, 0xB6, 0x6D}},
};
constexpr UINTN kOcActiveByte = 54;
constexpr UINTN kRefClockOffset = 2;
// Pixels from the left edge of the badge, indexed by Part.
constexpr INT64 kPartOffsets[] = {0, 206, 231, 256};

// The percentage, or 0 when the badge is not to be shown.
UINT32 BadgePercent() {
  PLATFORM_REGISTER_PROTOCOL* registers = nullptr;
  UINT8 noBadge = 0;
  if (EFI_ERROR(gBS->LocateProtocol(GuidPtr(gPlatformRegisterProtocolGuid), nullptr, (VOID**)&registers)) ||
      registers == nullptr || registers->Read == nullptr ||
      EFI_ERROR(registers->Read(registers, PLATFORM_REGISTER_NO_BADGE, &noBadge)) || noBadge == 1) {
    return 0;
  }
  UINT8* settings = static_cast<UINT8*>(PoolAllocZeroed(kOcSettingsBufferSize));
  if (settings == nullptr) return 0;
  UINTN size = kOcSettingsBufferSize;
  EFI_STATUS status = gRT->GetVariable(const_cast<CHAR16*>(kOcSettingsVariableName),
                                       const_cast<EFI_GUID*>(&gOcSettingsVariableGuid), nullptr, &size, settings);
  UINT32 percent = 0;
  // GetVariable sets size to the length it returned; the flag at byte 54 is used only if the
  // variable has at least 55 bytes.
  if (!EFI_ERROR(status) && size > kOcActiveByte && settings[kOcActiveByte] != 0) {
    percent = ComputeOcPercent(settings, size);
  }
  PoolFree(settings);
  return percent;
}

// One part of the badge: its image at its place, when there is a badge.
UINTN DrawBadgePart(UINTN Part) {
  if (gBS == nullptr || gRT == nullptr) return EFI_SUCCESS;  // no machine to read or draw on
  UINT32 percent = BadgePercent();
  if (percent == 0) return EFI_SUCCESS;
  const EFI_GUID* file = &kBadgeGuid;
  if (Part == OcBadgeTens) {
    if (percent >= 100) return EFI_SUCCESS;  // no digit image for it
    // Below 10 percent a leading zero is drawn: 7 shows as 07.
    file = OcDigitImageGuid(percent / 10);
  } else if (Part == OcBadgeOnes) {
    file = OcDigitImageGuid(percent % 10);
  } else if (Part == OcBadgePercent) {
    file = &kPercentGuid;
  }
  UINT32 width = 0, height = 0;
  INT64 y = 0;
  if (EFI_ERROR(GetScreenResolution(&width, &height)) ||
      !OcBadgeTop(width, height, gLastLogoWidth, gLastLogoHeight, LogoFitModeRequested(), &y)) {
    return EFI_SUCCESS;
  }
  VOID* image = nullptr;
  UINTN size = 0;
  if (!ReadLogoScreenFile(file, &image, &size)) return EFI_SUCCESS;
  // LogoDrawPass is 1 just for the DrawLogoImage call and is put back to 0 below, while
  // LogoFitMode stays 0. The requested fit mode has been read before this point.
  LogoFitMode = 0;
  LogoDrawPass = 1;
  UINTN drawnWidth = 0, drawnHeight = 0;
  DrawLogoImage(image, size, 9, (INTN)OcBadgePartLeft(width, Part), (INTN)y, TRUE, &drawnWidth, &drawnHeight);
  PoolFree(image);
  LogoDrawPass = 0;
  return EFI_SUCCESS;
}

}  // namespace

// RefClock / 100 replaces the default factor 10000, so 1000000 is the nominal clock. With 4400
// against 4000 MHz, RefClock 0 gives 10 percent; 1030000 gives 45320000 against 40000000, or 13
// after rounding down.
UINT32 OcPercentFrom(UINT64 CoreMhz, UINT64 StockMhz, UINT32 RefClock) {
  UINT64 factor = RefClock != 0 ? RefClock / 100 : 10000;
  // 64-bit: a high reference clock times the core frequency passes 32 bits.
  UINT64 current = CoreMhz * factor;
  UINT64 stock = StockMhz * 10000;
  // Keeps the division below from a zero divisor and the unsigned difference from wrapping.
  if (stock == 0 || current <= stock) return 0;
  UINT64 percent = (current - stock) * 100 / stock;
  return percent > 0xFFFFFFFFull ? 0xFFFFFFFFu : (UINT32)percent;
}

UINT32 ComputeOcPercent(const UINT8* Settings, UINTN Size) {
  UINT8 type = 0;
  QueryCpuPackageInfo(&type, nullptr, nullptr);
  if (type != 2 && type != 5) return 0;
  UINT64 core = ReadCoreFrequency();
  UINT32 stock = 0;
  ReadCmosRatio(&stock, nullptr, nullptr);
  UINT32 ref = 0;
  // Copied bytewise because offset 2 isn't aligned for a UINT32. Missing or short settings leave
  // ref at 0, which selects the nominal clock.
  if (Settings != nullptr && Size >= kRefClockOffset + sizeof(ref)) MemCopy(&ref, Settings + kRefClockOffset, sizeof ref);
  return OcPercentFrom(core, stock, ref);
}

BOOLEAN OcBadgeTop(UINT64 ScreenWidth, UINT64 ScreenHeight, UINT64 LogoWidth, UINT64 LogoHeight, BOOLEAN FitMode,
                   INT64* Y) {
  if (Y == nullptr || LogoWidth == 0 || LogoHeight == 0) return FALSE;
  // Signed, since a logo taller than the screen makes h - lh negative. Without fit mode the badge
  // starts 100 pixels above the bottom of the centred logo: heights 1080 and 400 give 400 + 340 -
  // 100 = 640.
  INT64 w = (INT64)ScreenWidth, h = (INT64)ScreenHeight, lw = (INT64)LogoWidth, lh = (INT64)LogoHeight;
  if (!FitMode) {
    *Y = lh + (h - lh) / 2 - 100;
    return TRUE;
  }
  // The logo is scaled into 40 percent of the screen each way and centred at 38.2 percent of its
  // height, with the badge 40 pixels above its bottom. An 800 x 400 logo on 1920 x 1080 is limited
  // by width: scaled drops from 432 to 384, and Y = 384 + 412 - 192 - 40 = 564.
  INT64 scaled = h * 4 / 10;
  if (lw * scaled >= lh * (w * 4 / 10)) scaled = w * lh * 4 / 10 / lw;
  *Y = scaled + h * 382 / 1000 - scaled / 2 - 40;
  return TRUE;
}

INT64 OcBadgePartLeft(UINT64 ScreenWidth, UINTN Part) {
  // Signed, so a screen narrower than the badge gives a negative left edge instead of a huge one.
  INT64 base = ((INT64)ScreenWidth - (INT64)kOcBadgeWidth) / 2;
  return base + (Part < 4 ? kPartOffsets[Part] : 0);
}

const EFI_GUID* OcDigitImageGuid(UINTN Digit) {
  if (Digit > 9) return nullptr;
  // The table starts at digit 1, so 7 is entry 6 and 0 is the last entry, 9.
  return &kDigitGuids[Digit == 0 ? 9 : Digit - 1];
}

UINTN DrawOcBadge() { return DrawBadgePart(OcBadgePlate); }
UINTN DrawOcTensDigit() { return DrawBadgePart(OcBadgeTens); }
UINTN DrawOcOnesDigit() { return DrawBadgePart(OcBadgeOnes); }
UINTN DrawOcPercentSign() { return DrawBadgePart(OcBadgePercent); }
