// GraphicsConsole: Simple Text Output drawn on the GOP framebuffer with the
// built-in font. Modes: 0 = 80x25, 1 = 80x50, 2 = 100x31, then the whole
// screen in 8x19 cells when that differs; a mode that does not fit the
// current GOP resolution is unsupported. A GOP mode change re-lays the grid.
#pragma once

#include <vector>

#include "emu/console/gop_device.h"
#include "emu/console/protocol_binding.h"
#include "emu/console/text_screen.h"
#include "uefi/protocol/simple_text_output.h"

namespace emu {

class GraphicsConsole {
 public:
  explicit GraphicsConsole(GopDevice& gop);
  GraphicsConsole(const GraphicsConsole&) = delete;
  GraphicsConsole& operator=(const GraphicsConsole&) = delete;

  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* Protocol() { return &Out_.Proto; }
  TextScreen& Screen() { return Screen_; }
  const TextScreen& Screen() const { return Screen_; }
  // The GOP resolution changed: new mode list, grid kept when it still fits.
  void OnGopModeChange();

  /// @retval EFI_SUCCESS  mode 0, default attribute, cleared, cursor visible at 0,0
  static EFI_STATUS EFIAPI Reset(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, BOOLEAN ExtendedVerification);
  /// @retval EFI_SUCCESS              written
  /// @retval EFI_WARN_UNKNOWN_GLYPH   some characters had no glyph (shown as U+FFFD)
  /// @retval EFI_INVALID_PARAMETER    bad This or NULL String
  static EFI_STATUS EFIAPI OutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, CHAR16* String);
  /// @retval EFI_SUCCESS      every character can be shown
  /// @retval EFI_UNSUPPORTED  some cannot
  static EFI_STATUS EFIAPI TestString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, CHAR16* String);
  /// @retval EFI_SUCCESS      *Columns and *Rows written
  /// @retval EFI_UNSUPPORTED  no such mode, or it does not fit the screen
  static EFI_STATUS EFIAPI QueryMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN ModeNumber, UINTN* Columns,
                                     UINTN* Rows);
  /// @retval EFI_SUCCESS      switched (and cleared)
  /// @retval EFI_UNSUPPORTED  no such mode, or it does not fit the screen
  static EFI_STATUS EFIAPI SetMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN ModeNumber);
  /// @retval EFI_UNSUPPORTED  bits above 0x7F are set
  static EFI_STATUS EFIAPI SetAttribute(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN Attribute);
  static EFI_STATUS EFIAPI ClearScreen(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This);
  /// @retval EFI_UNSUPPORTED  the position is outside the current mode
  static EFI_STATUS EFIAPI SetCursorPosition(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN Column, UINTN Row);
  static EFI_STATUS EFIAPI EnableCursor(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, BOOLEAN Visible);

 private:
  struct ModeSize {
    int Columns, Rows;
  };
  static GraphicsConsole* Enter(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This);
  void BuildModes();
  bool ModeFits(UINTN mode) const;
  void ApplyMode(int mode);
  void SyncModeRecord();

  GopDevice& Gop_;
  ProtocolBinding<EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL, GraphicsConsole> Out_{this};
  SIMPLE_TEXT_OUTPUT_MODE Mode_{};
  TextScreen Screen_;
  std::vector<ModeSize> Modes_;
};

}  // namespace emu
