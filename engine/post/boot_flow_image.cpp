// The image of boot-flow row 0xB: see boot_flow_image.h.
#include "engine/post/boot_flow_image.h"

#include "engine/core/driver_globals.h"
#include "engine/core/pool_memory.h"
#include "engine/post/bmp_decoder.h"
#include "engine/post/graphics_screen.h"

namespace {

constexpr UINTN kPlacementAbsolute = 9;
constexpr UINTN kBmpHeaderBytes = 54;

// The BMP's size from its own file header, or 0 when the image is no BMP
// or gives a size outside what the row draws.
UINT32 BmpSize(const UINT8* Image) {
  if (Image[0] != 'B' || Image[1] != 'M') return 0;
  UINT32 size = (UINT32)Image[2] | ((UINT32)Image[3] << 8) | ((UINT32)Image[4] << 16) | ((UINT32)Image[5] << 24);
  return size >= kBmpHeaderBytes && size <= kBootFlowImageMaxBytes ? size : 0;
}

}  // namespace

EFI_STATUS ShowBootFlowImage(const BOOT_FLOW_ENTRY* Row) {
  BOOT_FLOW_IMAGE_PROTOCOL* service = nullptr;
  EFI_STATUS status = gBS->LocateProtocol(GuidPtr(gBootFlowImageProtocolGuid), nullptr, (VOID**)&service);
  if (EFI_ERROR(status)) return status;
  if (service == nullptr || service->GetImage == nullptr || service->Release == nullptr) return EFI_UNSUPPORTED;
  UINTN x = 0, y = 0;
  VOID* image = nullptr;
  status = service->GetImage(service, &x, &y, &image);
  if (EFI_ERROR(status)) return status;
  UINT32 size = image != nullptr ? BmpSize((const UINT8*)image) : 0;
  if (size != 0) {
    VOID* blt = nullptr;
    UINTN bltSize = 0, height = 0, width = 0;
    if (!EFI_ERROR(ConvertBmpToBlt(image, size, &blt, &bltSize, &height, &width)))
      DrawImageAt((const EFI_GRAPHICS_OUTPUT_BLT_PIXEL*)blt, kPlacementAbsolute, width, height, (INTN)x, (INTN)y,
                  width);
    PoolFree(blt);
  }
  return service->Release(service);
}
