// PNG files of framebuffer pixels through libpng: screenshots, and reading
// them back (tests, image comparisons).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "uefi/protocol/graphics_output.h"

namespace emu {

// Writes width x height BGRX pixels (rows strideP pixels apart) as an RGB
// PNG. The file appears whole or not at all (written beside, then renamed).
bool WritePng(const std::string& path, uint32_t width, uint32_t height, const EFI_GRAPHICS_OUTPUT_BLT_PIXEL* pixels,
              size_t stridePixels, std::string* error);

// Reads any 8-bit PNG into BGRX pixels (Reserved = 0). Refuses images over
// 16384 pixels on a side.
bool ReadPng(const std::string& path, uint32_t* width, uint32_t* height,
             std::vector<EFI_GRAPHICS_OUTPUT_BLT_PIXEL>* pixels, std::string* error);

}  // namespace emu
