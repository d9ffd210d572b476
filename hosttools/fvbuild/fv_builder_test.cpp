// Round trips: volumes velk-fvbuild lays out, read back by the platform's
// volume parser, with every section kind, alignment, erase polarity, large
// files and nested volumes; and the layouts the builder refuses.
#include "hosttools/fvbuild/fv_builder.h"

#include <gtest/gtest.h>

#include "emu/fv/image/byte_order.h"
#include "emu/fv/image/fv_image.h"
#include "hosttools/fvbuild/guid_text.h"
#include "hosttools/fvbuild/manifest_parser.h"

namespace fvbuild {
namespace {

using Bytes = std::vector<uint8_t>;

// Builds volumes from manifest text or hand-made specs and checks the result in three ways. Round
// trips pass the bytes to the platform's parser and compare files, sections and attributes with
// the manifest. One test reads raw header fields at fixed offsets, so the builder and parser
// cannot agree on a shared mistake there. The refusal tests look for a piece of the error text and
// check that the caller's buffer is unchanged. The helpers below report failures with EXPECT and
// still return a value, so a test goes on after a helper has failed.
EFI_GUID G(const char* text) {
  EFI_GUID g;
  EXPECT_TRUE(ParseGuid(text, &g)) << text;
  return g;
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }
// Gives the bytes expected in UI and VERSION bodies: low byte first, then a two-byte terminator.
// "1.0" becomes 31 00 2E 00 30 00 00 00.
Bytes Ucs2(const std::u16string& s) {
  Bytes out;
  for (char16_t c : s) {
    out.push_back((uint8_t)c);
    out.push_back((uint8_t)(c >> 8));
  }
  out.push_back(0);
  out.push_back(0);
  return out;
}

// The base directory "." is passed along, but the manifests in these tests carry their content
// inline, so no file is read.
VolumeSpec FromManifest(const std::string& text) {
  ManifestParser parser({});
  VolumeSpec spec;
  std::string error;
  EXPECT_TRUE(parser.ParseText(text, ".", "test.manifest", &spec, &error)) << error;
  return spec;
}

// Problems() must be empty as well as Parse succeeding, because the parser can accept a volume and
// still list complaints about it.
emu::FvImage BuildAndParse(const VolumeSpec& spec) {
  Bytes bytes;
  std::string error;
  EXPECT_TRUE(FvBuilder::Build(spec, &bytes, &error)) << error;
  emu::FvImage fv;
  EXPECT_EQ(emu::FvImage::Parse(bytes, &fv, &error), EFI_SUCCESS) << error;
  // The message indexes Problems()[0] only when the check fails, which is when the list has an
  // entry.
  EXPECT_TRUE(fv.Problems().empty()) << fv.Problems()[0];
  return fv;
}

// Returns the marker DE AD both when the file is missing and when the section cannot be read. No
// body in these manifests consists of those two bytes, so a test can also compare with the marker
// to prove that a section is absent.
Bytes Section(const emu::FvImage& fv, const char* file, EFI_SECTION_TYPE type, size_t instance) {
  const emu::FvFile* f = fv.FindFile(G(file));
  Bytes out;
  if (!f || fv.ReadSection(*f, type, instance, &out) != EFI_SUCCESS) return Bytes{0xDE, 0xAD};
  return out;
}

// POLARITY is a placeholder that the test replaces before parsing. The order of the sections
// matters, because the checks below address them by instance number within their type.
const char* kManifest = R"(
# A volume with every kind of section.
volume 11111111-2222-3333-4444-555555555555 {
  block-size 0x200
  erase-polarity POLARITY
  file 00000001-0000-0000-0000-000000000001 DRIVER {
    DEPEX TRUE
    PE32 text "pe32 image bytes"
    UI "Driver One"
    VERSION 7 "1.0"
  }
  file 00000002-0000-0000-0000-000000000002 FREEFORM {
    UI "Forms"
    RAW hex 0102030405
    FREEFORM aaaaaaaa-0000-0000-0000-00000000000a text "first freeform"
    FREEFORM bbbbbbbb-0000-0000-0000-00000000000b text "second freeform"
    LZMA {
      RAW fill 5000 0x61
      FREEFORM cccccccc-0000-0000-0000-00000000000c text "packed freeform"
    }
    GUIDED 99999999-0000-0000-0000-000000000009 {
      LZMA { RAW text "lzma inside guid-defined" }
    }
    COMPRESS { RAW text "stored" }
    DISPOSABLE { PE32 text "disposable pe32" }
  }
  file 00000003-0000-0000-0000-000000000003 RAW {
    DATA text "raw "
    DATA hex 6279746573
  }
  file 00000004-0000-0000-0000-000000000004 APPLICATION align 4K fixed {
    PE32 fill 100 0x90
  }
  file 00000005-0000-0000-0000-000000000005 DRIVER align 16 no-checksum {
    DEPEX 3BC1B285-8A15-4A82-AABF-4D7D13FB3265 387477C2-69C7-11D2-8E39-00A0C969723B
    PE32 text "second driver"
  }
}
)";

// The parameter is the erase polarity, 0 or 1, put into the manifest as text.
class RoundTrip : public ::testing::TestWithParam<int> {};

TEST_P(RoundTrip, EverySectionKindReadsBack) {
  std::string text = kManifest;
  // The search is case-sensitive, so it passes over the lower-case keyword erase-polarity and hits
  // the eight-letter placeholder after it.
  text.replace(text.find("POLARITY"), 8, std::to_string(GetParam()));
  emu::FvImage fv = BuildAndParse(FromManifest(text));
  EXPECT_EQ(fv.Name(), G("11111111-2222-3333-4444-555555555555"));
  EXPECT_EQ(fv.ErasePolarity(), GetParam() == 1);
  EXPECT_EQ(fv.Length() % 0x200, 0u);
  ASSERT_EQ(fv.Files().size(), 5u);  // pad files (extended header, alignment) are not listed
  EXPECT_EQ(fv.Files()[0].Type, EFI_FV_FILETYPE_DRIVER);
  EXPECT_EQ(fv.Files()[2].Type, EFI_FV_FILETYPE_RAW);

  const char* one = "00000001-0000-0000-0000-000000000001";
  EXPECT_EQ(Section(fv, one, EFI_SECTION_DXE_DEPEX, 0), (Bytes{EFI_DEP_TRUE, EFI_DEP_END}));
  EXPECT_EQ(Section(fv, one, EFI_SECTION_PE32, 0), Text("pe32 image bytes"));
  EXPECT_EQ(Section(fv, one, EFI_SECTION_USER_INTERFACE, 0), Ucs2(u"Driver One"));
  // A VERSION body is the 16-bit build number, low byte first, followed by the text: 7 gives 07
  // 00.
  Bytes version = {7, 0};
  Bytes v10 = Ucs2(u"1.0");
  version.insert(version.end(), v10.begin(), v10.end());
  EXPECT_EQ(Section(fv, one, EFI_SECTION_VERSION, 0), version);

  const char* two = "00000002-0000-0000-0000-000000000002";
  EXPECT_EQ(Section(fv, two, EFI_SECTION_RAW, 0), (Bytes{1, 2, 3, 4, 5}));
  // Freeform sections: the body starts with the subtype GUID; the second is
  // neither the file's first section nor its first freeform section.
  Bytes second = Section(fv, two, EFI_SECTION_FREEFORM_SUBTYPE_GUID, 1);
  ASSERT_GE(second.size(), 16u);
  EFI_GUID subtype;
  memcpy(&subtype, second.data(), 16);
  EXPECT_EQ(subtype, G("bbbbbbbb-0000-0000-0000-00000000000b"));
  EXPECT_EQ(Bytes(second.begin() + 16, second.end()), Text("second freeform"));
  // Instances are counted depth first through encapsulations. RAW 0 is the hex data, 1 the LZMA
  // fill, 2 the one under GUIDED, 3 the one under COMPRESS. The fill byte 0x61 is 'a'.
  EXPECT_EQ(Section(fv, two, EFI_SECTION_RAW, 1), Bytes(5000, 'a'));  // inside LZMA
  Bytes packed = Section(fv, two, EFI_SECTION_FREEFORM_SUBTYPE_GUID, 2);
  ASSERT_GE(packed.size(), 16u);
  EXPECT_EQ(Bytes(packed.begin() + 16, packed.end()), Text("packed freeform"));
  EXPECT_EQ(Section(fv, two, EFI_SECTION_RAW, 2), Text("lzma inside guid-defined"));
  EXPECT_EQ(Section(fv, two, EFI_SECTION_RAW, 3), Text("stored"));
  EXPECT_EQ(Section(fv, two, EFI_SECTION_PE32, 0), Text("disposable pe32"));
  EXPECT_EQ(Section(fv, two, EFI_SECTION_RAW, 4), (Bytes{0xDE, 0xAD}));  // no fifth

  const emu::FvFile* raw = fv.FindFile(G("00000003-0000-0000-0000-000000000003"));
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(Bytes(fv.FileData(*raw), fv.FileData(*raw) + raw->DataSize), Text("raw bytes"));

  const emu::FvFile* aligned = fv.FindFile(G("00000004-0000-0000-0000-000000000004"));
  ASSERT_NE(aligned, nullptr);
  // The alignment applies to the file's data, not to its header, so the header itself may start at
  // an unaligned offset.
  EXPECT_EQ(aligned->DataOffset() % 4096, 0u);
  EXPECT_EQ(aligned->DataAlignment, 4096u);
  EXPECT_TRUE(aligned->Attributes & FFS_ATTRIB_FIXED);
  // The volume's attribute field holds the alignment as a power of two. It must be at least 12
  // here, since a file aligned to 4096 needs a volume aligned at least as strictly.
  EXPECT_GE(1u << ((fv.Attributes() & EFI_FVB2_ALIGNMENT) >> EFI_FVB2_ALIGNMENT_SHIFT), 4096u);

  const emu::FvFile* five = fv.FindFile(G("00000005-0000-0000-0000-000000000005"));
  ASSERT_NE(five, nullptr);
  EXPECT_EQ(five->DataOffset() % 16, 0u);
  EXPECT_FALSE(five->Attributes & FFS_ATTRIB_CHECKSUM);
  Bytes depex = Section(fv, "00000005-0000-0000-0000-000000000005", EFI_SECTION_DXE_DEPEX, 0);
  // Each PUSH takes 17 bytes, the opcode and a 16-byte GUID, so AND lands at offset 34 and END at
  // 35.
  ASSERT_EQ(depex.size(), 2 * 17 + 2u);  // PUSH a, PUSH b, AND, END
  EXPECT_EQ(depex[0], EFI_DEP_PUSH);
  EXPECT_EQ(depex[17], EFI_DEP_PUSH);
  EXPECT_EQ(depex[34], EFI_DEP_AND);
  EXPECT_EQ(depex[35], EFI_DEP_END);
  EFI_GUID pushed;
  // Offset 18 is just past the second PUSH at 17, so this reads the second GUID and proves that
  // the order was kept.
  memcpy(&pushed, &depex[18], 16);
  EXPECT_EQ(pushed, G("387477C2-69C7-11D2-8E39-00A0C969723B"));
}

// Both polarities run because state bits and free space are stored inverted when erased flash
// reads as ones.
INSTANTIATE_TEST_SUITE_P(ErasePolarity, RoundTrip, ::testing::Values(0, 1));

TEST(FvBuilder, WritesHeadersAndChecksumsOfTheStandardLayout) {
  VolumeSpec spec = FromManifest(R"(volume 11111111-2222-3333-4444-555555555555 {
      file 00000001-0000-0000-0000-000000000001 FREEFORM { RAW text "x" } })");
  Bytes fv;
  std::string error;
  ASSERT_TRUE(FvBuilder::Build(spec, &fv, &error)) << error;
  // The small content is padded up to a whole 0x1000-byte block.
  ASSERT_EQ(fv.size(), 0x1000u);  // default block size, one block
  EXPECT_EQ(emu::ReadLe32(&fv[40]), EFI_FVH_SIGNATURE);
  EXPECT_EQ(emu::ReadLe16(&fv[48]), 72);  // one block map entry and the terminator
  // The 16-bit words of the header, checksum included, must add up to zero modulo 65536.
  EXPECT_EQ(emu::Sum16(fv.data(), 72), 0);
  // The block map entry is a count of 1 and a length of 0x1000. The eight zero bytes after it end
  // the map.
  EXPECT_EQ(emu::ReadLe32(&fv[56]), 1u);
  EXPECT_EQ(emu::ReadLe32(&fv[60]), 0x1000u);
  EXPECT_EQ(emu::ReadLe64(&fv[64]), 0u);
  EXPECT_EQ(fv[55], EFI_FVH_REVISION);
  EXPECT_TRUE(emu::ReadLe32(&fv[44]) & EFI_FVB2_ERASE_POLARITY);
  EXPECT_FALSE(emu::ReadLe32(&fv[44]) & EFI_FVB2_WRITE_STATUS);
  // The extended header sits in the data of the first (pad) file.
  EXPECT_EQ(emu::ReadLe16(&fv[52]), 72 + 24);
  EXPECT_EQ(fv[72 + 18], EFI_FV_FILETYPE_FFS_PAD);
  // The file: 8-byte aligned after the pad file, state bits inverted for
  // polarity 1, both checksums balanced.
  size_t at = (72 + 24 + 20 + 7) & ~7u;
  // The three state bits are stored as their complement, because erased bits are already 1 and
  // writing can only clear them.
  EXPECT_EQ(fv[at + 23], (uint8_t)~(EFI_FILE_HEADER_CONSTRUCTION | EFI_FILE_HEADER_VALID | EFI_FILE_DATA_VALID));
  EXPECT_TRUE(fv[at + 19] & FFS_ATTRIB_CHECKSUM);
  size_t size = emu::ReadLe24(&fv[at + 20]);
  // 24 bytes of file header, then a 4-byte section header and the single byte "x".
  EXPECT_EQ(size, 24u + 5);
  // The header checksum is computed with the data checksum byte (17) and the state byte (23) taken
  // as zero, so both are subtracted from the sum.
  EXPECT_EQ((uint8_t)(emu::Sum8(&fv[at], 24) - fv[at + 17] - fv[at + 23]), 0);
  EXPECT_EQ((uint8_t)(emu::Sum8(&fv[at + 24], size - 24) + fv[at + 17]), 0);
  EXPECT_EQ(fv[at + size], 0xFF);  // erased space after the last file
}

