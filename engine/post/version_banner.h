// The refresh of the version and title banners in the engine's string
// package: their format fields are filled with the engine's version and
// build year, once, in every language of the engine.
#pragma once

#include "uefi/hii/hii_types.h"

constexpr EFI_STRING_ID kTitleBannerStringId = 3;
constexpr EFI_STRING_ID kVersionBannerStringId = 4;

// For each language of EngineLanguageList in order: string 4 formatted
// with the version numbers and the year, then string 3 with the year, each
// stored back in that language. A language that lacks either string stops
// the refresh; a text whose conversions are not hexadecimal fields (or are
// already filled) is left as it is.
VOID VersionBannerRefresh();
