// Tests of the command line's forms options: --forms hands the base
// database and the list files to the engine and writes what it describes,
// --dump takes a description or a database file (with or without its
// subtype GUID), the usage errors, and the writer's spacer entries and
// varstore info of pre-parsed records.
#include "hosttools/setupdb/setupdb_cli.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/core/testing/test_case_dir.h"
#include "hosttools/setupdb/database_writer.h"
#include "hosttools/setupdb/description_parser.h"

namespace setupdb {
namespace {

using Bytes = std::vector<uint8_t>;

// Drives RunSetupDb with real files in a per-test directory and with lambdas in the place of the
// engine. The fixture writes a minimal description, and each test passes arguments and checks the
// exit code, the log and the bytes that reach the backend or the output file. No engine code has
// to run: the lambdas record what they receive and return fixed results. The offsets in the checks
// restate the database layout, so a change of that layout has to be repeated here.
std::string DescriptionText() {
  std::string text = "database root-formset=0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0\n"
                     "class 0 guid=0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0\n";
  // Two variables are enough for the first test to change the second one and find it through the
  // offset table.
  for (int i = 0; i < 2; i++)
    text += "variable " + std::to_string(i) + " name=V" + std::to_string(i) +
            " guid=EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9 size=4\n";
  return text + "page 0 class=0\n";
}

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir_ = Case_.Dir();
    Desc_ = Dir_ + "/cli_desc.txt";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement
    // and can be read by the run that follows.
    std::ofstream(Desc_) << DescriptionText();
  }
  static Bytes ReadAll(const std::string& path) {
    // A file that does not exist gives an empty vector, which the last test relies on.
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  int Run(const std::vector<std::string>& args, const FormsBackend* forms, std::string* out = nullptr) {
    // Cleared for each run so that a check of the log cannot match a message of an earlier one.
    // *out is not cleared, and the tool appends to it.
    Log_.clear();
    return RunSetupDb(args, &Log_, forms, out);
  }
  testdir::TestCaseDir Case_;
  std::string Dir_, Desc_, Log_;
};

TEST_F(CliTest, FormsGoThroughTheEngineAndItsDescriptionIsWritten) {
  Bytes seenBase;
  std::vector<std::string> seenLists;
  FormsBackend forms;
  forms.Describe = [&](const Description& base, const Bytes& db, const std::vector<std::string>& lists,
                       Description* out, std::string*) {
    // The arguments are copied out because the references end with the call, while the checks come
    // after the run.
    seenBase = db;
    seenLists = lists;
    *out = base;
    out->Variables[1].VarStoreInfo = 0x1234;
    // Entry 0 is the index of the link appended below; the description has no controls before it.
    out->Pages[0].Controls = {kSpacerControl, 0};
    ControlSpec link;
    link.Type = 1;
    link.Destination = 0;
    out->Controls.push_back(link);
    return true;
  };
  std::string output = Dir_ + "/cli_out.bin";
  // Two lists are given to show that their order on the command line is kept.
  ASSERT_EQ(Run({"--no-engine-check", "-o", output, Desc_, "--forms", "a.hii", "--forms", "b.hii"}, &forms), 0) << Log_;
  EXPECT_EQ(seenLists, (std::vector<std::string>{"a.hii", "b.hii"}));
  ASSERT_GE(seenBase.size(), 16u);
  EXPECT_EQ(memcmp(seenBase.data(), &kDatabaseSubtypeGuid, 16), 0) << "the engine gets a whole section body";
  Bytes db = ReadAll(output);
  ASSERT_GT(db.size(), 100u);
  // Offsets count from the database proper, so the 16 bytes of the subtype GUID in front are
  // skipped.
  auto u32 = [&](size_t at) { uint32_t v; memcpy(&v, db.data() + 16 + at, 4); return v; };
  // Page 0: a spacer entry (offset 0) then the link (after the spacer record).
  uint32_t page0 = u32(u32(44) + 4);
  // The number of controls stands at 28 and is followed by one offset per entry: 0 for the spacer
  // and 64 for the link, which lies behind the 64-byte first record.
  EXPECT_EQ(u32(page0 + 28), 2u);
  EXPECT_EQ(u32(page0 + 32), 0u);
  EXPECT_EQ(u32(page0 + 36), 64u);
  // Variable 1's varstore info at record offset 108.
  uint32_t vars = u32(52);
  // The entry for variable 1 counts from the start of the variable table, so the table's own
  // position is added. The page entry above is used as it stands.
  uint32_t var1 = vars + u32(vars + 8);
  uint16_t info;
  memcpy(&info, db.data() + 16 + var1 + 108, 2);
  EXPECT_EQ(info, 0x1234);
}

TEST_F(CliTest, DumpTakesADescriptionOrADatabase) {
  std::vector<Bytes> seen;
  FormsBackend forms;
  forms.Dump = [&](const Bytes& db, const std::vector<std::string>& lists, std::string* text, std::string*) {
    // Each database is kept in call order, so the three dumps can be compared with the written
    // file afterwards.
    seen.push_back(db);
    *text = "dumped " + std::to_string(lists.size()) + "\n";
    return true;
  };
  std::string out;
  ASSERT_EQ(Run({"--no-engine-check", "--dump", Desc_, "--forms", "x.hii"}, &forms, &out), 0) << Log_;
  EXPECT_EQ(out, "dumped 1\n");
  std::string withGuid = Dir_ + "/cli_db.bin", without = Dir_ + "/cli_db_raw.bin";
  // Writing without --forms needs no engine, so a null backend is enough here.
  ASSERT_EQ(Run({"--no-engine-check", "-o", withGuid, Desc_}, nullptr), 0) << Log_;
  ASSERT_EQ(Run({"--no-engine-check", "--without-subtype-guid", "-o", without, Desc_}, nullptr), 0) << Log_;
  // A database file skips the parsing of a description and with it the variable check, so
  // --no-engine-check is not needed.
  ASSERT_EQ(Run({"--dump", withGuid}, &forms, &out), 0) << Log_;
  ASSERT_EQ(Run({"--dump", without}, &forms, &out), 0) << Log_;
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], ReadAll(withGuid)) << "a description is built without pages";
  EXPECT_EQ(seen[1], ReadAll(withGuid));
  EXPECT_EQ(seen[2], ReadAll(withGuid)) << "the subtype GUID is put in front";
}

