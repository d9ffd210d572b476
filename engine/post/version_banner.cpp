// The version and title banners: see version_banner.h.
#include "engine/post/version_banner.h"

#include "engine/core/engine_language_list.h"
#include "engine/core/hii_protocols.h"
#include "engine/core/hii_utilities.h"
#include "engine/core/pool_memory.h"
#include "engine/core/wide_format.h"
#include "engine/core/wide_string.h"
#include "engine/post/setup_entry.h"

namespace {

// String Id of the engine's package in exactly Language (no fall-back), or
// null.
CHAR16* ReadInLanguage(EFI_STRING_ID Id, const CHAR8* Language) {
  EFI_HII_STRING_PROTOCOL* strings = HiiStringProtocol();
  if (strings == nullptr || EngineHiiHandle == nullptr || Language == nullptr) return nullptr;
  UINTN size = 0;
  CHAR16 probe = 0;
  // With a size of 0 this call only asks for the length; EFI_BUFFER_TOO_SMALL is the one useful
  // answer and puts the byte count in size.
  EFI_STATUS status = strings->GetString(strings, Language, EngineHiiHandle, Id, &probe, &size, nullptr);
  if (status != EFI_BUFFER_TOO_SMALL || size == 0) return nullptr;
  // The extra zeroed character keeps the text terminated whatever the string protocol writes.
  CHAR16* text = (CHAR16*)PoolAllocZeroed(size + sizeof(CHAR16));
  if (text == nullptr) return nullptr;
  if (EFI_ERROR(strings->GetString(strings, Language, EngineHiiHandle, Id, text, &size, nullptr))) {
    PoolFree(text);
    return nullptr;
  }
  return text;
}

// The title banner has one field: the year.
CHAR16* FormatTitleBanner(const CHAR16* Text) {
  // The text serves as the format string and gets a single argument, so it must hold exactly one
  // hexadecimal field. Anything else returns null before formatting.
  UINTN fields = 0;
  for (const CHAR16* p = Text; *p != 0; ++p) {
    if (*p != u'%') continue;
    // "%%" is a literal percent sign; both characters are skipped so that the second does not
    // start a field.
    if (p[1] == u'%') {
      ++p;
      continue;
    }
    ++fields;
    // Skips the zero flag and the width, so "%04x" and "%X" both count as hexadecimal fields.
    const CHAR16* q = p + 1;
    while (*q == u'0' || (*q >= u'1' && *q <= u'9')) ++q;
    if (*q != u'x' && *q != u'X') return nullptr;
  }
  // A banner that is already filled has no field left and ends here, so a repeated refresh does
  // not change it.
  if (fields != 1) return nullptr;
  UINTN count = WideStrLen(Text) + 10;
  CHAR16* line = (CHAR16*)PoolAllocZeroed(count * sizeof(CHAR16));
  if (line != nullptr) FormatWideString(line, count, Text, EngineBuildYearField());
  return line;
}

// FALSE when the language lacks the string (the refresh stops there).
BOOLEAN RefreshOne(EFI_STRING_ID Id, const LANGUAGE_ENTRY& Language, BOOLEAN Title) {
  CHAR16* text = ReadInLanguage(Id, Language.AsciiCode);
  if (text == nullptr) return FALSE;
  CHAR16* line = Title ? FormatTitleBanner(text) : FormatVersionLine(text);
  // A null line only skips the store; the result is still TRUE, so the refresh goes on with the
  // next string.
  if (line != nullptr) HiiStoreString(EngineHiiHandle, Id, Language.WideCode, line);
  PoolFree(line);
  PoolFree(text);
  return TRUE;
}

}  // namespace

VOID VersionBannerRefresh() {
  if (EngineLanguageList == nullptr) return;
  for (UINTN i = 0; i < EngineLanguageCount; ++i) {
    const LANGUAGE_ENTRY& language = EngineLanguageList[i];
    if (!RefreshOne(kVersionBannerStringId, language, FALSE)) return;
    if (!RefreshOne(kTitleBannerStringId, language, TRUE)) return;
  }
}
