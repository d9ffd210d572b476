// The overclocking badge of the power-on logo screen: by how many percent
// the processor runs above its stock frequency, drawn as a badge image, two
// digit images and a percent sign under the logo. Each part is a handler
// of the logo hook of its own; any failure (no platform register service,
// no overclocking settings, no percentage, no image) skips that part.
#pragma once

#include "uefi/uefi_base.h"

// The size of the last image the logo handler drew (before scaling); the
// badge places itself under it.
extern UINT64 gLastLogoWidth;
extern UINT64 gLastLogoHeight;

inline constexpr EFI_GUID gOcSettingsVariableGuid = {
    0xC05FBA7D, 0x7A92, 0x49E0, {0xBC, 0xEE, 0x23, 0x3B, 0x14, 0xDC, 0xA8, 0x03}};
inline constexpr CHAR16 kOcSettingsVariableName[] = u"VARSTORE_OCMR_SETTINGS_NAME";
constexpr UINTN kOcSettingsBufferSize = 6614;
constexpr UINTN kOcBadgeWidth = 285;

// The badge's parts, left to right.
enum OC_BADGE_PART : UINTN { OcBadgePlate, OcBadgeTens, OcBadgeOnes, OcBadgePercent };

// The percentage from the frequencies: the core frequency times the clock
// factor (10000, or RefClock / 100 when RefClock is not 0) against the
// stock frequency times 10000; 0 when the core does not run above it.
UINT32 OcPercentFrom(UINT64 CoreMhz, UINT64 StockMhz, UINT32 RefClock);

// ComputeOcPercent over the processor's registers: for package types 2 and
// 5 the P-state frequency against the CMOS ratio; 0 for other types. The
// settings (Size bytes) give the reference clock at byte 2 when long enough.
UINT32 ComputeOcPercent(const UINT8* Settings, UINTN Size);

// Where the badge's top edge goes on a ScreenWidth x ScreenHeight screen
// under a logo of LogoWidth x LogoHeight: 100 pixels above the bottom of the
// centred logo, or in fit mode 40 pixels above the bottom of the logo as
// fit mode scales it. False when the logo has no size.
BOOLEAN OcBadgeTop(UINT64 ScreenWidth, UINT64 ScreenHeight, UINT64 LogoWidth, UINT64 LogoHeight, BOOLEAN FitMode,
                   INT64* Y);
// The left edge of a part: the badge centred, the digits at 206 and 231
// and the percent sign at 256 pixels from its left edge.
INT64 OcBadgePartLeft(UINT64 ScreenWidth, UINTN Part);
// The firmware-volume file of a digit image (0 to 9).
const EFI_GUID* OcDigitImageGuid(UINTN Digit);
