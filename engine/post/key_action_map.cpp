// The built-in key map, pointer map and colour scheme.
#include "engine/post/key_action_map.h"

#include "engine/post/graphics_screen.h"

namespace {

// Turns keys and pointer records into action codes and hands out the default colours, all from
// constant tables or fixed cases. A key goes through the rows of kKeyMap first and only then
// through the general letter and digit ranges; 0 means no action.
struct KEY_MAP_ROW {
  CHAR16 Character;
  UINT16 ScanCode;
  UINT32 ShiftPattern;
  UINT32 Action;
};

// The shift-state-valid bit plus the right and left shift bits; KeyShiftStateMatch compares it
// with the key's state.
constexpr UINT32 kEitherShift = 0x80000003;

const KEY_MAP_ROW kKeyMap[] = {
    {0x0D, 0, 0, 9},    {0x09, 0, 0, 7},    {0x09, 0, kEitherShift, 8}, {0x08, 0, 0, 12},
    {u'-', 0, 0, 11},   {u' ', 0, 0, 24},   {u'+', 0, 0, 10},           {0, 0x04, 0, 1},
    {0, 0x03, 0, 2},    {0, 0x01, 0, 3},    {0, 0x02, 0, 4},            {0, 0x17, 0, 13},
    {0, 0x09, 0, 5},    {0, 0x0A, 0, 6},    {u'k', 0, 0, 16},           {u'm', 0, 0, 17},
    {0, 0x05, 0, 18},   {0, 0x06, 0, 19},
};

}  // namespace

const UINT8 kBuiltInColorScheme[kColorSchemeEntries] = {0x70, 0x08, 0x70, 0x01, 0x70, 0x0F, 0x70, 0x01,
                                                        0x70, 0x0F, 0x01, 0x10, 0x0F, 0x0F, 0x10};

UINT32 MapKeyToActionDefault(HOOK_KEY_RECORD* KeyRecord) {
  if (KeyRecord == nullptr) return 0;
  for (const KEY_MAP_ROW& row : kKeyMap)
    if (row.Character == KeyRecord->UnicodeChar && row.ScanCode == KeyRecord->ScanCode &&
        KeyShiftStateMatch(KeyRecord->KeyShiftState, row.ShiftPattern))
      return row.Action;
  // Reached only without a matching row, so plain k and m keep 16 and 17 while K gives 14.
  CHAR16 c = KeyRecord->UnicodeChar;
  if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) return 14;
  if (c >= u'0' && c <= u'9') return 15;
  return 0;
}

EFI_STATUS GetDefaultColorScheme(UINT8** Outputs) {
  if (Outputs == nullptr) return EFI_SUCCESS;
  // Null entries are skipped, so a caller may ask for single colours.
  for (UINTN i = 0; i < kColorSchemeEntries; ++i)
    if (Outputs[i] != nullptr) *Outputs[i] = kBuiltInColorScheme[i];
  return EFI_SUCCESS;
}

UINT32 MapClickToActionDefault(VOID* Record) {
  if (Record == nullptr) return 0;
  switch (*(const UINT32*)Record) {
    case 1: return 13;
    case 2: return 20;
    case 4: return 9;
    case 6: return 21;
    case 9: return 22;
    default: return 0;
  }
}
