// Tests of the JPEG marker walk on hand-made files: canonical Huffman code
// lists, tables found in any number of segments, the restart interval, and
// frames, tables and scans that are refused.
#include "engine/post/jpeg_markers.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/post/testing/jpeg_builder.h"

namespace {

using decoder_testdata::Bytes;

// Checks the table builder directly, and the marker walk through small grey files made by the
// builder helpers. Parse runs the walk on a tight copy and returns the result with the state for
// inspection. The refusal tests start from a file that is shown to parse and then change one
// marker or one length, so that the change explains the failure.
const Bytes kDcTable = decoder_testdata::HuffmanTable(0x00, {1}, {0});
// The high nibble 1 makes this an AC table, the low nibble puts it in slot 0. Like the DC table it
// holds one code, a single 0 bit for symbol 0.
const Bytes kAcTable = decoder_testdata::HuffmanTable(0x10, {1}, {0});

struct Parsed {
  std::unique_ptr<JpegDecoderState> State = std::make_unique<JpegDecoderState>();
  BOOLEAN Ok = FALSE;
};

// The copy is trimmed so that a read past the end of the file is likely to leave the allocation,
// where AddressSanitizer can see it. Tables and sizes live in State itself and stay readable after
// the copy is freed.
Parsed Parse(const Bytes& File) {
  Parsed Out;
  Bytes Tight(File);
  Tight.shrink_to_fit();
  Out.Ok = ParseJpegMarkers(Out.State.get(), Tight.data(), Tight.size());
  Out.State->Image = nullptr;  // Tight is gone
  return Out;
}

TEST(JpegMarkersTest, BuildsCanonicalCodesInOrderOfLength) {
  // Two codes of length 2, one of 3, two of 4: 00, 01, 100, 1010, 1011.
  Bytes Table = decoder_testdata::HuffmanTable(0x11, {0, 2, 1, 2}, {5, 6, 7, 8, 9});
  JpegHuffmanList List = {};
  UINTN Consumed = 0;
  ASSERT_TRUE(BuildHuffmanTable(&List, Table.data(), Table.size(), &Consumed));
  EXPECT_EQ(Consumed, 17u + 5u);
  // The sixth row is the end entry, whose length 17 is longer than any real code.
  struct {
    UINT16 Length, Code, Symbol;
  } Expected[] = {{2, 0, 5}, {2, 1, 6}, {3, 4, 7}, {4, 10, 8}, {4, 11, 9}, {17, 0, 0}};
  for (size_t Index = 0; Index < 6; Index++) {
    EXPECT_EQ(List.Codes[Index].Length, Expected[Index].Length) << Index;
    EXPECT_EQ(List.Codes[Index].Code, Expected[Index].Code) << Index;
    EXPECT_EQ(List.Codes[Index].Symbol, Expected[Index].Symbol) << Index;
  }
  EXPECT_TRUE(List.Defined);
}

TEST(JpegMarkersTest, RefusesTablesThatDoNotFitOrOverflowTheirLengths) {
  // Available is given apart from the table's size, so a table can be cut short: three symbols
  // need 17 + 3 = 20 bytes and get 19. The 257 symbols fit both the bytes and the 15-bit and
  // 16-bit codes, so only the symbol limit refuses them.
  struct Case {
    const char* Name;
    Bytes Table;
    size_t Available;
  } Cases[] = {
      {"counts cut", Bytes(10, 0), 10},
      {"symbols cut", decoder_testdata::HuffmanTable(0, {0, 3}, {1, 2, 3}), 19},
      {"three 1-bit codes", decoder_testdata::HuffmanTable(0, {3}, {1, 2, 3}), 20},
      {"five 2-bit codes", decoder_testdata::HuffmanTable(0, {0, 5}, {1, 2, 3, 4, 5}), 22},
      {"257 symbols", decoder_testdata::HuffmanTable(0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 2}, Bytes(257, 1)), 17 + 257},
  };
  for (const Case& C : Cases) {
    JpegHuffmanList List = {};
    UINTN Consumed = 0;
    EXPECT_FALSE(BuildHuffmanTable(&List, C.Table.data(), C.Available, &Consumed)) << C.Name;
    // Consumed is written only on success, so it keeps its starting value.
    EXPECT_EQ(Consumed, 0u) << C.Name;
  }
  // A full 16-bit tree of 256 codes fits.
  std::vector<uint8_t> Counts(16, 0);
  // Index 7 stands for length 8. The 255 codes leave 255 as the next code, which doubles to 510 at
  // length 9, and 510 + 1 is within 512.
  Counts[7] = 255;
  Counts[8] = 1;
  Bytes Full = decoder_testdata::HuffmanTable(0, Counts, Bytes(256, 3));
  JpegHuffmanList List = {};
  UINTN Consumed = 0;
  EXPECT_TRUE(BuildHuffmanTable(&List, Full.data(), Full.size(), &Consumed));
  // The largest list still has room for its end entry after 256 codes.
  EXPECT_EQ(List.Codes[256].Length, kJpegCodeListEnd);
}

