// MCU decoding, colour conversion with chroma upsampling by repetition, the
// MCU walk with restart intervals and the pixel writers.
#include "engine/post/jpeg_scan.h"

#include "engine/post/jpeg_huffman.h"
#include "engine/post/jpeg_idct.h"

namespace {

constexpr UINTN kLuma = 0;
constexpr UINTN kCb = 4;  // block index of Cb in State->Blocks
constexpr UINTN kCr = 5;

UINTN McuSize(JpegSampling Sampling) { return Sampling == JpegSampling::Yuv420 ? 16 : 8; }

UINTN BlocksPerMcu(JpegSampling Sampling) {
  switch (Sampling) {
    case JpegSampling::Gray:
      return 1;
    case JpegSampling::Yuv444:
      return 3;
    case JpegSampling::Yuv420:
      return 6;
    default:
      return 0;
  }
}

EFI_STATUS DecodeComponentBlock(JpegDecoderState* State, UINTN Component, INT16* Block) {
  const JpegComponent& Info = State->Components[Component];
  return JpegDecodeBlock(State, &State->DcTables[Info.DcTableId], &State->AcTables[Info.AcTableId],
                         Block, &State->Predictors[Component], State->Quant[Info.QuantId].Values,
                         Component == 0);
}

VOID ConvertFullBlock(JpegDecoderState* State, BOOLEAN Gray) {
  for (UINTN Index = 0; Index < 64; Index++) {
    INT32 Cb = Gray ? 0 : State->Blocks[kCb][Index];
    INT32 Cr = Gray ? 0 : State->Blocks[kCr][Index];
    State->Rgb[0][Index] = JpegYCbCrToRgb(State->Blocks[kLuma][Index], Cb, Cr);
  }
}

// Y block Quarter (0 top-left ... 3 bottom-right) of a 4:2:0 MCU takes its
// chroma from the matching quarter of the chroma blocks.
VOID ConvertQuarterBlock(JpegDecoderState* State, UINTN Quarter) {
  UINTN RowBase = (Quarter >= 2) ? 4 : 0;
  UINTN ColumnBase = (Quarter & 1) ? 4 : 0;
  for (UINTN Row = 0; Row < 8; Row++) {
    for (UINTN Column = 0; Column < 8; Column++) {
      UINTN Chroma = (Row / 2 + RowBase) * 8 + Column / 2 + ColumnBase;
      State->Rgb[Quarter][Row * 8 + Column] = JpegYCbCrToRgb(
          State->Blocks[Quarter][Row * 8 + Column], State->Blocks[kCb][Chroma], State->Blocks[kCr][Chroma]);
    }
  }
}

UINTN McuCount(UINTN Width, UINTN Height, JpegSampling Sampling, UINTN* PerRow) {
  UINTN Size = McuSize(Sampling);
  *PerRow = (Width + Size - 1) / Size;
  return *PerRow * ((Height + Size - 1) / Size);
}

}  // namespace

JpegSampling JpegFrameSampling(const JpegDecoderState* State) {
  if (State->ComponentCount == 1) {
    return JpegSampling::Gray;
  }
  if (State->ComponentCount != 3 || State->Components[1].Sampling != 0x11 ||
      State->Components[2].Sampling != 0x11) {
    return JpegSampling::None;
  }
  switch (State->Components[0].Sampling) {
    case 0x11:
      return JpegSampling::Yuv444;
    case 0x22:
      return JpegSampling::Yuv420;
    default:
      return JpegSampling::None;
  }
}

BOOLEAN JpegScanCanHoldBlocks(const JpegDecoderState* State) {
  JpegSampling Sampling = JpegFrameSampling(State);
  UINTN PerRow = 0;
  UINT64 Blocks = (UINT64)McuCount(State->Width, State->Height, Sampling, &PerRow) * BlocksPerMcu(Sampling);
  UINT64 Bytes = State->ImageSize > State->ScanStart ? State->ImageSize - State->ScanStart : 0;
  return Bytes * 4 >= Blocks;
}

