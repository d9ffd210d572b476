// Simple Text Output on the framebuffer: see graphics_console.h.
#include "emu/console/graphics_console.h"

#include "emu/core/core.h"

namespace emu {

// Offers text output by passing protocol calls to a TextScreen that draws on the GOP framebuffer.
// Each protocol function goes through Enter, which ticks the core and finds the object, and those
// that change the screen finish by copying its state into Mode_, where clients read it. The mode
// list depends on the GOP resolution, so it is rebuilt by OnGopModeChange. The list must exist
// before ApplyMode indexes it, which fixes the order at the end of this constructor.
GraphicsConsole::GraphicsConsole(GopDevice& gop) : Gop_(gop), Screen_(gop.Fb()) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL& p = Out_.Proto;
  p.Reset = Reset;
  p.OutputString = OutputString;
  p.TestString = TestString;
  p.QueryMode = QueryMode;
  p.SetMode = SetMode;
  p.SetAttribute = SetAttribute;
  p.ClearScreen = ClearScreen;
  p.SetCursorPosition = SetCursorPosition;
  p.EnableCursor = EnableCursor;
  p.Mode = &Mode_;
  // Set before ApplyMode, whose sync then publishes this attribute in Mode_.
  Screen_.SetAttribute((uint8_t)EFI_TEXT_ATTR(EFI_LIGHTGRAY, EFI_BLACK));
  BuildModes();
  ApplyMode(0);
}

// Starts the list afresh, so the full-screen entry of the last resolution disappears. With 8x19
// cells, 1920x1080 adds 240x56 as mode 3, while 800x600 gives 100x31, which is already mode 2.
void GraphicsConsole::BuildModes() {
  Modes_ = {{80, 25}, {80, 50}, {100, 31}};
  int cols = (int)(Gop_.Fb().Width() / TextScreen::kCellWidth);
  int rows = (int)(Gop_.Fb().Height() / TextScreen::kCellHeight);
  bool known = false;
  for (const ModeSize& m : Modes_) known |= m.Columns == cols && m.Rows == rows;
  if (!known && cols > 0 && rows > 0) Modes_.push_back({cols, rows});
  // MaxMode also counts listed modes that do not fit; QueryMode and SetMode refuse those one by
  // one.
  Mode_.MaxMode = (INT32)Modes_.size();
}

bool GraphicsConsole::ModeFits(UINTN mode) const {
  // The index test must stay first, as it guards the access to Modes_.
  return mode < Modes_.size() && Screen_.Fits(Modes_[mode].Columns, Modes_[mode].Rows);
}

void GraphicsConsole::ApplyMode(int mode) {
  // Mode 0 is the one every screen of 640x475 and up can show; smaller
  // screens clip it.
  Screen_.SetGeometry(Modes_[mode].Columns, Modes_[mode].Rows);
  // No fit check is made here: the index must be valid, and mode 0 is applied even where it is
  // clipped.
  Mode_.Mode = mode;
  SyncModeRecord();
}

// Clients read cursor and attribute directly from Mode_, so this has to follow each change to
// Screen_ or they would see old values.
void GraphicsConsole::SyncModeRecord() {
  Mode_.Attribute = Screen_.Attribute();
  Mode_.CursorColumn = Screen_.CursorColumn();
  Mode_.CursorRow = Screen_.CursorRow();
  Mode_.CursorVisible = Screen_.CursorVisible();
}

void GraphicsConsole::OnGopModeChange() {
  // The grid is remembered by size and not by mode number, because number 3 can mean another size
  // after the rebuild. A 240x56 grid has no match at 1024x768, so mode 0 is used.
  int cols = Screen_.Columns(), rows = Screen_.Rows();
  BuildModes();
  int keep = -1;
  for (size_t i = 0; i < Modes_.size(); ++i)
    if (Modes_[i].Columns == cols && Modes_[i].Rows == rows && ModeFits(i)) keep = (int)i;
  // The GOP cleared the screen; the cells start over with it. Nothing is
  // drawn now, so a driver that switched modes for its own drawing keeps a
  // black screen.
  bool drawing = Screen_.Drawing();
  Screen_.SetDrawing(false);
  ApplyMode(keep >= 0 ? keep : 0);
  // Puts back the earlier setting instead of plain true, so a console that was not drawing before
  // stays that way.
  Screen_.SetDrawing(drawing);
}

