// The graphics screen routines of the power-on screen: see
// graphics_screen.h.
#include "engine/post/graphics_screen.h"

#include "engine/core/driver_globals.h"
#include "engine/core/pool_memory.h"
#include "engine/forms/saved_variable_image.h"
#include "engine/post/bmp_decoder.h"
#include "engine/post/jpeg_decoder.h"
#include "engine/post/power_on_screen.h"
#include "engine/post/text_screen_buffer.h"
#include "uefi/protocol/device_path.h"
#include "uefi/protocol/edid_active.h"

// Draws decoded logo images, fills and a progress bar on the graphics output, and saves, restores
// or switches the screen under them. An image goes from DrawLogoImage through the decoder, and
// scaling if asked, to DrawImageAt, which clips it and reports the visible part to
// LogoBoundingBox. CaptureLogoAsBmp later reads that box back from the screen, so it must run
// while the logo is still displayed in the same mode. The box, the pass counter, the progress bar
// and the boot logo table are globals shared by these routines.
UINT8 LogoFitMode = 0;
// Zero turns box tracking off. At 1 the next drawn image replaces the box, and at higher values
// images extend it. LogoBoundingBox advances the counter.
UINT8 LogoDrawPass = 0;
// Left and top are inclusive and right and bottom exclusive, so the width is simply right minus
// left.
INT64 gLogoBoxLeft = 0;
INT64 gLogoBoxTop = 0;
INT64 gLogoBoxRight = 0;
INT64 gLogoBoxBottom = 0;
POST_PROGRESS_BAR gPostProgressBar = {};
// The pool copy kept for editing. It owns the image at ImageAddress as well, and
// RemoveBootLogoTable frees both.
EFI_ACPI_BOOT_GRAPHICS_RESOURCE_TABLE* gBootLogoTable = nullptr;
// Needed to uninstall the table, and replaced whenever the table is installed again.
UINTN gBootLogoTableKey = 0;

namespace {

constexpr UINTN kBmpHeaderSize = 54;
constexpr UINTN kCaptureMinimumSize = 0x400000;
// Bounds the caller's sizes before they become signed or are multiplied by 4 for the row length in
// bytes.
constexpr UINTN kLargestImageSide = 0x10000;
EFI_GRAPHICS_OUTPUT_BLT_PIXEL gBlackPixel = {0, 0, 0, 0};

// A non-null result guarantees that Mode and Mode->Info can be dereferenced, which the callers do
// without further checks.
EFI_GRAPHICS_OUTPUT_PROTOCOL* Display() {
  EFI_GRAPHICS_OUTPUT_PROTOCOL* gop = gGraphicsOutput;
  if (gop == nullptr || gop->Mode == nullptr || gop->Mode->Info == nullptr) return nullptr;
  return gop;
}

// Stores the low byte first, one byte at a time, so At needs no alignment: 0x1234 becomes 34 12.
// The BMP header fields sit at offsets such as 2 and 10.
VOID PutLe16(UINT8* At, UINT32 Value) {
  At[0] = (UINT8)Value;
  At[1] = (UINT8)(Value >> 8);
}
VOID PutLe32(UINT8* At, UINT32 Value) {
  PutLe16(At, Value);
  PutLe16(At + 2, Value >> 16);
}

EFI_ACPI_TABLE_PROTOCOL* AcpiTableProtocol() {
  VOID* acpi = nullptr;
  if (EFI_ERROR(gBS->LocateProtocol(GuidPtr(gEfiAcpiTableProtocolGuid), nullptr, &acpi))) return nullptr;
  return (EFI_ACPI_TABLE_PROTOCOL*)acpi;
}

}  // namespace

EFI_STATUS GetScreenResolution(UINT32* Width, UINT32* Height) {
  EFI_GRAPHICS_OUTPUT_PROTOCOL* gop = Display();
  if (gop == nullptr || Width == nullptr || Height == nullptr) return EFI_UNSUPPORTED;
  *Width = gop->Mode->Info->HorizontalResolution;
  *Height = gop->Mode->Info->VerticalResolution;
  return EFI_SUCCESS;
}

EFI_STATUS SetNearestGraphicsMode(UINT32 Width, UINT32 Height) {
  return SetNearestGraphicsModeOf(Display(), Width, Height);
}

