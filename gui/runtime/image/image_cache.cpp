// The three cache tables on uthash (by name, by GUID, by image set and id),
// the placeholder slot, the lookups with their fall-back to the caller's
// default, the images given as pixels, and the view tree's image source.
#include "gui/runtime/image/image_cache.h"

#include "gui/gfx/gfx_bitmap.h"
#include "gui/runtime/image/image_cache_hash.h"
#include "gui/runtime/image/image_decoder.h"

// AddChecked clears this before an insertion and reads it afterwards, since the uthash macros
// return no result.
BOOLEAN gImageHashOutOfMemory = FALSE;

namespace {

// The key is the characters of Name without the terminator. They live inside the entry, so the key
// lasts as long as the entry does.
struct IMAGE_NAME_ENTRY {
  CHAR8 Name[kImageCacheMaxName + 1];
  GfxBitmap* Image;
  UT_hash_handle hh;
};

struct IMAGE_GUID_ENTRY {
  EFI_GUID Guid;
  GfxBitmap* Image;
  UT_hash_handle hh;
};

// The id table's key: the image set and the id, zero-extended.
struct IMAGE_ID_KEY {
  EFI_GUID ImageSet;
  UINT32 Id;
};
// The key is hashed and compared as raw bytes. The GUID's 16 bytes and the id's 4 fill it exactly;
// padding with random content would make equal keys look different.
static_assert(sizeof(IMAGE_ID_KEY) == 20, "the id key has no padding");

struct IMAGE_ID_ENTRY {
  IMAGE_ID_KEY Key;
  GfxBitmap* Image;
  UT_hash_handle hh;
};

// A bitmap replaced under its GUID that views may still show.
struct RETIRED_IMAGE {
  GfxBitmap* Image;
  RETIRED_IMAGE* Next;
};

// A null head is an empty uthash table. The tables own the bitmaps in their entries, and callers
// only borrow them until ReleaseImageCache.
IMAGE_NAME_ENTRY* gNameTable = nullptr;
IMAGE_GUID_ENTRY* gGuidTable = nullptr;
IMAGE_ID_ENTRY* gIdTable = nullptr;
RETIRED_IMAGE* gRetiredImages = nullptr;
GfxBitmap* gInvalidImage = nullptr;
// Records that loading was tried, not that it worked, so a missing placeholder is not searched for
// again on every lookup.
BOOLEAN gInvalidImageLoaded = FALSE;
CImageCache gImageCache;

// Takes the address of the default, so the current value is read only when a lookup fails. A null
// slot means that there is no default.
GfxBitmap* DefaultOf(GfxBitmap** DefaultSlot) { return DefaultSlot != nullptr ? *DefaultSlot : nullptr; }

// Characters of Name, or kImageCacheMaxName + 1 when it is longer.
UINTN BoundedNameLength(const CHAR8* Name) {
  UINTN Length = 0;
  // Stops after kImageCacheMaxName + 1 characters at most, so an overlong or unterminated name is
  // not scanned further.
  while (Length <= kImageCacheMaxName && Name[Length] != '\0') {
    Length++;
  }
  return Length;
}

// Adds Entry with the entry-specific macro Add; FALSE (nothing added) when
// the table could not grow.
template <typename ADD>
BOOLEAN AddChecked(ADD Add) {
  // Cleared first so that an earlier failure is not blamed on this insertion.
  gImageHashOutOfMemory = FALSE;
  Add();
  BOOLEAN Added = gImageHashOutOfMemory ? FALSE : TRUE;
  gImageHashOutOfMemory = FALSE;
  return Added;
}

IMAGE_GUID_ENTRY* FindGuidEntry(const EFI_GUID* Guid) {
  IMAGE_GUID_ENTRY* Entry = nullptr;
  HASH_FIND(hh, gGuidTable, Guid, sizeof(EFI_GUID), Entry);
  return Entry;
}

// Stores Image under Guid in a new entry; FALSE (Image not kept) when
// memory runs out.
BOOLEAN AddGuidEntry(const EFI_GUID* Guid, GfxBitmap* Image) {
  IMAGE_GUID_ENTRY* Entry = static_cast<IMAGE_GUID_ENTRY*>(PoolAllocZeroed(sizeof(IMAGE_GUID_ENTRY)));
  if (Entry == nullptr) {
    return FALSE;
  }
  Entry->Guid = *Guid;
  Entry->Image = Image;
  // On failure only the entry is freed. Image stays with the caller, which has to delete it.
  if (!AddChecked([&] { HASH_ADD(hh, gGuidTable, Guid, sizeof(EFI_GUID), Entry); })) {
    PoolFree(Entry);
    return FALSE;
  }
  return TRUE;
}

// Only successful loads are stored. A failed one returns the default and is tried again on the
// next call.
GfxBitmap* LoadByGuid(GfxBitmap** DefaultSlot, const EFI_GUID* Guid) {
  IMAGE_GUID_ENTRY* Entry = FindGuidEntry(Guid);
  if (Entry != nullptr) {
    return Entry->Image;
  }
  GfxBitmap* Image = LoadImageFromFv(Guid);
  if (Image == nullptr) {
    return DefaultOf(DefaultSlot);
  }
  if (!AddGuidEntry(Guid, Image)) {
    // An image that is in no table would have no owner, so it is deleted and the default returned
    // instead.
    delete Image;
    return DefaultOf(DefaultSlot);
  }
  return Image;
}

GfxBitmap* LoadBySetAndId(GfxBitmap** DefaultSlot, const EFI_GUID* ImageSet, UINT16 Id) {
  // Id widens from 16 to 32 bits, which leaves no unset bytes in the key.
  IMAGE_ID_KEY Key = {*ImageSet, Id};
  IMAGE_ID_ENTRY* Entry = nullptr;
  HASH_FIND(hh, gIdTable, &Key, sizeof(Key), Entry);
  if (Entry != nullptr) {
    return Entry->Image;
  }
  GfxBitmap* Image = LoadImageFromService(ImageSet, Id);
  if (Image == nullptr) {
    return DefaultOf(DefaultSlot);
  }
  Entry = static_cast<IMAGE_ID_ENTRY*>(PoolAllocZeroed(sizeof(IMAGE_ID_ENTRY)));
  if (Entry != nullptr) {
    Entry->Key = Key;
    Entry->Image = Image;
    if (AddChecked([&] { HASH_ADD(hh, gIdTable, Key, sizeof(IMAGE_ID_KEY), Entry); })) {
      return Image;
    }
    PoolFree(Entry);
  }
  // Reached when either the entry or the table could not get memory; the bitmap has no owner then.
  delete Image;
  return DefaultOf(DefaultSlot);
}

// Keeps Image alive until the cache is released. FALSE when memory runs out.
BOOLEAN RetireImage(GfxBitmap* Image) {
  RETIRED_IMAGE* Retired = static_cast<RETIRED_IMAGE*>(PoolAlloc(sizeof(RETIRED_IMAGE)));
  if (Retired == nullptr) {
    return FALSE;
  }
  Retired->Image = Image;
  Retired->Next = gRetiredImages;
  gRetiredImages = Retired;
  return TRUE;
}

// Takes Count in bytes, with 4 bytes per pixel and no gaps between source rows. When Count is too
// small, nothing is copied and the bitmap stays erased: a 10 x 4 image needs 160 bytes, so 159
// leave it blank.
VOID FillFromPixels(GfxBitmap* Bitmap, const VOID* Pixels, UINTN Count) {
  Bitmap->Erase(GfxColor{});
  UINT64 RowBytes = (UINT64)Bitmap->Width() * 4;
  if ((UINT64)Count >= RowBytes * (UINT64)Bitmap->Height()) {
    const UINT8* Source = static_cast<const UINT8*>(Pixels);
    for (INT32 Y = 0; Y < Bitmap->Height(); Y++) {
      // Copies row by row through Row8, so the bitmap's rows need not lie directly behind one
      // another.
      MemCopy(Bitmap->Row8(Y), Source + (UINT64)Y * RowBytes, (UINTN)RowBytes);
    }
  }
  Bitmap->NotifyPixelsChanged();
}

// Frees every entry of a table and its bitmap.
template <typename ENTRY>
VOID ReleaseTable(ENTRY** Table) {
  ENTRY* Entry = nullptr;
  ENTRY* Next = nullptr;
  // HASH_ITER fetches the next entry before the body runs, which is what allows the current one to
  // be removed and freed here.
  HASH_ITER(hh, *Table, Entry, Next) {
    HASH_DEL(*Table, Entry);
    delete Entry->Image;
    PoolFree(Entry);
  }
}

}  // namespace

