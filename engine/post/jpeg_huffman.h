// The entropy decoder of a baseline JPEG scan: the bit reader over the
// entropy-coded data (byte stuffing, restart markers), Huffman symbols and
// one 8x8 block from its codes to samples.
#pragma once

#include "engine/post/jpeg_decoder_state.h"

// Starts the bit reader at the entropy-coded data with an empty bit buffer,
// clears the DC predictors and expects RST0 as the first restart marker.
VOID JpegResetBitReader(JpegDecoderState* State);

// The next bit, most significant first. A stuffed 0xFF 0x00 is the data
// byte 0xFF. Bytes are loaded ahead into State->BitBuffer, never past a
// marker or the end of the file; a bit asked for past those sets
// State->Failed and gives 0.
UINT32 JpegReadBit(JpegDecoderState* State);

// Decodes one Huffman code with List and the Symbol & 0x0F extra bits after
// it: *Value is the signed value those bits stand for. FALSE when no code of
// up to 16 bits matches (16 bits are then taken) or the data ends.
BOOLEAN JpegDecodeSymbol(JpegDecoderState* State, const JpegHuffmanList* List, INT32* Value,
                         UINT8* Symbol);

// At the end of a restart interval: drops the fill bits left of the last
// byte, reads the expected RSTn marker (after any fill bytes 0xFF) and
// resets the DC predictors. EFI_UNSUPPORTED when a whole byte of data is
// left or the marker is not there.
EFI_STATUS JpegRestart(JpegDecoderState* State);

// Fills State->DcLookup and State->AcLookup from the code lists of the
// tables the marker walk defined (before the scan is decoded).
VOID JpegBuildSymbolLookups(JpegDecoderState* State);

// Decodes the next block of Component (0 to 2) into Block (natural order):
// DC difference added to its predictor, AC coefficients dequantized by the
// component's table (zigzag order) as they come, the inverse DCT on rows
// then columns, plus 128 for the luma component. Codes are decoded as
// JpegDecodeSymbol decodes them, the short ones through the lookups of
// JpegBuildSymbolLookups. EFI_UNSUPPORTED when a code does not decode, the
// data ends, or a run goes past coefficient 63.
EFI_STATUS JpegDecodeBlock(JpegDecoderState* State, UINTN Component, INT16* Block);
