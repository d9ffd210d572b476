// The standalone popups' action reader and their modal loops' pass.
#include "engine/browser/popup_reader.h"

#include "engine/browser/control_base.h"
#include "engine/core/driver_globals.h"
#include "engine/post/text_screen_flush.h"
#include "uefi/protocol/key_code.h"

// Lets nested popups share one global reader: the caller that finds none creates it and must hand
// the same Made flag to PopupReaderRelease, so an inner popup leaves an outer one's reader alone.
EFI_STATUS PopupReaderAcquire(BOOLEAN* Made) {
  *Made = FALSE;
  if (gPopupActionReader != nullptr) return EFI_SUCCESS;
  EFI_STATUS status = ActionReaderCreate(&gPopupActionReader);
  if (EFI_ERROR(status)) return status;
  *Made = TRUE;
  return EFI_SUCCESS;
}

VOID PopupReaderRelease(BOOLEAN Made) {
  if (Made) ActionReaderRelease(&gPopupActionReader);
}

BOOLEAN PopupKeyInputPresent() {
  VOID* reader = nullptr;
  return gST != nullptr && gBS != nullptr &&
         !EFI_ERROR(gBS->HandleProtocol(gST->ConsoleInHandle, GuidPtr(gKeyCodeProtocolGuid), &reader)) &&
         reader != nullptr;
}

BOOLEAN PopupDrawAndRead(CONTROL_OBJECT* Popup, ACTION_READER* Reader) {
  // Clearing waits until the next pass, so the caller can still examine the action after this
  // returns TRUE.
  if (Reader->Action.Kind != ACTION_KIND_NONE) ActionReaderClearAction(Reader);
  Popup->Methods->Draw(Popup);
  FlushScreenBuffer();
  return !EFI_ERROR(ActionReaderGetAction(Reader));
}