// The holder file is assembled by hand because a manifest's FV_IMAGE names another manifest on
// disk, and this test uses none. The image sits inside LZMA, so reading it back also covers
// decoding before the nested parse.
TEST(FvBuilder, NestsVolumesInVolumeImageSections) {
  VolumeSpec inner = FromManifest(R"(volume 22222222-0000-0000-0000-000000000000 {
      block-size 0x100
      file 00000009-0000-0000-0000-000000000009 DRIVER { PE32 text "nested driver" } })");
  VolumeSpec outer = FromManifest(R"(volume 33333333-0000-0000-0000-000000000000 {
      file 00000008-0000-0000-0000-000000000008 RAW { DATA text "outer" } })");
  FileSpec holder;
  holder.Name = G("0000000A-0000-0000-0000-00000000000A");
  holder.Type = EFI_FV_FILETYPE_FIRMWARE_VOLUME_IMAGE;
  SectionSpec lzma;
  lzma.Kind = SectionKind::Lzma;
  SectionSpec image;
  image.Kind = SectionKind::FvImage;
  image.Volume = std::make_shared<VolumeSpec>(inner);
  lzma.Children.push_back(image);
  holder.Sections.push_back(lzma);
  outer.Files.push_back(holder);

  emu::FvImage fv = BuildAndParse(outer);
  Bytes nested = Section(fv, "0000000A-0000-0000-0000-00000000000A", EFI_SECTION_FIRMWARE_VOLUME_IMAGE, 0);
  emu::FvImage inside;
  std::string error;
  ASSERT_EQ(emu::FvImage::Parse(nested, &inside, &error), EFI_SUCCESS) << error;
  EXPECT_EQ(inside.Name(), G("22222222-0000-0000-0000-000000000000"));
  // The inner volume keeps its own block size of 0x100, independent of the outer one's 0x1000.
  EXPECT_EQ(inside.Length() % 0x100, 0u);
  EXPECT_EQ(Section(inside, "00000009-0000-0000-0000-000000000009", EFI_SECTION_PE32, 0), Text("nested driver"));
}

