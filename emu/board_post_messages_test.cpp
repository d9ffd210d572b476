// The board's POST messages: the identity read from the platform's SMBIOS
// tables, the memory from its HOB list and the brand from its processor
// model (and what damaged tables give), the lines built from them, and their
// hand-over through the message slot with one record per line.
#include "emu/board_post_messages.h"

#include <cstring>
#include <vector>

#include "emu/core/hob_list.h"
#include "emu/core/recorder.h"
#include "emu/core/smbios_tables.h"
#include "gtest/gtest.h"
#include "uefi/pi/hob.h"

namespace emu {
namespace {

std::vector<uint8_t> SmbiosStructures() {
  std::vector<uint8_t> all = BuildSmbiosTables(0);
  return std::vector<uint8_t>(all.begin() + kSmbiosStructureOffset, all.end());
}

std::vector<uint8_t> Hobs() {
  HobList list;
  std::vector<uint8_t> out(list.Size());
  list.Build(out.data(), 0x100000);
  return out;
}

TEST(BoardPostInfo, ReadsThePlatformsSmbiosIdentity) {
  std::vector<uint8_t> table = SmbiosStructures();
  BoardPostInfo info;
  ASSERT_TRUE(ParseSmbiosIdentity(table.data(), table.size(), &info));
  EXPECT_EQ(info.BoardName, "Velk Reference Board");
  EXPECT_EQ(info.FirmwareVersion, "1.0");
  EXPECT_EQ(info.FirmwareDate, "01/01/2026");
}

TEST(BoardPostInfo, DamagedSmbiosTablesGiveWhatReadsAndNeverRunPastTheTable) {
  std::vector<uint8_t> table = SmbiosStructures();
  // Every cut of the table: no identity (info untouched), or only whole
  // strings of the structures before the cut.
  for (size_t size = 0; size < table.size(); ++size) {
    std::vector<uint8_t> cut(table.begin(), table.begin() + size);  // exact size: ASan sees any overrun
    BoardPostInfo info;
    info.BoardName = "untouched";
    bool found = ParseSmbiosIdentity(cut.data(), cut.size(), &info);
    std::string expected = found ? (info.BoardName.empty() ? "" : "Velk Reference Board") : "untouched";
    EXPECT_EQ(info.BoardName, expected) << size;
    if (found) {
      EXPECT_TRUE(info.FirmwareVersion == "1.0" || info.FirmwareVersion.empty()) << size;
    }
  }
  // A structure whose length is below its header ends the walk at once.
  std::vector<uint8_t> bad = table;
  bad[1] = 3;
  BoardPostInfo info;
  EXPECT_FALSE(ParseSmbiosIdentity(bad.data(), bad.size(), &info));
  EXPECT_FALSE(ParseSmbiosIdentity(nullptr, 10, &info));
}

TEST(BoardPostInfo, MemoryIsTheSystemMemoryOfTheHobList) {
  std::vector<uint8_t> hobs = Hobs();
  EXPECT_EQ(SystemMemoryFromHobs(hobs.data(), hobs.size()), 256ull << 20);
  // A second system-memory descriptor adds its length; an I/O one does not.
  EFI_HOB_RESOURCE_DESCRIPTOR extra = {};
  extra.Header.HobType = EFI_HOB_TYPE_RESOURCE_DESCRIPTOR;
  extra.Header.HobLength = sizeof extra;
  extra.ResourceType = EFI_RESOURCE_SYSTEM_MEMORY;
  extra.ResourceLength = 1ull << 30;
  EFI_HOB_RESOURCE_DESCRIPTOR io = extra;
  io.ResourceType = EFI_RESOURCE_IO;
  std::vector<uint8_t> more(hobs.begin(), hobs.end() - sizeof(EFI_HOB_GENERIC_HEADER));
  for (const EFI_HOB_RESOURCE_DESCRIPTOR* r : {&extra, &io}) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(r);
    more.insert(more.end(), p, p + sizeof *r);
  }
  more.insert(more.end(), hobs.end() - sizeof(EFI_HOB_GENERIC_HEADER), hobs.end());
  EXPECT_EQ(SystemMemoryFromHobs(more.data(), more.size()), (256ull << 20) + (1ull << 30));
}

TEST(BoardPostInfo, DamagedHobListsStopTheWalk) {
  std::vector<uint8_t> hobs = Hobs();
  size_t second = sizeof(EFI_HOB_HANDOFF_INFO_TABLE);
  struct Case {
    const char* What;
    size_t At;
    uint16_t Value;
    uint64_t Expected;
  } cases[] = {
      {"not a hand-off table first", 0, EFI_HOB_TYPE_RESOURCE_DESCRIPTOR, 0},
      {"a zero-length HOB", second + 2, 0, 0},
      {"a HOB longer than the list", second + 2, 0xFFF0, 0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = hobs;
    memcpy(&bad[c.At], &c.Value, 2);
    EXPECT_EQ(SystemMemoryFromHobs(bad.data(), bad.size()), c.Expected) << c.What;
  }
  // A list cut inside the descriptor: nothing counted, nothing read past it.
  std::vector<uint8_t> cut(hobs.begin(), hobs.begin() + second + 20);
  EXPECT_EQ(SystemMemoryFromHobs(cut.data(), cut.size()), 0u);
}

TEST(BoardPostInfo, BrandComesFromTheProcessorsCpuidLeaves) {
  CpuModel cpu;
  CpuidResult leaves[3] = {cpu.Cpuid(0x80000002, 0), cpu.Cpuid(0x80000003, 0), cpu.Cpuid(0x80000004, 0)};
  EXPECT_EQ(BrandFromCpuid(leaves), CpuModel::kBrandString);
  // Leading blanks, as many processors pad their brand, are dropped.
  CpuidResult padded[3] = {};
  padded[0].Eax = 0x20202020;
  padded[0].Ebx = 'A' | ('B' << 8);
  EXPECT_EQ(BrandFromCpuid(padded), "AB");
}

TEST(BoardPostLines, LeaveOutWhatIsMissingAndAlwaysEndWithTheHint) {
  BoardPostInfo full;
  full.BoardName = "Board X";
  full.FirmwareVersion = "2.1";
  full.FirmwareDate = "02/03/2026";
  full.ProcessorBrand = "CPU Y";
  full.ProcessorThreads = 8;
  full.ProcessorMhz = 3000;
  full.MemoryBytes = 16ull << 30;
  BoardPostInfo partial;
  partial.ProcessorBrand = "CPU Y";
  partial.ProcessorMhz = 2200;
  partial.MemoryBytes = 1536ull << 20;
  struct Case {
    const BoardPostInfo* Info;
    std::vector<std::string> Lines;
  } cases[] = {
      {&full,
       {"Board X, firmware 2.1 (02/03/2026)", "Processor: CPU Y, 8 threads at 3000 MHz", "Memory: 16 GB", "",
        kBoardSetupHint}},
      {&partial, {"Processor: CPU Y, 2200 MHz", "Memory: 1536 MB", "", kBoardSetupHint}},
      {nullptr, {"", kBoardSetupHint}},
  };
  for (const Case& c : cases) EXPECT_EQ(BoardPostLines(c.Info ? *c.Info : BoardPostInfo{}), c.Lines);
}

std::vector<std::u16string> gShown;
EFI_STATUS gShowStatus = EFI_SUCCESS;
EFI_STATUS EFIAPI RecordMessage(CHAR16* Message) {
  gShown.push_back(Message);
  return gShowStatus;
}

TEST(BoardPostMessages, EachLineGoesThroughSlotOneAndIsRecordedWithItsStatus) {
  gShown.clear();
  gShowStatus = EFI_UNSUPPORTED;
  Recorder rec;
  PostManagerCalls calls = {nullptr, RecordMessage};
  ShowBoardPostMessages(calls, {"First", "", "Third"}, rec);
  EXPECT_EQ(gShown, (std::vector<std::u16string>{u"First", u"\n", u"Third"})) << "the empty line is a blank row";
  std::vector<std::string> lines = rec.LinesOf("post_message");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("\"text\":\"First\""), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("\"text\":\"\""), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("\"status\":" + std::to_string(EFI_UNSUPPORTED)), std::string::npos) << lines[2];

  gShown.clear();
  Recorder none;
  ShowBoardPostMessages(PostManagerCalls{}, {"First"}, none);
  EXPECT_TRUE(gShown.empty());
  EXPECT_TRUE(none.LinesOf("post_message").empty()) << "no slot: nothing shown, nothing recorded";
}

}  // namespace
}  // namespace emu
