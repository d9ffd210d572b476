// HII strings in the best language, string storage, glyph widths, text
// rendering, Unicode collation and raw sections of firmware-volume files.
#include "engine/core/hii_utilities.h"

#include "engine/core/driver_globals.h"
#include "engine/core/hii_languages.h"
#include "engine/core/hii_protocols.h"
#include "engine/core/pool_memory.h"
#include "engine/core/wide_string.h"
#include "uefi/pi/firmware_section.h"
#include "uefi/protocol/firmware_volume2.h"
#include "uefi/protocol/hii_font.h"

// Offers text and firmware-file helpers on top of the HII and boot services. Strings are fetched
// in two steps, size first and then text, with fallback languages in between; storing, measuring
// and rendering likewise go through the protocols kept by hii_protocols. The platform language and
// the glyph widths are cached for one driver start, and both caches are dropped when
// gDriverStartCount shows a new one. Returned strings and bitmaps are pool memory that the caller
// frees.
EFI_HII_HANDLE EngineHiiHandle = nullptr;
// A first byte of 0 means that nothing is cached.
CHAR8 gPlatformLangCache[kPlatformLangCacheSize] = {};

namespace {

UINTN gPlatformLangCacheStart = 0;

VOID SyncPlatformLangCache() {
  if (gPlatformLangCacheStart != gDriverStartCount) {
    // The cache is a static array, so a new start only has to clear it; there is nothing to free.
    MemZero(gPlatformLangCache, sizeof(gPlatformLangCache));
    gPlatformLangCacheStart = gDriverStartCount;
  }
}

}  // namespace

// TRUE means the variable was answered, not that the cache holds text: an empty or overlong value
// also gives TRUE. Callers must still test the first byte.
BOOLEAN RefreshPlatformLangCache() {
  SyncPlatformLangCache();
  // Renews the pool copy in hii_languages too, since HiiReadStringLang uses that one as its second
  // candidate.
  GetPlatformLangCached(TRUE);
  // Cleared before the read, so a failure leaves an empty cache instead of an old language.
  MemZero(gPlatformLangCache, sizeof(gPlatformLangCache));
  if (gRT == nullptr) {
    return FALSE;
  }
  CHAR8 Value[kPlatformLangCacheSize] = {};
  UINTN Size = sizeof(Value);
  EFI_STATUS Status = gRT->GetVariable(const_cast<CHAR16*>(u"PlatformLang"), GuidPtr(gEfiGlobalVariableGuid),
                                       nullptr, &Size, Value);
  if (Status == EFI_BUFFER_TOO_SMALL) {
    return TRUE;  // longer than the cache: nothing is cut in half
  }
  if (EFI_ERROR(Status) || Size > sizeof(Value)) {
    return FALSE;
  }
  UINTN Length = 0;
  // The variable need not contain a NUL, so Size bounds the scan as well.
  while (Length < Size && Value[Length] != 0) {
    Length++;
  }
  if (Length == 0 || Length >= sizeof(Value)) {
    return TRUE;  // empty, or no room left for the NUL
  }
  // The NUL is not copied; the cleared array supplies it, because Length is below the array size.
  MemCopy(gPlatformLangCache, Value, Length);
  return TRUE;
}