// Returns the address of the slot, which stays valid when ReleaseImageCache empties it; the next
// call then loads the placeholder again.
GfxBitmap** GetInvalidImage() {
  if (!gInvalidImageLoaded) {
    gInvalidImageLoaded = TRUE;
    gInvalidImage = LoadImageFromFile(kInvalidImageName);
  }
  return &gInvalidImage;
}

GfxBitmap* LoadImageByName(GfxBitmap** DefaultSlot, const CHAR8* Name) {
  if (Name == nullptr) {
    return DefaultOf(DefaultSlot);
  }
  UINTN Length = BoundedNameLength(Name);
  if (Length == 0 || Length > kImageCacheMaxName) {
    return DefaultOf(DefaultSlot);
  }
  IMAGE_NAME_ENTRY* Entry = nullptr;
  // The key length leaves out the terminator and must match the length used when the entry is
  // added.
  HASH_FIND(hh, gNameTable, Name, Length, Entry);
  if (Entry != nullptr) {
    return Entry->Image;
  }
  GfxBitmap* Image = LoadImageFromFile(Name);
  if (Image == nullptr) {
    return DefaultOf(DefaultSlot);
  }
  Entry = static_cast<IMAGE_NAME_ENTRY*>(PoolAllocZeroed(sizeof(IMAGE_NAME_ENTRY)));
  if (Entry != nullptr) {
    MemCopy(Entry->Name, Name, Length);
    Entry->Image = Image;
    // uthash keeps the pointer to the key, so it must be the copy in the entry and not the
    // caller's Name, which may not live as long.
    if (AddChecked([&] { HASH_ADD_KEYPTR(hh, gNameTable, Entry->Name, (unsigned)Length, Entry); })) {
      return Image;
    }
    PoolFree(Entry);
  }
  delete Image;
  return DefaultOf(DefaultSlot);
}

