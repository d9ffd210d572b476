// The core's ELF test image: a shared object whose entry point (set at
// link time) reads its load options and acts on them: by default it
// installs VELK_TEST_IMAGE_PROTOCOL on its image handle and returns;
// "exit" calls Exit() with exit data, "fail" returns an error, "reset"
// calls ResetSystem from inside the image.
#include "emu/core/test_image/test_image_protocol.h"
#include "uefi/protocol/loaded_image.h"
#include "uefi/system_table.h"

namespace {

VELK_TEST_IMAGE_PROTOCOL gProtocol;
EFI_BOOT_SERVICES* gBS;

UINT32 EFIAPI GetStartCount() { return gProtocol.StartCount; }

bool OptionIs(const EFI_LOADED_IMAGE_PROTOCOL* image, const char16_t* word) {
  const char16_t* options = static_cast<const char16_t*>(image->LoadOptions);
  UINT32 chars = image->LoadOptionsSize / 2;
  UINT32 i = 0;
  for (; word[i]; ++i)
    if (i >= chars || options[i] != word[i]) return false;
  return i == chars || options[i] == 0;
}

EFI_STATUS EFIAPI ImageUnload(EFI_HANDLE imageHandle) {
  return gBS->UninstallProtocolInterface(imageHandle, GuidPtr(gVelkTestImageProtocolGuid), &gProtocol);
}

}  // namespace

extern "C" EFI_STATUS EFIAPI VelkTestImageEntry(EFI_HANDLE imageHandle, EFI_SYSTEM_TABLE* systemTable) {
  gBS = systemTable->BootServices;
  EFI_LOADED_IMAGE_PROTOCOL* image = nullptr;
  EFI_STATUS status = gBS->HandleProtocol(imageHandle, GuidPtr(gEfiLoadedImageProtocolGuid), (VOID**)&image);
  if (EFI_ERROR(status)) return status;
  ++gProtocol.StartCount;
  if (OptionIs(image, u"exit")) {
    static char16_t bye[] = u"bye";
    gBS->Exit(imageHandle, EFI_ABORTED, sizeof bye, bye);
    return EFI_SUCCESS;  // not reached
  }
  if (OptionIs(image, u"fail")) return EFI_DEVICE_ERROR;
  if (OptionIs(image, u"reset")) systemTable->RuntimeServices->ResetSystem(EfiResetWarm, EFI_SUCCESS, 0, nullptr);
  gProtocol.ImageHandle = imageHandle;
  gProtocol.SystemTable = systemTable;
  gProtocol.GetStartCount = GetStartCount;
  image->Unload = ImageUnload;
  EFI_HANDLE handle = imageHandle;
  return gBS->InstallProtocolInterface(&handle, GuidPtr(gVelkTestImageProtocolGuid), EFI_NATIVE_INTERFACE,
                                       &gProtocol);
}
