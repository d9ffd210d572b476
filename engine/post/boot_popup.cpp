// The boot popup: see boot_popup.h.
#include "engine/post/boot_popup.h"

#include "engine/boot/boot_devices.h"
#include "engine/core/driver_globals.h"
#include "engine/core/engine_hook_handlers.h"
#include "engine/core/engine_hooks.h"
#include "engine/core/pool_memory.h"
#include "engine/core/post_flow_state.h"
#include "engine/core/stub_routines.h"
#include "engine/forms/variable_cache.h"
#include "engine/post/boot_launch.h"
#include "engine/post/graphics_screen.h"
#include "engine/post/power_on_screen.h"
#include "engine/post/setup_entry.h"
#include "engine/post/text_screen_buffer.h"
#include "engine/post/text_screen_flush.h"
#include "engine/post/text_screen_writer.h"
#include "uefi/protocol/simple_text_input.h"

// Builds the list of boot devices, lets the user pick one in a scrolling text box, and then
// launches the pick followed by the others. BuildBootPopupList fills the entry array and must run
// before ShowTextBootPopup, whose key loop stores the choice in gBootPopupSelection for
// LaunchBootPopupSelection. gBootPopupCurrent is an index into the whole list and
// gBootPopupWindowRow is the highlight's row within the window. The key loop changes
// gBootPopupCurrent first, and the move functions then redraw and adjust the row. Drawing goes to
// the screen buffer and appears only at FlushScreenBuffer.
BOOT_POPUP_ENTRY* gBootPopupEntries = nullptr;
UINT32 gBootPopupCount = 0;
UINT16 gBootPopupSelection = 0;
UINTN gBootPopupCurrent = 0;
UINTN gBootPopupWindowRow = 0;

