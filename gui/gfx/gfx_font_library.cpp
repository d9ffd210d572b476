// The FreeType library over the boot services pool: FT_Memory callbacks on
// the C++ pool blocks, FT_New_Library and the default modules. No call reads
// the host environment (FT_Init_FreeType would look for FREETYPE_PROPERTIES).
#include "gui/gfx/gfx_font_library.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H

#include "engine/core/cxx_pool.h"
#include "engine/core/pool_memory.h"
#include "gui/gfx/gfx_typeface.h"

namespace {

void* PoolFtAlloc(FT_Memory Memory, long Size) {
  if (Size <= 0) {
    return nullptr;
  }
  return CxxPoolAllocate(static_cast<UINTN>(Size), kCxxPoolMinAlignment);
}

void PoolFtFree(FT_Memory Memory, void* Block) { CxxPoolFree(Block); }

void* PoolFtRealloc(FT_Memory Memory, long CurSize, long NewSize, void* Block) {
  if (NewSize <= 0 || CurSize < 0) {
    return nullptr;
  }
  void* Grown = CxxPoolAllocate(static_cast<UINTN>(NewSize), kCxxPoolMinAlignment);
  if (Grown == nullptr) {
    return nullptr;
  }
  if (Block != nullptr) {
    MemCopy(Grown, Block, static_cast<UINTN>(CurSize < NewSize ? CurSize : NewSize));
    CxxPoolFree(Block);
  }
  return Grown;
}

FT_MemoryRec_ gPoolFtMemory = {nullptr, PoolFtAlloc, PoolFtFree, PoolFtRealloc};
FT_Library gFontLibrary = nullptr;

}  // namespace

FT_Library GfxGetFontLibrary() {
  if (gFontLibrary != nullptr) {
    return gFontLibrary;
  }
  FT_Library Library = nullptr;
  if (FT_New_Library(&gPoolFtMemory, &Library) != 0) {
    return nullptr;
  }
  FT_Add_Default_Modules(Library);
  gFontLibrary = Library;
  return gFontLibrary;
}

BOOLEAN GfxShutdownFontLibrary() {
  if (GfxTypeface::LiveCount() != 0) {
    return FALSE;
  }
  if (gFontLibrary != nullptr) {
    FT_Done_Library(gFontLibrary);
    gFontLibrary = nullptr;
  }
  return TRUE;
}
