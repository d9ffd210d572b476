// The host framebuffer and its BLT operations: see framebuffer.h.
#include "emu/console/framebuffer.h"

#include <algorithm>
#include <cstring>

namespace emu {

using Pixel = EFI_GRAPHICS_OUTPUT_BLT_PIXEL;

// Keeps the screen's pixels in one array and does the fills and copies on it. Reserve grows the
// storage and never shrinks it, while Resize lays the current width and height over it, with rows
// packed so that pixel (x, y) is at y * Width_ + x. Growing the array can move it, so the largest
// size has to be reserved before an address is handed out. Blt finishes its checks before the
// first write, so a refused request leaves the pixels as they were; FillRect clips instead of
// refusing.
void Framebuffer::Reserve(uint32_t maxWidth, uint32_t maxHeight) {
  size_t n = (size_t)maxWidth * maxHeight;
  if (n > Pixels_.size()) Pixels_.resize(n);
}

void Framebuffer::Resize(uint32_t width, uint32_t height) {
  Reserve(width, height);
  Width_ = width;
  Height_ = height;
  // Clears the whole storage and not just the visible part, so nothing from a larger mode is left
  // behind the new one.
  memset(Pixels_.data(), 0, Pixels_.size() * sizeof(Pixel));
}

bool Framebuffer::Inside(UINTN x, UINTN y, UINTN width, UINTN height) const {
  // Subtracting from the screen size avoids the wrap that x + width could have: on a 16-pixel row,
  // x = ~0 and width = 2 would add up to 1 and pass, but x <= 14 fails. The width test must come
  // first, or Width_ - width could itself wrap.
  return width <= Width_ && x <= Width_ - width && height <= Height_ && y <= Height_ - height;
}

EFI_STATUS Framebuffer::Blt(Pixel* buffer, EFI_GRAPHICS_OUTPUT_BLT_OPERATION op, UINTN sourceX, UINTN sourceY,
                            UINTN destX, UINTN destY, UINTN width, UINTN height, UINTN delta) {
  if ((UINT32)op >= EfiGraphicsOutputBltOperationMax) return EFI_INVALID_PARAMETER;
  if (width == 0 || height == 0) return EFI_INVALID_PARAMETER;
  if (op != EfiBltVideoToVideo && !buffer) return EFI_INVALID_PARAMETER;
  // Bounding the size by the screen first keeps the rowBytes product below from overflowing.
  if (width > Width_ || height > Height_) return EFI_INVALID_PARAMETER;
  const size_t rowBytes = (size_t)width * sizeof(Pixel);
  // The default row length is that of the rectangle, not of the screen: a width of 3 gives 12
  // bytes.
  if (delta == 0) delta = rowBytes;
  // Fill and video-to-video do not use delta, so a short one is no error for them.
  if ((op == EfiBltVideoToBltBuffer || op == EfiBltBufferToVideo) && delta < rowBytes) return EFI_INVALID_PARAMETER;
  const size_t stride = Width_;
  switch (op) {
    case EfiBltVideoFill: {
      if (!Inside(destX, destY, width, height)) return EFI_INVALID_PARAMETER;
      Pixel color = buffer[0];
      for (UINTN y = 0; y < height; ++y) std::fill_n(&Pixels_[(destY + y) * stride + destX], width, color);
      return EFI_SUCCESS;
    }
    case EfiBltVideoToBltBuffer: {
      if (!Inside(sourceX, sourceY, width, height)) return EFI_INVALID_PARAMETER;
      // Rows are stepped through a byte pointer because delta counts bytes, not pixels. The
      // buffer's size is unknown here; the caller must provide room up to the last row touched.
      uint8_t* base = (uint8_t*)buffer;
      for (UINTN y = 0; y < height; ++y)
        memcpy(base + (destY + y) * delta + destX * sizeof(Pixel), &Pixels_[(sourceY + y) * stride + sourceX], rowBytes);
      return EFI_SUCCESS;
    }
    case EfiBltBufferToVideo: {
      if (!Inside(destX, destY, width, height)) return EFI_INVALID_PARAMETER;
      const uint8_t* base = (const uint8_t*)buffer;
      for (UINTN y = 0; y < height; ++y)
        memcpy(&Pixels_[(destY + y) * stride + destX], base + (sourceY + y) * delta + sourceX * sizeof(Pixel), rowBytes);
      return EFI_SUCCESS;
    }
    case EfiBltVideoToVideo: {
      if (!Inside(sourceX, sourceY, width, height) || !Inside(destX, destY, width, height))
        return EFI_INVALID_PARAMETER;
      // Rows in the order that never reads a row already overwritten.
      for (UINTN i = 0; i < height; ++i) {
        // Moving down copies the bottom row first: from row 0 to row 1 with height 5, y runs 4, 3,
        // 2, 1, 0. When both rectangles start on the same row, the overlap is within a row, which
        // memmove handles.
        UINTN y = destY > sourceY ? height - 1 - i : i;
        memmove(&Pixels_[(destY + y) * stride + destX], &Pixels_[(sourceY + y) * stride + sourceX], rowBytes);
      }
      return EFI_SUCCESS;
    }
    default:
      return EFI_INVALID_PARAMETER;
  }
}

void Framebuffer::FillRect(int64_t x, int64_t y, int64_t width, int64_t height, Pixel color) {
  int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
  // The far edges are computed from the unclipped x and y, so clipping does not shift the
  // rectangle: x = -3 with width 10 fills columns 0 to 6. A rectangle wholly off the screen, or of
  // negative size, ends in the return below.
  int64_t x1 = std::min<int64_t>(x + width, Width_), y1 = std::min<int64_t>(y + height, Height_);
  if (x1 <= x0 || y1 <= y0) return;
  for (int64_t r = y0; r < y1; ++r) std::fill_n(&Pixels_[(size_t)r * Width_ + x0], x1 - x0, color);
}

}  // namespace emu