namespace {

// The cached platform language, read on first use; the engine's default
// language while the variable holds nothing usable; null without it.
const CHAR8* CachedPlatformLang() {
  SyncPlatformLangCache();
  if (gPlatformLangCache[0] != 0) {
    return gPlatformLangCache;
  }
  // While the variable is empty or too long the cache stays empty, so each call reads it again.
  if (!RefreshPlatformLangCache()) {
    return nullptr;
  }
  return gPlatformLangCache[0] != 0 ? gPlatformLangCache : kEngineDefaultLanguage;
}

// GetString of the id in exactly Language, for its size only.
BOOLEAN StringSizeIn(EFI_HII_HANDLE HiiHandle, EFI_STRING_ID StringId, const CHAR8* Language, UINTN* Size) {
  EFI_HII_STRING_PROTOCOL* Strings = HiiStringProtocol();
  if (Strings == nullptr) {
    return FALSE;
  }
  *Size = 0;
  CHAR16 Probe = 0;
  EFI_STATUS Status = Strings->GetString(Strings, Language, HiiHandle, StringId, &Probe, Size, nullptr);
  // Even an empty string needs room for its terminator, so an existing string answers a size of 0
  // with EFI_BUFFER_TOO_SMALL.
  return Status == EFI_BUFFER_TOO_SMALL && *Size != 0;
}

// The string in the language that answered, terminated within its buffer.
CHAR16* ReadStringOfSize(EFI_HII_HANDLE HiiHandle, EFI_STRING_ID StringId, const CHAR8* Language, UINTN Size) {
  // Less than one character or more than 16 MiB is refused before the allocation.
  if (Size < sizeof(CHAR16) || Size > 0x1000000) {
    return nullptr;
  }
  // Rounds an odd size up: 7 bytes give 4 characters, and the buffer gets a fifth for the
  // terminator, 10 bytes in all.
  UINTN Characters = (Size + 1) / sizeof(CHAR16);
  CHAR16* Text = static_cast<CHAR16*>(PoolAllocZeroed((Characters + 1) * sizeof(CHAR16)));
  if (Text == nullptr) {
    return nullptr;
  }
  // Leaves out the extra character, so the read cannot reach the terminator's place. If the string
  // has grown since it was measured, the read fails and null is returned.
  UINTN ReadSize = Characters * sizeof(CHAR16);
  if (EFI_ERROR(HiiReadStringLang(HiiHandle, StringId, Language, Text, &ReadSize))) {
    PoolFree(Text);
    return nullptr;
  }
  Text[Characters] = 0;
  return Text;
}

}  // namespace

CHAR16* HiiFetchString(EFI_HII_HANDLE HiiHandle, EFI_STRING_ID StringId, const CHAR16* Language) {
  if (EFI_ERROR(HiiLocateProtocols())) {
    return nullptr;
  }
  // The alias stands for the engine's own package list. It is replaced before the null test
  // because EngineHiiHandle may still be null.
  if ((UINTN)HiiHandle == kEngineHiiHandleAlias) {
    HiiHandle = EngineHiiHandle;
  }
  if (HiiHandle == nullptr) {
    return nullptr;
  }
  CHAR8 Wanted[kPlatformLangCacheSize] = {};
  if (Language != nullptr) {
    UINTN Length = WideStrnLen(Language, sizeof(Wanted));
    // A length equal to the array size means the code is too long to leave room for its NUL.
    if (Length == 0 || Length >= sizeof(Wanted)) {
      return nullptr;
    }
    for (UINTN Index = 0; Index < Length; Index++) {
      // Keeps the low byte of each character, which is the whole code for ASCII language names.
      Wanted[Index] = (CHAR8)(Language[Index] & 0xFF);
    }
  } else {
    const CHAR8* Platform = CachedPlatformLang();
    if (Platform == nullptr) {
      return nullptr;
    }
    MemCopy(Wanted, Platform, AsciiStrLen(Platform));
  }
  // The size, in the wanted language as HiiReadStringLang chooses it.
  UINTN Size = 0;
  CHAR16 Probe = 0;
  const CHAR8* Answered = Wanted;
  // EFI_BUFFER_TOO_SMALL with a size is the hit here. Otherwise the engine's default language and
  // then "en-US" are asked for exactly, without matching.
  if (HiiReadStringLang(HiiHandle, StringId, Wanted, &Probe, &Size) != EFI_BUFFER_TOO_SMALL || Size == 0) {
    Answered = nullptr;
    if (StringSizeIn(HiiHandle, StringId, kEngineDefaultLanguage, &Size)) {
      Answered = kEngineDefaultLanguage;
    } else if (CompareAscii(Wanted, "en-US") != 0 && StringSizeIn(HiiHandle, StringId, "en-US", &Size)) {
      Answered = "en-US";
    }
  }
  if (Answered == nullptr) {
    return nullptr;
  }
  return ReadStringOfSize(HiiHandle, StringId, Answered, Size);
}