TEST(JpegMarkersTest, FindsFrameTablesIntervalAndScan) {
  Bytes File = decoder_testdata::GrayJpeg(24, 9, kDcTable, kAcTable, {0x00, 0x00, 0x00}, 5, 7);
  Parsed P = Parse(File);
  ASSERT_TRUE(P.Ok);
  const JpegDecoderState& S = *P.State;
  EXPECT_EQ(S.Width, 24);
  EXPECT_EQ(S.Height, 9);
  EXPECT_EQ(S.ComponentCount, 1);
  EXPECT_EQ(S.RestartInterval, 7);
  // The scan data begins after the scan header: its three bytes and two closing bytes remain.
  EXPECT_EQ(S.ScanStart, File.size() - 2 - 3);
  EXPECT_TRUE(S.Quant[0].Defined);
  EXPECT_FALSE(S.Quant[1].Defined);
  // The last of the 64 values shows that the whole table was copied.
  EXPECT_EQ(S.Quant[0].Values[63], 5);
  EXPECT_TRUE(S.DcTables[0].Defined);
  EXPECT_TRUE(S.AcTables[0].Defined);
  EXPECT_FALSE(S.DcTables[1].Defined);
}

TEST(JpegMarkersTest, ApplicationCommentAndExtensionSegmentsAreSkipped) {
  Bytes File = decoder_testdata::GrayJpeg(8, 8, kDcTable, kAcTable, {0x00});
  Bytes Extra;
  for (uint8_t Marker : {0xE0, 0xE1, 0xEF, 0xFE, 0xF0}) {
    // The payload holds 0xFF 0xD9, the end-of-image marker. The walk passes only if it jumps by
    // the segment length and does not search for markers.
    Bytes Segment = decoder_testdata::JpegSegment(Marker, {1, 2, 0xFF, 0xD9});
    Extra.insert(Extra.end(), Segment.begin(), Segment.end());
  }
  // Offset 2 is just behind the start-of-image marker.
  File.insert(File.begin() + 2, Extra.begin(), Extra.end());
  EXPECT_TRUE(Parse(File).Ok);
}

TEST(JpegMarkersTest, RefusesWhatIsNotABaselineFileItDecodes) {
  Bytes Good = decoder_testdata::GrayJpeg(8, 8, kDcTable, kAcTable, {0x00});
  ASSERT_TRUE(Parse(Good).Ok);
  // Changes the first marker byte equal to From and leaves the segment's length and content alone.
  // Changing it to 0xE5, an application marker, makes the walk skip the segment, which acts as if
  // it were absent.
  auto WithMarker = [&](uint8_t From, uint8_t To) {
    Bytes File = Good;
    for (size_t Index = 2; Index + 1 < File.size(); Index++) {
      if (File[Index] == 0xFF && File[Index + 1] == From) {
        File[Index + 1] = To;
        break;
      }
    }
    return File;
  };
  // The last two cases parse every segment but define their table in another slot (AC slot 1, DC
  // slot 2) than the scan selects, so the refusal comes from AssignJpegTables.
  struct Case {
    const char* Name;
    Bytes File;
  } Cases[] = {
      {"no SOI", Bytes(Good.begin() + 2, Good.end())},
      {"SOI only", {0xFF, 0xD8}},
      {"EOI before the scan", {0xFF, 0xD8, 0xFF, 0xD9}},
      {"progressive frame", WithMarker(0xC0, 0xC2)},
      {"extended frame", WithMarker(0xC0, 0xC1)},
      {"lossless frame", WithMarker(0xC0, 0xC3)},
      {"arithmetic frame", WithMarker(0xC0, 0xC9)},
      {"arithmetic conditioning", WithMarker(0xDB, 0xCC)},
      {"second SOI", WithMarker(0xDB, 0xD8)},
      {"marker 0x00", WithMarker(0xDB, 0x00)},
      {"fill byte before a marker", WithMarker(0xDB, 0xFF)},
      {"undefined marker", WithMarker(0xDB, 0x02)},
      {"no Huffman tables", WithMarker(0xC4, 0xE5)},
      {"no quantization table", WithMarker(0xDB, 0xE5)},
      {"no frame", WithMarker(0xC0, 0xE5)},
      {"no scan", WithMarker(0xDA, 0xE5)},
      {"undefined AC table", decoder_testdata::GrayJpeg(8, 8, kDcTable, decoder_testdata::HuffmanTable(0x11, {1}, {0}), {0})},
      {"undefined DC table", decoder_testdata::GrayJpeg(8, 8, decoder_testdata::HuffmanTable(0x02, {1}, {0}), kAcTable, {0})},
  };
  for (const Case& C : Cases) {
    EXPECT_FALSE(Parse(C.File).Ok) << C.Name;
  }
}

TEST(JpegMarkersTest, SegmentLengthsAreCheckedAgainstTheFile) {
  Bytes Good = decoder_testdata::GrayJpeg(8, 8, kDcTable, kAcTable, {0x00});
  // Every length byte of every segment set to values past the file and
  // below 2: the walk refuses or stays inside (AddressSanitizer watches).
  for (size_t Index = 2; Index + 3 < Good.size(); Index++) {
    // 0xFF followed by 0x00 is a stuffed data byte, not a marker.
    if (Good[Index] != 0xFF || Good[Index + 1] == 0x00) {
      continue;
    }
    // 0 and 1 are below the two bytes the field itself takes, and would wrap when 2 is subtracted.
    // 0x8000 and 0xFFFF reach far past this small file.
    for (UINT16 Length : {0, 1, 0xFFFF, 0x8000}) {
      Bytes File = Good;
      File[Index + 2] = (uint8_t)(Length >> 8);
      File[Index + 3] = (uint8_t)Length;
      EXPECT_FALSE(Parse(File).Ok) << Index << " length " << Length;
    }
  }
}

}  // namespace
