// Section stream parsing: search by type and instance through every kind of
// encapsulation, and refusal of malformed streams.
#include "emu/fv/image/section_tree.h"

#include <gtest/gtest.h>

#include "emu/fv/image/fv_test_fixture.h"

namespace emu {
namespace {

using namespace testfv;

// The body begins after the common header only, so type-specific fields would be part of the text.
// s must not be null.
std::string BodyText(const SectionRef* s) { return std::string(s->Body(), s->Body() + s->BodySize()); }

// It differs from the LZMA GUID, so the attributes alone decide whether the parser looks inside.
const EFI_GUID kUnknownGuid = MakeGuid(0x77);

// UI, freeform A, unknown GUID-defined {RAW r1, LZMA {freeform B, RAW r2}},
// uncompressed compression {RAW r3}, required unknown GUID-defined {RAW hidden}.
Bytes NestedStream() {
  // A parse lists ten sections: five at the top, two in the first GUID-defined section, two in the
  // LZMA section and one in the compression section. The hidden RAW is not among them.
  return Stream({
      Section(EFI_SECTION_USER_INTERFACE, Bytes{'u', 0, 'i', 0, 0, 0}),
      Freeform(MakeGuid(0xA), Text("alpha")),
      GuidDefined(kUnknownGuid, 0,
                  Stream({Section(EFI_SECTION_RAW, Text("r1")),
                          Lzma(Stream({Freeform(MakeGuid(0xB), Text("beta")), Section(EFI_SECTION_RAW, Text("r2"))}))})),
      Compression(EFI_NOT_COMPRESSED, Stream({Section(EFI_SECTION_RAW, Text("r3"))})),
      GuidDefined(kUnknownGuid, EFI_GUIDED_SECTION_PROCESSING_REQUIRED, Stream({Section(EFI_SECTION_RAW, Text("hid"))})),
  });
}

TEST(SectionTree, FindsSectionsByTypeAndInstanceAcrossEncapsulations) {
  Bytes data = NestedStream();
  SectionTree tree;
  std::string error;
  ASSERT_EQ(tree.Parse(data.data(), data.size(), &error), EFI_SUCCESS) << error;

  // BodyText reads through the pointer, so a missing section has to end the test here.
  ASSERT_NE(tree.Find(EFI_SECTION_RAW, 0), nullptr);
  EXPECT_EQ(BodyText(tree.Find(EFI_SECTION_RAW, 0)), "r1");
  EXPECT_EQ(BodyText(tree.Find(EFI_SECTION_RAW, 1)), "r2");  // inside LZMA inside GUID-defined
  // The file's own stream is depth 0, the unknown GUID-defined section's stream 1 and the LZMA
  // section's stream 2.
  EXPECT_EQ(tree.Find(EFI_SECTION_RAW, 1)->Depth, 2u);
  EXPECT_EQ(BodyText(tree.Find(EFI_SECTION_RAW, 2)), "r3");
  EXPECT_EQ(tree.Find(EFI_SECTION_RAW, 3), nullptr);  // the required unknown GUID-defined stays closed

  // The second freeform section is not the first section of anything; its
  // body starts with the subtype GUID.
  const SectionRef* beta = tree.Find(EFI_SECTION_FREEFORM_SUBTYPE_GUID, 1);
  ASSERT_NE(beta, nullptr);
  EFI_GUID subtype;
  // HeaderSize covers just the common header, so the 16 GUID bytes are still in the body and the
  // text starts after them.
  memcpy(&subtype, beta->Body(), 16);
  EXPECT_EQ(subtype, MakeGuid(0xB));
  EXPECT_EQ(std::string(beta->Body() + 16, beta->Body() + beta->BodySize()), "beta");

  // Instances count from 0, so finding number 2 but not number 3 means exactly three. The closed
  // section is still listed itself.
  EXPECT_NE(tree.Find(EFI_SECTION_GUID_DEFINED, 2), nullptr);  // unknown, LZMA, required unknown
  EXPECT_EQ(tree.Find(EFI_SECTION_GUID_DEFINED, 3), nullptr);
  // Search order: preorder, so ALL walks every section once.
  std::vector<EFI_SECTION_TYPE> order;
  // The loop ends at the first null, one past the last section.
  for (size_t i = 0; tree.Find(EFI_SECTION_ALL, i); i++) order.push_back(tree.Find(EFI_SECTION_ALL, i)->Type);
  std::vector<EFI_SECTION_TYPE> expected = {
      EFI_SECTION_USER_INTERFACE, EFI_SECTION_FREEFORM_SUBTYPE_GUID, EFI_SECTION_GUID_DEFINED, EFI_SECTION_RAW,
      EFI_SECTION_GUID_DEFINED,   EFI_SECTION_FREEFORM_SUBTYPE_GUID, EFI_SECTION_RAW,          EFI_SECTION_COMPRESSION,
      EFI_SECTION_RAW,            EFI_SECTION_GUID_DEFINED};
  EXPECT_EQ(order, expected);
}

TEST(SectionTree, ReadsLargeSectionHeaders) {
  // The small section takes 9 bytes, so the large one starts at 12. Its 18 bytes would fit a
  // 24-bit size, which shows that the marker, not the length, selects the 8-byte header.
  Bytes data = Stream({Section(EFI_SECTION_RAW, Text("small")), Section(EFI_SECTION_PE32, Text("large-form"), true)});
  SectionTree tree;
  std::string error;
  ASSERT_EQ(tree.Parse(data.data(), data.size(), &error), EFI_SUCCESS) << error;
  const SectionRef* pe = tree.Find(EFI_SECTION_PE32, 0);
  ASSERT_NE(pe, nullptr);
  EXPECT_EQ(pe->HeaderSize, 8u);
  EXPECT_EQ(BodyText(pe), "large-form");
}

TEST(SectionTree, LeavesStandardCompressionClosed) {
  Bytes data = Stream({Compression(EFI_STANDARD_COMPRESSION, Text("not really compressed data"))});
  SectionTree tree;
  std::string error;
  ASSERT_EQ(tree.Parse(data.data(), data.size(), &error), EFI_SUCCESS) << error;
  EXPECT_NE(tree.Find(EFI_SECTION_COMPRESSION, 0), nullptr);
  // Had the section been opened, its text would have been read as section headers. A count of one
  // shows that nothing below it was recorded.
  EXPECT_EQ(tree.Sections().size(), 1u);
}

// Each wrap adds a 4-byte header and one level, so the RAW section ends up at a depth equal to
// levels; 0 returns it bare.
Bytes Nest(unsigned levels) {
  Bytes s = Section(EFI_SECTION_RAW, Text("core"));
  for (unsigned i = 0; i < levels; i++) s = Section(EFI_SECTION_DISPOSABLE, s);
  return s;
}

// Message is only a part of the expected text, because the parser puts the section offsets in
// front of it.
struct BadStream {
  const char* Name;
  Bytes Data;
  EFI_STATUS Status;
  const char* Message;
};

std::vector<BadStream> BadStreams() {
  Bytes pastEnd = Section(EFI_SECTION_RAW, Text("abcd"));
  // The section is really 8 bytes long and now claims 40.
  PutLe(pastEnd, 0, 40, 3);
  // 4 header bytes and 10 of text make 14, below the 24 that a GUID-defined section needs.
  Bytes shortGuided = Section(EFI_SECTION_GUID_DEFINED, Text("0123456789"));
  Bytes badOffset = GuidDefined(kUnknownGuid, 0, Text("data"));
  // The data offset field follows the 4-byte header and the GUID, at 20. The whole section is 28
  // bytes, so 200 points past it.
  PutLe(badOffset, 20, 200, 2);
  Bytes compressionTooLong = Compression(EFI_NOT_COMPRESSED, Text("xy"));
  // The uncompressed length sits right after the common header. Two bytes of data follow the
  // fields, but 50 are claimed.
  PutLe(compressionTooLong, 4, 50, 4);
  Bytes lzma = Lzma(Stream({Section(EFI_SECTION_RAW, Bytes(4000, 'z'))}));
  Bytes truncated(lzma.begin(), lzma.end() - 6);
  // The section's own size is lowered to match the cut. Otherwise the container check would refuse
  // it first and the LZMA decoder would never see the short stream.
  PutLe(truncated, 0, truncated.size(), 3);
  Bytes huge = lzma;
  // The LZMA data begins at 24, after the GUID-defined header. The size written is 1 TiB, far
  // above the limit, so the decoder refuses it before it allocates.
  PutLe(huge, 24 + 5, 1ull << 40, 8);  // declared size after the 5 property bytes
  Bytes garbage = GuidDefined(gLzmaCustomDecompressGuid, EFI_GUIDED_SECTION_PROCESSING_REQUIRED,
                              Bytes{0x5D, 0, 0, 0x40, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  Bytes badProps = lzma;
  badProps[24] = 0xFF;  // lc/lp/pb out of range
  Bytes inner = Section(EFI_SECTION_RAW, Text("in"));
  // Only the inner size is zeroed and the section wrapped around it stays valid, so the error has
  // to travel up from the nested stream.
  PutLe(inner, 0, 0, 3);
  // In the first case a good 6-byte section comes before the bad header at offset 8, so something
  // has been recorded when parsing fails. The large header case has 5 bytes, enough for the common
  // header but not for the extended one.
  return {
      {"zero-length section", Stream({Section(EFI_SECTION_RAW, Text("ok")), Bytes{0, 0, 0, EFI_SECTION_RAW}}),
       EFI_VOLUME_CORRUPTED, "zero-length"},
      {"section length past the container", pastEnd, EFI_VOLUME_CORRUPTED, "past its container"},
      {"large header cut short", Bytes{0xFF, 0xFF, 0xFF, EFI_SECTION_RAW, 0x10}, EFI_VOLUME_CORRUPTED, "large"},
      {"guid-defined shorter than its header", shortGuided, EFI_VOLUME_CORRUPTED, "shorter than its header"},
      {"guid-defined data offset past the section", badOffset, EFI_VOLUME_CORRUPTED, "data offset"},
      {"uncompressed length past the section", compressionTooLong, EFI_VOLUME_CORRUPTED, "uncompressed length"},
      {"unknown compression type", Compression(7, Text("xy")), EFI_VOLUME_CORRUPTED, "compression type"},
      {"lzma stream truncated", truncated, EFI_VOLUME_CORRUPTED, "LZMA"},
      {"lzma declared size huge", huge, EFI_OUT_OF_RESOURCES, "above the limit"},
      {"lzma stream garbage", garbage, EFI_VOLUME_CORRUPTED, "LZMA"},
      {"lzma properties invalid", badProps, EFI_VOLUME_CORRUPTED, "properties"},
      {"zero-length section inside an encapsulation", Section(EFI_SECTION_DISPOSABLE, inner), EFI_VOLUME_CORRUPTED,
       "zero-length"},
      {"nesting too deep", Nest(SectionTree::kMaxDepth + 1), EFI_VOLUME_CORRUPTED, "nested deeper"},
  };
}

TEST(SectionTree, RefusesMalformedStreams) {
  for (const BadStream& c : BadStreams()) {
    SCOPED_TRACE(c.Name);
    SectionTree tree;
    std::string error;
    EXPECT_EQ(tree.Parse(c.Data.data(), c.Data.size(), &error), c.Status);
    EXPECT_NE(error.find(c.Message), std::string::npos) << error;
    // Several cases record sections before they fail, so this checks that Parse throws away
    // partial results.
    EXPECT_TRUE(tree.Sections().empty());
  }
}

TEST(SectionTree, AcceptsNestingUpToTheLimit) {
  // Sixteen wraps put the RAW section at depth 16, the last one accepted. The bad stream with one
  // more wrap is refused, so together they fix the limit from both sides.
  Bytes data = Nest(SectionTree::kMaxDepth);
  SectionTree tree;
  std::string error;
  ASSERT_EQ(tree.Parse(data.data(), data.size(), &error), EFI_SUCCESS) << error;
  EXPECT_EQ(BodyText(tree.Find(EFI_SECTION_RAW, 0)), "core");
}

}  // namespace
}  // namespace emu
