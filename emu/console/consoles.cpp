// The platform's consoles: see consoles.h.
#include "emu/console/consoles.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "emu/console/png_file.h"
#include "emu/core/device_path_util.h"
#include "emu/console/sdl_backend.h"
#include "uefi/protocol/console_control.h"
#include "uefi/protocol/device_path.h"

namespace emu {

namespace {

// Builds the platform's screen, text, keyboard and pointer services, publishes them as protocols
// and connects them to a host window or a headless backend. Construction runs from configuration
// check to services, protocol installs, system table and backend, and the destructor withdraws
// what was published. Input from the window and from scripts meets in the same key and pointer
// methods, so both obey the same rules. A repeating host timer shows the framebuffer and polls the
// window when the backend is interactive.
constexpr uint64_t kRefreshNs = 16000000;  // about 60 frames a second

// Real time from a monotonic clock, separate from the core's clock, which may be virtual.
uint64_t WallNs() {
  return (uint64_t)std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Movement piles up until a reader takes it; it saturates instead of
// wrapping when nobody reads for a long time or a script scrolls far.
void AddMovement(int32_t& total, int64_t delta) {
  // Added in 64 bits so the sum itself cannot overflow: INT32_MAX plus 10 is computed exactly,
  // then held at INT32_MAX.
  int64_t sum = (int64_t)total + delta;
  total = (int32_t)std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX);
}

}  // namespace

// Stops at the first broken rule and describes it in error, which may be null.
bool Consoles::ValidateConfig(const ConsoleConfig& cfg, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = "console config: " + why;
    return false;
  };
  if (cfg.Modes.empty()) return fail("no GOP mode");
  if (cfg.Modes.size() > 64) return fail("more than 64 GOP modes");
  for (const GopModeSize& m : cfg.Modes)
    if (m.Width < 640 || m.Height < 480 || m.Width > 4096 || m.Height > 4096)
      return fail("GOP mode " + std::to_string(m.Width) + "x" + std::to_string(m.Height) +
                  " outside 640x480..4096x4096");
  // Modes are indexed from 0, so a list of three allows start modes 0 to 2.
  if (cfg.StartMode >= cfg.Modes.size()) return fail("start mode " + std::to_string(cfg.StartMode) + " not in the list");
  // The limit here is lower than for GOP modes: a width of 4096 is fine as a mode but not as the
  // EDID preferred resolution.
  if (cfg.EdidPreferred.Width == 0 || cfg.EdidPreferred.Height == 0 || cfg.EdidPreferred.Width > kEdidMaxActive ||
      cfg.EdidPreferred.Height > kEdidMaxActive)
    return fail("EDID preferred resolution outside 1..4095");
  return true;
}

