// The CRC-32 of the UEFI specification (the IEEE 802.3 polynomial,
// reflected, initial value and final xor 0xFFFFFFFF), as CalculateCrc32 and
// the table headers use it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace emu {

uint32_t Crc32(const void* data, size_t size);

}  // namespace emu