GfxBitmap* LoadImageById(GfxBitmap** DefaultSlot, const EFI_GUID* Guid, UINT16 Id) {
  if (Guid == nullptr) {
    return DefaultOf(DefaultSlot);
  }
  // Id 0 means that Guid names a firmware-volume file; any other id is looked up in the image set
  // Guid.
  return Id == 0 ? LoadByGuid(DefaultSlot, Guid) : LoadBySetAndId(DefaultSlot, Guid, Id);
}

// Pixel images share the GUID table with firmware-volume images, so LoadImageById with id 0 finds
// them under the same key. Calling again with the same key and size refills the bitmap in place
// and returns the same pointer; another size gives a new bitmap.
GfxBitmap* LoadImageFromMemory(GfxBitmap** DefaultSlot, const VOID* Pixels, UINTN Count, INT32 Width,
                               INT32 Height, const EFI_GUID* Key) {
  if (Pixels == nullptr || Count == 0 || Key == nullptr || Width <= 0 || Height <= 0 ||
      EFI_ERROR(CheckImageSize((UINT64)Width, (UINT64)Height))) {
    return DefaultOf(DefaultSlot);
  }
  IMAGE_GUID_ENTRY* Entry = FindGuidEntry(Key);
  if (Entry != nullptr && Entry->Image != nullptr && Entry->Image->Width() == Width &&
      Entry->Image->Height() == Height) {
    FillFromPixels(Entry->Image, Pixels, Count);
    return Entry->Image;
  }
  GfxBitmap* Bitmap = GfxBitmap::Create(GfxPixelFormat::Argb8888, Width, Height);
  if (Bitmap == nullptr) {
    return DefaultOf(DefaultSlot);
  }
  FillFromPixels(Bitmap, Pixels, Count);
  if (Entry != nullptr) {
    // The old bitmap is put on the retired list before it is replaced, because views may still
    // point to it. If that fails, the table keeps the old bitmap and only the new one is deleted.
    if (!RetireImage(Entry->Image)) {
      delete Bitmap;
      return DefaultOf(DefaultSlot);
    }
    Entry->Image = Bitmap;
    return Bitmap;
  }
  if (!AddGuidEntry(Key, Bitmap)) {
    delete Bitmap;
    return DefaultOf(DefaultSlot);
  }
  return Bitmap;
}

UINTN GetImageCacheNameCount() { return HASH_COUNT(gNameTable); }
UINTN GetImageCacheGuidCount() { return HASH_COUNT(gGuidTable); }
UINTN GetImageCacheIdCount() { return HASH_COUNT(gIdTable); }

// Deletes every bitmap the cache handed out, including replaced ones, so no view may use one
// afterwards. The cache is empty but usable again after this.
VOID ReleaseImageCache() {
  ReleaseTable(&gNameTable);
  ReleaseTable(&gGuidTable);
  ReleaseTable(&gIdTable);
  while (gRetiredImages != nullptr) {
    RETIRED_IMAGE* Retired = gRetiredImages;
    gRetiredImages = Retired->Next;
    delete Retired->Image;
    PoolFree(Retired);
  }
  delete gInvalidImage;
  gInvalidImage = nullptr;
  gInvalidImageLoaded = FALSE;
}

// Passing the placeholder slot makes a failed lookup show the placeholder. The slot is fetched for
// every call, so the first lookup loads the placeholder even when the image itself is found.
GfxBitmap* CImageCache::FindImageByName(const CHAR8* Name) { return LoadImageByName(GetInvalidImage(), Name); }

GfxBitmap* CImageCache::FindImageById(const EFI_GUID* Guid, UINT16 Id) {
  return LoadImageById(GetInvalidImage(), Guid, Id);
}

GfxBitmap* CImageCache::LoadImageFromMemory(const VOID* Data, UINTN Size, INT32 Width, INT32 Height,
                                            const EFI_GUID* Key) {
  // The leading :: is needed because the member of the same name hides the free function.
  return ::LoadImageFromMemory(GetInvalidImage(), Data, Size, Width, Height, Key);
}

CImageCache* GetImageCache() { return &gImageCache; }

VOID InstallImageCache() { SetViewImageSource(GetImageCache()); }
