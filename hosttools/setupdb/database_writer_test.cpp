// Tests of the database writer and the command line: the bytes at the
// offsets of the engine's record layouts, alignment, the engine's fixed
// variables, and the tool run on the reference board's description.
#include "hosttools/setupdb/database_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/core/testing/test_case_dir.h"
#include "hosttools/setupdb/description_parser.h"
#include "hosttools/setupdb/setupdb_cli.h"

namespace setupdb {
namespace {

using Bytes = std::vector<uint8_t>;

// Builds databases from description text and reads the bytes back at fixed offsets, both in
// process and through the command line tool. Build runs the parser and then the writer, and U32
// and U16 decode little-endian fields from the result. By default the output starts with a 16-byte
// GUID, so offsets stored in the header need 16 added before they index the buffer. The readers do
// not check bounds, so tests assert a minimum size or a list's count before they follow its
// entries.
uint32_t U32(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (uint32_t)b[at + 3] << 24; }
uint16_t U16(const Bytes& b, size_t at) { return (uint16_t)(b[at] | b[at + 1] << 8); }

// Uses EXPECT because gtest's ASSERT macros need a void function. After a failure the caller still
// gets a buffer, possibly empty.
Bytes Build(const std::string& text, WriteOptions opt = {}) {
  Description d;
  std::string error;
  EXPECT_TRUE(ParseDescription(text, &d, &error)) << error;
  Bytes out;
  EXPECT_TRUE(WriteDatabase(d, opt, &out, &error)) << error;
  return out;
}

// Small, but with at least one record of each kind. The second class is there to produce an
// auxiliary entry, and distinct values in neighbouring fields make a swap visible.
const char* kSmall =
    "database root-formset=0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0\n"
    "screen title=3 subtitle=4 third-line=22\n"
    "class 0 guid=0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0\n"
    "class 1 guid=A1A1A1A1-0000-4000-8000-000000000001 class=5 subclass=6 package-length=777\n"
    "variable 0 name=Ab guid=EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9 size=673 attributes=7 varstore=9 flags=0x1000\n"
    "page 0 class=0\n"
    "page 1 class=1 form=0x22 title=0x33 parent=0 flags=0x40\n"
    "control page=1 type=checkbox var=0 question=0x44 width=1 mfg=1 std=0 default=3:1 prompt=0x55 help=0x66 "
    "opcode=0x77 condition=0x88 flags=0x20\n"
    "special 0 guid=B2B2B2B2-0000-4000-8000-000000000001 files=\"x.efi\" flags=2 kind=9\n";

TEST(DatabaseWriter, RecordsLieAtTheirOffsets) {
  Bytes db = Build(kSmall);
  // 16 bytes of GUID and 68 of header; without them the reads below would run past the buffer.
  ASSERT_GE(db.size(), 16u + 68u);
  EXPECT_EQ(memcmp(db.data(), &kDatabaseSubtypeGuid, 16), 0);
  const size_t base = 16;
  // Takes the position of a header field and returns the index in db of the table it points to.
  auto header = [&](size_t field) { return base + U32(db, base + field); };
  EXPECT_EQ(memcmp(&db[base], "VELKSDB", 8), 0);
  EXPECT_EQ(U32(db, base + 12), db.size() - 16) << "the database size from its base";
  EFI_GUID root;
  ASSERT_TRUE(ParseGuidText("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0", &root));
  EXPECT_EQ(memcmp(&db[base + 20], &root, 16), 0);
  // Screen defaults.
  size_t screen = header(40);
  EXPECT_EQ(U16(db, screen + 8), 3);
  EXPECT_EQ(U16(db, screen + 10), 4);
  EXPECT_EQ(U16(db, screen + 12), 22);
  // Pages: offsets from the base.
  size_t pages = header(44);
  ASSERT_EQ(U32(db, pages), 2u);
  // The list starts with a 4-byte count, so the entry for page 1 is at 4 + 4 * 1 = 8.
  size_t page1 = base + U32(db, pages + 8);
  EXPECT_EQ(U16(db, page1 + 8), 1);
  EXPECT_EQ(U16(db, page1 + 10), 0x22);
  EXPECT_EQ(U16(db, page1 + 14), 0x33);
  EXPECT_EQ(U16(db, page1 + 16), 1);
  EXPECT_EQ(U32(db, page1 + 20), 0x40u);
  ASSERT_EQ(U32(db, page1 + 28), 1u);
  // Controls: offsets from the control block, 8-byte aligned, the spacer first.
  size_t block = header(48);
  EXPECT_EQ((block - base) % 8, 0u);
  EXPECT_EQ(U16(db, block + 20), 0) << "spacer of type 0";
  // The spacer is a default ControlSpec, and 0xFFFF is what its destination holds when none is
  // given.
  EXPECT_EQ(U16(db, block + 24), 0xFFFF);
  uint32_t offset = U32(db, page1 + 32);
  // The spacer is 64 bytes, already a multiple of 8, so the first real control follows without
  // padding.
  EXPECT_EQ(offset, 64u);
  size_t c = block + offset;
  EXPECT_EQ(U32(db, c + 8), 0u);
  EXPECT_EQ(U16(db, c + 12), 0x44);
  // The number of extra defaults, here the single default=3:1.
  EXPECT_EQ(db[c + 16], 1);
  EXPECT_EQ(U16(db, c + 20), 10);
  EXPECT_EQ(U16(db, c + 22), 1);
  // The description gives this control no destination, so it keeps the same default as the spacer.
  EXPECT_EQ(U16(db, c + 24), 0xFFFF);
  EXPECT_EQ(U32(db, c + 28), 0x20u);
  EXPECT_EQ(U16(db, c + 32), 0x66);
  EXPECT_EQ(U32(db, c + 40), 0x77u);
  EXPECT_EQ(U32(db, c + 48), 0x88u);
  EXPECT_EQ(U16(db, c + 56), 1);
  EXPECT_EQ(U16(db, c + 58), 1);
  EXPECT_EQ(U16(db, c + 60), 0x55);
  // With width 1 the values are packed: mfg at 64, std at 65, the extra default's id 3 at 66 and
  // its value at 68.
  EXPECT_EQ(db[c + 64], 1);
  EXPECT_EQ(db[c + 65], 0);
  EXPECT_EQ(U16(db, c + 66), 3);
  EXPECT_EQ(db[c + 68], 1);
  // Variables: offsets from the list.
  size_t vars = header(52);
  ASSERT_EQ(U32(db, vars), 1u);
  size_t v = vars + U32(db, vars + 4);
  EXPECT_EQ(U16(db, v + 16), 'A');
  EXPECT_EQ(U16(db, v + 18), 'b');
  // The name has two letters, and the zero fill of the record ends it.
  EXPECT_EQ(U16(db, v + 20), 0);
  EXPECT_EQ(U32(db, v + 96), 7u);
  EXPECT_EQ(U32(db, v + 100), 9u);
  EXPECT_EQ(U32(db, v + 104), 0x1000u);
  EXPECT_EQ(U16(db, v + 120), 673);
  // Classes, the auxiliary block and the special list.
  size_t classes = header(64);
  ASSERT_EQ(U32(db, classes), 2u);
  size_t cls = classes + U32(db, classes + 8);
  EXPECT_EQ(U16(db, cls + 16), 5);
  EXPECT_EQ(U16(db, cls + 18), 6);
  // Two classes give one 8-byte auxiliary entry, for class 1. The special list follows directly
  // because the block's end is already aligned to 8.
  EXPECT_EQ(header(60) - header(56), 8u);
  EXPECT_EQ(U32(db, header(56)), 777u);
  size_t specials = header(60);
  ASSERT_EQ(U32(db, specials), 1u);
  size_t s = specials + U32(db, specials + 4);
  EXPECT_EQ(U16(db, s + 16), 'x');
  EXPECT_EQ(db[s + 96], 2);
  EXPECT_EQ(U32(db, s + 100), 9u);
}

TEST(DatabaseWriter, LeavesTheSubtypeGuidOutOnRequest) {
  Bytes with = Build(kSmall);
  Bytes without = Build(kSmall, WriteOptions{false});
  ASSERT_EQ(with.size(), without.size() + 16);
  // Everything after the GUID must be identical, which holds because no stored offset counts the
  // GUID.
  EXPECT_TRUE(std::equal(without.begin(), without.end(), with.begin() + 16));
}

// Describes the 26 variables that CheckEngineVariables asks for, with the right ones at the fixed
// indices. The caller supplies everything after "variable 5 ", so that one record can be made
// wrong by itself.
std::string EngineVariables(const std::string& override5) {
  std::string text = "database root-formset=0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0\n"
                     "class 0 guid=0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0\npage 0 class=0\n";
  for (int i = 0; i < 26; i++) {
    std::string line = "variable " + std::to_string(i) + " name=V" + std::to_string(i) +
                       " guid=0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0 size=2\n";
    if (i == 5) line = "variable 5 " + override5 + "\n";
    // BootOrder, LegacyDevOrder and DriverOrder may have size 0 because the check accepts any size
    // for them; DynamicPageCount must be 8.
    if (i == 7) line = "variable 7 name=BootOrder guid=8BE4DF61-93CA-11D2-AA0D-00E098032B8C size=0\n";
    if (i == 8) line = "variable 8 name=LegacyDevOrder guid=A56074DB-65FE-45F7-BD21-2D2BDD8E9652 size=0\n";
    if (i == 18) line = "variable 18 name=DynamicPageCount guid=B63BF800-F267-4F55-9217-E97FB3B69846 size=8\n";
    if (i == 23) line = "variable 23 name=DriverOrder guid=8BE4DF61-93CA-11D2-AA0D-00E098032B8C size=0\n";
    text += line;
  }
  return text;
}

// Each bad case differs from the good one in a single property: the size, the name, or the last
// digit of the GUID.
TEST(DatabaseWriter, ChecksTheEngineFixedVariables) {
  struct Case {
    std::string Variable5;
    bool Good;
  } cases[] = {
      {"name=VIRERIDivev guid=C811FA38-42C8-4579-A9BB-60E94EDDFB34 size=81", true},
      {"name=VIRERIDivev guid=C811FA38-42C8-4579-A9BB-60E94EDDFB34 size=80", false},
      {"name=Virer guid=C811FA38-42C8-4579-A9BB-60E94EDDFB34 size=81", false},
      {"name=VIRERIDivev guid=C811FA38-42C8-4579-A9BB-60E94EDDFB35 size=81", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Variable5);
    Description d;
    std::string error;
    // The wrong variables must still parse; only the engine check may turn them down.
    ASSERT_TRUE(ParseDescription(EngineVariables(c.Variable5), &d, &error)) << error;
    EXPECT_EQ(CheckEngineVariables(d, &error), c.Good) << error;
    if (!c.Good) {
      EXPECT_NE(error.find("variable 5"), std::string::npos) << error;
    }
  }
  // kSmall lists one variable, so the check stops at the count before it compares any names.
  Description few;
  std::string error;
  ASSERT_TRUE(ParseDescription(kSmall, &few, &error));
  EXPECT_FALSE(CheckEngineVariables(few, &error));
  EXPECT_NE(error.find("0 to 25"), std::string::npos);
}

// A file that cannot be opened gives an empty result, which the test for refused input uses to
// show that no output exists.
Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(SetupDbTool, BuildsTheReferenceBoard) {
  testdir::TestCaseDir dir;
  std::string out = dir.Path("setupdb_reference.bin");
  std::string command = std::string(VELK_SETUPDB_PATH) + " -o " + out + " " + VELK_SOURCE_DIR +
                        "/boards/reference/setup_database.txt";
  // Runs the built tool as a separate process, so its real command line handling and exit status
  // are covered too.
  ASSERT_EQ(std::system(command.c_str()), 0);
  Bytes db = ReadFile(out);
  ASSERT_GT(db.size(), 16u + 68u);
  EXPECT_EQ(memcmp(db.data(), &kDatabaseSubtypeGuid, 16), 0);
  size_t vars = 16 + U32(db, 16 + 52);
  EXPECT_EQ(U32(db, vars), 32u);
  // Skips the list's count and 26 entries: 4 + 4 * 26 = 108 is where the offset of variable 26
  // lies.
  size_t setup = vars + U32(db, vars + 4 + 4 * 26);
  EXPECT_EQ(U16(db, setup + 120), 673);
  size_t zfan = vars + U32(db, vars + 4 + 4 * 27);
  EXPECT_EQ(U16(db, zfan + 120), 240);
  // The Driver Health page's two special controls, keyed by the GUIDs of
  // its two counts (variables 30 and 31): kinds 16 and 17, acted on by kind.
  size_t specials = 16 + U32(db, 16 + 60);
  ASSERT_EQ(U32(db, specials), 2u);
  for (uint32_t i = 0; i < 2; i++) {
    SCOPED_TRACE(i);
    size_t record = specials + U32(db, specials + 4 + 4 * i);
    // Special record i belongs to variable 30 + i, so both the GUID comparison and the size check
    // below use this pairing.
    size_t count = vars + U32(db, vars + 4 + 4 * (30 + i));
    EXPECT_EQ(memcmp(&db[record], &db[count], 16), 0) << "the count's GUID keys the record";
    EXPECT_EQ(db[record + 96], 1);
    EXPECT_EQ(U32(db, record + 100), 16u + i);
    EXPECT_EQ(U16(db, count + 120), i == 0 ? 2 : 8);
  }
}

TEST(SetupDbTool, RefusesBadInputWithoutWritingTheOutput) {
  testdir::TestCaseDir dir;
  std::string desc = dir.Path("setupdb_bad.txt"), out = dir.Path("setupdb_bad.bin");
  {
    // The inner block closes the stream, so the text is on disk before the tool reads it.
    std::ofstream f(desc);
    f << "database root-formset=0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0\npage 0 class=0\n";
  }
  // Removes any earlier output, so that an empty read afterwards means this run wrote nothing.
  std::remove(out.c_str());
  std::string log;
  EXPECT_EQ(RunSetupDb({"-o", out, desc}, &log), 1);
  EXPECT_NE(log.find("class 0"), std::string::npos) << log;
  EXPECT_TRUE(ReadFile(out).empty());
  // Cleared between runs so that each match comes from the run just made.
  log.clear();
  // A wrong command line returns 2, while bad or unreadable input returns 1.
  EXPECT_EQ(RunSetupDb({"-o", out}, &log), 2);
  EXPECT_NE(log.find("usage"), std::string::npos);
  log.clear();
  EXPECT_EQ(RunSetupDb({"-o", out, dir.Path("does_not_exist.txt")}, &log), 1);
  EXPECT_NE(log.find("cannot read"), std::string::npos);
}

TEST(SetupDbTool, EngineCheckCanBeLeftOut) {
  testdir::TestCaseDir dir;
  std::string desc = dir.Path("setupdb_small.txt"), out = dir.Path("setupdb_small.bin");
  {
    std::ofstream f(desc);
    f << kSmall;
  }
  std::string log;
  EXPECT_EQ(RunSetupDb({"-o", out, desc}, &log), 1) << "26 engine variables are missing";
  log.clear();
  // With the check off, the same description that has just been refused is accepted.
  EXPECT_EQ(RunSetupDb({"--no-engine-check", "--without-subtype-guid", "-o", out, desc}, &log), 0) << log;
  // The tool's file must equal the bytes built in process with the same option.
  EXPECT_EQ(ReadFile(out), Build(kSmall, WriteOptions{false}));
}

}  // namespace
}  // namespace setupdb
