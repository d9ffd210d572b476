// One boot after another of a board on the host platform: see platform.h.
#include "emu/platform.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "emu/board/board.h"
#include "emu/board/board_info_providers.h"
#include "emu/board/fan_hardware.h"
#include "emu/board_post_messages.h"
#include "emu/board_post_popups.h"
#include "emu/console/consoles.h"
#include "emu/core/bds_protocols.h"
#include "emu/devices/boot_devices.h"
#include "emu/devices/driver_health_device.h"
#include "emu/devices/hdd_security_drivers.h"
#include "emu/devices/legacy_bios_device.h"
#include "emu/devices/oem_badging_device.h"
#include "emu/devices/pci_root_bridge.h"
#include "emu/devices/security_services.h"
#include "emu/devices/simulated_boot_images.h"
#include "emu/extra_seed.h"
#include "emu/forms/form_drivers.h"
#include "emu/fv/firmware_volumes.h"
#include "emu/hii/hii.h"
#include "emu/hii/image_source_service.h"
#include "emu/runtime/runtime.h"
#include "emu/runtime/variable_seed.h"

namespace emu {

namespace {
// The GUID HOB whose first byte, when not 0, asks the firmware for setup.
constexpr EFI_GUID kSetupRequestHobGuid = {
    0xA18C3C9D, 0x2818, 0x463F, {0x9D, 0x76, 0xA9, 0xA4, 0xB6, 0x7C, 0x79, 0x84}};
}  // namespace

static uint64_t RecorderClock(void* ctx) {
  return HaveCore() ? CurrentCore().GetClock().NowNs() : 0;
  (void)ctx;
}

static bool ReadFile(const std::string& path, std::vector<uint8_t>* out, std::string* error) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    *error = "cannot open " + path;
    return false;
  }
  // One read of the whole file (the image is megabytes: not a byte at a time).
  f.seekg(0, std::ios::end);
  std::streamoff size = f.tellg();
  f.seekg(0, std::ios::beg);
  if (size < 0 || !f) {
    *error = "cannot read " + path;
    return false;
  }
  out->resize(static_cast<size_t>(size));
  if (size > 0 && !f.read(reinterpret_cast<char*>(out->data()), size)) {
    *error = "cannot read " + path;
    return false;
  }
  return true;
}

Platform::Platform(PlatformConfig cfg) : Cfg_(std::move(cfg)) {
  if (!Cfg_.RecordPath.empty() && !Rec_.Open(Cfg_.RecordPath))
    fprintf(stderr, "velk-emu: cannot open the record %s\n", Cfg_.RecordPath.c_str());
  Rec_.SetTimeSource(RecorderClock, nullptr);
}

Platform::~Platform() = default;

// Applies the board's seed: every variable at the first power-on (through
// the runtime's all-or-nothing seeding), and at every later boot the
// volatile ones (such as PlatformLangCodes), as the platform's own start-up
// code sets them on every boot.
static void ApplySeed(const std::string& path, Runtime& runtime) {
  if (path.empty()) return;
  if (runtime.FirstPowerOn()) {
    if (!runtime.SeedFromFile(path))
      for (const std::string& e : runtime.SeedErrors()) fprintf(stderr, "velk-emu: %s: %s\n", path.c_str(), e.c_str());
    return;
  }
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  std::vector<SeedVariable> vars;
  std::vector<std::string> errors;
  ParseVariableSeed(ss.str(), &vars, &errors);
  for (const SeedVariable& v : vars) {
    if (v.Attributes & EFI_VARIABLE_NON_VOLATILE) continue;
    runtime.Store().SetVariable(v.Name.c_str(), &v.Guid, v.Attributes, v.Data.size(),
                                const_cast<uint8_t*>(v.Data.data()));
  }
}

