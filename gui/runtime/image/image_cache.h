// The image cache: every picture of the graphical setup decoded once and
// kept for the driver's life, by file name, by GUID (firmware-volume files
// and pixels given in memory) or by image set and id (the platform's image
// service), with the placeholder image that failed loads fall back to.
#pragma once

#include "gui/runtime/view/view_services.h"
#include "uefi/uefi_base.h"

class GfxBitmap;

// The longest name the name table keeps, in characters without the
// terminator; longer names are refused.
constexpr UINTN kImageCacheMaxName = 255;
// The file the placeholder image is loaded from.
inline constexpr CHAR8 kInvalidImageName[] = "file://invalid.png";

// The slot that holds the placeholder, loaded from kInvalidImageName on the
// first call (null when that load failed). Every view image setter passes
// it as the default.
GfxBitmap** GetInvalidImage();

/**
  The cached image of the file Name (a "file://" path or a built-in file),
  decoded on the first request.

  @return The image; *DefaultSlot (null when DefaultSlot is null) when Name
          is null, empty or longer than kImageCacheMaxName, or the file does
          not open or decode. Failures cache nothing.
**/
GfxBitmap* LoadImageByName(GfxBitmap** DefaultSlot, const CHAR8* Name);

/**
  Id 0: the cached image of the firmware-volume file named by Guid. Other
  ids: the cached image Id of the image set Guid from the platform's image
  service; the cache keys these by image set and id together.

  @return The image, or *DefaultSlot on failure (nothing cached).
**/
GfxBitmap* LoadImageById(GfxBitmap** DefaultSlot, const EFI_GUID* Guid, UINT16 Id);

/**
  A new Width x Height ARGB 8888 bitmap, cleared to transparent, holding
  Pixels (rows of Width x 4 bytes) when Count covers Width x Height x 4
  bytes, kept under Key in the GUID table. An image already under Key is
  overwritten in place when it has the same size (so that every view that
  shows it shows the new pixels) and is otherwise kept alive beside the new
  one until the cache is released.

  @return The bitmap; *DefaultSlot when Pixels is null, Count is 0, Key is
          null, the size is 0 or beyond the caps, or memory runs out.
**/
GfxBitmap* LoadImageFromMemory(GfxBitmap** DefaultSlot, const VOID* Pixels, UINTN Count, INT32 Width,
                               INT32 Height, const EFI_GUID* Key);

// The uncached loads: a new bitmap (the caller owns it) or null.
// The file Name through the file streams.
GfxBitmap* LoadImageFromFile(const CHAR8* Name);
// The raw section of the firmware-volume file Guid; the section's bytes are
// freed whether the decode works or not.
GfxBitmap* LoadImageFromFv(const EFI_GUID* Guid);
// Image Id of the image set Guid from IMAGE_SOURCE_PROTOCOL (ids 2384 to
// 2414 and 2415 to 2444 through its ranged lookup); the service keeps its
// data.
GfxBitmap* LoadImageFromService(const EFI_GUID* Guid, UINT16 Id);

// The cache's side of the view tree (what CView's image setters call), with
// the placeholder as the default of every lookup.
class CImageCache : public CViewImageSource {
 public:
  GfxBitmap* FindImageByName(const CHAR8* Name) override;
  GfxBitmap* FindImageById(const EFI_GUID* Guid, UINT16 Id) override;
  GfxBitmap* LoadImageFromMemory(const VOID* Data, UINTN Size, INT32 Width, INT32 Height,
                                 const EFI_GUID* Key) override;
};

// The singleton; never null.
CImageCache* GetImageCache();
// Makes the cache the view tree's image source.
VOID InstallImageCache();

// Entries of the three tables (tests and the benchmark).
UINTN GetImageCacheNameCount();
UINTN GetImageCacheGuidCount();
UINTN GetImageCacheIdCount();

// Frees every entry, every bitmap and the placeholder, and forgets that the
// placeholder was loaded (a new driver session; tests). Views must no longer
// show cached images.
VOID ReleaseImageCache();