// Picks the mode with the smallest sum of width and height differences. For 1024 x 768, a mode of
// 800 x 600 scores 224 + 168 = 392 and beats 1280 x 1024 at 256 + 256 = 512.
EFI_STATUS SetNearestGraphicsModeOf(EFI_GRAPHICS_OUTPUT_PROTOCOL* gop, UINT32 Width, UINT32 Height) {
  if (gop == nullptr || gop->Mode == nullptr || gop->Mode->Info == nullptr) return EFI_UNSUPPORTED;
  UINT32 chosen = 0;
  UINT64 best = ~(UINT64)0;
  for (UINT32 mode = 0; mode < gop->Mode->MaxMode; ++mode) {
    UINTN size = 0;
    EFI_GRAPHICS_OUTPUT_MODE_INFORMATION* info = nullptr;
    if (EFI_ERROR(gop->QueryMode(gop, mode, &size, &info)) || info == nullptr) continue;
    // Widened to signed 64 bits, because an unsigned difference would wrap for modes smaller than
    // the request.
    INT64 dx = (INT64)info->HorizontalResolution - Width;
    INT64 dy = (INT64)info->VerticalResolution - Height;
    UINT64 distance = (UINT64)(dx < 0 ? -dx : dx) + (UINT64)(dy < 0 ? -dy : dy);
    // QueryMode allocates the information for each mode, so it is freed on every turn, after its
    // last use.
    gBS->FreePool(info);
    // With "<=" the highest-numbered of equally near modes wins.
    if (distance <= best) {
      best = distance;
      chosen = mode;
    }
  }
  return gop->SetMode(gop, chosen);
}

// The native size from the display's EDID when quiet boot asks for fit
// mode (byte 80 of the engine's state variable is 2), else 0 x 0. FALSE
// when the mode is to stay as it is.
static BOOLEAN NativeDisplaySize(EFI_HANDLE Handle, UINT32* Width, UINT32* Height) {
  *Width = *Height = 0;
  VOID* edid = nullptr;
  // Without an EDID the answer is TRUE with 0 x 0, which sends the caller to its 1024 x 768
  // fallback rather than leaving the mode alone.
  if (EFI_ERROR(gBS->HandleProtocol(Handle, GuidPtr(gEfiEdidActiveProtocolGuid), &edid))) return TRUE;
  UINT8 state[81] = {};
  UINTN size = sizeof state;
  UINT32 attributes = 0;
  // The variable has to be exactly 81 bytes: a longer one fails the read for lack of room, and a
  // shorter one does not reach byte 80.
  if (EFI_ERROR(gRT->GetVariable(const_cast<CHAR16*>(kEngineStateVariableName), GuidPtr(gEngineStateVariableGuid),
                                 &attributes, &size, state)) ||
      size < sizeof state || state[80] != 2)
    return FALSE;
  EFI_EDID_ACTIVE_PROTOCOL* active = (EFI_EDID_ACTIVE_PROTOCOL*)edid;
  if (active->Edid == nullptr || active->SizeOfEdid < 128) return TRUE;
  UINT8 block[128];
  MemCopy(block, active->Edid, sizeof block);
  // Without a preferred timing the size stays 0 x 0. Otherwise the low 8 bits come from one byte
  // and the upper 4 from the high nibble of another: 0x80 and 0x70 give 128 + 112 * 16 = 1920.
  if ((block[24] & 0x02) == 0) return TRUE;
  *Width = block[56] + (block[58] & 0xF0) * 16;
  *Height = block[59] + (block[61] & 0xF0) * 16;
  return TRUE;
}