BootEnd Platform::RunOneBoot() {
  ++Boots_;
  Rec_.SetBoot(Boots_);
  BootEnd end;
  std::vector<uint8_t> fd;
  std::string error;
  if (!ReadFile(Cfg_.BoardDesc.FirmwareImage, &fd, &error)) {
    end.Reason = BootEndReason::Fatal;
    end.Detail = error;
    Rec_.Event("boot_end", {{"reason", BootEndReasonName(end.Reason)}, {"detail", end.Detail}});
    return end;
  }

  Clock clock(Cfg_.ClockKind);
  Core core(clock, Rec_);
  core.SetBootMode(Cfg_.BoardDesc.BootMode);
  if (Cfg_.BoardDesc.HasSetupRequestHob)
    core.AddGuidHob(kSetupRequestHobGuid, &Cfg_.BoardDesc.SetupRequestHob, sizeof Cfg_.BoardDesc.SetupRequestHob);
  Rec_.Event("power_on", {{"board", Cfg_.BoardDesc.Name}, {"boot_mode", (uint64_t)Cfg_.BoardDesc.BootMode}});

  Runtime runtime(core, Cfg_.NvramPath);
  if (!Cfg_.NoBoardSeed) ApplySeed(Cfg_.BoardDesc.NvramSeed, runtime);
  if (Cfg_.BoardDesc.HasOsIndications && Boots_ == 1) {
    uint64_t indications = Cfg_.BoardDesc.OsIndications;
    core.RuntimeServices()->SetVariable(const_cast<CHAR16*>(u"OsIndications"), GuidPtr(gEfiGlobalVariableGuid),
                                        EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS |
                                            EFI_VARIABLE_RUNTIME_ACCESS,
                                        sizeof indications, &indications);
  }
  std::vector<std::string> seedErrors;
  if (!Cfg_.ExtraSeedPath.empty() && !ApplyExtraSeedFile(Cfg_.ExtraSeedPath, runtime, &seedErrors))
    for (const std::string& e : seedErrors)
      fprintf(stderr, "velk-emu: %s: %s\n", Cfg_.ExtraSeedPath.c_str(), e.c_str());

  BoardConfig boardCfg;
  boardCfg.TscHz = Cfg_.BoardDesc.TscHz;
  boardCfg.LogStatusCodes = Cfg_.LogStatusCodes;
  boardCfg.CmosImage = Cmos_;
  Board board(core, boardCfg);
  for (const auto& r : Cfg_.BoardDesc.PlatformRegisters) board.Registers().Set(r.first, r.second);
  // The board's early firmware writes these CMOS bytes (the processor's
  // stock ratio) at every power-on.
  for (const auto& c : Cfg_.BoardDesc.CmosBytes) board.CmosRam().Write(c.first, c.second);
  FanHardware fans(core, board);
  // The board's information providers, with the board file's fixed readings.
  BoardInfoProviders infoProviders(core, fans);
  for (const auto& r : Cfg_.BoardDesc.SensorReadings) infoProviders.SetSensor(r.first, r.second);
  for (const auto& r : Cfg_.BoardDesc.VoltageReaders) infoProviders.SetVoltageReader(r.first, r.second);
  infoProviders.RecordState();
  // Configuration space as the PCI bus driver and the root bridge reach it.
  PciConfigAccess pciAccess;
  pciAccess.Read = [&board](uint8_t bus, uint8_t dev, uint8_t fn, uint16_t reg, uint8_t width) {
    return (uint32_t)board.Pci().ReadEcam(EcamOffset(bus, dev, fn, reg), width);
  };
  pciAccess.Write = [&board](uint8_t bus, uint8_t dev, uint8_t fn, uint16_t reg, uint8_t width, uint32_t v) {
    board.Pci().WriteEcam(EcamOffset(bus, dev, fn, reg), width, v);
  };
  PciRootBridge rootBridge(core, pciAccess);
  Hii hii(core);
  ImageSourceService imageSource(core, ImageSourceService::DirectoryBeside(Cfg_.BoardDesc.FirmwareImage));
  // The board's form drivers publish their forms before any driver runs.
  std::vector<FormPackageList> formLists, dynamicLists;
  if (!FormDrivers::LoadFiles(Cfg_.BoardDesc.FormPackages, &formLists, &error))
    fprintf(stderr, "velk-emu: %s\n", error.c_str());
  if (!FormDrivers::LoadFiles(Cfg_.BoardDesc.DynamicFormPackages, &dynamicLists, &error))
    fprintf(stderr, "velk-emu: %s\n", error.c_str());
  FormDrivers formDrivers(core, std::move(formLists), std::move(dynamicLists));
  for (const std::string& name : Cfg_.SendFormAtBoot) formDrivers.Command({"hii", "sendform", name});

  ConsoleConfig consoleCfg;
  consoleCfg.PointerDriver = Cfg_.BoardDesc.PointerDriver;
  consoleCfg.Backend = Cfg_.Display == DisplayKind::Headless ? ConsoleBackend::Headless
                       : Cfg_.Display == DisplayKind::Window ? ConsoleBackend::Sdl
                                                                : ConsoleBackend::Auto;
  if (!Cfg_.BoardDesc.DisplayModes.empty()) {
    consoleCfg.Modes.clear();
    for (const DisplayMode& m : Cfg_.BoardDesc.DisplayModes) consoleCfg.Modes.push_back({m.Width, m.Height});
  }
  consoleCfg.StartMode = 0;
  for (size_t i = 0; i < consoleCfg.Modes.size(); ++i)
    if (consoleCfg.Modes[i].Width == Cfg_.BoardDesc.StartMode.Width &&
        consoleCfg.Modes[i].Height == Cfg_.BoardDesc.StartMode.Height)
      consoleCfg.StartMode = (uint32_t)i;
  consoleCfg.ScreenshotDir = Cfg_.OutputDir;
  Consoles consoles(core, consoleCfg);
  bool headless = std::string(consoles.BackendName()) == "headless";

  FirmwareVolumes volumes(core);
  BootDevices devices(core, Cfg_.BoardDesc.Drives, Cfg_.StateDir, Cfg_.BoardDesc.AtapiDevices, pciAccess);
  HddSecurityDrivers hddSecurity(core, devices, Cfg_.StateDir, &DriveSecurity_);
  SecurityServices security(core, board, Cfg_.BoardDesc.TpmState);
  std::unique_ptr<DriverHealthDevice> health;
  if (Cfg_.BoardDesc.HasDriverHealth) health = std::make_unique<DriverHealthDevice>(core, Cfg_.BoardDesc.DriverHealth);
  std::unique_ptr<LegacyBiosDevice> legacyBios;
  if (Cfg_.BoardDesc.LegacyBios) {
    LegacyBiosConfig legacy = BoardLegacyDevices(devices);
    for (const LegacyDeviceLine& line : Cfg_.BoardDesc.LegacyDevices) {
      LegacyBbsDeviceConfig d;
      d.Type = line.Type;
      d.Description = line.Description;
      d.BootReturns = line.Fails;
      legacy.Devices.push_back(d);
    }
    legacyBios = std::make_unique<LegacyBiosDevice>(core, &board, legacy);
  }
  std::unique_ptr<OemBadgingDevice> badging;
  if (!Cfg_.BoardDesc.OemBadges.empty()) {
    std::vector<OemBadgeImage> images;
    for (const OemBadgeConfig& b : Cfg_.BoardDesc.OemBadges) {
      std::ifstream f(b.Image, std::ios::binary);
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
      if (bytes.empty()) {
        fprintf(stderr, "velk-emu: the OEM badge %s cannot be read; it is left out\n", b.Image.c_str());
        continue;
      }
      images.push_back(OemBadgeImage{std::move(bytes), b.Placement, b.X, b.Y});
    }
    badging = std::make_unique<OemBadgingDevice>(core, std::move(images));
  }
  BootContext ctx{&core, &runtime, &volumes, &hii, &consoles, &board, &devices, &formDrivers};
  consoles.SetPlatformCommands([&formDrivers, &infoProviders, &core](const std::vector<std::string>& args) {
    if (!args.empty() && args[0] == "hii") formDrivers.Command(args);
    else if (!infoProviders.Command(args))
      core.GetRecorder().Event("script_command_unhandled", {{"command", args.empty() ? "" : args[0]}});
  });

  Script script;
  bool haveScript = false;
  if (!Cfg_.ScriptPath.empty()) {
    std::ifstream sf(Cfg_.ScriptPath);
    std::stringstream ss;
    ss << sf.rdbuf();
    if (!sf || !Script::Parse(ss.str(), Cfg_.ScriptPath, &script, &error)) {
      end.Reason = BootEndReason::Fatal;
      end.Detail = sf ? error : "cannot open " + Cfg_.ScriptPath;
      Rec_.Event("boot_end", {{"reason", BootEndReasonName(end.Reason)}, {"detail", end.Detail}});
      return end;
    }
    haveScript = true;
  }
  std::vector<PostPopupRequest> popups;
  if (!Cfg_.PostPopupsPath.empty()) {
    std::ifstream pf(Cfg_.PostPopupsPath);
    std::stringstream ps;
    ps << pf.rdbuf();
    if (!pf || !ParsePostPopups(ps.str(), Cfg_.PostPopupsPath, &popups, &error)) {
      end.Reason = BootEndReason::Fatal;
      end.Detail = pf ? error : "cannot open " + Cfg_.PostPopupsPath;
      Rec_.Event("boot_end", {{"reason", BootEndReasonName(end.Reason)}, {"detail", end.Detail}});
      return end;
    }
    if (InstallBoardPostPopups(core.BootServices(), &popups, &Rec_) != EFI_SUCCESS)
      fprintf(stderr, "velk-emu: the board's POST popups could not be registered\n");
  }
  RegisterBootImages(core, BootImageOptions{haveScript});

  EFI_HANDLE fvHandle = nullptr;
  EFI_STATUS published = volumes.Publish(std::move(fd), &fvHandle);
  if (EFI_ERROR(published)) {
    end.Reason = BootEndReason::Fatal;
    end.Detail = "the firmware image " + Cfg_.BoardDesc.FirmwareImage + " is not a valid volume";
    Rec_.Event("boot_end", {{"reason", BootEndReasonName(end.Reason)}, {"detail", end.Detail}});
    return end;
  }

  end = core.RunBoot([&] {
    if (Cfg_.ClockKind == ClockMode::Virtual && Cfg_.VirtualTimeLimitMs != 0)
      core.ScheduleHost(Cfg_.VirtualTimeLimitMs * 1000000ull, [] {
        CurrentCore().EndBoot(BootEnd{BootEndReason::Idle, EfiResetCold, "platform time limit"});
      });
    if (haveScript) consoles.RunScript(script);
    if (AfterModules) AfterModules(ctx);
    DispatchDrivers(ctx);
    if (BootPhase)
      BootPhase(ctx);
    else
      DefaultBootPhase(ctx);
  });

  if (headless && !Cfg_.ExitScreenshot.empty()) {
    std::string shot = Cfg_.ExitScreenshot;
    if (Boots_ > 1) shot = "velk-emu-exit-boot" + std::to_string(Boots_) + ".png";
    if (consoles.Screenshot(shot, &error)) {
      char where[PATH_MAX];
      std::string dir = realpath(Cfg_.OutputDir.c_str(), where) ? where : Cfg_.OutputDir;
      fprintf(stderr, "velk-emu: screenshot at %s/%s\n", dir.c_str(), shot.c_str());
    }
  }
  // The CMOS is battery-backed: what this boot left there is there at the next.
  Cmos_.assign(board.CmosRam().Ram().begin(), board.CmosRam().Ram().end());
  return end;  // the core recorded "boot_end"
}