// Stores the text in one language only, unlike HiiWriteString. An id of 0 creates a new string and
// returns its id; any other id is overwritten and returned. 0xFFFF reports failure.
EFI_STRING_ID HiiStoreString(EFI_HII_HANDLE HiiHandle, EFI_STRING_ID StringId, const CHAR16* Language,
                             const CHAR16* Text) {
  if (Text == nullptr || EFI_ERROR(HiiLocateProtocols())) {
    return 0xFFFF;
  }
  if ((UINTN)HiiHandle == kEngineHiiHandleAlias) {
    HiiHandle = EngineHiiHandle;
  }
  EFI_HII_STRING_PROTOCOL* Strings = HiiStringProtocol();
  CHAR8* Languages = HiiGetSupportedLanguages(HiiHandle);
  if (Strings == nullptr || Languages == nullptr) {
    PoolFree(Languages);
    return 0xFFFF;
  }
  CHAR8* Wanted = Language != nullptr ? WideToAsciiAlloc(Language) : nullptr;
  // A failed conversion of Language also leaves Wanted null and so falls back to the platform
  // language. There is just one candidate, so if it matches nothing, nothing is stored.
  CHAR8* Best = MatchBestLanguage(Languages, Wanted != nullptr ? Wanted : GetPlatformLangCached(FALSE),
                                  static_cast<const CHAR8*>(nullptr));
  EFI_STRING_ID Result = 0xFFFF;
  if (Best != nullptr) {
    EFI_STATUS Status;
    EFI_STRING_ID Id = StringId;
    if (StringId == 0) {
      Status = Strings->NewString(Strings, HiiHandle, &Id, Best, nullptr, const_cast<CHAR16*>(Text), nullptr);
    } else {
      Status = Strings->SetString(Strings, HiiHandle, StringId, Best, const_cast<CHAR16*>(Text), nullptr);
    }
    if (!EFI_ERROR(Status)) {
      Result = Id;
    }
  }
  PoolFree(Best);
  PoolFree(Wanted);
  PoolFree(Languages);
  return Result;
}

namespace {

// One byte for each possible CHAR16 value, so any character is a valid index.
constexpr UINTN kGlyphCacheSize = 65536;
// Widths by character; 0 means not measured yet.
UINT8* gGlyphWidths = nullptr;
UINTN gGlyphWidthsStart = 0;

// Asks the font for the glyph of Character. Returns FALSE when the sum must
// end (a failure other than the unknown-glyph warning); *Width is 0 and
// *Known FALSE for a glyph the font lacks.
BOOLEAN AskGlyph(EFI_HII_FONT_PROTOCOL* Font, CHAR16 Character, UINT8* Width, BOOLEAN* Known) {
  EFI_IMAGE_OUTPUT* Image = nullptr;
  EFI_STATUS Status = Font->GetGlyph(Font, Character, nullptr, &Image, nullptr);
  *Width = 0;
  *Known = FALSE;
  if (EFI_ERROR(Status)) {
    return FALSE;
  }
  if (Image != nullptr) {
    // The unknown-glyph status is a warning and passes the EFI_ERROR test, so it has to be told
    // apart here. The image is freed in either case.
    if (Status != EFI_WARN_UNKNOWN_GLYPH) {
      *Width = (UINT8)(Image->Width & 0xFF);
      *Known = TRUE;
    }
    // The bitmap is reached through Image, so it goes first.
    PoolFree(Image->Image.Bitmap);
    PoolFree(Image);
  }
  return TRUE;
}

}  // namespace