// Reports EFI_SUCCESS on every path, so a caller cannot tell from the result whether the mode was
// changed.
UINTN ApplyPreferredDisplayMode() {
  UINTN count = 0;
  EFI_HANDLE* handles = nullptr;
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, GuidPtr(gEfiGraphicsOutputProtocolGuid), nullptr, &count,
                                        &handles)))
    return EFI_SUCCESS;
  EFI_HANDLE handle = nullptr;
  // Takes the first graphics output whose handle also carries a device path, and ignores outputs
  // without one.
  for (UINTN i = 0; i < count && handle == nullptr; ++i) {
    VOID* path = nullptr;
    if (!EFI_ERROR(gBS->HandleProtocol(handles[i], GuidPtr(gEfiDevicePathProtocolGuid), &path))) handle = handles[i];
  }
  gBS->FreePool(handles);
  VOID* interface = nullptr;
  if (handle == nullptr || EFI_ERROR(gBS->HandleProtocol(handle, GuidPtr(gEfiGraphicsOutputProtocolGuid), &interface)))
    return EFI_SUCCESS;
  EFI_GRAPHICS_OUTPUT_PROTOCOL* gop = (EFI_GRAPHICS_OUTPUT_PROTOCOL*)interface;
  UINT32 nativeWidth = 0, nativeHeight = 0;
  if (gop->Mode == nullptr || !NativeDisplaySize(handle, &nativeWidth, &nativeHeight)) return EFI_SUCCESS;
  // Minus one means that no such mode was seen. Since each match overwrites the last, the highest
  // mode number of each kind is kept.
  INT64 native = -1, aspect = -1, fallback = -1;
  for (UINT32 mode = 0; mode < gop->Mode->MaxMode; ++mode) {
    UINTN size = 0;
    EFI_GRAPHICS_OUTPUT_MODE_INFORMATION* info = nullptr;
    if (EFI_ERROR(gop->QueryMode(gop, mode, &size, &info)) || info == nullptr) continue;
    UINT64 w = info->HorizontalResolution, h = info->VerticalResolution;
    gBS->FreePool(info);
    if (w == nativeWidth && h == nativeHeight && nativeWidth != 0) native = mode;
    // Cross-multiplying compares the aspect ratios without rounding: 1280 * 1080 equals 720 *
    // 1920, so 1280 x 720 suits a 1920 x 1080 panel.
    if (nativeWidth != 0 && nativeHeight != 0 && w * nativeHeight == h * nativeWidth) aspect = mode;
    if (w == 1024 && h == 768) fallback = mode;
  }
  // An exact native match comes first, then the same shape, then 1024 x 768. If none was found the
  // current mode is left untouched.
  INT64 chosen = native >= 0 ? native : aspect >= 0 ? aspect : fallback;
  if (nativeWidth == 0 || nativeHeight == 0) chosen = fallback;
  if (chosen < 0) return EFI_SUCCESS;
  gop->SetMode(gop, (UINT32)chosen);
  // The size is read after SetMode so that the fill covers the new mode, not the old one.
  gop->Blt(gop, &gBlackPixel, EfiBltVideoFill, 0, 0, 0, 0, gop->Mode->Info->HorizontalResolution,
           gop->Mode->Info->VerticalResolution, 0);
  return EFI_SUCCESS;
}

VOID ClearGraphicsScreen() {
  EFI_GRAPHICS_OUTPUT_PROTOCOL* gop = Display();
  if (gop == nullptr) return;
  gop->Blt(gop, &gBlackPixel, EfiBltVideoFill, 0, 0, 0, 0, gop->Mode->Info->HorizontalResolution,
           gop->Mode->Info->VerticalResolution, 0);
}

// Returns a pool buffer of tightly packed rows, 1024 * 768 * 4 = 3145728 bytes for a 1024 x 768
// screen. The caller owns it until it passes it to RestoreGraphicsScreen, which frees it. Null
// means nothing was saved, and then Width and Height are not written.
EFI_GRAPHICS_OUTPUT_BLT_PIXEL* SaveGraphicsScreen(UINT32* Width, UINT32* Height) {
  UINT32 w = 0, h = 0;
  if (!gLogoScreenShown || Width == nullptr || Height == nullptr || EFI_ERROR(GetScreenResolution(&w, &h)) ||
      w == 0 || h == 0)
    return nullptr;
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL* buffer = (EFI_GRAPHICS_OUTPUT_BLT_PIXEL*)PoolAlloc((UINTN)w * h * 4);
  if (buffer == nullptr) return nullptr;
  if (EFI_ERROR(gGraphicsOutput->Blt(gGraphicsOutput, buffer, EfiBltVideoToBltBuffer, 0, 0, 0, 0, w, h, 0))) {
    PoolFree(buffer);
    return nullptr;
  }
  *Width = w;
  *Height = h;
  return buffer;
}

