// The boot-flow message: see boot_flow_message.h.
#include "engine/post/boot_flow_message.h"

#include "engine/core/driver_globals.h"
#include "engine/core/firmware_support.h"
#include "engine/post/power_on_screen.h"
#include "engine/post/text_screen_buffer.h"

BOOT_FLOW_MESSAGE_BOX_OPS gBootFlowMessageBoxOps = {nullptr, nullptr};
VOID* gBootFlowMessageBox = nullptr;
EFI_EVENT gBootFlowMessageTimer = nullptr;

namespace {

constexpr UINTN kFallbackRows = 24;
constexpr UINTN kFallbackColumns = 80;
// Timers count in 100 ns units, so a row with 3 seconds asks for 30000000.
constexpr UINT64 kTimerUnitsPerSecond = 10000000;

// Leaves both globals null, so calling it again does nothing.
VOID CloseShownBox() {
  if (gBootFlowMessageTimer != nullptr && gBS != nullptr) CloseEventAndClear(&gBootFlowMessageTimer);
  if (gBootFlowMessageBox != nullptr && gBootFlowMessageBoxOps.Close != nullptr) {
    gBootFlowMessageBoxOps.Close(gBootFlowMessageBox);
  }
  gBootFlowMessageBox = nullptr;
}

}  // namespace

VOID ShowBootFlowMessage(const BOOT_FLOW_ENTRY* Row) {
  if (Row == nullptr || Row->MessageId == 0 || gST == nullptr || gBS == nullptr) return;
  if (gConsoleControl != nullptr) gConsoleControl->SetMode(gConsoleControl, EfiConsoleControlScreenText);
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = gST->ConOut;
  if (out == nullptr) return;
  // Must come before the new box is shown: a timer left from the earlier row would close the new
  // box too early.
  CloseShownBox();
  out->Reset(out, FALSE);
  UINTN columns = 0;
  UINTN rows = 0;
  // A failed query and a zero dimension both lead to the fallback, so the text geometry is never
  // set to zero.
  if (out->Mode == nullptr || EFI_ERROR(out->QueryMode(out, (UINTN)out->Mode->Mode, &columns, &rows)) ||
      columns == 0 || rows == 0) {
    columns = kFallbackColumns;
    rows = kFallbackRows;
  }
  SetTextGeometry(rows, columns);
  ClearScreen(7);
  if (gBootFlowMessageBoxOps.Show == nullptr) return;
  gBootFlowMessageBox = gBootFlowMessageBoxOps.Show(Row->MessageId);
  // With zero seconds no timer is made, and the box stays until another message or a direct call
  // closes it.
  if (gBootFlowMessageBox == nullptr || Row->MessageSeconds == 0) return;
  // If the timer can't be created, the box stays up as if the row gave no seconds.
  if (EFI_ERROR(CreateTimerEvent(&gBootFlowMessageTimer, &CloseBootFlowMessage, nullptr, TimerRelative,
                                 Row->MessageSeconds * kTimerUnitsPerSecond, TPL_CALLBACK))) {
    gBootFlowMessageTimer = nullptr;
  }
}

// Ignores its arguments, so it can also be called directly with nulls.
VOID EFIAPI CloseBootFlowMessage(EFI_EVENT, VOID*) { CloseShownBox(); }
