// Tests of the first-boot initialisation of the setup variables: the
// engine's variable padded to its full size when missing or short and left
// alone otherwise, the default images and values built, and the NVRAM copy
// released on every path.
#include "engine/forms/setup_variables_init.h"

#include "engine/forms/default_images.h"
#include "engine/forms/testing/ifr_test_support.h"
#include "engine/forms/testing/nvar_store_test_support.h"

namespace ifrtest {
namespace {

// These are the same GUID digits as in the description lines of LoadWorld and LoadStores. The
// tests reach the engine's variable by this GUID and the forms code reaches it by its database
// record, so a change in one place alone would make them look at different variables.
constexpr EFI_GUID kEngineStateGuid = {0xC811FA38, 0x42C8, 0x4579, {0xA9, 0xBB, 0x60, 0xE9, 0x4E, 0xDD, 0xFB, 0x34}};

// Each test calls LoadWorld or LoadStores first, then stores what the board is meant to hold, then
// runs the initialisation once.
class FirstBootTest : public PublishingTest {
 protected:
  // Database variables 0-29 (#5 the engine's;
  // #12 declared without a size) and a formset with a numeric default.
  void LoadWorld() {
    // The tests expect padding to reach 81 bytes, the size declared here. The line is placed at
    // index 5 because the initialisation looks for the engine's variable at kVarEngineState.
    std::string line = "name=VIRERIDivev guid=C811FA38-42C8-4579-A9BB-60E94EDDFB34 size=81 attributes=nv|bs";
    std::string sizeless = std::string("name=Var12 guid=") + formstest::kTestGuidText + " size=0";
    ASSERT_EQ(LoadDescription(formstest::Description(formstest::VariableLines(30, 4, {{5, line}, {12, sizeless}}))),
              EFI_SUCCESS);
    // The two defaults differ on purpose: 300 is the standard one and 600 the manufacturing one,
    // so a test can tell which image a value came from.
    Publish(FormsWith("numeric varid = S.U16, prompt = 4, help = 5, flags = NUMERIC_SIZE_2, minimum = 0, maximum = 900,\n"
                      " default = 300, default = 600, defaultstore = MANUFACTURING, endnumeric;"));
    // The platform's standard defaults give the size-less variable a value.
    nvartest::StoreBuilder b;
    // Var12 declares no size, so its length can only come from these four bytes.
    // DefaultsLandInImagesAndValues looks for them in the current values.
    b.Add({"Var12", formstest::kTestGuid, {4, 3, 2, 1}});
    SetVar(u"StdDefaults", gDefaultsStoreVariableGuid, b.Build());
  }
  Bytes EngineState() {
    // Reads the platform's variable store rather than the engine's cache, so it shows what was
    // really written.
    Bytes v;
    EXPECT_TRUE(GetVar(u"VIRERIDivev", kEngineStateGuid, &v));
    return v;
  }
};

struct PadCase {
  const char* Name;
  int StoredSize;  // -1: missing
  size_t WantSize;
};

class FirstBootPadTest : public FirstBootTest, public ::testing::WithParamInterface<PadCase> {};

// Runs the initialisation over a missing, short, exact or longer engine variable, then checks the
// stored bytes, the zero padding, both default images and the release of the NVRAM copy.
TEST_P(FirstBootPadTest, EngineVariableReachesItsFullSize) {
  LoadWorld();
  Bytes stored;
  // The bytes run from 0x40 up to 0xA3 for the longest case, so none is zero and stored bytes
  // cannot be mistaken for padding. With -1 the loop does not run and the next line leaves the
  // variable missing.
  for (int i = 0; i < GetParam().StoredSize; i++) stored.push_back(uint8_t(0x40 + i));
  if (GetParam().StoredSize >= 0) SetVar(u"VIRERIDivev", kEngineStateGuid, stored);
  // The counter is global and keeps counting across tests, so only its increase by one means
  // anything.
  UINTN runs = gInitializeSetupVariablesRuns;
  ASSERT_EQ(InitializeSetupVariables(), EFI_SUCCESS);
  EXPECT_EQ(gInitializeSetupVariablesRuns, runs + 1);
  Bytes now = EngineState();
  ASSERT_EQ(now.size(), GetParam().WantSize);
  // For a stored size of 10 the head is bytes 0 to 9 and the loop below checks bytes 10 to 80 for
  // zero. For 100 the head is the whole variable and that loop has nothing to do.
  Bytes head(now.begin(), now.begin() + std::min(now.size(), stored.size()));
  EXPECT_EQ(head, Bytes(stored.begin(), stored.begin() + head.size())) << "what was stored keeps its place";
  for (size_t i = stored.size(); i < now.size(); i++) EXPECT_EQ(now[i], 0) << "padding at " << i;
  // Both default images hold the variable as now stored.
  ASSERT_GT(gStdDefaultValueCount, kVarEngineState);
  const uint8_t* std = static_cast<const uint8_t*>(gStdDefaultValues[kVarEngineState].Image);
  const uint8_t* mfg = static_cast<const uint8_t*>(gMfgDefaultValues[kVarEngineState].Image);
  ASSERT_NE(std, nullptr);
  ASSERT_NE(mfg, nullptr);
  // In the Exact and Longer cases PadEngineState returns before it re-reads the two images, so
  // there the stored bytes must already have come in with the default images.
  EXPECT_EQ(Bytes(std, std + gStdDefaultValues[kVarEngineState].Size), now);
  EXPECT_EQ(Bytes(mfg, mfg + gMfgDefaultValues[kVarEngineState].Size), now);
  EXPECT_EQ(gNvramValues, nullptr) << "the NVRAM copy is released";
}

// The sizes sit around the limit: 80 gains a single zero byte, 81 is left alone, and 100 shows
// that a longer variable is not cut down.
INSTANTIATE_TEST_SUITE_P(Sizes, FirstBootPadTest,
                         ::testing::Values(PadCase{"Missing", -1, 81}, PadCase{"One", 1, 81},
                                           PadCase{"Short", 10, 81}, PadCase{"OneShort", 80, 81},
                                           PadCase{"Exact", 81, 81}, PadCase{"Longer", 100, 100}),
                         [](const ::testing::TestParamInfo<PadCase>& i) { return std::string(i.param.Name); });

TEST_F(FirstBootTest, DefaultsLandInImagesAndValues) {
  LoadWorld();
  ASSERT_EQ(InitializeSetupVariables(), EFI_SUCCESS);
  int s = VariableNamed(u"S");
  // Checked before the casts to UINTN below, where a negative index would turn into a huge one.
  ASSERT_GE(s, 0);
  ASSERT_GT(gStdDefaultValueCount, UINTN(s));
  const uint8_t* std = static_cast<const uint8_t*>(gStdDefaultValues[s].Image);
  const uint8_t* mfg = static_cast<const uint8_t*>(gMfgDefaultValues[s].Image);
  ASSERT_NE(std, nullptr);
  ASSERT_NE(mfg, nullptr);
  // The 16-bit value starts at byte 1, low byte first: 300 is 0x012C, stored as 2C 01, and 600 is
  // 0x0258, stored as 58 02.
  EXPECT_EQ(std[1] | std[2] << 8, 300);
  EXPECT_EQ(mfg[1] | mfg[2] << 8, 600);
  EXPECT_EQ(Cached(12), (Bytes{4, 3, 2, 1})) << "a variable with nothing stored takes the standard default";
  EXPECT_GT(gFormsetCount, 1u) << "the formsets were parsed";
}

// The formset's stores: S a buffer store (the drivers'), E a non-volatile
// and V a volatile GetVariable/SetVariable store; each has a numeric at
// byte 1 with standard default 300 (S 500, V 400) and manufacturing 600.
struct StoreCase {
  const char* Name;
  const char16_t* Variable;
  bool StoredBefore;  // the store already holds 43 bytes of 0x11
  bool StoredAfter;
};

class FirstBootStoreTest : public FirstBootTest, public ::testing::WithParamInterface<StoreCase> {
 protected:
  void LoadStores() {
    std::string line = "name=VIRERIDivev guid=C811FA38-42C8-4579-A9BB-60E94EDDFB34 size=81 attributes=nv|bs";
    ASSERT_EQ(LoadDescription(formstest::Description(formstest::VariableLines(30, 4, {{5, line}}))), EFI_SUCCESS);
    std::string guid = kFormsetGuidText;
    // Only E carries NON_VOLATILE. V has a non-zero attribute without that bit, so
    // TakesDefaultsWhenMissing turns it down; an attribute of zero would have counted as
    // non-volatile.
    std::string stores = "  efivarstore DATA, varid = 2, attribute = NON_VOLATILE | BOOTSERVICE_ACCESS, name = E, guid = " +
                         guid + ";\n  efivarstore DATA, varid = 3, attribute = BOOTSERVICE_ACCESS, name = V, guid = " +
                         guid + ";\n";
    std::string body;
    // Each store gets its own standard default, so a value taken from the wrong store's image
    // would show.
    for (auto [store, value] : {std::pair{"S", 500}, std::pair{"E", 300}, std::pair{"V", 400}})
      body += std::string("numeric varid = ") + store + ".U16, prompt = 4, help = 5, flags = NUMERIC_SIZE_2, minimum = 0, " +
              "maximum = 900, default = " + std::to_string(value) + ", default = 600, defaultstore = MANUFACTURING, " +
              "endnumeric;\n";
    Publish(CompileForms(Source(stores, body)));
  }
};

TEST_P(FirstBootStoreTest, OnlyAMissingNonVolatileStoreIsWrittenFromItsStandardDefault) {
  LoadStores();
  const StoreCase& c = GetParam();
  // Bytes 1 and 2 read as 0x1111, which is 4369. That lies outside the question's range of 0 to
  // 900, so it cannot be confused with a default.
  const Bytes before(43, 0x11);
  if (c.StoredBefore) SetVar(c.Variable, kFormsetGuid, before);
  ASSERT_EQ(InitializeSetupVariables(), EFI_SUCCESS);
  int index = VariableNamed(c.Variable);
  ASSERT_GE(index, 0);
  Bytes stored;
  ASSERT_EQ(GetVar(c.Variable, kFormsetGuid, &stored), c.StoredAfter);
  // For V and S the absence just checked is the whole result, and there are no stored bytes to
  // compare.
  if (!c.StoredAfter) return;
  EXPECT_EQ(Cached(index), stored) << "the current values hold what is stored";
  if (c.StoredBefore) {
    EXPECT_EQ(stored, before) << "a stored variable is never overwritten";
    return;
  }
  ASSERT_GT(gStdDefaultValueCount, UINTN(index));
  const uint8_t* std = static_cast<const uint8_t*>(gStdDefaultValues[index].Image);
  ASSERT_NE(std, nullptr);
  EXPECT_EQ(stored, Bytes(std, std + gStdDefaultValues[index].Size)) << "the standard default as a whole";
  ASSERT_GE(stored.size(), 3u);
  EXPECT_EQ(stored[1] | stored[2] << 8, 300) << "not the manufacturing default";
}

// E is run both missing and stored, to show the write and the protection of existing data. V and S
// are missing too, yet must stay so.
INSTANTIATE_TEST_SUITE_P(Stores, FirstBootStoreTest,
                         ::testing::Values(StoreCase{"MissingNonVolatile", u"E", false, true},
                                           StoreCase{"StoredNonVolatile", u"E", true, true},
                                           StoreCase{"MissingVolatile", u"V", false, false},
                                           StoreCase{"MissingBufferStore", u"S", false, false}),
                         [](const ::testing::TestParamInfo<StoreCase>& i) { return std::string(i.param.Name); });

TEST_F(FirstBootTest, FailingParseIsReportedAndTheCopyStillReleased) {
  LoadWorld();
  // Ten bytes is a short variable, which a successful run would pad to 81. Finding it unchanged
  // afterwards shows that the failed parse stopped the later steps.
  SetVar(u"VIRERIDivev", kEngineStateGuid, Bytes(10, 1));
  VARIABLE_CACHE_ENTRY* copy = nullptr;
  CopyNvramVariables(&copy);  // an NVRAM copy left from earlier work
  // Only the caller's array is freed here; the engine's own copy in gNvramValues stays, as the
  // next line confirms.
  FreeVariableCacheArray(&copy, GetVariableCount());
  ASSERT_NE(gNvramValues, nullptr);
  // Without the HII Database the formsets cannot be loaded.
  EFI_HII_DATABASE_PROTOCOL* db = Db();
  EFI_HANDLE handle = nullptr;
  // There is room for one handle only, so the call succeeds only if a single handle carries the
  // protocol.
  UINTN size = sizeof handle;
  ASSERT_EQ(Platform_->bs()->LocateHandle(ByProtocol, GuidPtr(gEfiHiiDatabaseProtocolGuid), nullptr, &size, &handle),
            EFI_SUCCESS);
  ASSERT_EQ(Platform_->bs()->UninstallProtocolInterface(handle, GuidPtr(gEfiHiiDatabaseProtocolGuid), db), EFI_SUCCESS);
  // Failures from here to the reinstall are EXPECT rather than ASSERT, because an ASSERT would
  // leave the test before the protocol is put back.
  EXPECT_EQ(InitializeSetupVariables(), EFI_NOT_FOUND);
  EXPECT_EQ(gNvramValues, nullptr) << "the NVRAM copy is released on the failing path too";
  EXPECT_EQ(EngineState(), Bytes(10, 1)) << "nothing is written";
  // The handle is not null, so the protocol returns to the handle it was taken from, and teardown
  // finds the platform as it was set up.
  ASSERT_EQ(Platform_->bs()->InstallProtocolInterface(&handle, GuidPtr(gEfiHiiDatabaseProtocolGuid),
                                                      EFI_NATIVE_INTERFACE, db),
            EFI_SUCCESS);
}

}  // namespace
}  // namespace ifrtest
