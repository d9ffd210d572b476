// GuiFontTable: the typefaces of the graphical setup, up to three entries
// that each pair a font GUID with the font's data and its loaded typeface.
// A font is read from the firmware-volume file named by its GUID, else from
// the built-in font file; text labels pick their typeface by GUID.
#pragma once

#include "gui/gfx/gfx_typeface.h"
#include "uefi/uefi_base.h"

constexpr UINTN kGuiFontTableSize = 3;

// The firmware-volume file of the board's font for Chinese and Japanese
// text (Droid Sans Fallback, one raw section).
inline constexpr EFI_GUID gGuiFallbackFontFileGuid = {
    0x5C617E2E, 0xB148, 0x41C2, {0xA6, 0xBA, 0x88, 0x6B, 0xC6, 0xA0, 0x94, 0x20}};

struct GUI_FONT_ENTRY {
  EFI_GUID Guid;
  UINT64 DataSize;          // bytes of the font file the typeface was made from
  GfxTypeface* Typeface;    // one reference held by the table
};

struct GUI_FONT_TABLE {
  UINT16 Count;
  GUI_FONT_ENTRY Entries[kGuiFontTableSize];
};

extern GUI_FONT_TABLE GuiFontTable;

// A typeface from the font file at Path, read through the file streams
// ("DroidSans.ttf", "file://..."); null when it does not open or is no font.
GfxTypeface* LoadTypefaceFile(const CHAR8* Path);

/**
  Adds an entry for Guid: the font of the firmware-volume file Guid, or,
  when no volume has it, the built-in font file.

  @retval EFI_SUCCESS           the entry is the last of the table
  @retval EFI_INVALID_PARAMETER Guid is null
  @retval EFI_OUT_OF_RESOURCES  the table is full
  @retval EFI_NOT_FOUND         neither font file gives a typeface
**/
EFI_STATUS AddGuiFont(const EFI_GUID* Guid);

/**
  Adds an entry for Guid with the font of the firmware-volume file Guid
  only: a font no volume has is not added.

  @retval EFI_SUCCESS           the entry is the last of the table
  @retval EFI_INVALID_PARAMETER Guid is null
  @retval EFI_OUT_OF_RESOURCES  the table is full
  @retval EFI_NOT_FOUND         no volume has the file, or it is no font
**/
EFI_STATUS AddGuiFontFromVolume(const EFI_GUID* Guid);

// The typeface of the first entry whose GUID equals Guid, else of the first
// entry (also for a null Guid); null while the table is empty.
GfxTypeface* FindGuiFont(const EFI_GUID* Guid);

// Empties the table, giving back its typefaces.
VOID ClearGuiFontTable();
