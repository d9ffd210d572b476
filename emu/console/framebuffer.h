// Framebuffer: the pixels of the host display (BGRX, one 32-bit pixel each,
// rows of Width pixels) and the four BLT operations of Graphics Output over
// them, with the bounds checks and Delta rules of the UEFI specification.
#pragma once

#include <cstdint>
#include <vector>

#include "uefi/protocol/graphics_output.h"

namespace emu {

class Framebuffer {
 public:
  // Storage for the largest mode, so the pixel address stays the same
  // across mode changes.
  void Reserve(uint32_t maxWidth, uint32_t maxHeight);
  // Sets the size and clears to black.
  void Resize(uint32_t width, uint32_t height);

  uint32_t Width() const { return Width_; }
  uint32_t Height() const { return Height_; }
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL* Pixels() { return Pixels_.data(); }
  const EFI_GRAPHICS_OUTPUT_BLT_PIXEL* Pixels() const { return Pixels_.data(); }
  size_t SizeBytes() const { return (size_t)Width_ * Height_ * sizeof(EFI_GRAPHICS_OUTPUT_BLT_PIXEL); }
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL At(uint32_t x, uint32_t y) const { return Pixels_[(size_t)y * Width_ + x]; }

  // Graphics Output Blt. Delta is the byte length of a BltBuffer row (0:
  // Width pixels).
  // @retval EFI_SUCCESS            done
  // @retval EFI_INVALID_PARAMETER  bad operation, no buffer, empty rectangle,
  //                                a rectangle outside the screen, Delta
  //                                shorter than a row
  EFI_STATUS Blt(EFI_GRAPHICS_OUTPUT_BLT_PIXEL* buffer, EFI_GRAPHICS_OUTPUT_BLT_OPERATION op, UINTN sourceX,
                 UINTN sourceY, UINTN destX, UINTN destY, UINTN width, UINTN height, UINTN delta);

  // Fills a rectangle, clipped to the screen (for the platform's own drawing).
  void FillRect(int64_t x, int64_t y, int64_t width, int64_t height, EFI_GRAPHICS_OUTPUT_BLT_PIXEL color);

 private:
  bool Inside(UINTN x, UINTN y, UINTN width, UINTN height) const;

  std::vector<EFI_GRAPHICS_OUTPUT_BLT_PIXEL> Pixels_;
  uint32_t Width_ = 0;
  uint32_t Height_ = 0;
};

}  // namespace emu