UINTN HiiStringCellWidth(const CHAR16* Text) {
  if (Text == nullptr) {
    return 0;
  }
  if (gGlyphWidthsStart != gDriverStartCount) {
    gGlyphWidths = nullptr;  // it lived in the pool of an earlier start
    gGlyphWidthsStart = gDriverStartCount;
  }
  EFI_HII_FONT_PROTOCOL* Font = HiiFontProtocol();
  // HiiFontProtocol does not locate anything itself, so the protocols are located here and the
  // pointer is fetched again.
  if (Font == nullptr && !EFI_ERROR(HiiLocateProtocols())) {
    Font = HiiFontProtocol();
  }
  if (gGlyphWidths == nullptr) {
    gGlyphWidths = static_cast<UINT8*>(PoolAllocZeroed(kGlyphCacheSize));
  }
  if (Font == nullptr || gGlyphWidths == nullptr) {
    return 0;
  }
  UINTN Sum = 0;
  for (; *Text != 0; Text++) {
    // A reference into the cache, so AskGlyph stores the measured width there directly.
    UINT8& Cached = gGlyphWidths[*Text];
    if (Cached == 0) {
      BOOLEAN Known = FALSE;
      if (!AskGlyph(Font, *Text, &Cached, &Known)) {
        break;
      }
      if (!Known) {
        // A glyph the font lacks counts as wide as a space, and that width is cached under the
        // character so the font is not asked again.
        UINT8& Space = gGlyphWidths[u' '];
        BOOLEAN SpaceKnown = FALSE;
        if (Space == 0 && !AskGlyph(Font, u' ', &Space, &SpaceKnown)) {
          break;
        }
        Cached = Space;
      }
    }
    Sum += Cached;
  }
  // The division drops the remainder: sums of 24 and 30 both give 3 and so 57.
  return (Sum / 8) * 19;
}

VOID HiiReleaseGlyphWidthCache() {
  // Only a cache of the current start is freed; an older pointer is just dropped.
  if (gGlyphWidthsStart == gDriverStartCount) {
    FreePoolAndClear(&gGlyphWidths);
  }
  gGlyphWidths = nullptr;
}

