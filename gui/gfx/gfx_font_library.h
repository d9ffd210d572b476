// The FreeType library of the text drawing: one instance whose memory comes
// from the boot services pool (an FT_Memory of ours) with FreeType's default
// modules, created on first use.
#pragma once

#include "uefi/uefi_base.h"

typedef struct FT_LibraryRec_* FT_Library;

// The library; null when the pool has no memory or FreeType cannot start.
FT_Library GfxGetFontLibrary();

// Frees the library and with it every FreeType face still open. Typefaces
// must be gone by then (GfxTypeface::LiveCount() is 0); returns FALSE and
// frees nothing while one lives. The next GfxGetFontLibrary starts anew.
BOOLEAN GfxShutdownFontLibrary();
