// EFIAPI entries of EFI_HII_STRING_PROTOCOL over StringService.
#include <cstring>

#include "emu/hii/hii.h"

namespace emu {

namespace {

// A pool EFI_FONT_INFO for a string's font record.
EFI_FONT_INFO* PoolFontInfo(Hii* h, const hii::StringFontRecord& f) {
  // The name is stored inline at the end of the structure, so the size runs from FontName's offset
  // plus the characters and their terminator. "sysdefault" adds 11 * 2 = 22 bytes.
  size_t size = offsetof(EFI_FONT_INFO, FontName) + (f.Name.size() + 1) * sizeof(CHAR16);
  EFI_FONT_INFO* info = (EFI_FONT_INFO*)h->Allocate(size);
  if (!info) return nullptr;
  info->FontStyle = f.Style;
  info->FontSize = f.Size;
  // c_str() ends in a null character, which the extra one in the count copies along.
  std::memcpy(info->FontName, f.Name.c_str(), (f.Name.size() + 1) * sizeof(CHAR16));
  return info;
}

// Tick runs before the check of This, so it also runs for calls that are then refused. The other
// entries keep the same order.
EFI_STATUS EFIAPI NewString(const EFI_HII_STRING_PROTOCOL* This, EFI_HII_HANDLE PackageList, EFI_STRING_ID* StringId,
                            const CHAR8* Language, const CHAR16* LanguageName, const EFI_STRING String,
                            const EFI_FONT_INFO* StringFontInfo) {
  CurrentCore().Tick();
  Hii* h = Hii::FromProtocol(This);
  if (!h) return EFI_INVALID_PARAMETER;
  return h->Strings().NewString(PackageList, StringId, Language, LanguageName, String, StringFontInfo);
}

// Fetches the text first, then turns the font record into a pool copy that the caller frees.
EFI_STATUS EFIAPI GetString(const EFI_HII_STRING_PROTOCOL* This, const CHAR8* Language, EFI_HII_HANDLE PackageList,
                            EFI_STRING_ID StringId, EFI_STRING String, UINTN* StringSize,
                            EFI_FONT_INFO** StringFontInfo) {
  CurrentCore().Tick();
  Hii* h = Hii::FromProtocol(This);
  if (!h) return EFI_INVALID_PARAMETER;
  // Stays null when the string has no font record, and the caller then gets a null
  // *StringFontInfo.
  const hii::StringFontRecord* font = nullptr;
  EFI_STATUS s = h->Strings().GetString(Language, PackageList, StringId, String, StringSize, &font);
  // A failed lookup, such as a buffer that is too small, leaves before anything is allocated, so a
  // caller who retries with a larger buffer leaks nothing. *StringFontInfo is then left as it was.
  if (EFI_ERROR(s) || !StringFontInfo) return s;
  *StringFontInfo = nullptr;
  // The lookup has already succeeded here, yet the call as a whole reports the failed allocation.
  if (font && !(*StringFontInfo = PoolFontInfo(h, *font))) return EFI_OUT_OF_RESOURCES;
  return s;
}

EFI_STATUS EFIAPI SetString(const EFI_HII_STRING_PROTOCOL* This, EFI_HII_HANDLE PackageList, EFI_STRING_ID StringId,
                            const CHAR8* Language, const EFI_STRING String, const EFI_FONT_INFO* StringFontInfo) {
  CurrentCore().Tick();
  Hii* h = Hii::FromProtocol(This);
  if (!h) return EFI_INVALID_PARAMETER;
  return h->Strings().SetString(PackageList, StringId, Language, String, StringFontInfo);
}

// LanguagesSize goes to the service as a pointer, so the size it writes reaches the caller
// directly, whatever the status.
EFI_STATUS EFIAPI GetLanguages(const EFI_HII_STRING_PROTOCOL* This, EFI_HII_HANDLE PackageList, CHAR8* Languages,
                               UINTN* LanguagesSize) {
  CurrentCore().Tick();
  Hii* h = Hii::FromProtocol(This);
  if (!h) return EFI_INVALID_PARAMETER;
  return h->Strings().GetLanguages(PackageList, Languages, LanguagesSize);
}

EFI_STATUS EFIAPI GetSecondaryLanguages(const EFI_HII_STRING_PROTOCOL* This, EFI_HII_HANDLE PackageList,
                                        const CHAR8* PrimaryLanguage, CHAR8* SecondaryLanguages,
                                        UINTN* SecondaryLanguagesSize) {
  CurrentCore().Tick();
  Hii* h = Hii::FromProtocol(This);
  if (!h) return EFI_INVALID_PARAMETER;
  return h->Strings().GetSecondaryLanguages(PackageList, PrimaryLanguage, SecondaryLanguages,
                                            SecondaryLanguagesSize);
}

}  // namespace

// The entries have internal linkage, so this function is how they get into the protocol table. A
// new entry must be assigned here too.
void Hii::FillString(EFI_HII_STRING_PROTOCOL* p) {
  p->NewString = NewString;
  p->GetString = GetString;
  p->SetString = SetString;
  p->GetLanguages = GetLanguages;
  p->GetSecondaryLanguages = GetSecondaryLanguages;
}

}  // namespace emu