// Renders in two passes, one to measure and one to draw into a bitmap sized for the first row. The
// outputs are written only on success, and the caller then owns *Bitmap.
EFI_STATUS HiiRenderString(const CHAR16* Text, EFI_GRAPHICS_OUTPUT_BLT_PIXEL Foreground,
                           EFI_GRAPHICS_OUTPUT_BLT_PIXEL Background, UINTN* Width,
                           EFI_GRAPHICS_OUTPUT_BLT_PIXEL** Bitmap, UINTN* Size) {
  if (Text == nullptr || Width == nullptr || Bitmap == nullptr || Size == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_HII_FONT_PROTOCOL* Font = HiiFontProtocol();
  if (Font == nullptr && !EFI_ERROR(HiiLocateProtocols())) {
    Font = HiiFontProtocol();
  }
  if (Font == nullptr) {
    return EFI_NOT_FOUND;
  }
  EFI_FONT_DISPLAY_INFO Info = {};
  Info.ForegroundColor = Foreground;
  Info.BackgroundColor = Background;
  // These flags select the system font, size and style, so only the colours need filling in.
  Info.FontInfoMask = EFI_FONT_INFO_SYS_FONT | EFI_FONT_INFO_SYS_SIZE | EFI_FONT_INFO_SYS_STYLE;
  // First pass: the size of the first row.
  EFI_IMAGE_OUTPUT* Measured = nullptr;
  EFI_HII_ROW_INFO* Rows = nullptr;
  UINTN RowCount = 0;
  EFI_STATUS Status = Font->StringToImage(Font, EFI_HII_OUT_FLAG_WRAP, const_cast<CHAR16*>(Text), &Info, &Measured,
                                          0, 0, &Rows, &RowCount, nullptr);
  // A null image made the font allocate one. Only the row data is wanted, so it is freed before
  // the status is looked at, on failure too.
  if (Measured != nullptr) {
    PoolFree(Measured->Image.Bitmap);
    PoolFree(Measured);
  }
  // Copied out now because Rows is freed before the values are used.
  UINTN RowWidth = (Rows != nullptr && RowCount != 0) ? Rows[0].LineWidth : 0;
  UINTN RowHeight = (Rows != nullptr && RowCount != 0) ? Rows[0].LineHeight : 0;
  PoolFree(Rows);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // Image.Width and Image.Height are 16 bits wide; a larger size would be cut by the casts below.
  if (RowWidth == 0 || RowHeight == 0 || RowWidth > 0xFFFF || RowHeight > 0xFFFF) {
    return EFI_NOT_FOUND;
  }
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL* Pixels =
      static_cast<EFI_GRAPHICS_OUTPUT_BLT_PIXEL*>(PoolAllocZeroed(RowWidth * RowHeight * sizeof(*Pixels)));
  if (Pixels == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  EFI_IMAGE_OUTPUT Image = {};
  Image.Width = (UINT16)RowWidth;
  Image.Height = (UINT16)RowHeight;
  Image.Image.Bitmap = Pixels;
  // With an image supplied, StringToImage draws into Pixels instead of allocating a bitmap.
  EFI_IMAGE_OUTPUT* Target = &Image;
  Status = Font->StringToImage(Font, EFI_HII_OUT_FLAG_WRAP, const_cast<CHAR16*>(Text), &Info, &Target, 0, 0,
                               nullptr, nullptr, nullptr);
  if (EFI_ERROR(Status)) {
    PoolFree(Pixels);
    return Status;
  }
  *Bitmap = Pixels;
  *Width = RowWidth;
  *Size = RowWidth;
  return EFI_SUCCESS;
}

EFI_STATUS UnicodeCollationLocate(EFI_UNICODE_COLLATION_PROTOCOL** Protocol) {
  if (Protocol == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (gBS == nullptr) {
    return EFI_NOT_READY;
  }
  VOID* Found = nullptr;
  // The newer Collation2 protocol is preferred; the older one has the same interface type and is
  // tried only without it. *Protocol stays untouched when both fail.
  if (!EFI_ERROR(gBS->LocateProtocol(GuidPtr(gEfiUnicodeCollation2ProtocolGuid), nullptr, &Found)) &&
      Found != nullptr) {
    *Protocol = static_cast<EFI_UNICODE_COLLATION_PROTOCOL*>(Found);
    return EFI_SUCCESS;
  }
  EFI_STATUS Status = gBS->LocateProtocol(GuidPtr(gEfiUnicodeCollationProtocolGuid), nullptr, &Found);
  if (!EFI_ERROR(Status)) {
    *Protocol = static_cast<EFI_UNICODE_COLLATION_PROTOCOL*>(Found);
  }
  return Status;
}

// Takes over Handles and frees it on every path, invalid parameters included, so it must be pool
// memory that the caller no longer uses. The first volume that delivers the section wins.
EFI_STATUS FvReadRawSection(const EFI_GUID* FileGuid, VOID** Buffer, UINTN* Size, UINTN HandleCount,
                            EFI_HANDLE* Handles) {
  EFI_STATUS Status = EFI_NOT_FOUND;
  if (FileGuid == nullptr || Buffer == nullptr || Size == nullptr || gBS == nullptr) {
    Status = EFI_INVALID_PARAMETER;
  } else {
    // Null Handles or a count of 0 skips the loop and gives EFI_NOT_FOUND.
    for (UINTN Index = 0; Handles != nullptr && Index < HandleCount; Index++) {
      EFI_FIRMWARE_VOLUME2_PROTOCOL* Volume = nullptr;
      if (EFI_ERROR(gBS->HandleProtocol(Handles[Index], GuidPtr(gEfiFirmwareVolume2ProtocolGuid),
                                        (VOID**)&Volume)) ||
          Volume == nullptr) {
        continue;
      }
      // A null buffer asks ReadSection to allocate one, which passes to the caller through
      // *Buffer.
      VOID* Section = nullptr;
      UINTN SectionSize = 0;
      UINT32 Authentication = 0;
      EFI_STATUS Read =
          Volume->ReadSection(Volume, FileGuid, EFI_SECTION_RAW, 0, &Section, &SectionSize, &Authentication);
      if (!EFI_ERROR(Read)) {
        *Buffer = Section;
        *Size = SectionSize;
        Status = EFI_SUCCESS;
        break;
      }
      // This failure ends the search and is returned; after any other failure the next volume is
      // tried.
      if (Read == EFI_BUFFER_TOO_SMALL) {
        Status = Read;
        break;
      }
    }
  }
  PoolFree(Handles);
  return Status;
}
