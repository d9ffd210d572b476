// CScreenBuffer: opening the Graphics Output device, copying rectangles of
// the back buffer to it, and the whole-screen copy kept for restoring.
#include "gui/runtime/draw/screen_buffer.h"

#include "engine/core/cxx_runtime.h"
#include "gui/gfx/gfx_bitmap.h"

namespace {

// Moves pixels between memory and the UEFI Graphics Output device. Open records the device and its
// resolution, directly or through LocateAndOpen. BlitRects, SaveScreen and RestoreScreen each read
// the current mode again through CurrentResolution, which fails while no device is open, so they
// then copy nothing. The saved screen is owned here: a new save replaces it, and Close or opening
// a different device frees it.
alignas(CScreenBuffer) UINT8 gScreenBufferStorage[sizeof(CScreenBuffer)];
CScreenBuffer* gScreenBuffer = nullptr;

// Edge rounded down (Up: up) to a whole pixel and cut to [0, Limit]; FALSE
// for a value that is not a number.
BOOLEAN PixelEdge(float Edge, BOOLEAN Up, UINT32 Limit, UINT32* Out) {
  // NaN is caught first because it would fail both limit tests below and reach the cast.
  if (!(Edge == Edge)) {
    return FALSE;
  }
  if (Edge <= 0.0f) {
    *Out = 0;
    return TRUE;
  }
  if (Edge >= static_cast<float>(Limit)) {
    *Out = Limit;
    return TRUE;
  }
  // Both limits are handled above, so the value fits the cast. Left and top round down, right and
  // bottom up, so partly covered pixels are included: 10.25 to 20.5 becomes 10 to 21.
  UINT32 Whole = static_cast<UINT32>(Edge);
  if (Up && static_cast<float>(Whole) < Edge) {
    Whole++;
  }
  *Out = Whole;
  return TRUE;
}

UINT32 Smaller(UINT32 A, UINT32 B) { return A < B ? A : B; }

}  // namespace

CScreenBuffer* GetScreenBuffer() {
  if (gScreenBuffer == nullptr) {
    gScreenBuffer = new (gScreenBufferStorage, CxxPlacement{}) CScreenBuffer();
  }
  return gScreenBuffer;
}

