// The engine's layer over the HII protocols: strings of a package list in
// the best language, storing a string in one language, the width of a text
// in cells from the HII glyphs, rendering a text to a bitmap, Unicode
// collation and raw sections of firmware-volume files.
#pragma once

#include "uefi/hii/hii_types.h"
#include "uefi/protocol/graphics_output.h"
#include "uefi/protocol/unicode_collation.h"

// The HII handle of the driver's own string packages (start-up registers
// them); null until then.
extern EFI_HII_HANDLE EngineHiiHandle;
// The handle value (all bits set) that stands for EngineHiiHandle.
constexpr UINTN kEngineHiiHandleAlias = ~(UINTN)0;

// The engine's default language, asked when the string is missing in the
// platform language.
inline constexpr CHAR8 kEngineDefaultLanguage[] = "en-US";

// The value of "PlatformLang" as first read: a whole language tag with its
// NUL, or all zeros while nothing (or nothing that fits) was read.
constexpr UINTN kPlatformLangCacheSize = 40;
extern CHAR8 gPlatformLangCache[kPlatformLangCacheSize];

// Reads "PlatformLang" into gPlatformLangCache again (the graphical setup
// calls it after the user changed the language), and the pool copy of
// GetPlatformLangCached with it. A value that is missing,
// empty or does not fit with its NUL leaves the cache all zeros. Returns
// whether the variable exists.
BOOLEAN RefreshPlatformLangCache();

// A new copy of string StringId of HiiHandle (kEngineHiiHandleAlias, -1:
// EngineHiiHandle) in Language (UTF-16, optional), else in the cached
// platform language (the engine's default language while "PlatformLang"
// holds no tag that fits the cache); when the string is missing there, in
// the engine's default language, then in "en-US". Null when no language has
// it, the HII protocols are missing, or "PlatformLang" is missing and no
// Language is given.
CHAR16* HiiFetchString(EFI_HII_HANDLE HiiHandle, EFI_STRING_ID StringId, const CHAR16* Language);

// Stores Text as StringId (0: a new string) in the language of the package
// list that best matches Language (UTF-16). Returns the string id, or 0xFFFF
// on failure (no text, no language list, no match, a refused call).
EFI_STRING_ID HiiStoreString(EFI_HII_HANDLE HiiHandle, EFI_STRING_ID StringId, const CHAR16* Language,
                             const CHAR16* Text);

// The width of Text in text cells times 19: (sum of glyph widths / 8) * 19.
// Glyph widths are measured once per character through the HII Font
// protocol and kept; a character the font lacks measures as a space.
UINTN HiiStringCellWidth(const CHAR16* Text);
// Frees the glyph-width cache (driver tear-down).
VOID HiiReleaseGlyphWidthCache();

// Renders Text (wrapped) with the colours into a new bitmap of the first
// row's width and height. On success *Bitmap is the caller's pixel buffer
// and *Width and *Size the row width in pixels.
// @retval EFI_INVALID_PARAMETER  a pointer is null.
// @retval EFI_NOT_FOUND          no HII Font protocol.
// @retval EFI_OUT_OF_RESOURCES   no pool for the bitmap.
// @retval others                 as StringToImage.
EFI_STATUS HiiRenderString(const CHAR16* Text, EFI_GRAPHICS_OUTPUT_BLT_PIXEL Foreground,
                           EFI_GRAPHICS_OUTPUT_BLT_PIXEL Background, UINTN* Width,
                           EFI_GRAPHICS_OUTPUT_BLT_PIXEL** Bitmap, UINTN* Size);

// Unicode Collation 2, else Unicode Collation.
// @retval EFI_INVALID_PARAMETER  Protocol null.
// @retval others                 the second LocateProtocol's status.
EFI_STATUS UnicodeCollationLocate(EFI_UNICODE_COLLATION_PROTOCOL** Protocol);

// The first raw section (type 0x19, instance 0) of file FileGuid in the
// Firmware Volume 2 instances on Handles, tried in order; frees Handles (a
// pool buffer) in every case. *Buffer is a new pool buffer of *Size bytes.
// @retval EFI_BUFFER_TOO_SMALL  a volume said so; the search stops there.
// @retval EFI_NOT_FOUND         no volume has the section.
EFI_STATUS FvReadRawSection(const EFI_GUID* FileGuid, VOID** Buffer, UINTN* Size, UINTN HandleCount,
                            EFI_HANDLE* Handles);