namespace {

constexpr UINT8 kEntryAttribute = 0x07;
constexpr UINT8 kHighlightAttribute = 0x0F;
constexpr UINT8 kBlankAttribute = 0x00;
// Blanking from column 18 runs to column 60, past the box's right border at column 51, so the box
// has to be drawn again after a row is rewritten.
constexpr UINTN kBlankColumns = 43;
constexpr UINT16 kScanUp = 0x01;
constexpr UINT16 kScanDown = 0x02;
constexpr UINT16 kScanEsc = 0x17;
constexpr CHAR16 kCharEnter = 0x0D;
constexpr UINT16 kDefaultPopupCount = 2;

// The number of rows in the list window: 3 for 3 devices, 8 for 12. It is 0 for an empty list.
UINTN Visible() { return gBootPopupCount < kBootPopupMaxVisible ? gBootPopupCount : kBootPopupMaxVisible; }

VOID PutCharacter(UINTN Column, UINTN Row, CHAR16 Character, UINT8 Attribute) {
  const CHAR16 text[2] = {Character, 0};
  WriteStringAt(Column, Row, text, Attribute);
}

// An index past the list or an entry without a name writes nothing, so the row keeps what it held
// before.
VOID WriteEntry(UINTN Index, UINTN Row, UINT8 Attribute) {
  if (Index >= gBootPopupCount || gBootPopupEntries[Index].Name == nullptr) return;
  WriteStringAt(kBootPopupEntryColumn, Row, gBootPopupEntries[Index].Name, Attribute);
}

// A row of the window blanked, then the entry written.
VOID RewriteRow(UINTN Index, UINTN Row, UINT8 Attribute) {
  // The blanks come first because a short name would leave the tail of a longer one behind it.
  for (UINTN c = 0; c < kBlankColumns; ++c) PutCharacter(kBootPopupLeft + 1 + c, Row, u' ', kBlankAttribute);
  WriteEntry(Index, Row, Attribute);
}

// The list box starts on row 9, which is also the bottom row of the three-row title box, so the
// two corners there are replaced by tee characters that join the boxes.
VOID DrawListBox() {
  DrawBox(kBootPopupLeft, kBootPopupListRow, kBootPopupWidth, Visible() + 2);
  if (gTextRows > kBootPopupListRow) {
    PutCharacter(kBootPopupLeft, kBootPopupListRow, 0x251C, kEntryAttribute);
    PutCharacter(kBootPopupLeft + kBootPopupWidth - 1, kBootPopupListRow, 0x2524, kEntryAttribute);
  }
}

// The scroll marks after a move (Down TRUE: down), only with more entries
// than the window shows, only on rows the screen has.
VOID DrawScrollMarks(BOOLEAN Down) {
  // Past this test the count is above 8, so visible is 8, the lower mark falls on row 17 (the last
  // entry row), and count minus visible cannot wrap.
  if (gBootPopupCount <= kBootPopupMaxVisible) return;
  const UINTN visible = Visible();
  const UINTN downRow = visible + 9;
  // After a scroll up the current entry is the top row, so entries remain below while it is less
  // than count minus 8: with 12 entries, for 0 to 3. After a scroll down it is the bottom row, and
  // any later entry is hidden.
  const BOOLEAN more = Down ? gBootPopupCurrent + 1 < gBootPopupCount : gBootPopupCurrent < gBootPopupCount - visible;
  const BOOLEAN above = Down ? gBootPopupCurrent >= visible : gBootPopupCurrent != 0;
  if (more && downRow < gTextRows) PutCharacter(kBootPopupMarkColumn, downRow, 0x25BC, kEntryAttribute);
  if (above && gTextRows > 10) PutCharacter(kBootPopupMarkColumn, kBootPopupFirstEntryRow, 0x25B2, kEntryAttribute);
}

// The box goes first and the marks after it, since rewritten rows have lost both the right border
// and the marks. Rows are only marked dirty here; the key loop flushes them. The test for 0 rows
// keeps the unsigned subtraction from wrapping.
VOID FinishMove(BOOLEAN Down) {
  DrawListBox();
  DrawScrollMarks(Down);
  MarkTextRowsDirty(0, gTextRows == 0 ? 0 : gTextRows - 1);
}

// First drawing of the popup, from entry 0 at the top of the window. Entry 0 is written twice, the
// second time highlighted, which matches the state ShowTextBootPopup has just reset. Only the
// lower scroll mark can be needed here, as nothing is hidden above.
VOID DrawPopup() {
  const UINTN visible = Visible();
  DrawBox(kBootPopupLeft, kBootPopupTitleRow, kBootPopupWidth, 3);
  WriteStringAt(30, kBootPopupTitleRow + 1, u"BBS MENU", kHighlightAttribute);
  DrawBox(kBootPopupLeft, kBootPopupListRow, kBootPopupWidth, visible + 2);
  for (UINTN i = 0; i < visible; ++i) WriteEntry(i, kBootPopupFirstEntryRow + i, kEntryAttribute);
  if (gST->ConOut != nullptr) gST->ConOut->SetCursorPosition(gST->ConOut, kBootPopupEntryColumn, kBootPopupFirstEntryRow);
  WriteEntry(0, kBootPopupFirstEntryRow, kHighlightAttribute);
  if (gTextRows > 9) {
    PutCharacter(kBootPopupLeft, kBootPopupListRow, 0x251C, kEntryAttribute);
    PutCharacter(kBootPopupLeft + kBootPopupWidth - 1, kBootPopupListRow, 0x2524, kEntryAttribute);
  }
  if (gBootPopupCount > kBootPopupMaxVisible && visible + 9 < gTextRows) {
    PutCharacter(kBootPopupMarkColumn, visible + 9, 0x25BC, kEntryAttribute);
  }
  MarkTextRowsDirty(0, gTextRows == 0 ? 0 : gTextRows - 1);
  FlushScreenBuffer();
}

// One key of ConIn, after waiting for it; FALSE without one.
BOOLEAN ReadPopupKey(EFI_INPUT_KEY* Key) {
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL* in = gST->ConIn;
  if (in == nullptr) return FALSE;
  UINTN index = 0;
  // Without an event to wait on, the key is read at once, and a read that finds none gives FALSE,
  // which ends the popup's key loop.
  if (in->WaitForKey != nullptr) gBS->WaitForEvent(1, &in->WaitForKey, &index);
  return !EFI_ERROR(in->ReadKeyStroke(in, Key));
}

}  // namespace

