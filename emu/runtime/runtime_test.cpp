// Tests of the runtime services as the driver sees them: through the
// Core's EFI_RUNTIME_SERVICES table, with records, reset and seeding.
#include "emu/runtime/runtime.h"

#include <gtest/gtest.h>

#include "emu/core/crc32.h"
#include "emu/runtime/test_support.h"

namespace emu {
namespace {

// The tests call the services through the Core's runtime table, as a driver would, after a local
// Runtime has filled it. They then check the effect from the host side: the store and clock
// through rt, the recorded lines through Rec, and the way a boot ended through RunBoot. Tests of a
// restart destroy one Runtime and build another on the same path, since only one may exist at a
// time.
constexpr UINT32 NVBSRT = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
// Without the non-volatile bit, a variable stored with this is dropped by a reset.
constexpr UINT32 BS = EFI_VARIABLE_BOOTSERVICE_ACCESS;
constexpr EFI_GUID kVendor = {0x0F0F0F0F, 0x1111, 0x2222, {0x33, 0x33, 0x44, 0x44, 0x44, 0x44, 0x44, 0x44}};

// Recorded lines are searched as plain text, so fragments carry their own escaped quotes to match
// both key and value.
bool Has(const std::string& line, const std::string& fragment) { return line.find(fragment) != std::string::npos; }

// Core_ is built from Clock_ and Rec, and the paths from Dir, so the order of declaration matters.
// A Runtime local to a test is destroyed before Core_, which its destructor still uses.
class RuntimeTest : public ::testing::Test {
 protected:
  void WriteSeed(const std::string& text) {
    testing::WriteBytes(SeedPath, std::vector<uint8_t>(text.begin(), text.end()));
  }
  EFI_RUNTIME_SERVICES* Rs() { return Core_.RuntimeServices(); }

