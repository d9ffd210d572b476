// The password prompt of the text screen: see password_prompt.h.
#include "engine/post/password_prompt.h"

#include "engine/core/driver_globals.h"
#include "engine/core/engine_hooks.h"
#include "engine/core/hii_utilities.h"
#include "engine/core/password_hash.h"
#include "engine/core/pool_memory.h"
#include "engine/core/stub_routines.h"
#include "engine/post/graphics_screen.h"
#include "engine/post/post_display_override.h"
#include "engine/post/power_on_screen.h"
#include "engine/post/text_screen_buffer.h"
#include "engine/post/text_screen_flush.h"
#include "engine/post/text_screen_writer.h"
#include "uefi/protocol/key_code.h"

namespace {

// Draws the password box, shows messages in it and reads typed characters through the key-code
// protocol on the console input handle. DrawPasswordPromptBox comes first, because the column and
// row it returns are where the message and reader routines are meant to draw. Drawing follows one
// pattern: fill or write cells, mark their rows dirty, then flush. Typed text goes only into the
// caller's buffer, while the screen gets a separate string of asterisks.
constexpr UINTN kFallbackColumns = 80;
constexpr UINTN kFallbackRows = 24;
constexpr UINTN kBoxRows = 5;
constexpr CHAR16 kEnter = 13;
constexpr CHAR16 kBackspace = 8;
constexpr UINT16 kScanEsc = 0x17;

template <typename T>
T OverrideEntry(UINTN Index) {
  // Null, whether the override or just this entry is absent, sends the caller on to its own code.
  // Index must be 10 to 12 or 16; 11, for example, reads PasswordPrompts[1].
  if (gPostDisplayOverride == nullptr) return nullptr;
  VOID* entry = Index == 16 ? gPostDisplayOverride->PasswordCheck : gPostDisplayOverride->PasswordPrompts[Index - 10];
  return (T)entry;
}

// The console's geometry as the prompt uses it: a changed mode is selected
// again; without a text output or a mode query it is 80 x 24.
VOID FitPromptGeometry() {
  if (gConsoleControl != nullptr) gConsoleControl->SetMode(gConsoleControl, EfiConsoleControlScreenText);
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = gST != nullptr ? gST->ConOut : nullptr;
  UINTN columns = 0, rows = 0;
  // Mode is checked before the query because the current mode number is the query's argument.
  if (out == nullptr || out->Mode == nullptr ||
      EFI_ERROR(out->QueryMode(out, (UINTN)out->Mode->Mode, &columns, &rows))) {
    // Rows come first in this call, columns second.
    SetTextGeometry(kFallbackRows, kFallbackColumns);
    return;
  }
  if (columns != gTextColumns || rows != gTextRows) SelectTextMode();
}

KEY_CODE_PROTOCOL* KeyReader() {
  if (gST == nullptr || gBS == nullptr || gST->ConsoleInHandle == nullptr) return nullptr;
  KEY_CODE_PROTOCOL* reader = nullptr;
  if (EFI_ERROR(gBS->HandleProtocol(gST->ConsoleInHandle, GuidPtr(gKeyCodeProtocolGuid), (VOID**)&reader)) ||
      reader == nullptr || reader->ReadKeyCode == nullptr)
    return nullptr;
  return reader;
}

// The next key record, waiting for one; a shift-only record is skipped.
EFI_STATUS NextKeyRecord(KEY_CODE_PROTOCOL* Reader, KEY_CODE_DATA* Data) {
  for (;;) {
    // Clearing the record on each pass keeps fields of the previous key out of the next one.
    MemZero(Data, sizeof *Data);
    EFI_STATUS status = Reader->ReadKeyCode(Reader, Data);
    if (status == EFI_NOT_READY) {
      UINTN index = 0;
      // Without a usable event, or when the wait fails, a 10 ms stall keeps the polling loop from
      // spinning at full speed.
      if (Reader->WaitForKeyCode == nullptr || EFI_ERROR(gBS->WaitForEvent(1, &Reader->WaitForKeyCode, &index)))
        gBS->Stall(10000);
      continue;
    }
    if (EFI_ERROR(status)) return status;
    if (IsShiftOnlyKeyCode(*Data)) continue;
    return EFI_SUCCESS;
  }
}

VOID ResetConsoleInput() {
  if (gST != nullptr && gST->ConIn != nullptr) gST->ConIn->Reset(gST->ConIn, FALSE);
}

VOID PlaceCursor(UINTN Column, UINTN Row, BOOLEAN Visible) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = gST != nullptr ? gST->ConOut : nullptr;
  if (out == nullptr) return;
  out->SetCursorPosition(out, Column, Row);
  out->EnableCursor(out, Visible);
}