EFI_STATUS BuildBootPopupList() {
  SetupEntrySignal();
  UINT16 count = CountBootDevices();
  if (gRT != nullptr) {
    gRT->SetVariable(const_cast<CHAR16*>(u"BootNowCount"), GuidPtr(gBootNowCountGuid),
                     EFI_VARIABLE_BOOTSERVICE_ACCESS, sizeof count, &count);
  }
  EFI_STATUS status = LoadVariableCache(gStdDefaultValues);
  if (EFI_ERROR(status)) return status;
  SetTextGeometry(31, 100);
  // The value must come back with exactly the two bytes of count; any other size is treated like a
  // failed read and gives the default of 2.
  UINTN size = sizeof count;
  if (gRT == nullptr || EFI_ERROR(gRT->GetVariable(const_cast<CHAR16*>(u"BootNowCount"), GuidPtr(gBootNowCountGuid),
                                                   nullptr, &size, &count)) ||
      size != sizeof count) {
    count = kDefaultPopupCount;
  }
  // The old array is released before the test for 0, so an empty device list leaves an empty popup
  // and not the previous entries.
  ReleaseBootPopupList();
  if (count == 0) return EFI_SUCCESS;
  gBootPopupEntries = static_cast<BOOT_POPUP_ENTRY*>(PoolAllocZeroed(sizeof(BOOT_POPUP_ENTRY) * count));
  if (gBootPopupEntries == nullptr) return EFI_OUT_OF_RESOURCES;
  for (UINT32 i = 0; i < count; ++i) {
    // The name is borrowed, not copied. The const is cast away because ShortenBootPopupNames edits
    // the string in place.
    gBootPopupEntries[i].Name = const_cast<CHAR16*>(GetBootDeviceName(i, TRUE));
    gBootPopupEntries[i].DeviceIndex = i;
  }
  // The count is set only once the array is filled, so a failed allocation leaves it at 0 and
  // nothing indexes the null array.
  gBootPopupCount = count;
  return EFI_SUCCESS;
}

VOID ReleaseBootPopupList() {
  FreePoolAndClear(&gBootPopupEntries);
  // The count must fall to 0 together with the pointer: WriteEntry checks only the index against
  // the count before it reads the array.
  gBootPopupCount = 0;
}

VOID ShortenBootPopupNames() {
  for (UINT32 i = 0; i < gBootPopupCount; ++i) {
    CHAR16* name = gBootPopupEntries[i].Name;
    if (name == nullptr) continue;
    UINTN length = 0;
    while (name[length] != 0) ++length;
    // A name of 30 characters keeps 0 to 24, gets dots at 25 to 27 and zeros at 28 and 29. The
    // result is 28 long, so a second call leaves it alone, and from column 20 it ends at column
    // 47, clear of the marks at 50.
    if (length <= kBootPopupNameMax) continue;
    for (UINTN k = 0; k < 3; ++k) name[kBootPopupNameKeep + k] = u'.';
    for (UINTN k = kBootPopupNameKeep + 3; k < length; ++k) name[k] = 0;
  }
}

// Expects gBootPopupCurrent already lowered and the highlight on the top row, so the new current
// entry becomes the first one shown. With the window on 2 to 9 and the current entry now 1, rows
// show 1 to 8. The top row is written once plain and then again highlighted.
VOID ScrollBootPopupUp() {
  const UINTN visible = Visible();
  for (UINTN r = 0; r < visible; ++r) RewriteRow(gBootPopupCurrent + r, kBootPopupFirstEntryRow + r, kEntryAttribute);
  RewriteRow(gBootPopupCurrent, kBootPopupFirstEntryRow, kHighlightAttribute);
  FinishMove(FALSE);
  if (gBootPopupWindowRow > 0) --gBootPopupWindowRow;
}

VOID ScrollBootPopupDown() {
  const UINTN visible = Visible();
  // The current entry, already raised, becomes the bottom row: for entry 8 and 8 rows the window
  // starts at 8 + 1 - 8 = 1. The caller scrolls only from the bottom row, so this cannot wrap.
  const UINTN first = gBootPopupCurrent + 1 - visible;
  for (UINTN r = 0; r + 1 < visible; ++r) RewriteRow(first + r, kBootPopupFirstEntryRow + r, kEntryAttribute);
  RewriteRow(gBootPopupCurrent, kBootPopupFirstEntryRow + visible - 1, kHighlightAttribute);
  FinishMove(TRUE);
  if (gBootPopupWindowRow + 1 < visible) ++gBootPopupWindowRow;
}

