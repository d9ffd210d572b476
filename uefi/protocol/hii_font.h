// EFI_HII_FONT_PROTOCOL: rendering strings and glyphs to bitmaps or to a
// screen, and the font queries. EFI_IMAGE_OUTPUT is shared with the image
// protocol.
#pragma once

#include "uefi/hii/hii_font_package.h"
#include "uefi/hii/hii_types.h"
#include "uefi/protocol/graphics_output.h"

// Turns text into pixels using fonts held in the HII database. A caller describes font and colours
// in EFI_FONT_DISPLAY_INFO, passes a string or string ID with a target EFI_IMAGE_OUTPUT, and can
// get back the rows that were laid out. The target is either a bitmap in memory or a live screen,
// selected by a flag. GetFontInfo finds fonts matching such a description, and GetGlyph renders a
// single character.
inline constexpr EFI_GUID gEfiHiiFontProtocolGuid = {
    0xE9CA4775, 0x8657, 0x47FC, {0x97, 0xE7, 0x7E, 0xD6, 0x5A, 0x08, 0x43, 0x24}};

typedef VOID* EFI_FONT_HANDLE;

// StringToImage flags.
typedef UINT32 EFI_HII_OUT_FLAGS;
constexpr EFI_HII_OUT_FLAGS EFI_HII_OUT_FLAG_CLIP = 0x00000001;
constexpr EFI_HII_OUT_FLAGS EFI_HII_OUT_FLAG_WRAP = 0x00000002;
// The two CLEAN flags refine clipping: Y leaves out a last row that would be cut off at the
// bottom, X a character that would be cut at the right edge. Both are to be combined with
// EFI_HII_OUT_FLAG_CLIP.
constexpr EFI_HII_OUT_FLAGS EFI_HII_OUT_FLAG_CLIP_CLEAN_Y = 0x00000004;
constexpr EFI_HII_OUT_FLAGS EFI_HII_OUT_FLAG_CLIP_CLEAN_X = 0x00000008;
// Background pixels are left untouched, so BackgroundColor has no effect and old text shows
// through unless cleared first.
constexpr EFI_HII_OUT_FLAGS EFI_HII_OUT_FLAG_TRANSPARENT = 0x00000010;
constexpr EFI_HII_OUT_FLAGS EFI_HII_IGNORE_IF_NO_GLYPH = 0x00000020;
constexpr EFI_HII_OUT_FLAGS EFI_HII_IGNORE_LINE_BREAK = 0x00000040;
// Decides which member of EFI_IMAGE_OUTPUT.Image is read; setting it while Bitmap is filled in
// makes a pixel pointer be used as a protocol.
constexpr EFI_HII_OUT_FLAGS EFI_HII_DIRECT_TO_SCREEN = 0x00000080;

// What of EFI_FONT_DISPLAY_INFO a caller leaves to the system or lets vary.
typedef UINT32 EFI_FONT_INFO_MASK;
// A SYS bit makes the system default replace the matching field, so that field's content is
// ignored. SYS and ANY for the same property contradict each other.
constexpr EFI_FONT_INFO_MASK EFI_FONT_INFO_SYS_FONT = 0x00000001;
constexpr EFI_FONT_INFO_MASK EFI_FONT_INFO_SYS_SIZE = 0x00000002;
constexpr EFI_FONT_INFO_MASK EFI_FONT_INFO_SYS_STYLE = 0x00000004;
constexpr EFI_FONT_INFO_MASK EFI_FONT_INFO_SYS_FORE_COLOR = 0x00000010;
constexpr EFI_FONT_INFO_MASK EFI_FONT_INFO_SYS_BACK_COLOR = 0x00000020;
// Lets the system scale a font when the exact size is missing; EFI_FONT_INFO_ANY_SIZE instead
// accepts a font of another size as it is.
constexpr EFI_FONT_INFO_MASK EFI_FONT_INFO_RESIZE = 0x00001000;
constexpr EFI_FONT_INFO_MASK EFI_FONT_INFO_RESTYLE = 0x00002000;
constexpr EFI_FONT_INFO_MASK EFI_FONT_INFO_ANY_FONT = 0x00010000;
constexpr EFI_FONT_INFO_MASK EFI_FONT_INFO_ANY_SIZE = 0x00020000;
constexpr EFI_FONT_INFO_MASK EFI_FONT_INFO_ANY_STYLE = 0x00040000;

struct EFI_FONT_DISPLAY_INFO {
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL ForegroundColor;
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL BackgroundColor;
  EFI_FONT_INFO_MASK FontInfoMask;
  // Has to stay last. A copy must include the whole null-terminated name, since
  // sizeof(EFI_FONT_DISPLAY_INFO) does not cover a longer one.
  EFI_FONT_INFO FontInfo;  // variable: the name fills the rest
};

