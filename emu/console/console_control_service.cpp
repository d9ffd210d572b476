// The Console Control protocol: see console_control_service.h.
#include "emu/console/console_control_service.h"

#include "emu/core/core.h"

namespace emu {

// Answers the Console Control protocol by turning each call into a change or query of the text
// console and the console input. The constructor fills the protocol's function table; each static
// entry then ticks the core and recovers its object from This before checking the other arguments.
// The screen mode is kept here, while the lock state belongs to ConsoleInput.
ConsoleControlService::ConsoleControlService(GraphicsConsole& text, ConsoleInput& input) : Text_(text), Input_(input) {
  Ctl_.Proto.GetMode = GetMode;
  Ctl_.Proto.SetMode = SetMode;
  Ctl_.Proto.LockStdIn = LockStdIn;
}

EFI_STATUS EFIAPI ConsoleControlService::GetMode(EFI_CONSOLE_CONTROL_PROTOCOL* This,
                                                 EFI_CONSOLE_CONTROL_SCREEN_MODE* Mode, BOOLEAN* GopUgaExists,
                                                 BOOLEAN* StdInLocked) {
  CurrentCore().Tick();
  ConsoleControlService* self = decltype(Ctl_)::From(This);
  if (!self || !Mode) return EFI_INVALID_PARAMETER;
  *Mode = self->Mode_;
  // Both flags are optional outputs; only Mode must be given.
  if (GopUgaExists) *GopUgaExists = TRUE;
  if (StdInLocked) *StdInLocked = self->Input_.Locked() ? TRUE : FALSE;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ConsoleControlService::SetMode(EFI_CONSOLE_CONTROL_PROTOCOL* This,
                                                 EFI_CONSOLE_CONTROL_SCREEN_MODE Mode) {
  CurrentCore().Tick();
  ConsoleControlService* self = decltype(Ctl_)::From(This);
  if (!self || (Mode != EfiConsoleControlScreenText && Mode != EfiConsoleControlScreenGraphics))
    return EFI_INVALID_PARAMETER;
  // Compared before Mode_ is overwritten, so that setting the current mode again records no event.
  if (Mode != self->Mode_)
    CurrentCore().GetRecorder().Event("console_mode", {{"mode", Mode == EfiConsoleControlScreenText ? "text" : "graphics"}});
  self->Mode_ = Mode;
  // Applied even when the mode is unchanged; drawing is on in text mode and off in graphics mode.
  self->Text_.Screen().SetDrawing(Mode == EfiConsoleControlScreenText);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ConsoleControlService::LockStdIn(EFI_CONSOLE_CONTROL_PROTOCOL* This, CHAR16* Password) {
  CurrentCore().Tick();
  ConsoleControlService* self = decltype(Ctl_)::From(This);
  if (!self || !Password) return EFI_INVALID_PARAMETER;
  // The same call locks or unlocks, depending on the lock state ConsoleInput holds.
  return self->Input_.LockStdIn(Password);
}

}  // namespace emu
