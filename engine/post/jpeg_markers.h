// The marker walk of a baseline JPEG file: frame, quantization, Huffman,
// restart-interval and scan segments read into the decoder state, each
// checked against the file size.
#pragma once

#include "engine/post/jpeg_decoder_state.h"

// Walks the segments of Image (Size bytes) from the start-of-image marker to
// the start of scan and fills State with the frame, the tables, the restart
// interval and the start of the entropy-coded data, then AssignJpegTables.
// TRUE on success; FALSE for anything but a baseline frame of one or three
// 8-bit components with its tables, or a segment outside the file. State is
// cleared first.
BOOLEAN ParseJpegMarkers(JpegDecoderState* State, const UINT8* Image, UINTN Size);

// Checks that every table the frame and the scan select for a component is
// defined. TRUE when all are.
BOOLEAN AssignJpegTables(JpegDecoderState* State);

// Builds the canonical code list of the DHT table at Table (its class and id
// byte, 16 counts, the symbols) within Available bytes. TRUE with the bytes
// the table takes in *Consumed; FALSE when it does not fit, holds more than
// 256 symbols or its counts ask for more codes than a length has.
BOOLEAN BuildHuffmanTable(JpegHuffmanList* List, const UINT8* Table, UINTN Available,
                          UINTN* Consumed);