// Takes ownership of Buffer. A null Buffer skips the image part but can still lead to a redraw of
// the text screen.
VOID RestoreGraphicsScreen(EFI_GRAPHICS_OUTPUT_BLT_PIXEL* Buffer, UINT32 Width, UINT32 Height) {
  if (Buffer != nullptr) {
    if (gConsoleControl != nullptr) gConsoleControl->SetMode(gConsoleControl, EfiConsoleControlScreenGraphics);
    EFI_GRAPHICS_OUTPUT_PROTOCOL* gop = Display();
    if (gop != nullptr && Width != 0 && Height != 0) {
      UINT32 w = 0, h = 0;
      GetScreenResolution(&w, &h);
      if (w != Width || h != Height) SetNearestGraphicsMode(Width, Height);
      // Read again because the nearest mode need not have the saved size.
      GetScreenResolution(&w, &h);
      // Only the part of the saved screen that the mode holds.
      UINT32 cw = Width < w ? Width : w, ch = Height < h ? Height : h;
      // The row length stays that of the saved screen even when fewer columns are copied. Using cw
      // here would skew each row against the one before.
      gop->Blt(gop, Buffer, EfiBltBufferToVideo, 0, 0, 0, 0, cw, ch, (UINTN)Width * 4);
    }
  }
  // With no logo screen to return to, the display is blanked and the text screen drawn anew. The
  // boot logo table is invalidated because the logo it describes is no longer visible.
  if (gST->ConOut != nullptr && (!gLogoScreenShown || Display() == nullptr)) {
    if (gPendingScreen != nullptr) MemZero(gPendingScreen, sizeof(TEXT_SCREEN_BUFFER));
    ClearGraphicsScreen();
    InvalidateBootLogoTable();
    DrawTextPostScreen();
  }
  PoolFree(Buffer);
}

VOID FillRect(UINTN X, UINTN Y, UINTN Width, UINTN Height, EFI_GRAPHICS_OUTPUT_BLT_PIXEL* Pixel) {
  UINT32 w = 0, h = 0;
  if (!gLogoScreenShown || Pixel == nullptr || EFI_ERROR(GetScreenResolution(&w, &h))) return;
  if (X >= w || Y >= h || Width == 0 || Height == 0) return;
  // The check above guarantees X < w, so the subtraction cannot wrap, whereas X + Width could. At
  // X = 1000 on a 1024-wide screen, a width of 100 becomes 24.
  if (Width > w - X) Width = w - X;
  if (Height > h - Y) Height = h - Y;
  gGraphicsOutput->Blt(gGraphicsOutput, Pixel, EfiBltVideoFill, 0, 0, X, Y, Width, Height, 0);
}

// X and Y are distances from the edge or corner that Placement selects, and are ignored on an axis
// that is centred. Unlisted placements count from the top left. RowLength is in pixels and may
// exceed Width when the decoder pads its rows.
EFI_STATUS DrawImageAt(const EFI_GRAPHICS_OUTPUT_BLT_PIXEL* Buffer, UINTN Placement, UINTN Width, UINTN Height,
                       INTN X, INTN Y, UINTN RowLength) {
  UINT32 screenW = 0, screenH = 0;
  if (EFI_ERROR(GetScreenResolution(&screenW, &screenH))) return EFI_UNSUPPORTED;
  if (Buffer == nullptr || RowLength < Width || Width > kLargestImageSide || Height > kLargestImageSide ||
      RowLength > kLargestImageSide)
    return EFI_INVALID_PARAMETER;
  if (Width == 0 || Height == 0) return EFI_SUCCESS;
  INT64 W = screenW, H = screenH, w = (INT64)Width, h = (INT64)Height, x = X, y = Y;
  INT64 dx = x, dy = y;
  switch (Placement) {
    case 1: dx = (W - w) / 2; break;
    case 2: dx = W - w - x; break;
    case 3: dx = W - w - x; dy = (H - h) / 2; break;
    case 4: dx = W - w - x; dy = H - h - y; break;
    case 5: dx = (W - w) / 2; dy = H - h - y; break;
    case 6: dy = H - h - y; break;
    case 7: dy = (H - h) / 2; break;
    case 8:
      dx = (W - w) / 2;
      // An image within 40% of the screen on both axes is centred around 38.2% of the height, a
      // larger one in the middle. On 1920 x 1080, an image of 400 x 200 gets dy = 412 - 100 = 312.
      dy = (w <= W * 40 / 100 && h <= H * 40 / 100) ? H * 382 / 1000 - h / 2 : (H - h) / 2;
      break;
    default: break;
  }
  INT64 sx = 0, sy = 0;
  // A negative position becomes an offset into the source. An image 1200 wide centred on 1024 has
  // dx = -88, so 88 columns are skipped on the left and the remaining 1112 are cut to 1024.
  if (dx < 0) sx = -dx, dx = 0;
  if (dy < 0) sy = -dy, dy = 0;
  INT64 cw = w - sx, ch = h - sy;
  if (cw > W - dx) cw = W - dx;
  if (ch > H - dy) ch = H - dy;
  // An image wholly off the screen counts as success, but leaves the box and the pass counter
  // alone.
  if (cw <= 0 || ch <= 0) return EFI_SUCCESS;
  gGraphicsOutput->Blt(gGraphicsOutput, const_cast<EFI_GRAPHICS_OUTPUT_BLT_PIXEL*>(Buffer), EfiBltBufferToVideo,
                       (UINTN)sx, (UINTN)sy, (UINTN)dx, (UINTN)dy, (UINTN)cw, (UINTN)ch, RowLength * 4);
  // Passes the clipped rectangle, so the box cannot reach beyond the screen and can be captured
  // later.
  if (LogoDrawPass != 0) LogoBoundingBox(&dx, &dy, &cw, &ch, TRUE);
  return EFI_SUCCESS;
}