Consoles::Consoles(Core& core, const ConsoleConfig& cfg) : Core_(core), Cfg_(cfg) {
  std::string error;
  // Checked before any service exists, so a bad configuration throws with nothing to undo.
  if (!ValidateConfig(cfg, &error)) throw std::invalid_argument(error);
  Gop_ = std::make_unique<GopDevice>(cfg.Modes, cfg.StartMode, cfg.EdidPreferred);
  Text_ = std::make_unique<GraphicsConsole>(*Gop_);
  Gop_->SetModeChangeListener([this] { Text_->OnGopModeChange(); });
  Input_ = std::make_unique<ConsoleInput>();
  KeyCode_ = std::make_unique<KeyCodeService>(*Input_);
  Control_ = std::make_unique<ConsoleControlService>(*Text_, *Input_);
  PointerDriver_ = std::make_unique<PointerDriverService>(Pointer_);
  // A constructor that throws gets no destructor call, so protocols already installed must be
  // removed here before the interfaces behind them are destroyed.
  try {
    if (cfg.GopDevicePath) {
      // The path goes on first, so code notified of Graphics Output already finds it on the
      // handle.
      BuildDevicePath();
      Install(&GopHandle_, gEfiDevicePathProtocolGuid, DevicePath_.data());
    }
    Install(&GopHandle_, gEfiGraphicsOutputProtocolGuid, Gop_->Protocol());
    Install(&GopHandle_, gEfiEdidDiscoveredProtocolGuid, Gop_->EdidDiscovered());
    Install(&GopHandle_, gEfiEdidActiveProtocolGuid, Gop_->EdidActive());
    Install(&OutHandle_, gEfiSimpleTextOutProtocolGuid, Text_->Protocol());
    Install(&OutHandle_, gEfiConsoleControlProtocolGuid, Control_->Protocol());
    Install(&InHandle_, gEfiSimpleTextInProtocolGuid, Input_->Simple());
    Install(&InHandle_, gEfiSimpleTextInputExProtocolGuid, Input_->Ex());
    // The driver reads keys through the input handle it makes equal to the output handle.
    Install(&InHandle_, gKeyCodeProtocolGuid, KeyCode_->Protocol());
    Install(&OutHandle_, gKeyCodeProtocolGuid, KeyCode_->Protocol());
    if (cfg.PointerDriver) Install(&InHandle_, gPointerDriverProtocolGuid, PointerDriver_->Protocol());
  } catch (...) {
    UninstallAll();
    throw;
  }
  // Needs the handles that the installs above filled in.
  FillSystemTable();
  StartBackend();
  Core_.GetRecorder().Event("consoles", {{"backend", Backend_->Name()},
                                         {"width", Gop_->Fb().Width()},
                                         {"height", Gop_->Fb().Height()},
                                         {"gop_device_path", cfg.GopDevicePath}});
}

Consoles::~Consoles() {
  // The exit screenshot reads the framebuffer, so it comes before anything is taken down.
  Finish();
  // Runners hold a reference to this object as their target and must go while it is still whole.
  Scripts_.clear();
  if (HaveCore()) {
    // The pending callback captures this and would otherwise run on a destroyed object.
    if (RefreshScheduled_) Core_.CancelHost(RefreshTimer_);
    EFI_SYSTEM_TABLE* st = Core_.SystemTable();
    // Each console field is cleared only if it still points here; a console that firmware put in
    // its place is left alone.
    if (st->ConOut == Text_->Protocol()) {
      st->ConOut = nullptr;
      st->ConsoleOutHandle = nullptr;
    }
    if (st->StdErr == Text_->Protocol()) {
      st->StdErr = nullptr;
      st->StandardErrorHandle = nullptr;
    }
    if (st->ConIn == Input_->Simple()) {
      st->ConIn = nullptr;
      st->ConsoleInHandle = nullptr;
    }
    UninstallAll();
  }
  Backend_.reset();
}

// The handle is passed by address because installing on a null handle creates one and writes it
// back; later installs then add to that handle.
void Consoles::Install(EFI_HANDLE* handle, const EFI_GUID& guid, void* iface) {
  EFI_STATUS s = Core_.BootServices()->InstallProtocolInterface(handle, GuidPtr(guid), EFI_NATIVE_INTERFACE, iface);
  if (EFI_ERROR(s)) throw std::runtime_error("consoles: cannot install protocol " + GuidToString(guid));
  // Only successful installs are listed, so UninstallAll undoes exactly those. The GUID is kept by
  // address and must outlive the list, as the global GUIDs passed by the constructor do.
  Installed_.push_back({*handle, &guid, iface});
}

void Consoles::UninstallAll() {
  EFI_BOOT_SERVICES* bs = Core_.BootServices();
  // Newest first, so the device path, when present, leaves its handle after the protocols added on
  // top of it.
  for (auto it = Installed_.rbegin(); it != Installed_.rend(); ++it)
    bs->UninstallProtocolInterface(it->Handle, GuidPtr(*it->Guid), it->Interface);
  Installed_.clear();
}

