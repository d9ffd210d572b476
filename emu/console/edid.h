// The 128-byte EDID block (version 1.4) the simulated display reports: a
// detailed timing for its preferred resolution at 60 Hz, range limits and
// a name, checksum made right.
#pragma once

#include <array>
#include <cstdint>

namespace emu {

using EdidBlock = std::array<uint8_t, 128>;

// Largest preferred resolution a detailed timing descriptor can carry.
constexpr uint32_t kEdidMaxActive = 4095;

// The block for a display whose preferred mode is width x height (each
// 1..kEdidMaxActive; larger values are clamped).
EdidBlock BuildEdid(uint32_t width, uint32_t height);

// Whether the 128 bytes sum to 0 modulo 256 and the header is right.
bool EdidValid(const uint8_t* block);

// The preferred resolution of a block (its first detailed timing).
bool EdidPreferredResolution(const uint8_t* block, uint32_t* width, uint32_t* height);

}  // namespace emu
