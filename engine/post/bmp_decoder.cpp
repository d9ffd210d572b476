// The BMP converter: header checks against the file size, palette lookup
// with bounded indices, and the bottom-up rows written top row first.
#include "engine/post/bmp_decoder.h"

#include "engine/core/pool_memory.h"
#include "uefi/protocol/graphics_output.h"

namespace {

// Decodes a BMP in two passes. ParseBmpHeader checks the fixed fields and fills a BmpLayout whose
// offsets and row sizes are proven to lie inside the file; ConvertBmpRows then walks the rows
// relying on those checks, so it must not run on a layout that failed. Palette indices come from
// pixel data and are therefore checked one by one during the conversion. ConvertBmpToBlt adds the
// buffer handling around both passes.
constexpr UINTN kBmpFileHeaderSize = 14;
constexpr UINT32 kBmpMinInfoHeaderSize = 40;

// Valid only after ParseBmpHeader succeeds. Palette points into the file image, so the layout must
// not outlive it.
struct BmpLayout {
  UINT32 Width;
  UINT32 Height;
  UINT16 BitsPerPixel;
  UINT64 DataOffset;
  // Bytes from one file row to the next, padding included.
  UINT64 RowBytes;
  const UINT8* Palette;
  UINT32 PaletteEntries;
};

UINT16 ReadLe16(const UINT8* Bytes) { return (UINT16)(Bytes[0] | (Bytes[1] << 8)); }

UINT32 ReadLe32(const UINT8* Bytes) {
  // The casts come before the shifts because a byte of 0x80 or more shifted by 24 would overflow a
  // signed int.
  return (UINT32)Bytes[0] | ((UINT32)Bytes[1] << 8) | ((UINT32)Bytes[2] << 16) |
         ((UINT32)Bytes[3] << 24);
}

BOOLEAN IsSupportedDepth(UINT16 Bits) {
  return Bits == 1 || Bits == 4 || Bits == 8 || Bits == 24 || Bits == 32;
}

// The palette: colours used, or every index of the depth when that is 0,
// cut to the entries that lie between the information header and the pixel
// data (or the end of the file when the pixel data comes first).
VOID ParseBmpPalette(const UINT8* Image, UINTN Size, UINT64 HeaderSize, BmpLayout* Layout) {
  Layout->Palette = nullptr;
  Layout->PaletteEntries = 0;
  if (Layout->BitsPerPixel > 8) {
    return;
  }
  UINT32 Limit = 1U << Layout->BitsPerPixel;
  UINT32 Entries = ReadLe32(Image + 46);
  if (Entries == 0 || Entries > Limit) {
    Entries = Limit;
  }
  UINT64 Offset = kBmpFileHeaderSize + HeaderSize;  // inside the file
  // End is never below Offset, as the caller has checked both against Size. With a 40-byte header
  // and pixel data at 62, (62 - 54) / 4 leaves 2 entries, whatever the header asks for.
  UINT64 End = Layout->DataOffset >= Offset ? Layout->DataOffset : Size;
  UINT64 Room = (End - Offset) / 4;
  Layout->Palette = Image + Offset;
  Layout->PaletteEntries = Room < Entries ? (UINT32)Room : Entries;
}

EFI_STATUS ParseBmpHeader(const UINT8* Image, UINTN Size, BmpLayout* Layout) {
  // The size test comes first: the fixed fields read below all lie within these 54 bytes.
  if (Size < kBmpFileHeaderSize + kBmpMinInfoHeaderSize || Image[0] != 'B' || Image[1] != 'M') {
    return EFI_UNSUPPORTED;
  }
  UINT64 HeaderSize = ReadLe32(Image + 14);
  // HeaderSize is 64 bits wide, so a huge value cannot wrap the sum. Offset 30 holds the
  // compression method, where 0 means none.
  if (HeaderSize < kBmpMinInfoHeaderSize || kBmpFileHeaderSize + HeaderSize > Size ||
      ReadLe32(Image + 30) != 0) {
    return EFI_UNSUPPORTED;
  }
  Layout->Width = ReadLe32(Image + 18);
  Layout->Height = ReadLe32(Image + 22);  // unsigned: top-down files exceed the limit
  Layout->BitsPerPixel = ReadLe16(Image + 28);
  if (!IsSupportedDepth(Layout->BitsPerPixel) || Layout->Width == 0 || Layout->Height == 0) {
    return EFI_UNSUPPORTED;
  }
  // 0x8000 by 0x8000 is exactly the limit and is refused. The limit also keeps the output below 4
  // GiB, so its byte count fits 32 bits.
  if ((UINT64)Layout->Width * Layout->Height >= kPostImageMaxPixels) {
    return EFI_UNSUPPORTED;
  }
  // Rows are padded to 4 bytes: 37 pixels of 24 bits are 888 bits, which gives 112 bytes for 111
  // bytes of pixels.
  Layout->RowBytes = ((UINT64)Layout->Width * Layout->BitsPerPixel + 31) / 32 * 4;
  Layout->DataOffset = ReadLe32(Image + 10);
  if (Layout->DataOffset + Layout->RowBytes * Layout->Height > Size) {
    return EFI_UNSUPPORTED;
  }
  // Must follow the range check, because the palette's end is taken from DataOffset.
  ParseBmpPalette(Image, Size, HeaderSize, Layout);
  return EFI_SUCCESS;
}

BOOLEAN WritePaletteEntry(const BmpLayout& Layout, UINT32 Index, EFI_GRAPHICS_OUTPUT_BLT_PIXEL* Pixel) {
  if (Index >= Layout.PaletteEntries) {
    return FALSE;
  }
  const UINT8* Entry = Layout.Palette + (UINTN)Index * 4;
  Pixel->Blue = Entry[0];
  Pixel->Green = Entry[1];
  Pixel->Red = Entry[2];
  return TRUE;
}

// One file row into one output row; false on a palette index past the
// palette.
BOOLEAN ConvertBmpRow(const BmpLayout& Layout, const UINT8* Row, EFI_GRAPHICS_OUTPUT_BLT_PIXEL* Out) {
  for (UINT32 X = 0; X < Layout.Width; X++) {
    UINT32 Index;
    switch (Layout.BitsPerPixel) {
      case 1:
        // The highest bit is the leftmost pixel: 0xA5 starts 1, 0, 1, 0.
        Index = (Row[X / 8] >> (7 - (X % 8))) & 1;
        break;
      case 4:
        Index = (X % 2 == 0) ? (UINT32)(Row[X / 2] >> 4) : (UINT32)(Row[X / 2] & 0x0F);
        break;
      case 8:
        Index = Row[X];
        break;
      // Only 24 and 32 bits get here, with steps of 3 and 4 bytes. The continue belongs to the
      // pixel loop and skips the palette lookup.
      default: {
        const UINT8* Source = Row + (UINTN)X * (Layout.BitsPerPixel / 8);
        Out[X].Blue = Source[0];
        Out[X].Green = Source[1];
        Out[X].Red = Source[2];
        continue;
      }
    }
    if (!WritePaletteEntry(Layout, Index, &Out[X])) {
      return FALSE;
    }
  }
  return TRUE;
}

EFI_STATUS ConvertBmpRows(const UINT8* Image, const BmpLayout& Layout, EFI_GRAPHICS_OUTPUT_BLT_PIXEL* Blt) {
  for (UINT64 FileRow = 0; FileRow < Layout.Height; FileRow++) {
    const UINT8* Row = Image + Layout.DataOffset + FileRow * Layout.RowBytes;
    // With Height 2, file row 0 goes to output row 1 and file row 1 to output row 0.
    EFI_GRAPHICS_OUTPUT_BLT_PIXEL* Out = Blt + (Layout.Height - 1 - FileRow) * Layout.Width;
    if (!ConvertBmpRow(Layout, Row, Out)) {
      return EFI_UNSUPPORTED;
    }
  }
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS ConvertBmpToBlt(const VOID* BmpImage, UINTN BmpImageSize, VOID** GopBlt,
                           UINTN* GopBltSize, UINTN* PixelHeight, UINTN* PixelWidth) {
  if (BmpImage == nullptr || GopBlt == nullptr || GopBltSize == nullptr || PixelHeight == nullptr ||
      PixelWidth == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  const UINT8* Image = static_cast<const UINT8*>(BmpImage);
  BmpLayout Layout;
  EFI_STATUS Status = ParseBmpHeader(Image, BmpImageSize, &Layout);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  UINTN Needed = (UINTN)((UINT64)Layout.Width * Layout.Height * sizeof(EFI_GRAPHICS_OUTPUT_BLT_PIXEL));
  VOID* Buffer = *GopBlt;
  BOOLEAN Allocated = FALSE;
  if (Buffer == nullptr) {
    Buffer = PoolAllocZeroed(Needed);
    if (Buffer == nullptr) {
      return EFI_OUT_OF_RESOURCES;
    }
    Allocated = TRUE;
  } else if (*GopBltSize < Needed) {
    *GopBltSize = Needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  Status = ConvertBmpRows(Image, Layout, static_cast<EFI_GRAPHICS_OUTPUT_BLT_PIXEL*>(Buffer));
  if (EFI_ERROR(Status)) {
    // A caller's buffer is never freed here, though it may already hold some converted rows.
    if (Allocated) {
      PoolFree(Buffer);
    }
    return Status;
  }
  // Set only on success, so a caller who passed null still has null after a failure. For a given
  // buffer *GopBltSize keeps the caller's size.
  if (Allocated) {
    *GopBlt = Buffer;
    *GopBltSize = Needed;
  }
  *PixelHeight = Layout.Height;
  *PixelWidth = Layout.Width;
  return EFI_SUCCESS;
}