// Both buffers must have tightly packed rows, as no row length is taken. Only three colour bytes
// are written, so the fourth byte of each pixel keeps whatever Destination held.
VOID BilinearScale(const EFI_GRAPHICS_OUTPUT_BLT_PIXEL* Source, UINTN SourceWidth, UINTN SourceHeight,
                   EFI_GRAPHICS_OUTPUT_BLT_PIXEL* Destination, UINTN DestinationWidth, UINTN DestinationHeight) {
  if (Source == nullptr || Destination == nullptr || SourceWidth == 0 || SourceHeight == 0 ||
      DestinationWidth == 0 || DestinationHeight == 0)
    return;
  // Steps are fixed point with 8 fraction bits. Going from 2 columns to 4 gives a step of 128, so
  // column 3 lands at 384: source pixel 1 with a fraction of 128, or one half.
  UINT64 xStep = (UINT64)SourceWidth * 256 / DestinationWidth;
  UINT64 yStep = (UINT64)SourceHeight * 256 / DestinationHeight;
  for (UINTN r = 0; r < DestinationHeight; ++r) {
    UINT64 sy = r * yStep, iy = sy >> 8, fy = sy & 0xFF;
    if (iy >= SourceHeight) iy = SourceHeight - 1;
    BOOLEAN down = iy + 1 < SourceHeight;
    for (UINTN c = 0; c < DestinationWidth; ++c) {
      UINT64 sx = c * xStep, ix = sx >> 8, fx = sx & 0xFF;
      if (ix >= SourceWidth) ix = SourceWidth - 1;
      BOOLEAN right = ix + 1 < SourceWidth;
      const UINT8* p = (const UINT8*)&Source[iy * SourceWidth + ix];
      const UINT8* rp = right ? p + 4 : p;
      const UINT8* dp = down ? p + SourceWidth * 4 : p;
      // On the last column or row the missing neighbour is replaced by the nearest existing pixel,
      // so blending there never reads past the source.
      const UINT8* drp = right && down ? dp + 4 : right ? rp : dp;
      UINT8* out = (UINT8*)&Destination[r * DestinationWidth + c];
      for (UINTN k = 0; k < 3; ++k) {
        // Each row blend carries a factor of 256 and the vertical blend another, hence the
        // division by 65536. Values 100 and 200 at fx = 128 give 38400, which with fy = 0 ends as
        // 150.
        INT64 top = (INT64)p[k] * 256 + (INT64)fx * ((INT64)rp[k] - p[k]);
        INT64 bottom = (INT64)dp[k] * 256 + (INT64)fx * ((INT64)drp[k] - dp[k]);
        out[k] = (UINT8)((top * 256 + (INT64)fy * (bottom - top)) / 65536);
      }
    }
  }
}