void Platform::DispatchDrivers(BootContext& ctx) {
  EFI_BOOT_SERVICES* bs = ctx.TheCore->BootServices();
  // The queue is built before the first boot service is called: a call
  // may end the boot (a script stop at its first tick, a reset, a password
  // lock-out ended by the script) and the end jumps over this frame, so the
  // loads and starts run from frames that own nothing.
  DispatchQueue_.clear();
  for (const FvDriverFile& file : ctx.Volumes->DriverFiles())
    DispatchQueue_.push_back({nullptr, GuidToString(file.Name), ctx.Volumes->FileDevicePath(file)});
  LoadQueuedDrivers(bs, ctx.TheCore->PlatformImageHandle());
  StartQueuedDrivers(bs);
}

void Platform::LoadQueuedDrivers(EFI_BOOT_SERVICES* bs, EFI_HANDLE parent) {
  for (size_t i = 0; i < DispatchQueue_.size(); ++i) {
    QueuedDriver& d = DispatchQueue_[i];
    EFI_STATUS st = bs->LoadImage(FALSE, parent, (EFI_DEVICE_PATH_PROTOCOL*)d.Path.data(), nullptr, 0, &d.Image);
    if (EFI_ERROR(st)) {
      d.Image = nullptr;
      fprintf(stderr, "velk-emu: driver %s did not load (status 0x%llx)\n", d.Name.c_str(), (unsigned long long)st);
    }
  }
}

