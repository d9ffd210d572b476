// Reading the engine's own variable: see read_engine_setup_variable.h.
#include "engine/post/read_engine_setup_variable.h"

#include "engine/core/pool_memory.h"
#include "engine/forms/saved_variable_image.h"
#include "engine/forms/setup_database.h"
#include "engine/forms/variable_cache.h"
#include "engine/forms/variable_store.h"

namespace {

// The cached current image, only when it is whole.
VOID* CopyWholeCachedImage(UINTN* Size) {
  // The index has to be below the count, so a list of exactly five variables, whose last index is
  // 4, already ends here.
  if (GetVariableCount() <= kVarEngineState) return nullptr;
  UINTN size = 0;  // the whole cached value
  VOID* image = CopyCachedVariable(kVarEngineState, &size);
  if (image == nullptr) return nullptr;
  // A cached image of another length is freed here, so the caller sees one null result whatever
  // was wrong with the cache and has a single fallback path.
  if (size != kEngineStateVariableSize) {
    PoolFree(image);
    return nullptr;
  }
  *Size = size;
  return image;
}

}  // namespace

EFI_STATUS ReadEngineSetupVariable(UINT8** Record, UINTN* Size) {
  if (Record == nullptr || Size == nullptr) return EFI_INVALID_PARAMETER;
  UINTN size = 0;
  VOID* image = CopyWholeCachedImage(&size);
  if (image == nullptr) image = ReadVariableByIndex(kVarEngineState, &size);
  // A non-null image of size 0 still has to be released before the call reports failure.
  if (image == nullptr || size == 0) {
    PoolFree(image);
    return EFI_NOT_FOUND;
  }
  *Record = static_cast<UINT8*>(image);
  *Size = size;
  return EFI_SUCCESS;
}