// PciRoot(0x0)/Pci(0x1,0x0)/AcpiAdr(0x80010100): the VGA output of the
// graphics adapter at 00:01.0 of the board's PCI map.
void Consoles::BuildDevicePath() {
  // The installed protocol points into this buffer, so it must not be rebuilt or resized while
  // installed.
  DevicePath_.clear();
  ACPI_HID_DEVICE_PATH root{};
  root.HID = EISA_PNP_ID(0x0A03);
  root.UID = 0;
  AppendDevicePathNode(&DevicePath_, root, ACPI_DEVICE_PATH, ACPI_DP);
  PCI_DEVICE_PATH pci{};
  pci.Function = 0;
  pci.Device = 1;
  AppendDevicePathNode(&DevicePath_, pci, HARDWARE_DEVICE_PATH, HW_PCI_DP);
  ACPI_ADR_DEVICE_PATH adr{};
  adr.ADR = 0x80010100;
  AppendDevicePathNode(&DevicePath_, adr, ACPI_DEVICE_PATH, ACPI_ADR_DP);
  // The end node is what stops code walking the path.
  AppendDevicePathEnd(&DevicePath_);
}

void Consoles::FillSystemTable() {
  EFI_SYSTEM_TABLE* st = Core_.SystemTable();
  st->ConsoleInHandle = InHandle_;
  st->ConIn = Input_->Simple();
  st->ConsoleOutHandle = OutHandle_;
  st->ConOut = Text_->Protocol();
  st->StandardErrorHandle = OutHandle_;
  st->StdErr = Text_->Protocol();
  UINT32 size = st->Hdr.HeaderSize ? st->Hdr.HeaderSize : (UINT32)sizeof(EFI_SYSTEM_TABLE);
  // The checksum covers its own field, which has to be zero during the calculation. All other
  // table fields must be set by now; if the calculation fails, the zero stays.
  st->Hdr.CRC32 = 0;
  UINT32 crc = 0;
  if (!EFI_ERROR(Core_.BootServices()->CalculateCrc32(st, size, &crc))) st->Hdr.CRC32 = crc;
}

void Consoles::StartBackend() {
  // An explicit Sdl setting tries a window regardless; Auto does so only when DisplayNamed says
  // yes.
  bool trySdl = Cfg_.Backend == ConsoleBackend::Sdl || (Cfg_.Backend == ConsoleBackend::Auto && DisplayNamed());
  if (trySdl) {
    std::string error;
    Backend_ = SdlBackend::Create(Cfg_.WindowTitle, Gop_->Fb().Width(), Gop_->Fb().Height(), &error);
    if (!Backend_) {
      fprintf(stderr, "velk-emu: no window (%s); running headless\n", error.c_str());
      Core_.GetRecorder().Event("display_fallback", {{"reason", error}});
    }
  }
  // Also reached when the window could not be created, so a missing display does not stop the
  // boot.
  if (!Backend_) Backend_ = std::make_unique<HeadlessBackend>();
  // A backend that is not interactive gets neither the first picture nor the refresh timer.
  if (Backend_->Interactive()) {
    Backend_->Present(Gop_->Fb());
    LastPresentRealNs_ = WallNs();
    ScheduleRefresh();
  }
}

// The next refresh is scheduled before this one polls, so a boot that ends
// from the poll (window closed) leaves the refresh running for the next.
void Consoles::ScheduleRefresh() {
  RefreshScheduled_ = true;
  RefreshTimer_ = Core_.ScheduleHost(Core_.GetClock().NowNs() + kRefreshNs, [this] {
    RefreshScheduled_ = false;
    ScheduleRefresh();
    uint64_t now = WallNs();
    // The timer follows the core's clock, which can run ahead of real time, so presenting is
    // limited by real time as well. The 1 ms allowance lets a slightly early timer through: 15.2
    // ms since the last picture presents, 14 ms does not.
    if (now - LastPresentRealNs_ >= kRefreshNs - 1000000) {
      Backend_->Present(Gop_->Fb());
      LastPresentRealNs_ = now;
    }
    // Polled on every tick, even when no picture was shown, so input does not wait for the next
    // one.
    Backend_->Poll(*this);
  });
}

