// The subtitle control.
#include "engine/browser/subtitle_control.h"

#include "engine/browser/action_reader.h"
#include "engine/browser/popup_base.h"
#include "engine/browser/text_control_family.h"
#include "engine/core/hii_utilities.h"
#include "engine/core/pool_memory.h"
#include "engine/forms/question_value.h"
#include "engine/post/text_screen_flush.h"
#include "engine/post/text_screen_writer.h"

namespace {

// Wraps a statement's title string into the control's rectangle and paints it row by row.
// Measuring and drawing both go through WrappedTitle, which fetches and wraps the text anew, so no
// text is kept between draws. What does persist is the scroll offset: a key in the help frame
// moves it and redraws, and drawing brings it back into range. The casts from CONTROL_OBJECT rely
// on Control being the first member of SUBTITLE_CONTROL.
SUBTITLE_CONTROL* AsSubtitle(CONTROL_OBJECT* Control) { return (SUBTITLE_CONTROL*)Control; }

EFI_STATUS CreateBaseOf(VOID** Object) { return ControlBaseCreate((CONTROL_OBJECT**)Object); }

EFI_STATUS SubtitleCreate(CONTROL_OBJECT** Control) {
  return CreateDerivedObject((VOID**)Control, sizeof(SUBTITLE_CONTROL), CreateBaseOf, &gSubtitleMethods);
}

EFI_STATUS SubtitleDestroy(CONTROL_OBJECT* Control, BOOLEAN FreeIt) {
  if (Control == nullptr) return EFI_SUCCESS;
  // Freed before the base runs, since FreeIt may release the object that holds this pointer.
  FreePoolAndClear(&AsSubtitle(Control)->BlankLine);
  return ControlBaseDestroy(Control, FreeIt);
}

EFI_STATUS SubtitleInitialize(CONTROL_OBJECT* Control, const CONTROL_RECORD* Record) {
  if (Control == nullptr) return EFI_INVALID_PARAMETER;
  // The base goes first; if it fails, the subtitle's own fields stay as they were.
  EFI_STATUS status = ControlBaseInitialize(Control, Record);
  if (EFI_ERROR(status)) return status;
  SUBTITLE_CONTROL* self = AsSubtitle(Control);
  UINT8 scheme[kColorSchemeEntries];
  ReadColorScheme(scheme);
  Control->Background = SchemeEntry(scheme, 1);
  Control->Foreground = 0;
  self->Alignment = 1;
  self->ScrollOffset = 0;
  self->RefreshCounter = TextControlRefreshCount(Control);
  return EFI_SUCCESS;
}

EFI_STATUS SubtitleSetDimensions(CONTROL_OBJECT* Control, UINT16 Width, UINT16 Height) {
  if (Control == nullptr) return EFI_INVALID_PARAMETER;
  // The sum is wider than 16 bits, so a Width of 65535 does not wrap to 0; the extra zeroed cell
  // ends the string.
  CHAR16* line = (CHAR16*)PoolAllocZeroed((Width + 1u) * sizeof(CHAR16));
  if (line == nullptr) return EFI_OUT_OF_RESOURCES;
  for (UINTN i = 0; i < Width; ++i) line[i] = u' ';
  // The old line goes only once the new one exists, so a failed allocation leaves the control
  // unchanged.
  FreePoolAndClear(&AsSubtitle(Control)->BlankLine);
  AsSubtitle(Control)->BlankLine = line;
  return ControlBaseSetDimensions(Control, Width, Height);
}

EFI_STATUS SubtitleSetAlignment(CONTROL_OBJECT* Control, UINT8 Alignment) {
  if (Control == nullptr || Alignment > 2) return EFI_INVALID_PARAMETER;
  AsSubtitle(Control)->Alignment = Alignment;
  return EFI_SUCCESS;
}

// The title wrapped to Width columns (null when it is missing or empty).
CHAR16* WrappedTitle(CONTROL_OBJECT* Control, UINTN Width, UINT16* Lines) {
  const UINT8* opcode = ControlOpcode(&Control->ControlData);
  EFI_STRING_ID id = opcode != nullptr ? StatementTitleToken(opcode) : 0;
  CHAR16* title = id != 0 ? HiiFetchString((EFI_HII_HANDLE)(UINTN)Control->ControlData.HiiHandle, id, nullptr) : nullptr;
  // An empty string still owns pool, so it is freed here too. Lines is not written on this path
  // and keeps the caller's value.
  if (title == nullptr || title[0] == 0) {
    PoolFree(title);
    return nullptr;
  }
  CHAR16* wrapped = WrapTextToWidth(title, Width != 0 ? Width : 1, Lines);
  PoolFree(title);
  return wrapped;
}

EFI_STATUS SubtitleGetControlHeight(CONTROL_OBJECT* Control, const VOID* LayoutEntry, UINT16* Height) {
  if (Control == nullptr || Height == nullptr) return EFI_INVALID_PARAMETER;
  UINTN width = Control->Width;
  if (LayoutEntry != nullptr) {
    UINT8 frameWidth = ((const UINT8*)LayoutEntry)[8];
    // A frame 30 columns wide leaves 26 for text; widths of 4 or less give 1, so the subtraction
    // cannot go below zero.
    width = frameWidth > 4 ? frameWidth - 4u : 1u;
  }
  UINT16 lines = 1;
  CHAR16* wrapped = WrappedTitle(Control, width, &lines);
  PoolFree(wrapped);
  *Height = lines != 0 ? lines : 1;
  return EFI_SUCCESS;
}

EFI_STATUS SubtitleDraw(CONTROL_OBJECT* Control) {
  if (Control == nullptr) return EFI_INVALID_PARAMETER;
  SUBTITLE_CONTROL* self = AsSubtitle(Control);
  UINT8 foreground = Control->Foreground;
  EFI_STATUS look = TextControlDrawCondition(Control, &foreground);
  if (look == EFI_UNSUPPORTED) return look;
  // Low four bits are the foreground, high four the background: 0x0E on 0x70 gives 0x7E.
  UINT8 attribute = (UINT8)((foreground & 0x0F) | (Control->Background & 0xF0));
  UINTN rows = Control->Height != 0 ? Control->Height : 1;
  BOOLEAN help = Control->FrameId == kHelpFrameId;
  for (UINTN r = 0; r < rows; ++r) TextControlBlank(Control->Left, Control->Top + r, Control->Width, attribute);
  UINT16 lines = 0;
  CHAR16* wrapped = WrappedTitle(Control, Control->Width, &lines);
  if (wrapped == nullptr) return EFI_OUT_OF_RESOURCES;
  BOOLEAN scrolling = help && lines > rows;
  if (!scrolling) self->ScrollOffset = 0;
  // With 12 lines in 5 rows the largest offset is 7, which shows the last five lines; an offset of
  // 8 is pulled back to 7.
  if (scrolling && self->ScrollOffset > lines - rows) self->ScrollOffset = (UINT16)(lines - rows);
  CHAR16* line = wrapped;
  UINTN drawn = 0;
  for (UINTN n = 0; n < lines && *line != 0; ++n) {
    // Lines above the offset are cut as well, because the start of each line comes from cutting
    // the one before.
    CHAR16* next = PopupCutLine(line);
    if (n >= self->ScrollOffset && drawn < rows) {
      WriteStringAligned(Control->Left, Control->Left + Control->Width, Control->Top + drawn, self->Alignment, line,
                         attribute);
      ++drawn;
    }
    line = next;
  }
  PoolFree(wrapped);
  if (help && !scrolling)
    for (UINTN r = 0; r < rows; ++r) TextControlBlank(Control->Left + Control->Width, Control->Top + r, 1, attribute);
  // Counts rows written, not wrapped lines: 12 lines in 5 rows store 5.
  self->LinesDrawn = (UINT16)drawn;
  TextControlMarkDirty(Control);
  if (help && scrolling) FlushScreenBuffer();
  return look;
}

EFI_STATUS SubtitleHandleAction(CONTROL_OBJECT* Control, ACTION_READER* Reader) {
  if (Control == nullptr || Reader == nullptr) return EFI_INVALID_PARAMETER;
  SUBTITLE_CONTROL* self = AsSubtitle(Control);
  if (Reader->Action.Kind == ACTION_KIND_TIMER)
    return TextControlRefreshTick(Control, &self->RefreshCounter) ? EFI_SUCCESS : EFI_UNSUPPORTED;
  if (Reader->Action.Kind != ACTION_KIND_KEY || Control->FrameId != kHelpFrameId) return EFI_UNSUPPORTED;
  UINT32 code = ActionReaderKeyCode(Reader);
  if (code == ACTION_KEY_K && self->ScrollOffset > 0) --self->ScrollOffset;
  if (code == ACTION_KEY_M) ++self->ScrollOffset;  // Draw caps it
  if (code == ACTION_KEY_K || code == ACTION_KEY_M) SubtitleDraw(Control);
  // A scroll key also ends here, so the status does not tell the caller that the key was used.
  return EFI_UNSUPPORTED;
}

EFI_STATUS SubtitleNoCallback(CONTROL_OBJECT*, VOID*, CONTROL_CALLBACK, VOID*) { return EFI_UNSUPPORTED; }
EFI_STATUS SubtitleNoFocus(CONTROL_OBJECT*, BOOLEAN) { return EFI_UNSUPPORTED; }

}  // namespace

// The entries are positional and must follow the member order of CONTROL_METHODS, with
// SetAlignment after that nested table.
const SUBTITLE_METHODS gSubtitleMethods = {
    {SubtitleCreate, SubtitleDestroy, SubtitleInitialize, SubtitleDraw, SubtitleHandleAction, SubtitleNoCallback,
     SubtitleNoFocus, ControlBaseSetPosition, SubtitleSetDimensions, ControlBaseSetAttributes,
     SubtitleGetControlHeight},
    SubtitleSetAlignment,
};
