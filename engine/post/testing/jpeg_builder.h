// Host helpers of the JPEG decoder tests: building small JPEG files segment
// by segment, and taking real files apart into segments to rewrite them.
// Header only: every .cpp under engine/ is driver code.
#pragma once

#include <cstdint>
#include <vector>

namespace decoder_testdata {

using Bytes = std::vector<uint8_t>;

// A marker segment: 0xFF, Marker, the big-endian length, Payload.
inline Bytes JpegSegment(uint8_t Marker, const Bytes& Payload) {
  size_t Length = Payload.size() + 2;
  Bytes Out = {0xFF, Marker, (uint8_t)(Length >> 8), (uint8_t)Length};
  Out.insert(Out.end(), Payload.begin(), Payload.end());
  return Out;
}

// A DHT table: class and id byte, 16 counts, the symbols.
inline Bytes HuffmanTable(uint8_t ClassAndId, const std::vector<uint8_t>& Counts, const Bytes& Symbols) {
  Bytes Out = {ClassAndId};
  for (size_t Index = 0; Index < 16; Index++) {
    Out.push_back(Index < Counts.size() ? Counts[Index] : 0);
  }
  Out.insert(Out.end(), Symbols.begin(), Symbols.end());
  return Out;
}

// A DQT table of 8-bit precision with every entry Value.
inline Bytes FlatQuantTable(uint8_t Id, uint8_t Value) {
  Bytes Out = {Id};
  Out.insert(Out.end(), 64, Value);
  return Out;
}

inline Bytes FrameHeader(uint16_t Width, uint16_t Height, const std::vector<Bytes>& Components) {
  Bytes Out = {8, (uint8_t)(Height >> 8), (uint8_t)Height, (uint8_t)(Width >> 8), (uint8_t)Width,
               (uint8_t)Components.size()};
  for (const Bytes& C : Components) {
    Out.insert(Out.end(), C.begin(), C.end());  // id, sampling, quantization table
  }
  return Out;
}

inline Bytes ScanHeader(const std::vector<Bytes>& Components) {
  Bytes Out = {(uint8_t)Components.size()};
  for (const Bytes& C : Components) {
    Out.insert(Out.end(), C.begin(), C.end());  // id, DC and AC table ids
  }
  Out.insert(Out.end(), {0, 63, 0});
  return Out;
}

// A grey 8x8-per-block file: one quantization table of Quant, DC table 0
// and AC table 0 as given, the scan and Data, then EOI.
inline Bytes GrayJpeg(uint16_t Width, uint16_t Height, const Bytes& DcTable, const Bytes& AcTable,
                      const Bytes& Data, uint8_t Quant = 1, uint16_t RestartInterval = 0) {
  Bytes Out = {0xFF, 0xD8};
  auto Add = [&Out](const Bytes& Part) { Out.insert(Out.end(), Part.begin(), Part.end()); };
  Add(JpegSegment(0xDB, FlatQuantTable(0, Quant)));
  Add(JpegSegment(0xC0, FrameHeader(Width, Height, {{1, 0x11, 0}})));
  Bytes Tables = DcTable;
  Tables.insert(Tables.end(), AcTable.begin(), AcTable.end());
  Add(JpegSegment(0xC4, Tables));
  if (RestartInterval != 0) {
    Add(JpegSegment(0xDD, {(uint8_t)(RestartInterval >> 8), (uint8_t)RestartInterval}));
  }
  Add(JpegSegment(0xDA, ScanHeader({{1, 0x00}})));
  Add(Data);
  Add({0xFF, 0xD9});
  return Out;
}

// One segment of a real file; Offset is that of its 0xFF. The scan data
// belongs to the SOS segment's Data.
struct JpegPart {
  uint8_t Marker = 0;
  Bytes Payload;  // after the length field
  Bytes Data;     // SOS only: the entropy-coded data up to EOI
};

// Splits a file written by cjpeg (SOI, segments, one scan, EOI) into its
// segments; empty when it is not of that form.
inline std::vector<JpegPart> SplitJpeg(const Bytes& File) {
  std::vector<JpegPart> Parts;
  if (File.size() < 4 || File[0] != 0xFF || File[1] != 0xD8) {
    return {};
  }
  size_t Position = 2;
  while (Position + 4 <= File.size() && File[Position] == 0xFF) {
    JpegPart Part;
    Part.Marker = File[Position + 1];
    size_t Length = ((size_t)File[Position + 2] << 8) | File[Position + 3];
    if (Length < 2 || Position + 2 + Length > File.size()) {
      return {};
    }
    Part.Payload.assign(File.begin() + (long)Position + 4, File.begin() + (long)(Position + 2 + Length));
    Position += 2 + Length;
    if (Part.Marker == 0xDA) {
      if (File.size() < Position + 2) {
        return {};
      }
      Part.Data.assign(File.begin() + (long)Position, File.end() - 2);  // up to EOI
      Parts.push_back(Part);
      return Parts;
    }
    Parts.push_back(Part);
  }
  return {};
}

inline Bytes JoinJpeg(const std::vector<JpegPart>& Parts) {
  Bytes Out = {0xFF, 0xD8};
  for (const JpegPart& Part : Parts) {
    Bytes Segment = JpegSegment(Part.Marker, Part.Payload);
    Out.insert(Out.end(), Segment.begin(), Segment.end());
    Out.insert(Out.end(), Part.Data.begin(), Part.Data.end());
  }
  Out.insert(Out.end(), {0xFF, 0xD9});
  return Out;
}

}  // namespace decoder_testdata
