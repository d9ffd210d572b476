// EFI_GRAPHICS_OUTPUT_PROTOCOL: the linear framebuffer of a display, its
// modes and mode information, the BLT pixel and the four BLT operations.
#pragma once

#include "uefi/uefi_base.h"

// Describes a display through numbered modes, a framebuffer and a block-transfer call. A caller
// asks QueryMode about numbers below Mode->MaxMode, activates one with SetMode, then takes the
// geometry from Mode->Info before drawing. A mode change can alter framebuffer address, size and
// row stride, so values read earlier must be fetched again.
inline constexpr EFI_GUID gEfiGraphicsOutputProtocolGuid = {
    0x9042A9DE, 0x23DC, 0x4A38, {0x96, 0xFB, 0x7A, 0xDE, 0xD0, 0x80, 0x51, 0x6A}};

struct EFI_PIXEL_BITMASK {
  UINT32 RedMask;
  UINT32 GreenMask;
  UINT32 BlueMask;
  UINT32 ReservedMask;
};

enum EFI_GRAPHICS_PIXEL_FORMAT : UINT32 {
  PixelRedGreenBlueReserved8BitPerColor,
  PixelBlueGreenRedReserved8BitPerColor,
  PixelBitMask,
  // Modes of this format offer no linear framebuffer; drawing has to go through Blt.
  PixelBltOnly,
  PixelFormatMax
};

struct EFI_GRAPHICS_OUTPUT_MODE_INFORMATION {
  UINT32 Version;
  UINT32 HorizontalResolution;
  UINT32 VerticalResolution;
  EFI_GRAPHICS_PIXEL_FORMAT PixelFormat;
  // Meaningful only when PixelFormat is PixelBitMask; the other formats fix the channel positions
  // themselves.
  EFI_PIXEL_BITMASK PixelInformation;
  // Row stride in pixels, which can exceed HorizontalResolution. Pixel (x, y) has index y *
  // PixelsPerScanLine + x: with a stride of 1376, pixel (2, 1) is index 1378, or byte 5512 at 4
  // bytes per pixel.
  UINT32 PixelsPerScanLine;
};

struct EFI_GRAPHICS_OUTPUT_BLT_PIXEL {
  UINT8 Blue;
  UINT8 Green;
  UINT8 Red;
  UINT8 Reserved;
};

enum EFI_GRAPHICS_OUTPUT_BLT_OPERATION : UINT32 {
  EfiBltVideoFill,
  EfiBltVideoToBltBuffer,
  EfiBltBufferToVideo,
  EfiBltVideoToVideo,
  EfiGraphicsOutputBltOperationMax
};

struct EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE {
  UINT32 MaxMode;
  UINT32 Mode;
  EFI_GRAPHICS_OUTPUT_MODE_INFORMATION* Info;
  UINTN SizeOfInfo;
  EFI_PHYSICAL_ADDRESS FrameBufferBase;
  UINTN FrameBufferSize;
};

struct EFI_GRAPHICS_OUTPUT_PROTOCOL;

// The callee allocates *Info from the pool and the caller frees it.
typedef EFI_STATUS(EFIAPI* EFI_GRAPHICS_OUTPUT_PROTOCOL_QUERY_MODE)(IN EFI_GRAPHICS_OUTPUT_PROTOCOL* This,
                                                                    IN UINT32 ModeNumber, OUT UINTN* SizeOfInfo,
                                                                    OUT EFI_GRAPHICS_OUTPUT_MODE_INFORMATION** Info);
typedef EFI_STATUS(EFIAPI* EFI_GRAPHICS_OUTPUT_PROTOCOL_SET_MODE)(IN EFI_GRAPHICS_OUTPUT_PROTOCOL* This,
                                                                  IN UINT32 ModeNumber);
// Delta is the byte length of a whole BltBuffer row, needed when the rectangle is part of a wider
// buffer: 100 pixels per row give 400. Zero means the rectangle's rows are packed. Video fill
// reads just the first pixel of BltBuffer.
typedef EFI_STATUS(EFIAPI* EFI_GRAPHICS_OUTPUT_PROTOCOL_BLT)(IN EFI_GRAPHICS_OUTPUT_PROTOCOL* This,
                                                             IN OUT EFI_GRAPHICS_OUTPUT_BLT_PIXEL* BltBuffer OPTIONAL,
                                                             IN EFI_GRAPHICS_OUTPUT_BLT_OPERATION BltOperation,
                                                             IN UINTN SourceX, IN UINTN SourceY,
                                                             IN UINTN DestinationX, IN UINTN DestinationY,
                                                             IN UINTN Width, IN UINTN Height,
                                                             IN UINTN Delta OPTIONAL);

struct EFI_GRAPHICS_OUTPUT_PROTOCOL {
  EFI_GRAPHICS_OUTPUT_PROTOCOL_QUERY_MODE QueryMode;
  EFI_GRAPHICS_OUTPUT_PROTOCOL_SET_MODE SetMode;
  EFI_GRAPHICS_OUTPUT_PROTOCOL_BLT Blt;
  EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE* Mode;
};

static_assert(sizeof(EFI_GRAPHICS_OUTPUT_BLT_PIXEL) == 4, "BLT pixel");
// Four 4-byte fields, 16 bytes of masks and the stride make 36.
static_assert(sizeof(EFI_GRAPHICS_OUTPUT_MODE_INFORMATION) == 36, "mode information");
static_assert(offsetof(EFI_GRAPHICS_OUTPUT_MODE_INFORMATION, PixelsPerScanLine) == 32, "mode information order");
static_assert(offsetof(EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE, FrameBufferBase) == 24, "protocol mode order");
static_assert(sizeof(EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE) == 40, "protocol mode size");
static_assert(offsetof(EFI_GRAPHICS_OUTPUT_PROTOCOL, Mode) == 24, "protocol order");