void Consoles::Finish() {
  if (Finished_) return;
  // An explicit call followed by the destructor's writes the exit screenshot once.
  Finished_ = true;
  if (!Cfg_.ExitScreenshot.empty()) {
    std::string error;
    if (!Screenshot(Cfg_.ExitScreenshot, &error)) fprintf(stderr, "velk-emu: %s\n", error.c_str());
  }
}

// Absolute paths pass unchanged; with a screenshot directory "shots", "a.png" becomes
// "shots/a.png".
std::string Consoles::ResolvePath(const std::string& path) const {
  if (!path.empty() && path[0] == '/') return path;
  return (std::filesystem::path(Cfg_.ScreenshotDir) / path).string();
}

bool Consoles::Screenshot(const std::string& path, std::string* error) {
  std::string full = ResolvePath(path);
  std::error_code ec;
  std::filesystem::path parent = std::filesystem::path(full).parent_path();
  // A failure to create the directory is not reported here; writing the file then fails and
  // supplies the error.
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  const Framebuffer& fb = Gop_->Fb();
  std::string why;
  if (!WritePng(full, fb.Width(), fb.Height(), fb.Pixels(), fb.Width(), &why)) {
    Core_.GetRecorder().Event("screenshot_failed", {{"path", full}, {"error", why}});
    if (error) *error = why;
    return false;
  }
  Core_.GetRecorder().Event("screenshot", {{"path", full}, {"width", fb.Width()}, {"height", fb.Height()}});
  return true;
}

std::vector<std::string> Consoles::ScreenText() const { return Text_->Screen().Text(); }

void Consoles::DumpScreen() {
  std::string rows = "[";
  bool first = true;
  for (const std::string& r : ScreenText()) {
    if (!first) rows += ",";
    // Rows are quoted one by one and joined into an array, which goes to the recorder through Raw
    // as a finished value.
    rows += RecordField::Quote(r);
    first = false;
  }
  rows += "]";
  const TextScreen& s = Text_->Screen();
  Core_.GetRecorder().Event("screen_text", {{"columns", s.Columns()}, {"rows_count", s.Rows()},
                                            {"cursor_column", s.CursorColumn()}, {"cursor_row", s.CursorRow()},
                                            RecordField::Raw("rows", rows)});
}

bool Consoles::PushKey(const EFI_KEY_DATA& key) { return Input_->PushKey(key); }

void Consoles::MovePointer(int32_t x, int32_t y) {
  const Framebuffer& fb = Gop_->Fb();
  // At a width of 800 a request for 900 becomes 799; an empty framebuffer gives 0.
  x = std::clamp<int32_t>(x, 0, fb.Width() ? (int32_t)fb.Width() - 1 : 0);
  y = std::clamp<int32_t>(y, 0, fb.Height() ? (int32_t)fb.Height() - 1 : 0);
  // Compared after clamping, so pushing against a screen edge counts as no change and does not
  // call the listener.
  if (x == Pointer_.X && y == Pointer_.Y) return;
  // Movement is measured from the old position, so it must be added before X and Y are
  // overwritten. From 790 to a clamped 799 adds 9.
  AddMovement(Pointer_.MovedX, (int64_t)x - Pointer_.X);
  AddMovement(Pointer_.MovedY, (int64_t)y - Pointer_.Y);
  Pointer_.X = x;
  Pointer_.Y = y;
  ++Pointer_.Changes;
  if (PointerListener_) PointerListener_();
}

