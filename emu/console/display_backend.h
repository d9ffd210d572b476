// DisplayBackend: where the framebuffer is shown and host input comes from.
// Headless shows nothing (screenshots are PNG files); SDL opens a window.
// Input goes to a DisplaySink.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "emu/console/framebuffer.h"
#include "uefi/protocol/simple_text_input_ex.h"

namespace emu {

class DisplaySink {
 public:
  virtual ~DisplaySink() = default;
  virtual void DisplayKey(const EFI_KEY_DATA& key) = 0;
  // Pointer at framebuffer pixel (x, y) with these buttons; wheel steps in dz.
  virtual void DisplayPointer(int32_t x, int32_t y, int32_t dz, bool left, bool right) = 0;
  // The user closed the window.
  virtual void DisplayClosed() = 0;
};

class DisplayBackend {
 public:
  virtual ~DisplayBackend() = default;
  virtual const char* Name() const = 0;
  // Whether Present/Poll need to run periodically.
  virtual bool Interactive() const = 0;
  virtual void Present(const Framebuffer& fb) = 0;
  virtual void Poll(DisplaySink& sink) = 0;
};

class HeadlessBackend : public DisplayBackend {
 public:
  const char* Name() const override { return "headless"; }
  bool Interactive() const override { return false; }
  void Present(const Framebuffer&) override {}
  void Poll(DisplaySink&) override {}
};

// Whether the environment names a display (DISPLAY or WAYLAND_DISPLAY).
bool DisplayNamed();

}  // namespace emu
