// The engine's drawing on the Graphics Output device of the power-on
// screen: resolution and mode choice, saving and restoring the screen,
// placed images with the logo's bounding box, logo decoding and scaling,
// the POST progress bar, the capture of the drawn area as a BMP, the ACPI
// boot-logo table's status, and the matching of key shift states.
#pragma once

#include "uefi/protocol/acpi_table.h"
#include "uefi/protocol/graphics_output.h"

// Placements of DrawImageAt (0 and 9 and above: at x, y).
constexpr UINTN IMAGE_PLACEMENT_CENTER_LOGO = 8;

// The logo composition (see the logo screen): fit mode scales images to
// 40 % of the screen; the pass counts the images drawn; the box holds what
// they covered.
extern UINT8 LogoFitMode;
extern UINT8 LogoDrawPass;
extern INT64 gLogoBoxLeft;
extern INT64 gLogoBoxTop;
extern INT64 gLogoBoxRight;
extern INT64 gLogoBoxBottom;

// The POST progress bar.
struct POST_PROGRESS_BAR {
  UINT64 X;
  UINT64 Y;
  UINT64 Width;   // a multiple of Step
  UINT64 Height;
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL* Background;
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL* Frame;
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL* Bar;
  UINT64 Step;
  UINT64 Current;
  UINT8 LogoDrawn;  // the bar is drawn only once the logo screen is up
  UINT8 Active;
};
extern POST_PROGRESS_BAR gPostProgressBar;

// The installed boot-logo table (the engine's copy) and its key.
extern EFI_ACPI_BOOT_GRAPHICS_RESOURCE_TABLE* gBootLogoTable;
extern UINTN gBootLogoTableKey;

// The current mode's resolution; 0 x 0 without graphics output.
// @retval EFI_SUCCESS      Written.
// @retval EFI_UNSUPPORTED  No graphics output (nothing written).
EFI_STATUS GetScreenResolution(UINT32* Width, UINT32* Height);
// Sets the mode nearest to the wanted size (ties: the later mode).
// @retval EFI_SUCCESS      The mode was set.
// @retval EFI_UNSUPPORTED  No graphics output.
// @retval others           SetMode's status.
EFI_STATUS SetNearestGraphicsMode(UINT32 Width, UINT32 Height);
// The same on Gop (null, or without mode information: EFI_UNSUPPORTED).
EFI_STATUS SetNearestGraphicsModeOf(EFI_GRAPHICS_OUTPUT_PROTOCOL* Gop, UINT32 Width, UINT32 Height);
// Sets the display's native mode from its EDID, else a mode of the same
// aspect, else 1024 x 768, and clears the screen. Returns EFI_SUCCESS (the
// shape of an engine hook handler, so that the display-mode hook can run it).
UINTN ApplyPreferredDisplayMode();
// Video fill of the whole screen with black.
VOID ClearGraphicsScreen();
// A new buffer with the whole screen, or null (quiet boot off, no display).
EFI_GRAPHICS_OUTPUT_BLT_PIXEL* SaveGraphicsScreen(UINT32* Width, UINT32* Height);
// Draws a saved screen back and frees it; redraws the text POST screen when
// the logo screen is not up.
VOID RestoreGraphicsScreen(EFI_GRAPHICS_OUTPUT_BLT_PIXEL* Buffer, UINT32 Width, UINT32 Height);
// Video fill, only while the logo screen is up.
VOID FillRect(UINTN X, UINTN Y, UINTN Width, UINTN Height, EFI_GRAPHICS_OUTPUT_BLT_PIXEL* Pixel);
// Draws Width x Height pixels of Buffer (RowLength pixels a row) at the
// placement, cut at the screen's edges.
// @retval EFI_SUCCESS            Drawn (or nothing of it on the screen).
// @retval EFI_INVALID_PARAMETER  No buffer, or a row length below the width.
// @retval EFI_UNSUPPORTED        No graphics output.
EFI_STATUS DrawImageAt(const EFI_GRAPHICS_OUTPUT_BLT_PIXEL* Buffer, UINTN Placement, UINTN Width, UINTN Height,
                       INTN X, INTN Y, UINTN RowLength);
// Decodes a BMP or JPEG and draws it (see the source for fit mode).
// @retval EFI_UNSUPPORTED  No graphics output, or neither format.
// @retval others           The decoder's error.
EFI_STATUS DrawLogoImage(const VOID* Image, UINTN Size, UINTN Placement, INTN X, INTN Y, BOOLEAN ModeSwitch,
                         UINTN* Width, UINTN* Height);
// Bilinear scaling (8.8 fixed point) of the blue, green and red bytes.
VOID BilinearScale(const EFI_GRAPHICS_OUTPUT_BLT_PIXEL* Source, UINTN SourceWidth, UINTN SourceHeight,
                   EFI_GRAPHICS_OUTPUT_BLT_PIXEL* Destination, UINTN DestinationWidth, UINTN DestinationHeight);
// Advances the progress bar one step and redraws it.
VOID ProgressBarRedraw();
// Accumulate: grows the box by the rectangle (pass 1 sets it) and counts
// the pass. Else: the box as x, y, width, height.
VOID LogoBoundingBox(INT64* X, INT64* Y, INT64* Width, INT64* Height, BOOLEAN Accumulate);
// A new 24-bit BMP of the drawn area (at least 4 MiB, zeroed), or null.
VOID* CaptureLogoAsBmp(UINTN* Size);
// Marks the boot-logo table as not displayed and installs it again.
VOID InvalidateBootLogoTable();
// Uninstalls the boot-logo table and frees it with its image.
VOID RemoveBootLogoTable();
// 1 when the actual shift state satisfies the wanted pattern.
UINT8 KeyShiftStateMatch(UINT32 Actual, UINT32 Wanted);
