// The two text screen buffers: see text_screen_buffer.h.
#include "engine/post/text_screen_buffer.h"

#include "engine/core/pool_memory.h"

UINTN gTextRows = 31;
UINTN gTextColumns = 100;
TEXT_SCREEN_BUFFER* gPendingScreen = nullptr;
TEXT_SCREEN_BUFFER* gShownScreen = nullptr;

EFI_STATUS AllocateTextScreenBuffers() {
  if (gPendingScreen == nullptr) {
    gPendingScreen = (TEXT_SCREEN_BUFFER*)PoolAllocZeroed(sizeof(TEXT_SCREEN_BUFFER));
    if (gPendingScreen != nullptr) gPendingScreen->Tag = TEXT_SCREEN_TAG_ACTIVE;
  }
  if (gShownScreen == nullptr) gShownScreen = (TEXT_SCREEN_BUFFER*)PoolAllocZeroed(sizeof(TEXT_SCREEN_BUFFER));
  return gPendingScreen != nullptr && gShownScreen != nullptr ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
}