// The fill is 16 MiB plus 16 bytes, more than a 24-bit size field can hold, so both the file and
// its RAW section need the extended size form. The manifest names no file system, which leaves the
// choice of FFS3 to the builder.
TEST(FvBuilder, UsesLargeHeadersAboveSixteenMegabytes) {
  VolumeSpec spec = FromManifest(R"(volume 44444444-0000-0000-0000-000000000000 {
      block-size 0x10000
      file 00000001-0000-0000-0000-000000000001 FREEFORM { UI "big" RAW fill 0x1000010 0x5A }
      file 00000002-0000-0000-0000-000000000002 RAW { DATA text "after the large file" } })");
  emu::FvImage fv = BuildAndParse(spec);
  EXPECT_EQ(fv.FileSystem(), gEfiFirmwareFileSystem3Guid);
  ASSERT_EQ(fv.Files().size(), 2u);
  EXPECT_EQ(fv.Files()[0].HeaderSize, 32u);
  EXPECT_TRUE(fv.Files()[0].Attributes & FFS_ATTRIB_LARGE_FILE);
  const emu::SectionRef* raw = fv.Files()[0].Sections->Find(EFI_SECTION_RAW, 0);
  ASSERT_NE(raw, nullptr);
  // A large section header has 8 bytes instead of 4, and a large file header 32 instead of 24.
  EXPECT_EQ(raw->HeaderSize, 8u);
  ASSERT_EQ(raw->BodySize(), 0x1000010u);
  EXPECT_EQ(raw->Body()[0], 0x5A);
  // The last byte of the body, at 0x1000010 - 1, shows that the size was not cut to 24 bits.
  EXPECT_EQ(raw->Body()[0x100000F], 0x5A);
  // The large form is chosen per file: the small file in the same volume keeps the ordinary
  // header.
  EXPECT_EQ(fv.Files()[1].HeaderSize, 24u);

  // The same content must fail once FFS2 is demanded, since that format has no large-file header.
  spec.FileSystem = FileSystemChoice::Ffs2;
  Bytes bytes;
  std::string error;
  EXPECT_FALSE(FvBuilder::Build(spec, &bytes, &error));
  EXPECT_NE(error.find("FFS2"), std::string::npos) << error;
}