// The tick counts even for a bad This; callers must test the result for null.
GraphicsConsole* GraphicsConsole::Enter(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This) {
  CurrentCore().Tick();
  return decltype(Out_)::From(This);
}

EFI_STATUS EFIAPI GraphicsConsole::Reset(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, BOOLEAN ExtendedVerification) {
  GraphicsConsole* self = Enter(This);
  if (!self) return EFI_INVALID_PARAMETER;
  // Attribute and cursor come before ApplyMode so that its single sync publishes all three
  // changes.
  self->Screen_.SetAttribute((uint8_t)EFI_TEXT_ATTR(EFI_LIGHTGRAY, EFI_BLACK));
  self->Screen_.EnableCursor(true);
  self->ApplyMode(0);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GraphicsConsole::OutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, CHAR16* String) {
  GraphicsConsole* self = Enter(This);
  if (!self || !String) return EFI_INVALID_PARAMETER;
  bool allKnown = self->Screen_.Output(String);
  self->SyncModeRecord();
  // Unknown characters give a warning and not an error, since the text has been output by then and
  // the cursor is already synced.
  return allKnown ? EFI_SUCCESS : EFI_WARN_UNKNOWN_GLYPH;
}

EFI_STATUS EFIAPI GraphicsConsole::TestString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, CHAR16* String) {
  GraphicsConsole* self = Enter(This);
  if (!self || !String) return EFI_INVALID_PARAMETER;
  return TextScreen::CanShow(String) ? EFI_SUCCESS : EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI GraphicsConsole::QueryMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN ModeNumber, UINTN* Columns,
                                             UINTN* Rows) {
  GraphicsConsole* self = Enter(This);
  if (!self || !Columns || !Rows) return EFI_INVALID_PARAMETER;
  // Checked before writing, so both out parameters stay untouched for an unsupported mode.
  if (!self->ModeFits(ModeNumber)) return EFI_UNSUPPORTED;
  *Columns = (UINTN)self->Modes_[ModeNumber].Columns;
  *Rows = (UINTN)self->Modes_[ModeNumber].Rows;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GraphicsConsole::SetMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN ModeNumber) {
  GraphicsConsole* self = Enter(This);
  if (!self) return EFI_INVALID_PARAMETER;
  if (!self->ModeFits(ModeNumber)) return EFI_UNSUPPORTED;
  self->ApplyMode((int)ModeNumber);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GraphicsConsole::SetAttribute(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN Attribute) {
  GraphicsConsole* self = Enter(This);
  if (!self) return EFI_INVALID_PARAMETER;
  // The range is four foreground bits and three background bits; checking it first also makes the
  // cast to a byte lossless.
  if (Attribute > 0x7F) return EFI_UNSUPPORTED;
  self->Screen_.SetAttribute((uint8_t)Attribute);
  self->SyncModeRecord();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GraphicsConsole::ClearScreen(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This) {
  GraphicsConsole* self = Enter(This);
  if (!self) return EFI_INVALID_PARAMETER;
  self->Screen_.Clear();
  self->SyncModeRecord();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GraphicsConsole::SetCursorPosition(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN Column, UINTN Row) {
  GraphicsConsole* self = Enter(This);
  if (!self) return EFI_INVALID_PARAMETER;
  // Compared as UINTN before narrowing to int, so a huge value cannot turn into a valid position.
  // In 80x25 the last position accepted is 79,24.
  if (Column >= (UINTN)self->Screen_.Columns() || Row >= (UINTN)self->Screen_.Rows()) return EFI_UNSUPPORTED;
  self->Screen_.SetCursor((int)Column, (int)Row);
  self->SyncModeRecord();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GraphicsConsole::EnableCursor(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, BOOLEAN Visible) {
  GraphicsConsole* self = Enter(This);
  if (!self) return EFI_INVALID_PARAMETER;
  self->Screen_.EnableCursor(Visible != FALSE);
  self->SyncModeRecord();
  return EFI_SUCCESS;
}

}  // namespace emu
