// The font table: loading a font file through the file streams into a
// typeface, the entries and the lookup by GUID.
#include "gui/runtime/text/gui_font_table.h"

#include "engine/core/pool_memory.h"
#include "gui/runtime/image/file_stream.h"
#include "resources/fonts/builtin_font.h"
#include "resources/fonts/builtin_font_registration.h"

// Keeps the loaded typefaces in one global table that the add, find and clear functions share.
// Adding opens a stream, makes a typeface from its bytes and appends an entry that takes over the
// new reference. Lookups lend the pointer without adding a reference, so a caller that keeps it
// past ClearGuiFontTable needs its own. Count bounds the valid entries and grows only after a
// typeface was made.
GUI_FONT_TABLE GuiFontTable = {};

namespace {

// The largest font file taken (the fallback fonts for CJK text are a few
// megabytes).
constexpr UINT64 kMaxFontFileSize = 32ull * 1024 * 1024;

GfxTypeface* TypefaceFromStream(FILE_STREAM* Stream) {
  if (Stream == nullptr || Stream->Size == 0 || Stream->Size > kMaxFontFileSize) {
    return nullptr;
  }
  UINTN Size = static_cast<UINTN>(Stream->Size);
  // A memory stream already has all its bytes in one block, so the typeface is made from them
  // without a read buffer.
  if (Stream->Kind == kFileStreamMemory && Stream->Data != nullptr) {
    return GfxTypeface::CreateFromMemory(Stream->Data, Size);
  }
  UINT8* Bytes = static_cast<UINT8*>(PoolAlloc(Size));
  if (Bytes == nullptr) {
    return nullptr;
  }
  GfxTypeface* Typeface = nullptr;
  // A short read counts as failure, so a typeface is never made from a partly filled buffer.
  if (FileSeek(Stream, 0, kFileSeekStart) == EFI_SUCCESS && FileRead(Stream, Bytes, Size) == Size) {
    Typeface = GfxTypeface::CreateFromMemory(Bytes, Size);
  }
  PoolFree(Bytes);
  return Typeface;
}

BOOLEAN SameGuid(const EFI_GUID& A, const EFI_GUID& B) { return MemCompare(&A, &B, sizeof(EFI_GUID)) == 0; }

// An entry for Guid from its firmware-volume file, else (when BuiltinFallback
// is set) from the built-in font file.
EFI_STATUS AddFont(const EFI_GUID* Guid, BOOLEAN BuiltinFallback) {
  if (Guid == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // The table is checked before the file is opened, so a full table costs no font loading.
  if (GuiFontTable.Count >= kGuiFontTableSize) {
    return EFI_OUT_OF_RESOURCES;
  }
  FILE_STREAM* Stream = FileOpenFirmwareFile(Guid);
  GfxTypeface* Typeface = TypefaceFromStream(Stream);
  FileClose(Stream);
  // The fallback also covers a volume file that exists but gives no typeface. The built-in file is
  // registered before it is opened by name.
  if (Typeface == nullptr && BuiltinFallback) {
    RegisterBuiltinFont();
    Typeface = LoadTypefaceFile(kBuiltinFontName);
  }
  if (Typeface == nullptr) {
    return EFI_NOT_FOUND;
  }
  // Duplicate GUIDs are not looked for: a second entry takes a place, but FindGuiFont keeps
  // returning the first.
  GUI_FONT_ENTRY& Entry = GuiFontTable.Entries[GuiFontTable.Count++];
  Entry.Guid = *Guid;
  Entry.DataSize = Typeface->DataSize();
  Entry.Typeface = Typeface;
  return EFI_SUCCESS;
}

}  // namespace

// The caller owns the returned reference and has to release it.
GfxTypeface* LoadTypefaceFile(const CHAR8* Path) {
  FILE_STREAM* Stream = FileOpenRead(Path);
  GfxTypeface* Typeface = TypefaceFromStream(Stream);
  FileClose(Stream);
  return Typeface;
}

EFI_STATUS AddGuiFont(const EFI_GUID* Guid) { return AddFont(Guid, TRUE); }

EFI_STATUS AddGuiFontFromVolume(const EFI_GUID* Guid) { return AddFont(Guid, FALSE); }

GfxTypeface* FindGuiFont(const EFI_GUID* Guid) {
  if (GuiFontTable.Count == 0) {
    return nullptr;
  }
  if (Guid != nullptr) {
    for (UINTN I = 0; I < GuiFontTable.Count; I++) {
      if (SameGuid(GuiFontTable.Entries[I].Guid, *Guid)) {
        return GuiFontTable.Entries[I].Typeface;
      }
    }
  }
  return GuiFontTable.Entries[0].Typeface;
}

VOID ClearGuiFontTable() {
  for (UINTN I = 0; I < GuiFontTable.Count; I++) {
    if (GuiFontTable.Entries[I].Typeface != nullptr) {
      // The reference is given back before the entry is wiped, as the wipe loses the pointer.
      GuiFontTable.Entries[I].Typeface->Release();
    }
    GuiFontTable.Entries[I] = GUI_FONT_ENTRY{};
  }
  GuiFontTable.Count = 0;
}
