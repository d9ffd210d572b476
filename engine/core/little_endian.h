// Little-endian fields read from byte buffers at any alignment (variables,
// device paths and tables as the firmware stores them). The caller checks
// that the bytes lie inside the buffer.
#pragma once

#include "uefi/uefi_base.h"

inline UINT16 ReadLe16(const UINT8* At) { return static_cast<UINT16>(At[0] | (At[1] << 8)); }