// Decodes Image into a new BLT buffer: BMP by "BM", JPEG by FF D8.
static EFI_STATUS DecodeLogo(const VOID* Image, UINTN Size, EFI_GRAPHICS_OUTPUT_BLT_PIXEL** Blt, UINTN* Width,
                             UINTN* Height, UINTN* RowLength) {
  const UINT8* bytes = (const UINT8*)Image;
  VOID* buffer = nullptr;
  UINTN bufferSize = 0;
  // Stays the result when neither signature matches or the image is shorter than two bytes.
  EFI_STATUS status = EFI_UNSUPPORTED;
  if (Size >= 2 && bytes[0] == 'B' && bytes[1] == 'M') {
    // The converters take the height before the width, the reverse of this function's own order.
    status = ConvertBmpToBlt(Image, Size, &buffer, &bufferSize, Height, Width);
    *RowLength = *Width;
  } else if (Size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) {
    status = ConvertJpegToBlt(Image, Size, &buffer, &bufferSize, Height, Width, RowLength);
  }
  if (EFI_ERROR(status)) return status;
  *Blt = (EFI_GRAPHICS_OUTPUT_BLT_PIXEL*)buffer;
  return EFI_SUCCESS;
}

// Width and Height receive the decoded size, not the drawn one, and are set even if the image is
// then not drawn. Success therefore means that the image was decoded.
EFI_STATUS DrawLogoImage(const VOID* Image, UINTN Size, UINTN Placement, INTN X, INTN Y, BOOLEAN ModeSwitch,
                         UINTN* Width, UINTN* Height) {
  UINT32 W = 0, H = 0;
  RelocateGraphicsOutput();
  if (EFI_ERROR(GetScreenResolution(&W, &H))) return EFI_UNSUPPORTED;
  if (Image == nullptr || Width == nullptr || Height == nullptr) return EFI_INVALID_PARAMETER;
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL* blt = nullptr;
  UINTN w = 0, h = 0, row = 0;
  EFI_STATUS status = DecodeLogo(Image, Size, &blt, &w, &h, &row);
  if (EFI_ERROR(status)) return status;
  *Width = w;
  *Height = h;
  if (ModeSwitch && (w > W || h > H) && LogoFitMode == 0) {
    // Clamped before narrowing, since a plain cast would turn an oversized value into a small one.
    SetNearestGraphicsMode((UINT32)(w < 0xFFFFFFFF ? w : 0xFFFFFFFF), (UINT32)(h < 0xFFFFFFFF ? h : 0xFFFFFFFF));
    // The scaling and fit tests below must use the new mode's size.
    GetScreenResolution(&W, &H);
  }
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL* scaled = nullptr;
  if (LogoDrawPass != 0 && LogoFitMode == 1 && w != 0 && h != 0) {
    // Fits the image into 40% of the screen while keeping its shape. On 1920 x 1080 the limits are
    // o = 768 and m = 432; an 800 x 600 image is limited by height, so o becomes 1080 * 800 * 4 /
    // 10 / 600 = 576.
    UINT64 m = (UINT64)H * 4 / 10, o = (UINT64)W * 4 / 10;
    if ((UINT64)w * m < (UINT64)h * o) o = (UINT64)H * w * 4 / 10 / h;
    else m = (UINT64)W * h * 4 / 10 / w;
    // An extremely thin image can round to a zero side. It then falls through to the unscaled
    // draw, as it does when the allocation fails.
    if (o != 0 && m != 0) scaled = (EFI_GRAPHICS_OUTPUT_BLT_PIXEL*)PoolAllocZeroed(o * m * 4);
    if (scaled != nullptr) {
      BilinearScale(blt, w, h, scaled, o, m);
      // Placement 1 centres only horizontally, so the caller's Y is replaced to centre the scaled
      // image around 38.2% of the height.
      if (Placement == 1) Y = (INTN)((UINT64)H * 382 / 1000) - (INTN)(m / 2);
      DrawImageAt(scaled, Placement, o, m, X, Y, o);
    }
  }
  // An unscaled image larger than the screen is skipped rather than cropped.
  if (scaled == nullptr && w <= W && h <= H) DrawImageAt(blt, Placement, w, h, X, Y, row);
  PoolFree(scaled);
  PoolFree(blt);
  return EFI_SUCCESS;
}