VOID JpegWriteBlock(JpegDecoderState* State, UINTN X, UINTN Y, const UINT32* Rgb) {
  for (UINTN Row = 0; Row < 8 && Y + Row < State->RowCount; Row++) {
    for (UINTN Column = 0; Column < 8 && X + Column < State->RowWidth; Column++) {
      UINT32 Pixel = Rgb[Row * 8 + Column];
      UINTN Index = (Y + Row) * State->RowWidth + X + Column;
      if (State->Format == JpegPixelFormat::Blt32) {
        UINT8* Out = State->Output + Index * 4;
        Out[0] = (UINT8)Pixel;
        Out[1] = (UINT8)(Pixel >> 8);
        Out[2] = (UINT8)(Pixel >> 16);
      } else {
        UINT8* Out = State->Output + Index * 3;
        Out[0] = (UINT8)(Pixel >> 16);
        Out[1] = (UINT8)(Pixel >> 8);
        Out[2] = (UINT8)Pixel;
      }
    }
  }
}

EFI_STATUS JpegDecodeMcu(JpegDecoderState* State, JpegSampling Sampling) {
  EFI_STATUS Status = EFI_SUCCESS;
  if (Sampling == JpegSampling::Gray) {
    Status = DecodeComponentBlock(State, 0, State->Blocks[kLuma]);
    if (!EFI_ERROR(Status)) {
      ConvertFullBlock(State, TRUE);
    }
    return Status;
  }
  UINTN LumaBlocks = Sampling == JpegSampling::Yuv420 ? 4 : 1;
  for (UINTN Index = 0; Index < LumaBlocks && !EFI_ERROR(Status); Index++) {
    Status = DecodeComponentBlock(State, 0, State->Blocks[Index]);
  }
  if (!EFI_ERROR(Status)) {
    Status = DecodeComponentBlock(State, 1, State->Blocks[kCb]);
  }
  if (!EFI_ERROR(Status)) {
    Status = DecodeComponentBlock(State, 2, State->Blocks[kCr]);
  }
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (Sampling == JpegSampling::Yuv444) {
    ConvertFullBlock(State, FALSE);
  } else {
    for (UINTN Quarter = 0; Quarter < 4; Quarter++) {
      ConvertQuarterBlock(State, Quarter);
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS JpegDecodeScan(JpegDecoderState* State, UINTN Width, UINTN Height, JpegSampling Sampling) {
  if (BlocksPerMcu(Sampling) == 0) {
    return EFI_SUCCESS;
  }
  UINTN Size = McuSize(Sampling);
  UINTN PerRow = 0;
  UINTN Count = McuCount(Width, Height, Sampling, &PerRow);
  for (UINTN Mcu = 0; Mcu < Count; Mcu++) {
    if (State->RestartInterval != 0 && Mcu != 0 && Mcu % State->RestartInterval == 0) {
      EFI_STATUS Status = JpegRestart(State);
      if (EFI_ERROR(Status)) {
        return Status;
      }
    }
    EFI_STATUS Status = JpegDecodeMcu(State, Sampling);
    if (EFI_ERROR(Status)) {
      return Status;
    }
    UINTN X = (Mcu % PerRow) * Size;
    UINTN Y = (Mcu / PerRow) * Size;
    JpegWriteBlock(State, X, Y, State->Rgb[0]);
    if (Sampling == JpegSampling::Yuv420) {
      JpegWriteBlock(State, X + 8, Y, State->Rgb[1]);
      JpegWriteBlock(State, X, Y + 8, State->Rgb[2]);
      JpegWriteBlock(State, X + 8, Y + 8, State->Rgb[3]);
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS JpegDecodeImage(JpegDecoderState* State, VOID* Output, UINTN RowWidth, UINTN RowCount,
                           JpegPixelFormat Format) {
  if (State == nullptr || Output == nullptr || RowWidth < State->Width || RowCount < State->Height) {
    return EFI_INVALID_PARAMETER;
  }
  JpegResetBitReader(State);
  State->Output = static_cast<UINT8*>(Output);
  State->RowWidth = RowWidth;
  State->RowCount = RowCount;
  State->Format = Format;
  return JpegDecodeScan(State, State->Width, State->Height, JpegFrameSampling(State));
}
