// The driver's built-in font file: the TrueType font the text engine opens
// by the name "DroidSans.ttf". Its bytes are embedded at build time from the
// font the build machine has installed (see fonts.cmake).
#pragma once

#include "uefi/uefi_base.h"

inline constexpr CHAR8 kBuiltinFontName[] = "DroidSans.ttf";

extern const UINT8 gBuiltinFontData[];
extern const UINT32 gBuiltinFontSize;
