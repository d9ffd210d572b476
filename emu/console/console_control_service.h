// ConsoleControlService: the Console Control protocol of the platform's
// consoles. Text mode draws the text console on the screen; graphics mode
// leaves the screen to Graphics Output (text output still updates the cells
// and is drawn again on the way back). LockStdIn locks standard input
// behind a password (see ConsoleInput).
#pragma once

#include "emu/console/console_input.h"
#include "emu/console/graphics_console.h"
#include "emu/console/protocol_binding.h"
#include "uefi/protocol/console_control.h"

namespace emu {

class ConsoleControlService {
 public:
  ConsoleControlService(GraphicsConsole& text, ConsoleInput& input);
  ConsoleControlService(const ConsoleControlService&) = delete;
  ConsoleControlService& operator=(const ConsoleControlService&) = delete;

  EFI_CONSOLE_CONTROL_PROTOCOL* Protocol() { return &Ctl_.Proto; }
  EFI_CONSOLE_CONTROL_SCREEN_MODE Mode() const { return Mode_; }

  /// @retval EFI_SUCCESS            *Mode (and the optional flags) written
  /// @retval EFI_INVALID_PARAMETER  bad This or NULL Mode
  static EFI_STATUS EFIAPI GetMode(EFI_CONSOLE_CONTROL_PROTOCOL* This, EFI_CONSOLE_CONTROL_SCREEN_MODE* Mode,
                                   BOOLEAN* GopUgaExists, BOOLEAN* StdInLocked);
  /// @retval EFI_SUCCESS            switched
  /// @retval EFI_INVALID_PARAMETER  bad This or Mode not Text/Graphics
  static EFI_STATUS EFIAPI SetMode(EFI_CONSOLE_CONTROL_PROTOCOL* This, EFI_CONSOLE_CONTROL_SCREEN_MODE Mode);
  /// @retval EFI_SUCCESS            locked, or unlocked with the right password
  /// @retval EFI_DEVICE_ERROR       locked and the password is wrong
  /// @retval EFI_INVALID_PARAMETER  bad This or NULL Password
  static EFI_STATUS EFIAPI LockStdIn(EFI_CONSOLE_CONTROL_PROTOCOL* This, CHAR16* Password);

 private:
  ProtocolBinding<EFI_CONSOLE_CONTROL_PROTOCOL, ConsoleControlService> Ctl_{this};
  GraphicsConsole& Text_;
  ConsoleInput& Input_;
  EFI_CONSOLE_CONTROL_SCREEN_MODE Mode_ = EfiConsoleControlScreenText;
};

}  // namespace emu
