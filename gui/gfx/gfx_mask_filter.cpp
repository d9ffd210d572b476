// The blur mask filter: the Gaussian of the coverage, merged with the
// original coverage as the style asks.
#include "gui/gfx/gfx_mask_filter.h"

#include "gui/gfx/gfx_blur.h"
#include "gui/gfx/gfx_math.h"

// Blur filters are built here after a range check and later applied in place to an A8 coverage
// bitmap. Apply overwrites the mask's own pixels, so for styles other than Normal it first copies
// the coverage, then combines copy and blur byte by byte. Margin and Apply read the same stored
// sigma, so the padding a caller reserves follows the blur.
GfxMaskFilter* GfxMaskFilter::CreateBlur(float Sigma, GfxBlurStyle Style) {
  if (!GfxIsFinite(Sigma) || Sigma < 0 || Sigma > kGfxMaxBlurSigma || static_cast<UINT32>(Style) > 3) {
    return nullptr;
  }
  GfxMaskFilter* Filter = new GfxMaskFilter();
  if (Filter == nullptr) {
    return nullptr;
  }
  Filter->mSigma = Sigma;
  Filter->mStyle = Style;
  return Filter;
}

INT32 GfxMaskFilter::Margin() const { return GfxBlur::Spread(mSigma) + 1; }

EFI_STATUS GfxMaskFilter::Apply(GfxBitmap* Mask) const {
  if (Mask == nullptr || Mask->Format() != GfxPixelFormat::A8) {
    return EFI_INVALID_PARAMETER;
  }
  UINT8* Original = nullptr;
  UINTN Size = Mask->ByteSize();
  if (mStyle != GfxBlurStyle::Normal) {
    Original = new UINT8[Size];
    if (Original == nullptr) {
      return EFI_OUT_OF_RESOURCES;
    }
    const UINT8* Pixels = static_cast<const UINT8*>(Mask->Pixels());
    for (UINTN I = 0; I < Size; I++) {
      Original[I] = Pixels[I];
    }
  }
  EFI_STATUS Status = GfxBlur::Gaussian(Mask, nullptr, mSigma, GfxBlurEdge::Transparent);
  // Normal made no copy and ends here with the plain blur; deleting null does nothing.
  if (EFI_ERROR(Status) || Original == nullptr) {
    delete[] Original;
    return Status;
  }
  UINT8* Pixels = static_cast<UINT8*>(Mask->Pixels());
  for (UINTN I = 0; I < Size; I++) {
    UINT32 Shape = Original[I];
    UINT32 Blur = Pixels[I];
    switch (mStyle) {
      case GfxBlurStyle::Solid:
        // The sum cannot pass 255, as the blur only fills what the shape leaves: Shape 155 and
        // Blur 51 give 155 + 20 = 175.
        Pixels[I] = static_cast<UINT8>(Shape + GfxMulDiv255(Blur, 255 - Shape));
        break;
      case GfxBlurStyle::Outer:
        Pixels[I] = static_cast<UINT8>(GfxMulDiv255(Blur, 255 - Shape));
        break;
      case GfxBlurStyle::Inner:
        Pixels[I] = static_cast<UINT8>(GfxMulDiv255(Blur, Shape));
        break;
      default:
        break;
    }
  }
  delete[] Original;
  Mask->NotifyPixelsChanged();
  return EFI_SUCCESS;
}