  Clock Clock_{ClockMode::Virtual};
  Recorder Rec;
  Core Core_{Clock_, Rec};
  testing::TempDir Dir;
  std::string Path = Dir.File("nvram.fd");
  std::string SeedPath = Dir.File("seed.txt");
};

TEST_F(RuntimeTest, InstallsEveryServiceAndTheCrc) {
  Runtime rt(Core_, Path);
  EFI_RUNTIME_SERVICES* rs = Rs();
  EXPECT_EQ(rs->Hdr.Signature, EFI_RUNTIME_SERVICES_SIGNATURE);
  EXPECT_EQ(rs->Hdr.HeaderSize, sizeof(EFI_RUNTIME_SERVICES));
  // The CRC is defined with its own field as zero, so it is computed on a copy and the live table
  // is left alone.
  EFI_RUNTIME_SERVICES copy = *rs;
  copy.Hdr.CRC32 = 0;
  EXPECT_EQ(rs->Hdr.CRC32, Crc32(&copy, sizeof copy));
  void* entries[] = {(void*)rs->GetTime, (void*)rs->SetTime, (void*)rs->GetWakeupTime, (void*)rs->SetWakeupTime,
                     (void*)rs->SetVirtualAddressMap, (void*)rs->ConvertPointer, (void*)rs->GetVariable,
                     (void*)rs->GetNextVariableName, (void*)rs->SetVariable, (void*)rs->GetNextHighMonotonicCount,
                     (void*)rs->ResetSystem, (void*)rs->UpdateCapsule, (void*)rs->QueryCapsuleCapabilities,
                     (void*)rs->QueryVariableInfo};
  for (void* e : entries) EXPECT_NE(e, nullptr);
  // Zero and null arguments are enough here, since these services refuse before looking at them.
  EXPECT_EQ(rs->SetVirtualAddressMap(0, 0, 0, nullptr), EFI_UNSUPPORTED);
  EXPECT_EQ(rs->ConvertPointer(0, nullptr), EFI_UNSUPPORTED);
  EXPECT_EQ(rs->UpdateCapsule(nullptr, 0, 0), EFI_UNSUPPORTED);
  UINT64 max = 0;
  EFI_RESET_TYPE type;
  EXPECT_EQ(rs->QueryCapsuleCapabilities(nullptr, 0, &max, &type), EFI_UNSUPPORTED);
  EXPECT_EQ(Rec.LinesOf("nvram").size(), 1u);
  // The directory is new, so there was no NVRAM file to load.
  EXPECT_TRUE(Has(Rec.LinesOf("nvram")[0], "\"outcome\":\"created\""));
}

TEST_F(RuntimeTest, EveryCallTicksThePlatform) {
  Runtime rt(Core_, "");
  uint64_t before = Clock_.NowNs();
  EFI_TIME t{};
  ASSERT_EQ(Rs()->GetTime(&t, nullptr), EFI_SUCCESS);
  UINTN size = 0;
  // A call that fails must cost time too, so a lookup that finds nothing is one of the two calls
  // counted.
  EXPECT_EQ(Rs()->GetVariable((CHAR16*)u"None", GuidPtr(kVendor), nullptr, &size, nullptr), EFI_NOT_FOUND);
  // At least two steps, not exactly two, so other advances of the clock do not break the test.
  EXPECT_GE(Clock_.NowNs() - before, 2 * Clock::kCallStepNs);
}

// Four calls are made, but only the first set and the final deletion may leave a record.
TEST_F(RuntimeTest, VariableChangesAreRecorded) {
  Runtime rt(Core_, Path);
  uint8_t data[3] = {1, 2, 3};
  ASSERT_EQ(Rs()->SetVariable((CHAR16*)u"BootNext", GuidPtr(kVendor), NVBSRT, 3, data), EFI_SUCCESS);
  ASSERT_EQ(Rs()->SetVariable((CHAR16*)u"BootNext", GuidPtr(kVendor), NVBSRT | EFI_VARIABLE_APPEND_WRITE, 0, data),
            EFI_SUCCESS);  // nothing changes, nothing recorded
  // Runtime access without boot service access is refused, and a refused call must not be recorded
  // as a change.
  EXPECT_EQ(Rs()->SetVariable((CHAR16*)u"Bad", GuidPtr(kVendor), EFI_VARIABLE_RUNTIME_ACCESS, 3, data),
            EFI_INVALID_PARAMETER);
  // No attributes and no data deletes the variable, which has its own kind of record.
  ASSERT_EQ(Rs()->SetVariable((CHAR16*)u"BootNext", GuidPtr(kVendor), 0, 0, nullptr), EFI_SUCCESS);
  auto sets = Rec.LinesOf("variable_set");
  auto dels = Rec.LinesOf("variable_deleted");
  ASSERT_EQ(sets.size(), 1u);
  ASSERT_EQ(dels.size(), 1u);
  EXPECT_TRUE(Has(sets[0], "\"name\":\"BootNext\"")) << sets[0];
  EXPECT_TRUE(Has(sets[0], "\"guid\":\"" + GuidToString(kVendor) + "\"")) << sets[0];
  // 7 is the sum of the three attribute bits in NVBSRT: 1 + 2 + 4.
  EXPECT_TRUE(Has(sets[0], "\"attributes\":7")) << sets[0];
  EXPECT_TRUE(Has(sets[0], "\"size\":3")) << sets[0];
  EXPECT_TRUE(Has(dels[0], "\"name\":\"BootNext\"")) << dels[0];

  UINTN size = 8;
  uint8_t out[8];
  EXPECT_EQ(Rs()->GetVariable((CHAR16*)u"BootNext", GuidPtr(kVendor), nullptr, &size, out), EFI_NOT_FOUND);
}

TEST_F(RuntimeTest, TableReachesTheStore) {
  Runtime rt(Core_, Path);
  uint16_t timeout = 5;
  ASSERT_EQ(Rs()->SetVariable((CHAR16*)u"Timeout", GuidPtr(gEfiGlobalVariableGuid), NVBSRT, 2, &timeout),
            EFI_SUCCESS);
  std::vector<uint8_t> value;
  ASSERT_TRUE(rt.Store().Find(u"Timeout", gEfiGlobalVariableGuid, nullptr, &value));
  // The 16-bit value 5 is stored with its low byte first.
  EXPECT_EQ(value, (std::vector<uint8_t>{5, 0}));
  // An empty name asks for the first variable. nameSize counts bytes, so it starts at 64 for 32
  // characters.
  CHAR16 name[32] = {0};
  EFI_GUID guid{};
  UINTN nameSize = sizeof name;
  ASSERT_EQ(Rs()->GetNextVariableName(&nameSize, name, &guid), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"Timeout");
  UINT64 maxStore = 0, remaining = 0, maxVar = 0;
  ASSERT_EQ(Rs()->QueryVariableInfo(NVBSRT, &maxStore, &remaining, &maxVar), EFI_SUCCESS);
  // "Timeout" with its terminator is 8 characters, or 16 bytes, and the value is 2 bytes. The
  // space used must be exactly one such record.
  EXPECT_EQ(maxStore - remaining, AuthenticatedRecordSize(16, 2));
  EFI_TIME bad{2024, 2, 30};
  // February 30 shows that the table entry passes on the clock's own validation.
  EXPECT_EQ(Rs()->SetTime(&bad), EFI_INVALID_PARAMETER);
  UINT32 high1 = 0, high2 = 0;
  ASSERT_EQ(Rs()->GetNextHighMonotonicCount(&high1), EFI_SUCCESS);
  ASSERT_EQ(Rs()->GetNextHighMonotonicCount(&high2), EFI_SUCCESS);
  EXPECT_EQ(high2, high1 + 1);
}

struct ResetCase {
  EFI_RESET_TYPE Type;
  const char* Name;
};

// One Runtime goes through all three resets, so each round must set the volatile variable again
// and compare against counts taken in that round.
TEST_F(RuntimeTest, ResetEndsTheBootAndDropsVolatileVariables) {
  const ResetCase cases[] = {{EfiResetCold, "cold"}, {EfiResetWarm, "warm"}, {EfiResetShutdown, "shutdown"}};
  Runtime rt(Core_, Path);
  for (const ResetCase& c : cases) {
    SCOPED_TRACE(c.Name);
    uint8_t v = 1;
    ASSERT_EQ(rt.Store().SetVariable(u"Vol", &kVendor, BS, 1, &v), EFI_SUCCESS);
    ASSERT_EQ(rt.Store().SetVariable(u"Keep", &kVendor, NVBSRT, 1, &v), EFI_SUCCESS);
    UINT32 highBefore = rt.Rtc().HighMonotonicCount();
    // Records pile up over the rounds, so the test looks for one more line than before, not for a
    // total of one.
    size_t resetsBefore = Rec.LinesOf("reset").size();
    bool returned = false;
    // RunBoot returns the BootEnd that ResetSystem passed to EndBoot.
    BootEnd end = Core_.RunBoot([&] {
      Rs()->ResetSystem(c.Type, EFI_SUCCESS, 0, nullptr);
      returned = true;
    });
    // ResetSystem must not return to its caller, so the line after it in the lambda never runs.
    EXPECT_FALSE(returned);
    EXPECT_EQ(end.Reason, BootEndReason::Reset);
    EXPECT_EQ(end.ResetType, c.Type);
    auto resets = Rec.LinesOf("reset");
    ASSERT_EQ(resets.size(), resetsBefore + 1);
    EXPECT_TRUE(Has(resets.back(), std::string("\"type\":\"") + c.Name + "\"")) << resets.back();
    EXPECT_TRUE(Has(resets.back(), "\"status\":0")) << resets.back();
    EXPECT_FALSE(rt.Store().Find(u"Vol", kVendor, nullptr, nullptr));
    EXPECT_TRUE(rt.Store().Find(u"Keep", kVendor, nullptr, nullptr));
    // The reset counts as one power cycle, which raises the high count by one.
    EXPECT_EQ(rt.Rtc().HighMonotonicCount(), highBefore + 1);
  }
}

TEST_F(RuntimeTest, PlatformResetCarriesItsData) {
  Runtime rt(Core_, "");
  // The text is 6 characters with its terminator, so the GUID starts at byte 12 and the whole is
  // 28 bytes. Packing rules out padding between the two.
  struct {
    CHAR16 Text[6];
    EFI_GUID Guid;
  } __attribute__((packed)) data = {u"fwupd", kVendor};
  BootEnd end = Core_.RunBoot([&] {
    Rs()->ResetSystem(EfiResetPlatformSpecific, EFI_ABORTED, sizeof data, &data);
  });
  EXPECT_EQ(end.ResetType, EfiResetPlatformSpecific);
  EXPECT_TRUE(Has(end.Detail, "fwupd")) << end.Detail;
  std::string line = Rec.LinesOf("reset").at(0);
  EXPECT_TRUE(Has(line, "\"type\":\"platform\"")) << line;
  EXPECT_TRUE(Has(line, "\"data\":\"fwupd\"")) << line;
  EXPECT_TRUE(Has(line, "\"guid\":\"" + GuidToString(kVendor) + "\"")) << line;
  // The status is recorded as a decimal number, which is why to_string gives the text to look for.
  EXPECT_TRUE(Has(line, "\"status\":" + std::to_string(EFI_ABORTED))) << line;
}

TEST_F(RuntimeTest, SeedAppliesOnFirstPowerOnOnly) {
  WriteSeed("Timeout global NV|BS|RT u16:3\nLang global NV|BS|RT ascii:\"eng\"\n");
  {
    // The block ends the first run, so the second Runtime below finds the saved file.
    Runtime rt(Core_, Path);
    EXPECT_TRUE(rt.FirstPowerOn());
    ASSERT_TRUE(rt.SeedFromFile(SeedPath));
    EXPECT_EQ(rt.Store().Count(), 2u);
    uint16_t changed = 9;
    // The value is changed to 9 so that a seed applied again would show up as 3.
    ASSERT_EQ(rt.Store().SetVariable(u"Timeout", &gEfiGlobalVariableGuid, NVBSRT, 2, &changed), EFI_SUCCESS);
  }
  Runtime rt(Core_, Path);
  EXPECT_FALSE(rt.FirstPowerOn());
  // Skipping the seed is a success, not an error.
  EXPECT_TRUE(rt.SeedFromFile(SeedPath));
  std::vector<uint8_t> value;
  ASSERT_TRUE(rt.Store().Find(u"Timeout", gEfiGlobalVariableGuid, nullptr, &value));
  EXPECT_EQ(value, (std::vector<uint8_t>{9, 0}));  // the user's value, not the seed's
  auto seeds = Rec.LinesOf("nvram_seed");
  ASSERT_EQ(seeds.size(), 2u);
  EXPECT_TRUE(Has(seeds[0], "\"applied\":true"));
  // Both runs leave a record, and only this field shows that the second one changed nothing.
  EXPECT_TRUE(Has(seeds[1], "\"applied\":false"));
}

TEST_F(RuntimeTest, BadSeedAppliesNothing) {
  // The first seed fails in parsing, since 300 does not fit in a byte. The second parses but is
  // refused in the trial, for runtime access without boot service access.
  const char* seeds[] = {
      "Good global NV|BS u8:1\nBad global NV|BS u8:300\n",
      "Good global NV|BS u8:1\nRuntimeOnly global RT u8:1\n",
  };
  for (const char* text : seeds) {
    SCOPED_TRACE(text);
    // Each case needs its own NVRAM path. With a shared one the second Runtime would load an
    // existing file and skip the seed.
    testing::TempDir dir;
    WriteSeed(text);
    Runtime rt(Core_, dir.File("nv.fd"));
    EXPECT_FALSE(rt.SeedFromFile(SeedPath));
    ASSERT_EQ(rt.SeedErrors().size(), 1u);
    // rfind with position 0 matches only at the start, so the message has to begin with the line
    // number.
    EXPECT_EQ(rt.SeedErrors()[0].rfind("line 2: ", 0), 0u) << rt.SeedErrors()[0];
    // The good first line must not be stored either.
    EXPECT_EQ(rt.Store().Count(), 0u);
  }
  Runtime rt(Core_, "");
  // A seed file that cannot be read is a failure with one reason, unlike a seed that is skipped.
  EXPECT_FALSE(rt.SeedFromFile(Dir.File("missing.txt")));
  EXPECT_EQ(rt.SeedErrors().size(), 1u);
  EXPECT_FALSE(Rec.LinesOf("nvram_seed_error").empty());
}

TEST_F(RuntimeTest, DamagedNvramIsRecorded) {
  testing::WriteBytes(Path, {'j', 'u', 'n', 'k'});
  Runtime rt(Core_, Path);
  // A damaged file is replaced by an empty store, so a seed would be applied again.
  EXPECT_TRUE(rt.FirstPowerOn());
  std::string line = Rec.LinesOf("nvram").at(0);
  EXPECT_TRUE(Has(line, "\"outcome\":\"recovered\"")) << line;
  EXPECT_TRUE(Has(line, Path + ".corrupt")) << line;
  EXPECT_TRUE(testing::Exists(Path + ".corrupt"));
}

TEST_F(RuntimeTest, ClockStateLivesBesideTheNvram) {
  // With a host clock that stands still, no time passes between the two runs and the result can be
  // checked to the second.
  auto fixedHost = [] { return (int64_t)1700000000; };
  EFI_TIME set{2031, 12, 24, 18, 30, 0};
  // The braces above leave the zone at 0, which would mean UTC, so it is set to unspecified here.
  set.TimeZone = EFI_UNSPECIFIED_TIMEZONE;
  {
    Runtime rt(Core_, Path, 64 * 1024, fixedHost);
    ASSERT_EQ(Rs()->SetTime(&set), EFI_SUCCESS);
    // Checked while the Runtime is still alive: SetTime itself must save the state.
    EXPECT_TRUE(testing::Exists(Path + ".rtc"));
  }
  Runtime rt(Core_, Path, 64 * 1024, fixedHost);
  // 18:30:00 plus 90 seconds is 18:31:30. The small steps charged for calls do not reach the next
  // second.
  Clock_.Advance(90ULL * 1000000000ULL);
  EFI_TIME now{};
  ASSERT_EQ(Rs()->GetTime(&now, nullptr), EFI_SUCCESS);
  EXPECT_EQ(now.Year, 2031);
  EXPECT_EQ(now.Day, 24);
  EXPECT_EQ(now.Hour, 18);
  EXPECT_EQ(now.Minute, 31);
  EXPECT_EQ(now.Second, 30);
}

TEST_F(RuntimeTest, DestructorPutsThePreviousTableBack) {
  // A copy by value, taken before the Runtime overwrites the entries.
  EFI_RUNTIME_SERVICES before = *Rs();
  { Runtime rt(Core_, ""); }
  EXPECT_EQ(Rs()->GetVariable, before.GetVariable);
  EXPECT_EQ(Rs()->ResetSystem, before.ResetSystem);
}

}  // namespace
}  // namespace emu