TEST_F(CliTest, ForbiddenCombinationsAndMissingEngine) {
  // An output file together with --dump is a usage error, found before the input is read.
  EXPECT_EQ(Run({"--dump", Desc_, "-o", Dir_ + "/x.bin"}, nullptr), 2);
  EXPECT_NE(Log_.find("usage"), std::string::npos);
  // The option has no value after it and is rejected as an unexpected argument, again with exit
  // code 2.
  EXPECT_EQ(Run({"--forms"}, nullptr), 2);
  // These arguments are valid, so the missing backend gives 1 instead of 2.
  EXPECT_EQ(Run({"--no-engine-check", "--dump", Desc_}, nullptr), 1);
  EXPECT_NE(Log_.find("cannot run the engine"), std::string::npos);
  EXPECT_EQ(Run({"--no-engine-check", "-o", Dir_ + "/y.bin", Desc_, "--forms", "a.hii"}, nullptr), 1);
  EXPECT_NE(Log_.find("cannot parse forms"), std::string::npos);
  // Only Describe is set, since a run with -o does not ask for Dump.
  FormsBackend failing;
  failing.Describe = [](const Description&, const Bytes&, const std::vector<std::string>&, Description*,
                        std::string* error) {
    *error = "parser refused";
    return false;
  };
  std::string output = Dir_ + "/z.bin";
  // A file left from before would hide a failure of the last check, so it is removed first.
  std::remove(output.c_str());
  EXPECT_EQ(Run({"--no-engine-check", "-o", output, Desc_, "--forms", "a.hii"}, &failing), 1);
  EXPECT_NE(Log_.find("parser refused"), std::string::npos);
  EXPECT_TRUE(ReadAll(output).empty()) << "nothing is written on failure";
}

}  // namespace
}  // namespace setupdb
