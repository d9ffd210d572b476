// Consoles: the platform's console devices, installed like a platform
// driver would: the display adapter (Graphics Output, EDID Active and
// Discovered, optionally a device path PciRoot(0)/Pci(2,0)/AcpiAdr) on one
// handle, the graphics text console (Simple Text Output, Console Control)
// on another, the keyboard (Simple Text Input and Input Ex) on a third; the
// system table's ConIn/ConOut/StdErr and their handles point at them. Also
// the display backend (headless or an SDL window), screenshots, the host's
// key and pointer injection and console scripts.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "emu/console/console_control_service.h"
#include "emu/console/console_input.h"
#include "emu/console/display_backend.h"
#include "emu/console/gop_device.h"
#include "emu/console/graphics_console.h"
#include "emu/console/key_code_service.h"
#include "emu/console/pointer_driver_service.h"
#include "emu/console/pointer_state.h"
#include "emu/console/script.h"
#include "emu/console/script_runner.h"
#include "emu/core/core.h"

namespace emu {

enum class ConsoleBackend { Auto, Headless, Sdl };

struct ConsoleConfig {
  // Auto: SDL when DISPLAY or WAYLAND_DISPLAY is set and SDL video starts,
  // else headless. Sdl: SDL whatever the environment says (headless if it
  // fails, with a note on stderr and in the record).
  ConsoleBackend Backend = ConsoleBackend::Auto;
  // GOP modes, each 640x480 up to 4096x4096.
  std::vector<GopModeSize> Modes = {{800, 600}, {1024, 768}, {1280, 1024}, {1920, 1080}};
  uint32_t StartMode = 1;  // index into Modes
  bool GopDevicePath = true;
  bool PointerDriver = true;  // install the pointer driver on the input handle
  GopModeSize EdidPreferred = {1920, 1080};
  // Where relative screenshot paths go (created when missing).
  std::string ScreenshotDir = ".";
  // A screenshot written by Finish() (empty: none).
  std::string ExitScreenshot;
  std::string WindowTitle = "velk-emu";
};

class Consoles : private ScriptTarget, private DisplaySink {
 public:
  static bool ValidateConfig(const ConsoleConfig& cfg, std::string* error);

  // Installs everything on the core; throws std::invalid_argument for a
  // config ValidateConfig refuses and std::runtime_error when the boot
  // services refuse an installation.
  Consoles(Core& core, const ConsoleConfig& cfg);
  // Finish(), then removes the protocols and the system table entries.
  ~Consoles();
  Consoles(const Consoles&) = delete;
  Consoles& operator=(const Consoles&) = delete;

  // Writes the exit screenshot when configured (once).
  void Finish();

  // A PNG of the framebuffer; a relative path goes under ScreenshotDir.
  // Records "screenshot" {path, width, height}.
  bool Screenshot(const std::string& path, std::string* error = nullptr);
  // The text console's rows as UTF-8, trailing blanks removed.
  std::vector<std::string> ScreenText() const;
  // Records the text screen as a "screen_text" event.
  void DumpScreen();

  // A keystroke as if typed (false when the queue was full).
  bool PushKey(const EFI_KEY_DATA& key);
  // Pointer over the framebuffer (clamped to it); buttons.
  void MovePointer(int32_t x, int32_t y);
  void SetPointerButton(PointerButton button, bool down);
  void ScrollPointer(int32_t dz);
  const PointerState& Pointer() const { return Pointer_; }
  // Called after every change of the pointer state (a pointer protocol
  // signals its WaitForInput from here).
  void SetPointerListener(std::function<void()> fn) { PointerListener_ = std::move(fn); }
  // The movement since the last call, cleared.
  PointerState TakePointerMovement();

  // Plays a script from now on (several may run at once).
  void RunScript(const Script& script);
  // Where the script's platform commands (hii ...) go; without a handler
  // each is recorded as "script_command_unhandled".
  void SetPlatformCommands(std::function<void(const std::vector<std::string>&)> handler) {
    PlatformCommands_ = std::move(handler);
  }

  const char* BackendName() const { return Backend_->Name(); }
  EFI_HANDLE GopHandle() const { return GopHandle_; }
  EFI_HANDLE ConsoleOutHandle() const { return OutHandle_; }
  EFI_HANDLE ConsoleInHandle() const { return InHandle_; }
  EFI_GRAPHICS_OUTPUT_PROTOCOL* Gop() { return Gop_->Protocol(); }
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* TextOut() { return Text_->Protocol(); }
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL* TextIn() { return Input_->Simple(); }
  EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* TextInEx() { return Input_->Ex(); }
  // The key-code reader, on the console-input and the console-output handle.
  KEY_CODE_PROTOCOL* KeyCode() { return KeyCode_->Protocol(); }
  EFI_CONSOLE_CONTROL_PROTOCOL* ConsoleControl() { return Control_->Protocol(); }
  // The pointer driver, on the console-input handle, fed by Pointer().
  PointerDriverService& PointerDriver() { return *PointerDriver_; }
  GopDevice& Display() { return *Gop_; }
  const Framebuffer& Fb() const { return Gop_->Fb(); }

 private:
  struct Installed {
    EFI_HANDLE Handle;
    const EFI_GUID* Guid;
    void* Interface;
  };
  void Install(EFI_HANDLE* handle, const EFI_GUID& guid, void* iface);
  void UninstallAll();
  void BuildDevicePath();
  void FillSystemTable();
  void StartBackend();
  void ScheduleRefresh();
  std::string ResolvePath(const std::string& path) const;

  // ScriptTarget
  uint64_t NowNs() override;
  uint64_t Schedule(uint64_t atNs, std::function<void()> fn) override;
  void Cancel(uint64_t id) override;
  void ScriptKey(const EFI_KEY_DATA& key) override;
  void ScriptScreenshot(const std::string& relativePath) override;
  void ScriptPointerMove(int32_t x, int32_t y) override;
  void ScriptPointerButton(PointerButton button, bool down) override;
  void ScriptDumpScreen() override;
  void ScriptPlatform(const std::vector<std::string>& args) override;
  void ScriptStop() override;
  // DisplaySink
  void DisplayKey(const EFI_KEY_DATA& key) override;
  void DisplayPointer(int32_t x, int32_t y, int32_t dz, bool left, bool right) override;
  void DisplayClosed() override;

  Core& Core_;
  ConsoleConfig Cfg_;
  std::unique_ptr<GopDevice> Gop_;
  std::unique_ptr<GraphicsConsole> Text_;
  std::unique_ptr<ConsoleInput> Input_;
  std::unique_ptr<KeyCodeService> KeyCode_;
  std::unique_ptr<ConsoleControlService> Control_;
  std::unique_ptr<PointerDriverService> PointerDriver_;
  std::unique_ptr<DisplayBackend> Backend_;
  std::vector<uint8_t> DevicePath_;
  std::vector<Installed> Installed_;
  EFI_HANDLE GopHandle_ = nullptr;
  EFI_HANDLE OutHandle_ = nullptr;
  EFI_HANDLE InHandle_ = nullptr;
  PointerState Pointer_;
  std::function<void()> PointerListener_;
  std::vector<std::unique_ptr<ScriptRunner>> Scripts_;
  std::function<void(const std::vector<std::string>&)> PlatformCommands_;
  uint64_t RefreshTimer_ = 0;
  bool RefreshScheduled_ = false;
  uint64_t LastPresentRealNs_ = 0;
  bool Finished_ = false;
};

}  // namespace emu
