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

// Decodes one block into Block (natural order): DC difference added to
// *Predictor, AC coefficients, dequantization by Quant (zigzag order), the
// inverse DCT on rows then columns, plus 128 when LevelShift is set.
// EFI_UNSUPPORTED when a code does not decode, the data ends, or a run goes
// past coefficient 63.
EFI_STATUS JpegDecodeBlock(JpegDecoderState* State, const JpegHuffmanList* DcList,
                           const JpegHuffmanList* AcList, INT16* Block, INT32* Predictor,
                           const UINT8* Quant, BOOLEAN LevelShift);
