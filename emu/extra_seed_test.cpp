// Tests of the extra seed's text: deletion lines beside ordinary seed
// lines, with the line numbers of the file in every error.
#include "emu/extra_seed.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "emu/runtime/runtime.h"

namespace emu {
namespace {

// Checks how deletion lines are told from ordinary settings, how errors are numbered, and that a
// file is applied whole or not at all. The first two tests need only text, as ParseExtraSeed
// touches no store. The last one runs ApplyExtraSeedFile on a real file and a live Runtime, then
// reads both the store and the recorded events.
TEST(ExtraSeed, DeletionsBesideSettings) {
  ExtraSeed seed;
  std::vector<std::string> errors;
  ASSERT_TRUE(ParseExtraSeed("# comment\n"
                             "Timeout global delete\n"
                             "\"Two Words\" 1B5F3E2A-7C41-4D09-8E62-0A935BC12744 delete   # why\n"
                             "Word global NV|BS ascii:\"delete\"\n"
                             "Other global BS u8:1 # delete\n",
                             &seed, &errors))
      << errors[0];
  ASSERT_EQ(seed.Deletes.size(), 2u);
  EXPECT_EQ(seed.Deletes[0].Name, u"Timeout");
  EXPECT_EQ(seed.Deletes[0].Line, 2u);
  EXPECT_EQ(seed.Deletes[1].Name, u"Two Words");
  EXPECT_EQ(seed.Deletes[1].Guid.Data1, 0x1B5F3E2Au);
  ASSERT_EQ(seed.Sets.size(), 2u);
  EXPECT_EQ(seed.Sets[0].Name, u"Word");
  EXPECT_EQ(seed.Sets[0].Data, (std::vector<uint8_t>{'d', 'e', 'l', 'e', 't', 'e'}));
  // Still 5 although two deletions came before it, because the parser puts an empty line in the
  // place of each.
  EXPECT_EQ(seed.Sets[1].Line, 5u);
}

TEST(ExtraSeed, BadLinesNameTheirLineAndLeaveTheOutputAlone) {
  const char* bad[] = {
      "\nTimeout nothex delete\n",
      "\nTimeout global NV delete\n",
      "\nTimeout delete\n",
      "\nTimeout global NV u16:99999\n",
  };
  for (const char* text : bad) {
    ExtraSeed seed;
    // A marker entry: a failed parse must not replace what the caller already had.
    seed.Sets.resize(1);
    std::vector<std::string> errors;
    EXPECT_FALSE(ParseExtraSeed(text, &seed, &errors)) << text;
    ASSERT_FALSE(errors.empty()) << text;
    EXPECT_EQ(errors[0].rfind("line 2:", 0), 0u) << errors[0];
    EXPECT_EQ(seed.Sets.size(), 1u);
  }
}

TEST(ExtraSeed, AppliesAllOrNothing) {
  Clock clock(ClockMode::Virtual);
  Recorder rec;
  Core core(clock, rec);
  Runtime runtime(core, "");
  UINT16 ten = 10;
  ASSERT_EQ(runtime.Store().SetVariable(u"Timeout", &gEfiGlobalVariableGuid,
                                        EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS, 2, &ten),
            EFI_SUCCESS);
  std::string path = std::string(::testing::TempDir()) + "velk-extra-seed-" + std::to_string(getpid()) + ".txt";
  std::ofstream(path) << "Timeout global delete\nBad global RT u8:1\n";  // runtime access needs boot access
  std::vector<std::string> errors;
  EXPECT_FALSE(ApplyExtraSeedFile(path, runtime, &errors));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("line 2"), std::string::npos) << errors[0];
  EXPECT_TRUE(runtime.Store().Find(u"Timeout", gEfiGlobalVariableGuid, nullptr, nullptr)) << "nothing applied";
  std::ofstream(path) << "Timeout global delete\nMissing global delete\nNew global BS u8:1\n";
  errors.clear();
  // Deleting a missing variable is no error, and the count of 2 below is of deletion lines, not of
  // variables removed.
  EXPECT_TRUE(ApplyExtraSeedFile(path, runtime, &errors)) << errors[0];
  EXPECT_FALSE(runtime.Store().Find(u"Timeout", gEfiGlobalVariableGuid, nullptr, nullptr));
  EXPECT_TRUE(runtime.Store().Find(u"New", gEfiGlobalVariableGuid, nullptr, nullptr));
  std::vector<std::string> seeds = rec.LinesOf("nvram_seed");
  ASSERT_EQ(seeds.size(), 2u);
  EXPECT_NE(seeds[0].find("\"applied\":false"), std::string::npos);
  EXPECT_NE(seeds[1].find("\"deleted\":2"), std::string::npos) << seeds[1];
  unlink(path.c_str());
}

}  // namespace
}  // namespace emu