EFI_STATUS CScreenBuffer::Open(EFI_GRAPHICS_OUTPUT_PROTOCOL* Device) {
  if (Device == nullptr || Device->Mode == nullptr || Device->Mode->Info == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // Compared before Gop is overwritten: pixels saved from another device are dropped, while
  // reopening the same one keeps them and just refreshes the size.
  if (Device != Gop) {
    FreeSavedScreen();
  }
  Gop = Device;
  ScreenWidth = Device->Mode->Info->HorizontalResolution;
  ScreenHeight = Device->Mode->Info->VerticalResolution;
  return EFI_SUCCESS;
}

EFI_STATUS CScreenBuffer::LocateAndOpen() {
  if (gBS == nullptr) {
    return EFI_NOT_FOUND;
  }
  VOID* Interface = nullptr;
  EFI_STATUS Status = gBS->LocateProtocol(GuidPtr(gEfiGraphicsOutputProtocolGuid), nullptr, &Interface);
  if (EFI_ERROR(Status) || Interface == nullptr) {
    return EFI_NOT_FOUND;
  }
  // A device without mode information is reported as not found too, so callers see only two
  // results.
  return EFI_ERROR(Open(static_cast<EFI_GRAPHICS_OUTPUT_PROTOCOL*>(Interface))) ? EFI_NOT_FOUND : EFI_SUCCESS;
}

VOID CScreenBuffer::Close() {
  FreeSavedScreen();
  Gop = nullptr;
  ScreenWidth = 0;
  ScreenHeight = 0;
}

BOOLEAN CScreenBuffer::CurrentResolution(UINT32* Width, UINT32* Height) const {
  if (Gop == nullptr || Gop->Mode == nullptr || Gop->Mode->Info == nullptr) {
    return FALSE;
  }
  *Width = Gop->Mode->Info->HorizontalResolution;
  *Height = Gop->Mode->Info->VerticalResolution;
  return TRUE;
}

VOID CScreenBuffer::BlitRects(UINT32 Count, const GUI_RECT* Rects, const GfxBitmap* Pixels) {
  UINT32 ModeWidth = 0;
  UINT32 ModeHeight = 0;
  // The pixels are read as 4-byte blt pixels below, so other pixel sizes are refused.
  if (Rects == nullptr || Pixels == nullptr || Pixels->BytesPerPixel() != 4 ||
      !CurrentResolution(&ModeWidth, &ModeHeight)) {
    return;
  }
  // What both buffers hold: the bitmap, the recorded screen and the mode.
  UINT32 Width = Smaller(Smaller(static_cast<UINT32>(Pixels->Width()), ScreenWidth), ModeWidth);
  UINT32 Height = Smaller(Smaller(static_cast<UINT32>(Pixels->Height()), ScreenHeight), ModeHeight);
  auto* Buffer = static_cast<EFI_GRAPHICS_OUTPUT_BLT_PIXEL*>(Pixels->Pixels());
  for (UINT32 Index = 0; Index < Count; Index++) {
    const GUI_RECT& R = Rects[Index];
    UINT32 Left, Top, Right, Bottom;
    if (!PixelEdge(R.Left, FALSE, Width, &Left) || !PixelEdge(R.Top, FALSE, Height, &Top) ||
        !PixelEdge(R.Right, TRUE, Width, &Right) || !PixelEdge(R.Bottom, TRUE, Height, &Bottom)) {
      continue;
    }
    // Entries emptied by the dirty list arrive as {0, 0, 0, 0} and end here, as do areas wholly
    // outside the common size.
    if (Right <= Left || Bottom <= Top) {
      continue;
    }
    // Source and destination positions are the same, so the back buffer's origin lies at the
    // screen's. RowBytes is the step between source rows, which a partial rectangle needs.
    Gop->Blt(Gop, Buffer, EfiBltBufferToVideo, Left, Top, Left, Top, Right - Left, Bottom - Top,
             Pixels->RowBytes());
  }
}

VOID CScreenBuffer::FreeSavedScreen() {
  delete[] SavedPixels;
  SavedPixels = nullptr;
  SavedWidth = 0;
  SavedHeight = 0;
}

EFI_STATUS CScreenBuffer::SaveScreen() {
  UINT32 Width = 0;
  UINT32 Height = 0;
  if (!CurrentResolution(&Width, &Height) || Width == 0 || Height == 0) {
    return EFI_NOT_READY;
  }
  // The earlier copy goes first, so two full screens are not held at once; if this save then
  // fails, there is nothing to restore.
  FreeSavedScreen();
  UINTN Count = static_cast<UINTN>(Width) * Height;
  auto* Copy = new EFI_GRAPHICS_OUTPUT_BLT_PIXEL[Count];
  if (Copy == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  EFI_STATUS Status = Gop->Blt(Gop, Copy, EfiBltVideoToBltBuffer, 0, 0, 0, 0, Width, Height,
                               static_cast<UINTN>(Width) * sizeof(EFI_GRAPHICS_OUTPUT_BLT_PIXEL));
  if (EFI_ERROR(Status)) {
    delete[] Copy;
    return Status;
  }
  // Recorded only after the device has filled the copy, so SavedPixels never points at a failed
  // read.
  SavedPixels = Copy;
  SavedWidth = Width;
  SavedHeight = Height;
  return EFI_SUCCESS;
}

EFI_STATUS CScreenBuffer::RestoreScreen() {
  UINT32 Width = 0;
  UINT32 Height = 0;
  if (SavedPixels == nullptr || !CurrentResolution(&Width, &Height)) {
    return EFI_NOT_READY;
  }
  // The mode may have changed since the save, so only the top left part common to both sizes is
  // written.
  Width = Smaller(Width, SavedWidth);
  Height = Smaller(Height, SavedHeight);
  if (Width == 0 || Height == 0) {
    return EFI_NOT_READY;
  }
  // The row step uses SavedWidth, not the cut Width: with 1024 saved and a mode 800 wide, 800
  // pixels are copied per row but rows lie 4096 bytes apart. The copy is kept, so it can be
  // restored again.
  return Gop->Blt(Gop, SavedPixels, EfiBltBufferToVideo, 0, 0, 0, 0, Width, Height,
                  static_cast<UINTN>(SavedWidth) * sizeof(EFI_GRAPHICS_OUTPUT_BLT_PIXEL));
}
