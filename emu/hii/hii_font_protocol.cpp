// EFIAPI entries of EFI_HII_FONT_PROTOCOL: the system font only (see
// system_font.h). Fonts of font packages stay in the database and export
// with their lists, but rendering and GetFontInfo know the system font
// alone; a StringInfo naming another font is drawn in the system font.
// Colours left to the system: white on black.
#include <cstring>

#include "emu/hii/hii.h"
#include "emu/hii/system_font.h"
#include "emu/hii/text_renderer.h"

namespace emu {

namespace {

// Draws strings and single glyphs into bitmaps or onto a screen, and answers font queries for the
// one system font. Both string entries reduce their input to a std::u16string and meet in Render,
// which checks the flags, allocates an image if the caller passed none, has TextRenderer lay out
// and paint the text, and fills the optional row and column results. GetGlyph bypasses layout and
// paints one glyph directly, while GetFontInfo only matches a request and describes the font. Pool
// blocks allocated here belong to the caller on success and are freed on failure.
constexpr EFI_GRAPHICS_OUTPUT_BLT_PIXEL kSystemForeground = {0xFF, 0xFF, 0xFF, 0};
constexpr EFI_GRAPHICS_OUTPUT_BLT_PIXEL kSystemBackground = {0x00, 0x00, 0x00, 0};
// The one font handle GetFontInfo hands out: never dereferenced.
EFI_FONT_HANDLE const kSystemFontHandle = (EFI_FONT_HANDLE)(uintptr_t)0x53595346;  // "SYSF"
// Limit of the search for a terminator, 1048576 characters. Text with no terminator inside it is
// refused, not cut short.
constexpr size_t kMaxText = 1u << 20;

// A set SYS bit selects the system colour and a clear one the caller's. The two are decided
// independently, and a null info gives the system colour for both.
void Colours(const EFI_FONT_DISPLAY_INFO* info, EFI_GRAPHICS_OUTPUT_BLT_PIXEL* fg, EFI_GRAPHICS_OUTPUT_BLT_PIXEL* bg) {
  *fg = info && !(info->FontInfoMask & EFI_FONT_INFO_SYS_FORE_COLOR) ? info->ForegroundColor : kSystemForeground;
  *bg = info && !(info->FontInfoMask & EFI_FONT_INFO_SYS_BACK_COLOR) ? info->BackgroundColor : kSystemBackground;
}

// A pool EFI_IMAGE_OUTPUT with its own pool bitmap (at least one pixel).
EFI_IMAGE_OUTPUT* NewImageOutput(Hii* h, size_t w, size_t hgt, EFI_GRAPHICS_OUTPUT_BLT_PIXEL fill) {
  EFI_IMAGE_OUTPUT* out = (EFI_IMAGE_OUTPUT*)h->Allocate(sizeof(EFI_IMAGE_OUTPUT));
  // An empty image still gets one pixel, so Bitmap is non-null while Width or Height stays 0: 0 by
  // 19 allocates 1 pixel.
  size_t n = (w && hgt) ? w * hgt : 1;
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL* px = (EFI_GRAPHICS_OUTPUT_BLT_PIXEL*)h->Allocate(n * sizeof *px);
  // Both allocations are attempted before this test, so either may be null here; Free ignores
  // null.
  if (!out || !px) {
    h->Free(out);
    h->Free(px);
    return nullptr;
  }
  // Pool memory starts with undefined content, and painting need not reach all of it, such as the
  // margin in front of the text's origin.
  for (size_t i = 0; i < n; ++i) px[i] = fill;
  out->Width = (UINT16)w;
  out->Height = (UINT16)hgt;
  out->Image.Bitmap = px;
  return out;
}

// Draws a layout onto a screen: reads the covered rectangle back, paints, writes it.
EFI_STATUS PaintToScreen(const hii::TextLayout& l, EFI_GRAPHICS_OUTPUT_PROTOCOL* gop, int64_t x, int64_t y,
                         EFI_GRAPHICS_OUTPUT_BLT_PIXEL fg, EFI_GRAPHICS_OUTPUT_BLT_PIXEL bg, bool transparent) {
  // Right and Bottom are absolute screen coordinates: with x = 100 and Right = 180 the strip is 80
  // pixels wide.
  int64_t w = l.Right - x, hgt = l.Bottom - y;
  if (w <= 0 || hgt <= 0 || l.Glyphs.empty()) return EFI_SUCCESS;
  std::vector<EFI_GRAPHICS_OUTPUT_BLT_PIXEL> buf((size_t)(w * hgt));
  // The strip is read first so that pixels the painter leaves alone, as in transparent mode, go
  // back unchanged. A delta of 0 tells Blt that the buffer's rows are exactly w pixels long.
  EFI_STATUS s = gop->Blt(gop, buf.data(), EfiBltVideoToBltBuffer, (UINTN)x, (UINTN)y, 0, 0, (UINTN)w, (UINTN)hgt, 0);
  if (EFI_ERROR(s)) return s;
  // Passing x and y as the buffer's origin shifts screen positions to buffer positions: screen
  // column 100 becomes column 0 when x is 100.
  hii::TextRenderer::Paint(l, buf.data(), w, hgt, x, y, fg, bg, transparent);
  return gop->Blt(gop, buf.data(), EfiBltBufferToVideo, 0, 0, (UINTN)x, (UINTN)y, (UINTN)w, (UINTN)hgt, 0);
}

// *blt is both input and output: null asks for a new image, otherwise the caller's is drawn on. A
// new image is stored there only at the very end, so the caller never sees one from a failed call.
EFI_STATUS Render(Hii* h, EFI_HII_OUT_FLAGS flags, const std::u16string& text, const EFI_FONT_DISPLAY_INFO* info,
                  EFI_IMAGE_OUTPUT** blt, UINTN x, UINTN y, EFI_HII_ROW_INFO** rowInfo, UINTN* rowCount,
                  UINTN* columns) {
  bool direct = flags & EFI_HII_DIRECT_TO_SCREEN, transparent = flags & EFI_HII_OUT_FLAG_TRANSPARENT;
  // The clean flags only refine clipping and mean nothing without it. Wrapping and clean clipping
  // in X are refused together.
  if ((flags & (EFI_HII_OUT_FLAG_CLIP_CLEAN_X | EFI_HII_OUT_FLAG_CLIP_CLEAN_Y)) && !(flags & EFI_HII_OUT_FLAG_CLIP))
    return EFI_INVALID_PARAMETER;
  if ((flags & EFI_HII_OUT_FLAG_WRAP) && (flags & EFI_HII_OUT_FLAG_CLIP_CLEAN_X)) return EFI_INVALID_PARAMETER;
  // With no image there is neither a screen to draw on nor a background to show through.
  if (!*blt && (direct || transparent)) return EFI_INVALID_PARAMETER;
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL fg, bg;
  Colours(info, &fg, &bg);
  EFI_IMAGE_OUTPUT* made = nullptr;
  if (!*blt) {
    int64_t w = 0, hgt = 0;
    // The new image spans from its own origin to the end of the text, offset included: x = 10 with
    // a measured width of 40 makes it 50 pixels wide. Its dimensions are stored as UINT16, hence
    // the 0xFFFF limit.
    hii::TextRenderer::Measure(text, flags, &w, &hgt);
    if (x + (uint64_t)w > 0xFFFF || y + (uint64_t)hgt > 0xFFFF) return EFI_INVALID_PARAMETER;
    made = NewImageOutput(h, x + (size_t)w, y + (size_t)hgt, bg);
    if (!made) return EFI_OUT_OF_RESOURCES;
  }
  EFI_IMAGE_OUTPUT* out = made ? made : *blt;
  // The origin test is skipped for a new image, since empty text at x = 0 gives Width 0 and 0 >= 0
  // would refuse it. Bitmap is not tested in direct mode because it shares a union with Screen.
  if ((!made && (x >= out->Width || y >= out->Height)) || (!direct && !out->Image.Bitmap)) {
    return EFI_INVALID_PARAMETER;
  }
  hii::TextLayout l = hii::TextRenderer::Layout(text, flags, (int64_t)x, (int64_t)y, out->Width, out->Height);
  if (!made && direct) {
    if (!out->Image.Screen) return EFI_INVALID_PARAMETER;
    EFI_STATUS s = PaintToScreen(l, out->Image.Screen, (int64_t)x, (int64_t)y, fg, bg, transparent);
    if (EFI_ERROR(s)) return s;
  } else {
    // The bitmap holds the whole image, so its origin is 0, 0 and the layout's coordinates apply
    // as they are.
    hii::TextRenderer::Paint(l, out->Image.Bitmap, out->Width, out->Height, 0, 0, fg, bg, transparent);
  }
  if (rowInfo) {
    *rowInfo = nullptr;
    // Without rows the caller gets a null array and a count of 0, not an empty allocation.
    if (!l.Rows.empty()) {
      *rowInfo = (EFI_HII_ROW_INFO*)h->Allocate(l.Rows.size() * sizeof(EFI_HII_ROW_INFO));
      if (!*rowInfo) {
        // The new image hasn't been handed over yet, so nobody else could free it. The bitmap goes
        // first, as its pointer lives inside the image structure.
        if (made) h->Free(made->Image.Bitmap), h->Free(made);
        return EFI_OUT_OF_RESOURCES;
      }
      std::memcpy(*rowInfo, l.Rows.data(), l.Rows.size() * sizeof(EFI_HII_ROW_INFO));
    }
  }
  if (rowCount) *rowCount = l.Rows.size();
  // No capacity comes with columns: the caller must provide room for as many entries as the layout
  // produced.
  if (columns) std::memcpy(columns, l.Columns.data(), l.Columns.size() * sizeof(UINTN));
  if (made) *blt = made;
  return EFI_SUCCESS;
}

// On failure out is left unchanged, because it is assigned only once the terminator has been
// found.
bool ReadText(const CHAR16* s, std::u16string* out) {
  for (size_t i = 0; i < kMaxText; ++i) {
    if (s[i] == 0) {
      out->assign(s, s + i);
      return true;
    }
  }
  return false;
}

EFI_STATUS EFIAPI StringToImage(const EFI_HII_FONT_PROTOCOL* This, EFI_HII_OUT_FLAGS Flags, const EFI_STRING String,
                                const EFI_FONT_DISPLAY_INFO* StringInfo, EFI_IMAGE_OUTPUT** Blt, UINTN BltX,
                                UINTN BltY, EFI_HII_ROW_INFO** RowInfoArray, UINTN* RowInfoArraySize,
                                UINTN* ColumnInfoArray) {
  CurrentCore().Tick();
  Hii* h = Hii::FromProtocol(This);
  std::u16string text;
  if (!h || !String || !Blt || !ReadText(String, &text)) return EFI_INVALID_PARAMETER;
  return Render(h, Flags, text, StringInfo, Blt, BltX, BltY, RowInfoArray, RowInfoArraySize, ColumnInfoArray);
}

// The language for StringIdToImage when the caller gives none: PlatformLang
// when the variable services have it, else the list's first language.
std::string PlatformLanguage(Hii* h) {
  EFI_RUNTIME_SERVICES* rt = h->GetCore().RuntimeServices();
  if (!rt || !rt->GetVariable) return "";
  char buf[64] = {};
  // Holds back one byte of the zeroed buffer as a terminator. A value longer than 63 bytes makes
  // GetVariable fail, which counts as having no platform language.
  UINTN size = sizeof buf - 1;
  UINT32 attributes = 0;
  if (EFI_ERROR(rt->GetVariable((CHAR16*)u"PlatformLang", GuidPtr(gEfiGlobalVariableGuid), &attributes, &size, buf)))
    return "";
  // The stored data may include its own terminator: "en-US" saved as 6 bytes yields 5 characters.
  return std::string(buf, strnlen(buf, size));
}

EFI_STATUS EFIAPI StringIdToImage(const EFI_HII_FONT_PROTOCOL* This, EFI_HII_OUT_FLAGS Flags,
                                  EFI_HII_HANDLE PackageList, EFI_STRING_ID StringId, const CHAR8* Language,
                                  const EFI_FONT_DISPLAY_INFO* StringInfo, EFI_IMAGE_OUTPUT** Blt, UINTN BltX,
                                  UINTN BltY, EFI_HII_ROW_INFO** RowInfoArray, UINTN* RowInfoArraySize,
                                  UINTN* ColumnInfoArray) {
  CurrentCore().Tick();
  Hii* h = Hii::FromProtocol(This);
  if (!h || !Blt) return EFI_INVALID_PARAMETER;
  std::u16string text;
  // Starting from EFI_INVALID_LANGUAGE makes the second lookup run in three cases: the caller
  // named a language, no platform language is available, or the package list lacks it. Any other
  // error from the first lookup is final and isn't retried.
  EFI_STATUS s = EFI_INVALID_LANGUAGE;
  if (!Language) {
    std::string platform = PlatformLanguage(h);
    if (!platform.empty()) s = h->Strings().Text(PackageList, StringId, platform.c_str(), &text);
  }
  if (s == EFI_INVALID_LANGUAGE) s = h->Strings().Text(PackageList, StringId, Language, &text);
  if (EFI_ERROR(s)) return s;
  return Render(h, Flags, text, StringInfo, Blt, BltX, BltY, RowInfoArray, RowInfoArraySize, ColumnInfoArray);
}

EFI_STATUS EFIAPI GetGlyph(const EFI_HII_FONT_PROTOCOL* This, CHAR16 Char, const EFI_FONT_DISPLAY_INFO* StringInfo,
                           EFI_IMAGE_OUTPUT** Blt, UINTN* Baseline) {
  CurrentCore().Tick();
  Hii* h = Hii::FromProtocol(This);
  // Unlike the string entries, this one doesn't draw on an existing image, so *Blt must be null on
  // entry.
  if (!h || !Blt || *Blt) return EFI_INVALID_PARAMETER;
  hii::SystemGlyph g;
  bool known = hii::SystemFont::Glyph(Char, &g);
  // A character with nothing to draw is shown as the replacement glyph and reported as unknown,
  // even if the font lists it.
  if (!g.Printing) {
    known = false;
    hii::SystemFont::Glyph(0xFFFF, &g);  // never a glyph: the replacement
  }
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL fg, bg;
  Colours(StringInfo, &fg, &bg);
  EFI_IMAGE_OUTPUT* out = NewImageOutput(h, (size_t)g.Width, hii::SystemFont::kHeight, bg);
  if (!out) return EFI_OUT_OF_RESOURCES;
  hii::TextLayout l;
  // A layout built by hand with one glyph at the origin lets the ordinary painter be reused
  // without a Layout call.
  l.Glyphs.push_back({0, 0, 0, g});
  hii::TextRenderer::Paint(l, out->Image.Bitmap, out->Width, out->Height, 0, 0, fg, bg, false);
  *Blt = out;
  if (Baseline) *Baseline = hii::SystemFont::kBaseline;
  // The unknown-glyph status is a warning, not an error: EFI_ERROR is false for it, and the caller
  // still owns the image.
  return known ? EFI_SUCCESS : EFI_WARN_UNKNOWN_GLYPH;
}

// Name, size and style must each pass, either by equalling the system font's value or through a
// mask bit that waives the comparison. With a mask of 0 the right name and size still fail if the
// style isn't normal.
bool MatchesSystemFont(const EFI_FONT_DISPLAY_INFO* in) {
  if (!in) return true;
  EFI_FONT_INFO_MASK m = in->FontInfoMask;
  std::u16string name;
  // FontName is a trailing array that runs past the structure's declared end, so reading stops at
  // its terminator or after 256 characters.
  for (size_t i = 0; i < 256 && in->FontInfo.FontName[i]; ++i) name.push_back(in->FontInfo.FontName[i]);
  bool nameOk = (m & (EFI_FONT_INFO_SYS_FONT | EFI_FONT_INFO_ANY_FONT)) || name == hii::SystemFont::kName;
  bool sizeOk = (m & (EFI_FONT_INFO_SYS_SIZE | EFI_FONT_INFO_ANY_SIZE | EFI_FONT_INFO_RESIZE)) ||
                in->FontInfo.FontSize == hii::SystemFont::kHeight;
  bool styleOk = (m & (EFI_FONT_INFO_SYS_STYLE | EFI_FONT_INFO_ANY_STYLE | EFI_FONT_INFO_RESTYLE)) ||
                 in->FontInfo.FontStyle == EFI_HII_FONT_STYLE_NORMAL;
  return nameOk && sizeOk && styleOk;
}

// FontHandle acts as an iteration cursor. A null *FontHandle returns the system font and its
// handle; passing that handle back resets it to null and gives EFI_NOT_FOUND, which ends a
// caller's loop after one entry.
EFI_STATUS EFIAPI GetFontInfo(const EFI_HII_FONT_PROTOCOL* This, EFI_FONT_HANDLE* FontHandle,
                              const EFI_FONT_DISPLAY_INFO* StringInfoIn, EFI_FONT_DISPLAY_INFO** StringInfoOut,
                              const EFI_STRING String) {
  CurrentCore().Tick();
  Hii* h = Hii::FromProtocol(This);
  if (!h) return EFI_INVALID_PARAMETER;
  if (FontHandle && *FontHandle) {  // the system font was the first and last
    *FontHandle = nullptr;
    return EFI_NOT_FOUND;
  }
  if (!MatchesSystemFont(StringInfoIn)) return EFI_NOT_FOUND;
  if (String) {
    std::u16string text;
    if (!ReadText(String, &text)) return EFI_INVALID_PARAMETER;
    // A single character missing from the font rules it out for the whole string.
    if (!hii::SystemFont::HasAll(text.c_str(), text.size())) return EFI_NOT_FOUND;
  }
  if (StringInfoOut) {
    const std::u16string name = hii::SystemFont::kName;
    // Counts up to the start of FontName and adds the name with its terminator, since sizeof the
    // structure wouldn't cover a variable-length name. A name of 6 characters adds 14 bytes.
    size_t size = offsetof(EFI_FONT_DISPLAY_INFO, FontInfo.FontName) + (name.size() + 1) * sizeof(CHAR16);
    EFI_FONT_DISPLAY_INFO* out = (EFI_FONT_DISPLAY_INFO*)h->Allocate(size);
    if (!out) return EFI_OUT_OF_RESOURCES;
    Colours(StringInfoIn, &out->ForegroundColor, &out->BackgroundColor);
    // The mask is echoed from the request, while style and size below always describe the system
    // font.
    out->FontInfoMask = StringInfoIn ? StringInfoIn->FontInfoMask : 0;
    out->FontInfo.FontStyle = EFI_HII_FONT_STYLE_NORMAL;
    out->FontInfo.FontSize = hii::SystemFont::kHeight;
    std::memcpy(out->FontInfo.FontName, name.c_str(), (name.size() + 1) * sizeof(CHAR16));
    *StringInfoOut = out;
  }
  // Set only after the optional description has been allocated, so running out of memory doesn't
  // advance the cursor.
  if (FontHandle) *FontHandle = kSystemFontHandle;
  return EFI_SUCCESS;
}

}  // namespace

// Fills the table before the constructor installs it; a member not assigned here would stay null.
void Hii::FillFont(EFI_HII_FONT_PROTOCOL* p) {
  p->StringToImage = StringToImage;
  p->StringIdToImage = StringIdToImage;
  p->GetGlyph = GetGlyph;
  p->GetFontInfo = GetFontInfo;
}

}  // namespace emu