VOID ProgressBarRedraw() {
  POST_PROGRESS_BAR& bar = gPostProgressBar;
  // Advances before the checks, so progress is still counted while the bar cannot be drawn and the
  // next visible redraw shows the right position.
  bar.Current += bar.Step;
  if (!bar.Active || !bar.LogoDrawn || bar.Current > bar.Width || bar.Width == 0 || bar.Height == 0) return;
  if (bar.Background == nullptr || bar.Frame == nullptr || bar.Bar == nullptr) return;
  // The order matters: the background erases the old state, the filled part covers it, and the
  // frame goes last so that neither overwrites it.
  FillRect(bar.X, bar.Y, bar.Width, bar.Height, bar.Background);
  if (bar.Current != 0) FillRect(bar.X, bar.Y, bar.Current, bar.Height, bar.Bar);
  // The frame is 2 pixels thick, or 1 for a bar only 1 pixel across, which keeps the far-edge
  // subtractions below from going under the bar's start.
  UINT64 line = bar.Height < 2 ? bar.Height : 2;
  UINT64 side = bar.Width < 2 ? bar.Width : 2;
  FillRect(bar.X, bar.Y, bar.Width, line, bar.Frame);
  FillRect(bar.X, bar.Y + bar.Height - line, bar.Width, line, bar.Frame);
  FillRect(bar.X, bar.Y, side, bar.Height, bar.Frame);
  FillRect(bar.X + bar.Width - side, bar.Y, side, bar.Height, bar.Frame);
}

// With Accumulate FALSE the box is copied out. With TRUE the arguments are only read and merged
// in: a box from (100, 100) to (300, 150) joined by one from (250, 80) to (350, 180) spans (100,
// 80) to (350, 180).
VOID LogoBoundingBox(INT64* X, INT64* Y, INT64* Width, INT64* Height, BOOLEAN Accumulate) {
  if (X == nullptr || Y == nullptr || Width == nullptr || Height == nullptr) return;
  if (!Accumulate) {
    *X = gLogoBoxLeft;
    *Y = gLogoBoxTop;
    *Width = gLogoBoxRight - gLogoBoxLeft;
    *Height = gLogoBoxBottom - gLogoBoxTop;
    return;
  }
  INT64 right = *X + *Width, bottom = *Y + *Height;
  if (LogoDrawPass == 1) {
    gLogoBoxLeft = *X, gLogoBoxTop = *Y, gLogoBoxRight = right, gLogoBoxBottom = bottom;
  } else {
    if (*X < gLogoBoxLeft) gLogoBoxLeft = *X;
    if (*Y < gLogoBoxTop) gLogoBoxTop = *Y;
    if (right > gLogoBoxRight) gLogoBoxRight = right;
    if (bottom > gLogoBoxBottom) gLogoBoxBottom = bottom;
  }
  // Stops at 0xFF, because wrapping to 0 would switch tracking off and the next step to 1 would
  // restart the box.
  if (LogoDrawPass != 0xFF) ++LogoDrawPass;
}

// Returns a pool buffer that the caller must free, or null. *Size is written only on success and
// gives the length of the BMP, which can be less than the allocation.
VOID* CaptureLogoAsBmp(UINTN* Size) {
  UINT32 W = 0, H = 0;
  if (Size == nullptr || EFI_ERROR(GetScreenResolution(&W, &H))) return nullptr;
  INT64 left = gLogoBoxLeft, top = gLogoBoxTop, w = gLogoBoxRight - left, h = gLogoBoxBottom - top;
  // Rejects an empty box, as before any tracked draw, and one that no longer fits because the mode
  // has changed since.
  if (left < 0 || top < 0 || w <= 0 || h <= 0 || left + w > W || top + h > H) return nullptr;
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL* pixels = (EFI_GRAPHICS_OUTPUT_BLT_PIXEL*)PoolAlloc((UINTN)(w * h * 4));
  if (pixels == nullptr) return nullptr;
  if (EFI_ERROR(gGraphicsOutput->Blt(gGraphicsOutput, pixels, EfiBltVideoToBltBuffer, (UINTN)left, (UINTN)top, 0, 0,
                                     (UINTN)w, (UINTN)h, 0))) {
    PoolFree(pixels);
    return nullptr;
  }
  // BMP rows are padded to a multiple of 4 bytes: 101 pixels take 303 bytes and occupy 304.
  UINTN rowBytes = ((UINTN)w * 3 + 3) & ~(UINTN)3;
  UINTN imageSize = rowBytes * (UINTN)h;
  UINTN fileSize = imageSize + kBmpHeaderSize;
  UINTN allocated = fileSize > kCaptureMinimumSize ? fileSize : kCaptureMinimumSize;
  // Zeroing supplies the row padding and the header fields that are not set below.
  UINT8* bmp = (UINT8*)PoolAllocZeroed(allocated);
  if (bmp != nullptr) {
    bmp[0] = 'B', bmp[1] = 'M';
    PutLe32(bmp + 2, (UINT32)fileSize);
    PutLe32(bmp + 10, kBmpHeaderSize);
    PutLe32(bmp + 14, 40);
    PutLe32(bmp + 18, (UINT32)w);
    PutLe32(bmp + 22, (UINT32)h);
    PutLe16(bmp + 26, 1);
    PutLe16(bmp + 28, 24);
    PutLe32(bmp + 34, (UINT32)imageSize);
    for (INT64 y = 0; y < h; ++y) {
      // BMP stores the bottom row first, so screen row 0 goes to the last row of the file.
      UINT8* out = bmp + kBmpHeaderSize + (UINTN)(h - 1 - y) * rowBytes;
      for (INT64 x = 0; x < w; ++x) {
        const EFI_GRAPHICS_OUTPUT_BLT_PIXEL& p = pixels[y * w + x];
        out[x * 3] = p.Blue, out[x * 3 + 1] = p.Green, out[x * 3 + 2] = p.Red;
      }
    }
    *Size = fileSize;
  }
  PoolFree(pixels);
  return bmp;
}

