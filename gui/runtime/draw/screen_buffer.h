// CScreenBuffer: the GUI's side of the Graphics Output device: copying
// rectangles of the back buffer to the screen, and saving and restoring the
// whole screen around the graphical setup.
#pragma once

#include "gui/runtime/view/gui_geometry.h"
#include "uefi/protocol/graphics_output.h"

class GfxBitmap;

class CScreenBuffer {
 public:
  // Takes Gop and the resolution of its current mode; forgets a saved
  // screen of an earlier device.
  // @retval EFI_SUCCESS           the device is in use
  // @retval EFI_INVALID_PARAMETER Gop is null or has no mode information
  EFI_STATUS Open(EFI_GRAPHICS_OUTPUT_PROTOCOL* Gop);
  // Open with the Graphics Output protocol that the boot services locate.
  // @retval EFI_SUCCESS   the device is in use
  // @retval EFI_NOT_FOUND there is none (or no boot services)
  EFI_STATUS LocateAndOpen();
  // Forgets the device and frees the saved screen.
  VOID Close();

  // Copies each rectangle (screen pixels) of Pixels to the same place on the
  // screen with one Blt. A rectangle is widened to whole pixels and cut to
  // Pixels and to the screen; an empty one is skipped. Blt errors are
  // ignored. Rows of Pixels are its own row length apart.
  VOID BlitRects(UINT32 Count, const GUI_RECT* Rects, const GfxBitmap* Pixels);

  // Copies the whole screen (the current mode's resolution) into a new
  // buffer, freeing an older copy first. Nothing is kept when the buffer
  // cannot be had or the device refuses the copy.
  // @retval EFI_SUCCESS           the copy is kept
  // @retval EFI_NOT_READY         no device is open
  // @retval EFI_OUT_OF_RESOURCES  no buffer
  // @retval other                 the error of Blt
  EFI_STATUS SaveScreen();
  // Copies the saved screen back (cut to the current mode); the copy stays,
  // so it can be restored again.
  // @retval EFI_SUCCESS   restored
  // @retval EFI_NOT_READY no device or no copy
  // @retval other         the error of Blt
  EFI_STATUS RestoreScreen();

  EFI_GRAPHICS_OUTPUT_PROTOCOL* GetGraphicsOutput() const { return Gop; }
  UINT32 GetScreenWidth() const { return ScreenWidth; }
  UINT32 GetScreenHeight() const { return ScreenHeight; }
  BOOLEAN HasSavedScreen() const { return SavedPixels != nullptr; }

 private:
  friend CScreenBuffer* GetScreenBuffer();
  CScreenBuffer() = default;
  ~CScreenBuffer() = default;
  // The current mode's resolution; FALSE without a device or mode.
  BOOLEAN CurrentResolution(UINT32* Width, UINT32* Height) const;
  VOID FreeSavedScreen();

  EFI_GRAPHICS_OUTPUT_PROTOCOL* Gop = nullptr;
  UINT32 ScreenWidth = 0;
  UINT32 ScreenHeight = 0;
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL* SavedPixels = nullptr;
  UINT32 SavedWidth = 0;
  UINT32 SavedHeight = 0;
};

// The singleton, created on first use with no device; never freed, never
// null.
CScreenBuffer* GetScreenBuffer();