// The echo: one "*" per typed character, blanks for the rest.
VOID DrawEcho(CHAR16* Echo, UINTN Typed, UINTN Maximum, UINTN Column, UINTN Row) {
  // Echo must hold Maximum + 1 characters. Padding to the full width is what erases the last
  // asterisk after a Backspace.
  for (UINTN i = 0; i < Maximum; ++i) Echo[i] = i < Typed ? u'*' : u' ';
  Echo[Maximum] = 0;
  WriteStringAt(Column, Row, Echo, kPasswordFieldAttribute);
  MarkTextRowsDirty(Row, Row);
  FlushScreenBuffer();
  // A full field keeps the cursor on its last cell: with Maximum 8, 3 typed gives offset 3 and 8
  // typed gives 7.
  UINTN cursor = Typed < Maximum ? Typed : (Maximum == 0 ? 0 : Maximum - 1);
  PlaceCursor(Column + cursor, Row, TRUE);
}

}  // namespace

// Also returns at once without a key reader and on a read error, so a return does not prove that
// Enter was pressed.
VOID WaitForEnterKey() {
  KEY_CODE_PROTOCOL* reader = KeyReader();
  if (reader == nullptr) return;
  KEY_CODE_DATA data;
  while (!EFI_ERROR(NextKeyRecord(reader, &data)) && data.Key.UnicodeChar != kEnter) {
  }
}

EFI_STATUS DrawPasswordPromptBox(EFI_STRING_ID Title, UINTN Width, UINTN* Column, UINTN* Row) {
  if (auto box = OverrideEntry<POST_OVERRIDE_PASSWORD_BOX>(11)) {
    // Locals give the override valid pointers even when the caller passes null for Column or Row.
    UINTN column = 0, row = 0;
    EFI_STATUS status = box(Title, Width, &column, &row);
    if (Column != nullptr) *Column = column;
    if (Row != nullptr) *Row = row;
    return status;
  }
  FitPromptGeometry();
  ClearGraphicsScreen();
  FlushScreenBuffer();
  UINTN columns = TextScreenColumns(), rows = TextScreenRows();
  // The arithmetic is unsigned; this minimum keeps columns - 2 from wrapping.
  if (columns < 4) columns = 4;
  CHAR16* title = Title == kPasswordNoTitle ? nullptr : HiiFetchString(EngineHiiHandle, Title, nullptr);
  UINTN boxWidth = Width + 4;
  UINTN titleWidth = title != nullptr ? TextDisplayColumns(title) : 0;
  if (title != nullptr && titleWidth + 6 > boxWidth) boxWidth = titleWidth + 6;
  // On 80 columns a box of 78 or more becomes 78, and a title wider than 71 columns is cut to fit
  // 68 before the three dots are added.
  if (boxWidth >= columns - 2) {
    boxWidth = columns - 2;
    UINTN cut = columns > 9 ? columns - 9 : 0;
    if (title != nullptr && titleWidth > cut) {
      UINTN keep = FitStringToWidth(title, cut > 3 ? cut - 3 : 0);
      title[keep] = 0;
      // The four extra characters are the three dots and the terminator, which the zeroed
      // allocation supplies. If the allocation fails, the box is drawn without a title.
      CHAR16* shortened = (CHAR16*)PoolAllocZeroed((keep + 4) * sizeof(CHAR16));
      if (shortened != nullptr) {
        MemCopy(shortened, title, keep * sizeof(CHAR16));
        shortened[keep] = shortened[keep + 1] = shortened[keep + 2] = u'.';
      }
      PoolFree(title);
      title = shortened;
    }
  }
  UINTN top = rows > kBoxRows ? (rows - kBoxRows) / 2 : 0;
  UINTN left = columns > boxWidth + 2 ? (columns - boxWidth - 2) / 2 : 0;
  FillArea(left, top, boxWidth, kBoxRows, kPasswordBoxAttribute);
  if (boxWidth != 0) DrawBox(left, top, boxWidth, kBoxRows);
  if (title != nullptr) WriteStringAligned(0, columns - 2, top, 0, title, kPasswordBoxAttribute);
  PoolFree(title);
  // With 80 columns and a box width of 24, left is 27 and the input column 29, two cells inside
  // the box's left edge.
  UINTN inputColumn = columns > boxWidth ? (columns - boxWidth) / 2 + 1 : 1;
  UINTN inputRow = top + 2;
  // The input row is the middle of the five, so two rows either way cover the whole box.
  MarkTextRowsDirty(inputRow - 2, inputRow + 2);
  FlushScreenBuffer();
  if (Column != nullptr) *Column = inputColumn;
  if (Row != nullptr) *Row = inputRow;
  return EFI_SUCCESS;
}