VOID InvalidateBootLogoTable() {
  if (gBootLogoTable == nullptr) return;
  UINT8 fell = gBootLogoTable->Status;
  gBootLogoTable->Status = 0;
  // All bytes of an ACPI table must sum to zero modulo 256. Clearing Status lowers the sum by its
  // old value, so the checksum rises by the same amount: Status 1 turns 0x5A into 0x5B.
  gBootLogoTable->Header.Checksum = (UINT8)(gBootLogoTable->Header.Checksum + fell);
  EFI_ACPI_TABLE_PROTOCOL* acpi = AcpiTableProtocol();
  // The table is installed again so that the cleared status is published, and the key changes with
  // it.
  if (acpi == nullptr || EFI_ERROR(acpi->UninstallAcpiTable(acpi, gBootLogoTableKey))) return;
  UINTN key = 0;
  if (!EFI_ERROR(acpi->InstallAcpiTable(acpi, gBootLogoTable, sizeof *gBootLogoTable, &key))) gBootLogoTableKey = key;
}

VOID RemoveBootLogoTable() {
  if (gBootLogoTable == nullptr) return;
  EFI_ACPI_TABLE_PROTOCOL* acpi = AcpiTableProtocol();
  // Nothing is freed unless the uninstall succeeded, since a table still installed would point to
  // a freed image.
  if (acpi == nullptr || EFI_ERROR(acpi->UninstallAcpiTable(acpi, gBootLogoTableKey))) return;
  PoolFree((VOID*)(UINTN)gBootLogoTable->ImageAddress);
  // The cleared pointer makes later calls here and to InvalidateBootLogoTable return at once.
  FreePoolAndClear(&gBootLogoTable);
  gBootLogoTableKey = 0;
}

// Tells whether the held modifier keys satisfy a request. Both bits of a pair in Wanted mean that
// either side will do: Wanted 0x03 accepts Actual 0x01. A single bit demands that very side, so
// Wanted 0x01 refuses 0x02.
UINT8 KeyShiftStateMatch(UINT32 Actual, UINT32 Wanted) {
  constexpr UINT32 kValid = 0x80000000;
  if ((Actual & ~kValid) == (Wanted & ~kValid)) return 1;
  UINT32 ignored = kValid;
  const UINT32 pairs[3] = {0x03, 0x0C, 0x30};  // shift, control, alt
  for (UINT32 pair : pairs) {
    if ((Wanted & pair) != pair) continue;
    if ((Actual & pair) == 0) return 0;
    // Once one side is known to be held, the pair drops out of the final comparison. The other
    // bits must still agree exactly: Wanted 0x03 refuses Actual 0x05 because of the extra 0x04.
    ignored |= pair;
  }
  constexpr UINT32 kLogo = 0xC0;
  if ((Wanted & kLogo) == kLogo) {
    ignored |= kLogo;
    return (Actual & kLogo) != 0 && (Actual & ~ignored) == (Wanted & ~ignored) ? 1 : 0;
  }
  return (Actual & ~ignored) == (Wanted & ~ignored) ? 1 : 0;
}