void Platform::StartQueuedDrivers(EFI_BOOT_SERVICES* bs) {
  for (size_t i = 0; i < DispatchQueue_.size(); ++i) {
    if (!DispatchQueue_[i].Image) continue;  // did not load
    UINTN exitSize = 0;
    CHAR16* exitData = nullptr;
    EFI_STATUS st = bs->StartImage(DispatchQueue_[i].Image, &exitSize, &exitData);
    if (exitData) bs->FreePool(exitData);
    if (EFI_ERROR(st))
      fprintf(stderr, "velk-emu: driver %s failed to start (status 0x%llx)\n", DispatchQueue_[i].Name.c_str(),
              (unsigned long long)st);
  }
}

// Every controller connected, recursively, as a boot-device-selection
// phase does before it looks for boot devices.
static void ConnectAllControllers(EFI_BOOT_SERVICES* bs) {
  UINTN count = 0;
  EFI_HANDLE* handles = nullptr;
  if (bs->LocateHandleBuffer(AllHandles, nullptr, nullptr, &count, &handles) != EFI_SUCCESS) return;
  for (UINTN i = 0; i < count; ++i) bs->ConnectController(handles[i], nullptr, nullptr, TRUE);
  bs->FreePool(handles);
}

// The boot-device-selection phase: controllers connected, the board's POST
// lines shown through the driver's message slot (slot 1 of its POST manager
// protocol, "post_message" per line), then the boot is the driver's
// (RunPostAndBoot, slot 0), which does not return while it can boot.
// Records "bds_call" {found} and, after a call, "bds_return" {status}.
void Platform::DefaultBootPhase(BootContext& ctx) {
  EFI_BOOT_SERVICES* bs = ctx.TheCore->BootServices();
  ConnectAllControllers(bs);
  VOID* iface = nullptr;
  RUN_POST_AND_BOOT run = nullptr;
  if (bs->LocateProtocol(GuidPtr(gPostManagerProtocolGuid), nullptr, &iface) == EFI_SUCCESS && iface) {
    const PostManagerCalls* calls = static_cast<const PostManagerCalls*>(iface);
    ShowBoardPostMessages(*calls, BoardPostLines(ReadBoardPostInfo(ctx.TheCore->SystemTable(), *ctx.TheBoard)),
                          Rec_);
    run = calls->RunPostAndBoot;
  }
  // Form drivers asked to show their forms do it now, before the POST.
  if (ctx.Forms != nullptr) ctx.Forms->RunBootPhaseRequests();
  Rec_.Event("bds_call", {{"found", run != nullptr}});
  if (run) {
    EFI_STATUS status = run();
    Rec_.Event("bds_return", {{"status", (uint64_t)status}});
  }
  WaitForTheRunToEnd(ctx);
}

// When nothing booted, the machine waits: for the script or the window to
// end the run, or, when neither can, for IdleEndMs of platform time.
void Platform::WaitForTheRunToEnd(BootContext& ctx) {
  EFI_BOOT_SERVICES* bs = ctx.TheCore->BootServices();
  bool interactive = std::string(ctx.TheConsoles->BackendName()) != "headless";
  if (Cfg_.ScriptPath.empty() && !interactive) {
    bs->Stall(Cfg_.IdleEndMs * 1000);
    return;
  }
  EFI_EVENT never = nullptr;
  if (EFI_ERROR(bs->CreateEvent(0, TPL_APPLICATION, nullptr, nullptr, &never))) return;
  UINTN index = 0;
  bs->WaitForEvent(1, &never, &index);  // ends through EndBoot (script stop, window closed, idle)
}

BootEnd Platform::Run() {
  BootEnd end;
  for (unsigned i = 0; i < Cfg_.MaxBoots; ++i) {
    end = RunOneBoot();
    if (end.Reason != BootEndReason::Reset) break;
  }
  Rec_.Event("run_end", {{"reason", BootEndReasonName(end.Reason)}, {"boots", (uint64_t)Boots_}});
  return end;
}

}  // namespace emu