void Consoles::SetPointerButton(PointerButton button, bool down) {
  bool& b = button == PointerButton::Left ? Pointer_.LeftButton : Pointer_.RightButton;
  // Repeating the current state is no change, so callers may report button levels instead of
  // presses.
  if (b == down) return;
  b = down;
  ++Pointer_.Changes;
  if (PointerListener_) PointerListener_();
}

void Consoles::ScrollPointer(int32_t dz) {
  if (dz == 0) return;
  AddMovement(Pointer_.MovedZ, dz);
  // The driver service is told of the scroll separately, in addition to the MovedZ total.
  PointerDriver_->Scroll(dz);
  ++Pointer_.Changes;
  if (PointerListener_) PointerListener_();
}

PointerState Consoles::TakePointerMovement() {
  // Copied before the totals are cleared, so each movement goes to one caller; position, buttons
  // and Changes stay.
  PointerState s = Pointer_;
  Pointer_.MovedX = Pointer_.MovedY = Pointer_.MovedZ = 0;
  return s;
}

void Consoles::RunScript(const Script& script) {
  // Stored before Start and kept until the destructor, because the runner must outlive this call
  // for its scheduled work.
  Scripts_.push_back(std::unique_ptr<ScriptRunner>(new ScriptRunner(static_cast<ScriptTarget&>(*this), script)));
  Scripts_.back()->Start();
}

uint64_t Consoles::NowNs() { return Core_.GetClock().NowNs(); }

uint64_t Consoles::Schedule(uint64_t atNs, std::function<void()> fn) { return Core_.ScheduleHost(atNs, std::move(fn)); }

void Consoles::Cancel(uint64_t id) { Core_.CancelHost(id); }

void Consoles::ScriptKey(const EFI_KEY_DATA& key) {
  // Recorded before the push, so it precedes any event the key itself causes, such as key_dropped.
  Core_.GetRecorder().Event("script_key", {{"scan", (unsigned)key.Key.ScanCode},
                                           {"char", (unsigned)key.Key.UnicodeChar},
                                           {"shift", (unsigned)key.KeyState.KeyShiftState}});
  PushKey(key);
}

void Consoles::ScriptScreenshot(const std::string& relativePath) {
  std::string error;
  // A failed screenshot is printed and the script goes on.
  if (!Screenshot(relativePath, &error)) fprintf(stderr, "velk-emu: script screenshot: %s\n", error.c_str());
}

void Consoles::ScriptPointerMove(int32_t x, int32_t y) { MovePointer(x, y); }

void Consoles::ScriptPointerButton(PointerButton button, bool down) { SetPointerButton(button, down); }

void Consoles::ScriptDumpScreen() { DumpScreen(); }

void Consoles::ScriptPlatform(const std::vector<std::string>& args) {
  if (PlatformCommands_) {
    PlatformCommands_(args);
    return;
  }
  // With no handler set, the first argument is recorded as the command, or an empty text for an
  // empty list.
  Core_.GetRecorder().Event("script_command_unhandled", {{"command", args.empty() ? "" : args[0]}});
}

void Consoles::ScriptStop() { Core_.EndBoot(BootEnd{BootEndReason::ScriptStop, EfiResetCold, "script stop"}); }

void Consoles::DisplayKey(const EFI_KEY_DATA& key) { PushKey(key); }

void Consoles::DisplayPointer(int32_t x, int32_t y, int32_t dz, bool left, bool right) {
  // The position is updated before the buttons, so a listener called for a press sees where it
  // happened. Each step that changes something calls the listener on its own.
  MovePointer(x, y);
  ScrollPointer(dz);
  SetPointerButton(PointerButton::Left, left);
  SetPointerButton(PointerButton::Right, right);
}

void Consoles::DisplayClosed() {
  Core_.GetRecorder().Event("window_closed", {});
  // Shares the end reason of a script stop; only the text tells the two apart.
  Core_.EndBoot(BootEnd{BootEndReason::ScriptStop, EfiResetCold, "window closed"});
}

}  // namespace emu