EFI_STATUS ShowPasswordPromptMessage(UINTN Width, EFI_STRING_ID Message, UINTN Column, UINTN Row, BOOLEAN Wait) {
  if (auto message = OverrideEntry<POST_OVERRIDE_PASSWORD_MESSAGE>(12))
    return message(Width, Message, Column, Row, Wait);
  // Blanking the full Width first removes the tail of a longer earlier message.
  FillArea(Column, Row, Width, 1, kPasswordBoxAttribute);
  CHAR16* text = HiiFetchString(EngineHiiHandle, Message, nullptr);
  if (text != nullptr) WriteStringAt(Column, Row, text, kPasswordBoxAttribute);
  MarkTextRowsDirty(Row, Row);
  FlushScreenBuffer();
  if (Wait) {
    WaitForEnterKey();
    // The text is freed only after the wait because its display width decides how many cells to
    // blank.
    UINTN width = text != nullptr ? TextDisplayColumns(text) : 0;
    FillArea(Column, Row, width, 1, kPasswordBoxAttribute);
    MarkTextRowsDirty(Row, Row);
    FlushScreenBuffer();
  }
  PoolFree(text);
  return EFI_SUCCESS;
}

EFI_STATUS ReadPasswordString(CHAR16* Buffer, UINTN Maximum, UINTN Column, UINTN Row) {
  if (Buffer == nullptr) return EFI_INVALID_PARAMETER;
  if (auto reader = OverrideEntry<POST_OVERRIDE_READ_PASSWORD>(10)) return reader(Buffer, Maximum, Column, Row, 0);
  // Clearing before the reader lookup means that the early error returns below also leave an empty
  // string.
  MemZero(Buffer, (Maximum + 1) * sizeof(CHAR16));
  KEY_CODE_PROTOCOL* keys = KeyReader();
  if (keys == nullptr) return EFI_NOT_FOUND;
  CHAR16* echo = (CHAR16*)PoolAllocZeroed((Maximum + 1) * sizeof(CHAR16));
  if (echo == nullptr) return EFI_OUT_OF_RESOURCES;
  FillArea(Column, Row, Maximum, 1, kPasswordFieldAttribute);
  MarkTextRowsDirty(Row, Row);
  FlushScreenBuffer();
  PlaceCursor(Column, Row, TRUE);
  UINTN typed = 0;
  EFI_STATUS result = EFI_SUCCESS;
  KEY_CODE_DATA data;
  for (;;) {
    result = NextKeyRecord(keys, &data);
    if (EFI_ERROR(result)) break;
    CHAR16 character = data.Key.UnicodeChar;
    if (character == kEnter) {
      // The console's simple text input is a separate protocol from the one read here; resetting
      // it drops keystrokes still pending there.
      ResetConsoleInput();
      break;
    }
    if (character == 0 && data.Key.ScanCode == kScanEsc) {
      ResetConsoleInput();
      // Wiped here because the clean-up after the loop skips EFI_ABORTED.
      PasswordWipe(Buffer, (Maximum + 1) * sizeof(CHAR16));
      result = EFI_ABORTED;
      break;
    }
    if (character == 0 && data.Key.ScanCode == 0) {
      CallHook(ENGINE_HOOK_TEXT_INPUT, static_cast<ENGINE_HOOK_PLAIN>(&DoNothing));
    } else if (character == kBackspace) {
      // Zeroing the removed character keeps the string terminated at its new end; at length 0
      // Backspace changes nothing.
      if (typed > 0) Buffer[--typed] = 0;
    } else if (character >= 0x20 && character <= 0x7E && typed < Maximum) {
      // typed stops at Maximum, so the last element of the zeroed buffer stays 0 as the
      // terminator.
      Buffer[typed++] = character;
    }
    DrawEcho(echo, typed, Maximum, Column, Row);
  }
  // The record still holds the last key read.
  PasswordWipe(&data, sizeof data);
  PoolFree(echo);
  PlaceCursor(Column, Row, FALSE);
  // A read error after some typing must not hand back a partial password.
  if (EFI_ERROR(result) && result != EFI_ABORTED) PasswordWipe(Buffer, (Maximum + 1) * sizeof(CHAR16));
  return result;
}