// The manifests themselves parse; it is Build that must refuse them. FFS attribute bits can
// express alignments such as 16 and 128 but not 64, and 0x1100 is not a multiple of the default
// block size 0x1000.
TEST(FvBuilder, RefusesLayoutsItCannotMake) {
  struct Case {
    const char* Name;
    const char* Manifest;
    const char* Message;
  };
  const Case cases[] = {
      {"duplicate names",
       R"(volume 11111111-2222-3333-4444-555555555555 {
          file 00000001-0000-0000-0000-000000000001 RAW { DATA text "a" }
          file 00000001-0000-0000-0000-000000000001 RAW { DATA text "b" } })",
       "used twice"},
      {"alignment not expressible",
       R"(volume 11111111-2222-3333-4444-555555555555 {
          file 00000001-0000-0000-0000-000000000001 RAW align 64 { DATA text "a" } })",
       "alignment"},
      {"content above the size",
       R"(volume 11111111-2222-3333-4444-555555555555 { size 0x1000
          file 00000001-0000-0000-0000-000000000001 RAW { DATA fill 0x2000 0 } })",
       "above its size"},
      {"size not a block multiple",
       R"(volume 11111111-2222-3333-4444-555555555555 { size 0x1100 })", "multiple of the block size"},
      {"block size not a power of two",
       R"(volume 11111111-2222-3333-4444-555555555555 { block-size 0x300 })", "power of two"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    VolumeSpec spec = FromManifest(c.Manifest);
    // A non-empty starting value makes it visible if a failed build clears or overwrites the
    // output.
    Bytes out = {1};
    std::string error;
    EXPECT_FALSE(FvBuilder::Build(spec, &out, &error));
    EXPECT_NE(error.find(c.Message), std::string::npos) << error;
    EXPECT_EQ(out, Bytes{1});
  }
}

}  // namespace
}  // namespace fvbuild