VOID MoveBootPopupHighlight(BOOLEAN Down) {
  // gBootPopupWindowRow still holds the old row while gBootPopupCurrent is already the new entry.
  // Going down from entry 0, entry 1 is highlighted on row 11 and entry 0 is rewritten plain on
  // row 10. The row must therefore be updated last. No blanking is needed, as each name stays
  // where it is and only its attribute changes.
  const UINTN row = kBootPopupFirstEntryRow + gBootPopupWindowRow;
  const UINTN left = Down ? gBootPopupCurrent - 1 : gBootPopupCurrent + 1;
  WriteEntry(gBootPopupCurrent, Down ? row + 1 : row - 1, kHighlightAttribute);
  WriteEntry(left, row, kEntryAttribute);
  FinishMove(Down);
  if (Down && gBootPopupWindowRow + 1 < Visible()) ++gBootPopupWindowRow;
  if (!Down && gBootPopupWindowRow > 0) --gBootPopupWindowRow;
}

UINTN ShowTextBootPopup() {
  if (gST == nullptr || gBS == nullptr || gST->ConOut == nullptr) return EFI_SUCCESS;
  SelectTextMode();
  ClearGraphicsScreen();
  ClearScreen(7);
  AllocateScreenBuffers(7);
  ShortenBootPopupNames();
  // The first drawing highlights entry 0 on the first row: the state starts
  // there too, whatever an earlier showing left.
  gBootPopupCurrent = 0;
  gBootPopupWindowRow = 0;
  DrawPopup();
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL* in = gST->ConIn;
  EFI_INPUT_KEY key = {};
  // Keys typed before the popup was drawn are thrown away, so an early Enter cannot pick entry 0
  // unseen.
  while (in != nullptr && !EFI_ERROR(in->ReadKeyStroke(in, &key))) {
  }
  const UINTN visible = Visible();
  while (ReadPopupKey(&key)) {
    if (key.ScanCode == kScanEsc) {
      // Esc drops any highlighted choice, so LaunchBootPopupSelection starts from device 0.
      gBootPopupSelection = 0;
      CallHook(ENGINE_HOOK_BOOT_PREPARE, static_cast<ENGINE_HOOK_PLAIN>(&DoNothing));
      return EFI_SUCCESS;
    }
    if (key.ScanCode == 0 && key.UnicodeChar == kCharEnter) {
      gBootPopupSelection = static_cast<UINT16>(gBootPopupCurrent);
      FlushScreenBuffer();
      return EFI_SUCCESS;
    }
    if (key.ScanCode == kScanUp && gBootPopupCurrent > 0) {
      // The index changes before the redraw because both move functions take gBootPopupCurrent as
      // the new entry. At either end of the list the key changes nothing.
      --gBootPopupCurrent;
      if (gBootPopupWindowRow > 0) {
        MoveBootPopupHighlight(FALSE);
      } else {
        ScrollBootPopupUp();
      }
    } else if (key.ScanCode == kScanDown && gBootPopupCurrent + 1 < gBootPopupCount) {
      ++gBootPopupCurrent;
      if (gBootPopupWindowRow + 1 < visible) {
        MoveBootPopupHighlight(TRUE);
      } else {
        ScrollBootPopupDown();
      }
    }
    FlushScreenBuffer();
  }
  return EFI_SUCCESS;
}

// Each launch that returns is followed by the next device, whatever its result. With 3 devices and
// selection 2 the order is 2, 0, 1. The disabled check applies to the others only, not to the
// chosen device, and nothing is launched when setup is to be entered.
UINTN LaunchBootPopupSelection() {
  if (EnterSetupFlag == 1) return EFI_SUCCESS;
  LaunchBootDevice(gBootPopupSelection);
  for (UINT32 i = 0; i < gBootPopupCount; ++i) {
    if (i == gBootPopupSelection || IsBootDeviceDisabled(i, TRUE, FALSE)) continue;
    LaunchBootDevice(i);
  }
  return EFI_SUCCESS;
}
