// The simulated loaders and shell: see simulated_boot_images.h.
#include "emu/devices/simulated_boot_images.h"

#include <cstdio>

#include "emu/core/bds_protocols.h"
#include "emu/core/device_path_text.h"
#include "emu/core/device_path_util.h"
#include "emu/core/image_manager.h"
#include "uefi/protocol/loaded_image.h"

namespace emu {

namespace {

// The interface the simulated shell installs: nobody calls into it, the
// driver only watches for its arrival.
struct SimulatedShellInterface {
  UINT64 Reserved[8];
} gSimulatedShell = {};

struct ImageFacts {
  std::string Path;
  std::string LoadOptions;
  std::string BootCurrent;  // "0003" while a boot option runs, else empty
};

ImageFacts FactsOf(EFI_HANDLE image, EFI_SYSTEM_TABLE* st) {
  ImageFacts facts;
  UINT16 current = 0;
  UINTN size = sizeof current;
  if (st->RuntimeServices &&
      st->RuntimeServices->GetVariable(const_cast<CHAR16*>(u"BootCurrent"), GuidPtr(gEfiGlobalVariableGuid), nullptr,
                                       &size, &current) == EFI_SUCCESS &&
      size == sizeof current) {
    char text[8];
    snprintf(text, sizeof text, "%04X", current);
    facts.BootCurrent = text;
  }
  VOID* iface = nullptr;
  if (st->BootServices->HandleProtocol(image, GuidPtr(gEfiLoadedImageDevicePathProtocolGuid), &iface) ==
          EFI_SUCCESS &&
      iface)
    facts.Path = DevicePathToText(static_cast<EFI_DEVICE_PATH_PROTOCOL*>(iface), kMaxDevicePathBytes);
  if (st->BootServices->HandleProtocol(image, GuidPtr(gEfiLoadedImageProtocolGuid), &iface) == EFI_SUCCESS &&
      iface) {
    auto* loaded = static_cast<EFI_LOADED_IMAGE_PROTOCOL*>(iface);
    facts.LoadOptions = LoadOptionsText(loaded->LoadOptions, loaded->LoadOptionsSize);
  }
  return facts;
}

// The records are written from functions of their own: EndBoot jumps over
// the frames below it without unwinding them, so nothing that owns memory
// may live in the frame that calls it.
void RecordLoaderStart(const std::string& name, EFI_HANDLE image, EFI_SYSTEM_TABLE* st) {
  ImageFacts facts = FactsOf(image, st);
  CurrentCore().GetRecorder().Event("os_loader_started",
                                    {{"loader", name},
                                     {"path", facts.Path},
                                     {"load_options", facts.LoadOptions},
                                     {"boot_current", facts.BootCurrent}});
}

void RecordShellStart(EFI_HANDLE image, EFI_SYSTEM_TABLE* st) {
  ImageFacts facts = FactsOf(image, st);
  CurrentCore().GetRecorder().Event(
      "shell_started",
      {{"path", facts.Path}, {"load_options", facts.LoadOptions}, {"boot_current", facts.BootCurrent}});
}

// The end of the boot, built here so that its text is moved out by EndBoot.
BootEnd EndOf(BootEndReason reason, const char* what, const std::string& name) {
  return BootEnd{reason, EfiResetCold, name.empty() ? std::string(what) : std::string(what) + " (" + name + ")"};
}

const std::string kNoName;

SimulatedEntry OsLoader(const std::string& name) {
  return [name](EFI_HANDLE image, EFI_SYSTEM_TABLE* st) -> EFI_STATUS {
    RecordLoaderStart(name, image, st);
    CurrentCore().EndBoot(EndOf(BootEndReason::OsBoot, "the operating system took over", name));
  };
}

SimulatedEntry Shell(bool scriptRunning) {
  return [scriptRunning](EFI_HANDLE image, EFI_SYSTEM_TABLE* st) -> EFI_STATUS {
    Core& core = CurrentCore();
    EFI_BOOT_SERVICES* bs = st->BootServices;
    EFI_HANDLE handle = image;
    EFI_STATUS status =
        bs->InstallProtocolInterface(&handle, GuidPtr(gEfiShellProtocolGuid), EFI_NATIVE_INTERFACE, &gSimulatedShell);
    if (EFI_ERROR(status)) return status;
    RecordShellStart(image, st);
    if (scriptRunning) {
      EFI_EVENT never = nullptr;
      if (bs->CreateEvent(0, TPL_APPLICATION, nullptr, nullptr, &never) == EFI_SUCCESS) {
        UINTN index = 0;
        bs->WaitForEvent(1, &never, &index);  // the script's stop ends the boot
      }
    }
    core.EndBoot(EndOf(BootEndReason::Shell, "the UEFI shell started", kNoName));
  };
}

}  // namespace

std::vector<uint8_t> SimulatedImageFile(const std::string& name) {
  std::string text = std::string(kSimulatedImageTextMarker) + name + "\n";
  return std::vector<uint8_t>(text.begin(), text.end());
}

void RegisterBootImages(Core& core, const BootImageOptions& options) {
  core.RegisterSimulatedImage(kOsLoaderImage, OsLoader(kOsLoaderImage));
  core.RegisterSimulatedImage(kUsbLoaderImage, OsLoader(kUsbLoaderImage));
  core.RegisterSimulatedImage(kShellImage, Shell(options.ScriptRunning));
}

}  // namespace emu
