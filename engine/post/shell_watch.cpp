// The shell watch: see shell_watch.h.
#include "engine/post/shell_watch.h"

#include "engine/core/driver_globals.h"
#include "engine/core/firmware_support.h"
#include "engine/post/graphics_screen.h"
#include "uefi/protocol/simple_text_output.h"

// Keeps one signal event per shell protocol, slot i of this array belonging to entry i of the GUID
// list. A launch opens the watches; the first arrival resets the screens and closes both, so the
// second shell protocol does not repeat the reset.
EFI_EVENT gShellWatchEvents[2] = {nullptr, nullptr};

namespace {

const EFI_GUID* const kWatchedShells[2] = {&gShellEnvironmentProtocolGuid, &gShellProtocolGuid};

}  // namespace

VOID CloseShellWatches() {
  for (EFI_EVENT& event : gShellWatchEvents) CloseEventAndClear(&event);
}

VOID WatchForShell() {
  CloseShellWatches();
  for (UINTN i = 0; i < 2; ++i) {
    if (EFI_ERROR(gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, &ShellArrivalNotify, nullptr,
                                   &gShellWatchEvents[i])))
      continue;
    VOID* registration = nullptr;
    // An event without a registration would not be signalled by an arriving protocol, so it is
    // closed at once; the other protocol's watch does not depend on it.
    if (EFI_ERROR(gBS->RegisterProtocolNotify(GuidPtr(*kWatchedShells[i]), gShellWatchEvents[i], &registration)))
      CloseEventAndClear(&gShellWatchEvents[i]);
  }
}

VOID EFIAPI ShellArrivalNotify(EFI_EVENT Event, VOID* Context) {
  InvalidateBootLogoTable();
  ClearGraphicsScreen();
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = gST->ConOut;
  if (out != nullptr) out->ClearScreen(out);
  // The firing event first, then the other: both watches end here.
  for (EFI_EVENT& watch : gShellWatchEvents) {
    if (watch == Event) CloseEventAndClear(&watch);
  }
  if (out != nullptr) out->EnableCursor(out, TRUE);
  CloseShellWatches();
  if (out != nullptr) out->SetMode(out, kShellTextMode);
}