// A bitmap of Width x Height BLT pixels, or a screen (EFI_HII_DIRECT_TO_SCREEN).
struct EFI_IMAGE_OUTPUT {
  UINT16 Width;
  UINT16 Height;
  // Nothing in the structure records which member is valid; the caller's flags have to agree with
  // it.
  union {
    EFI_GRAPHICS_OUTPUT_BLT_PIXEL* Bitmap;
    EFI_GRAPHICS_OUTPUT_PROTOCOL* Screen;
  } Image;
};

// One rendered row: first and last character indices (inclusive), height,
// width and baseline (pixels from the row's top) of the row.
struct EFI_HII_ROW_INFO {
  UINTN StartIndex;
  // Being inclusive, a row from 5 to 9 holds 9 - 5 + 1 = 5 characters.
  UINTN EndIndex;
  UINTN LineHeight;
  UINTN LineWidth;
  UINTN BaselineOffset;
};

struct EFI_HII_FONT_PROTOCOL;

// If *Blt is null a bitmap is allocated for the result, otherwise the text is drawn into the given
// image at BltX, BltY. The caller frees a new image, its bitmap and *RowInfoArray. ColumnInfoArray
// is different: the caller supplies it, with one element per character of String.
typedef EFI_STATUS(EFIAPI* EFI_HII_STRING_TO_IMAGE)(IN CONST EFI_HII_FONT_PROTOCOL* This,
                                                    IN EFI_HII_OUT_FLAGS Flags, IN CONST EFI_STRING String,
                                                    IN CONST EFI_FONT_DISPLAY_INFO* StringInfo OPTIONAL,
                                                    IN OUT EFI_IMAGE_OUTPUT** Blt, IN UINTN BltX, IN UINTN BltY,
                                                    OUT EFI_HII_ROW_INFO** RowInfoArray OPTIONAL,
                                                    OUT UINTN* RowInfoArraySize OPTIONAL,
                                                    OUT UINTN* ColumnInfoArray OPTIONAL);
// Looks up the text by PackageList, StringId and Language, then renders as StringToImage does,
// with the same ownership of results.
typedef EFI_STATUS(EFIAPI* EFI_HII_STRING_ID_TO_IMAGE)(IN CONST EFI_HII_FONT_PROTOCOL* This,
                                                       IN EFI_HII_OUT_FLAGS Flags, IN EFI_HII_HANDLE PackageList,
                                                       IN EFI_STRING_ID StringId, IN CONST CHAR8* Language,
                                                       IN CONST EFI_FONT_DISPLAY_INFO* StringInfo OPTIONAL,
                                                       IN OUT EFI_IMAGE_OUTPUT** Blt, IN UINTN BltX,
                                                       IN UINTN BltY, OUT EFI_HII_ROW_INFO** RowInfoArray OPTIONAL,
                                                       OUT UINTN* RowInfoArraySize OPTIONAL,
                                                       OUT UINTN* ColumnInfoArray OPTIONAL);
typedef EFI_STATUS(EFIAPI* EFI_HII_GET_GLYPH)(IN CONST EFI_HII_FONT_PROTOCOL* This, IN CHAR16 Char,
                                              IN CONST EFI_FONT_DISPLAY_INFO* StringInfo,
                                              OUT EFI_IMAGE_OUTPUT** Blt, OUT UINTN* Baseline OPTIONAL);
// *FontHandle is the search position: start with null and pass the returned value back to get the
// next matching font.
typedef EFI_STATUS(EFIAPI* EFI_HII_GET_FONT_INFO)(IN CONST EFI_HII_FONT_PROTOCOL* This,
                                                  IN OUT EFI_FONT_HANDLE* FontHandle,
                                                  IN CONST EFI_FONT_DISPLAY_INFO* StringInfoIn OPTIONAL,
                                                  OUT EFI_FONT_DISPLAY_INFO** StringInfoOut,
                                                  IN CONST EFI_STRING String OPTIONAL);

struct EFI_HII_FONT_PROTOCOL {
  EFI_HII_STRING_TO_IMAGE StringToImage;
  EFI_HII_STRING_ID_TO_IMAGE StringIdToImage;
  EFI_HII_GET_GLYPH GetGlyph;
  EFI_HII_GET_FONT_INFO GetFontInfo;
};

static_assert(offsetof(EFI_FONT_DISPLAY_INFO, FontInfo) == 12, "font display info layout");
// Two 16-bit sizes, 4 padding bytes and an 8-byte pointer make 16.
static_assert(sizeof(EFI_IMAGE_OUTPUT) == 16, "image output layout");
static_assert(sizeof(EFI_HII_ROW_INFO) == 40, "row info layout");
static_assert(offsetof(EFI_HII_FONT_PROTOCOL, GetFontInfo) == 0x18, "font protocol order");
