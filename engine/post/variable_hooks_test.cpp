// The board's variable hooks on the reference board's driver: the count of
// saves, the CSM bytes of "Setup" set when a save writes it, and the TPM
// and PCR-bank fields of engine variable 0.
#include "engine/post/variable_hooks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "emu/devices/security_services.h"
#include "engine/core/engine_hook_handlers.h"
#include "engine/core/platform_variable_guids.h"
#include "engine/forms/exit_actions.h"
#include "engine/forms/variable_cache.h"
#include "engine/post/testing/reference_driver_boot.h"
#include "uefi/protocol/tpm_state.h"

namespace {

using Bytes = std::vector<uint8_t>;
using refboot::kNvBsRt;
using refboot::ReferenceDriverBoot;

// Runs the hooks against emulated firmware and checks what ends up in the variable store or in the
// cached engine variable 0. Most cases seed variables, start the reference driver on them, then
// call a hook directly or reach it through SaveChanges; the save count needs only the bare
// platform. Seeds are given before the start because the driver reads them while starting. The
// GUIDs repeat those private to the hooks and must stay equal to them, or the tests would seed
// variables that the hooks do not read.
constexpr EFI_GUID kSetUpdateCountGuid = {0x81C76078, 0xBFDE, 0x4368, {0x97, 0x90, 0x57, 0x09, 0x14, 0xC0, 0x1A, 0x65}};
constexpr EFI_GUID kPcrBitmapGuid = {0x70FFF0FF, 0xA543, 0x45B9, {0x8B, 0xE3, 0x1B, 0xDB, 0x90, 0x41, 0x20, 0x80}};
constexpr EFI_GUID kDefaultBootOrderGuid = {0x45CF35F6, 0x0D6E, 0x4D04, {0x85, 0x6A, 0x03, 0x70, 0xA5, 0xB1, 0x6F, 0x53}};
constexpr EFI_GUID kDefaultLegacyDevOrderGuid = {
    0x3C4EAD08, 0x45AE, 0x4315, {0x8D, 0x15, 0xA6, 0x0E, 0xAA, 0x8C, 0xAF, 0x69}};

// The 673 bytes exceed the 639 that the CSM handler requires. The companions are filled with 9,
// which is not among the automatic defaults, so a test can tell whether they were overwritten.
Bytes SetupWith(UINT8 Choice, UINT8 State, UINT8 TpmEnable = 0) {
  Bytes setup(673, 0);
  setup[kSetupCsmChoiceOffset] = Choice;
  setup[kSetupCsmStateOffset] = State;
  for (UINTN i = 0; i < kSetupCsmCompanionCount; ++i) setup[kSetupCsmCompanionOffset + i] = 9;
  setup[kSetupTpmEnableOffset] = TpmEnable;
  return setup;
}

TEST(SetupUpdateCountTest, EachSaveAddsOne) {
  struct Case {
    const char* Name;
    Bytes Stored;
    UINT32 After;
  } cases[] = {
      {"missing: written as 1", {}, 1},
      {"41 becomes 42", {41, 0, 0, 0}, 42},
      {"a value of another size counts as none", {7, 0}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    emu::DriverTestPlatform p;
    // An empty Stored stands for a missing variable, so nothing is written for it.
    if (!c.Stored.empty()) ASSERT_EQ(p.SetVariable(u"SetUpdateCountVar", kSetUpdateCountGuid, kNvBsRt, c.Stored), 0u);
    EXPECT_EQ(IncrementSetupUpdateCount(), EFI_SUCCESS);
    Bytes value;
    UINT32 attributes = 0;
    ASSERT_TRUE(p.GetVariable(u"SetUpdateCountVar", kSetUpdateCountGuid, &value, &attributes));
    // The count is written back as four bytes even where two were stored before.
    ASSERT_EQ(value.size(), 4u);
    UINT32 count = 0;
    std::memcpy(&count, value.data(), 4);
    EXPECT_EQ(count, c.After);
    // The case without a stored variable shows that the hook itself supplies these attributes.
    EXPECT_EQ(attributes, kNvBsRt);
  }
}

TEST(CsmSettingsTest, ASaveSetsTheCsmStateFromTheChoice) {
  struct Case {
    const char* Name;
    UINT8 Choice;
    UINT8 SecureBoot;
    bool ForceCsm;
    UINT8 State;
    Bytes Companions;
  } cases[] = {
      {"automatic with secure boot: CSM off", 0, 1, false, 2, {0, 5, 5, 2, 5}},
      {"automatic without secure boot: CSM on", 0, 0, false, 1, {0, 5, 5, 2, 5}},
      {"automatic, secure boot, CSM forced on", 0, 1, true, 1, {0, 5, 5, 2, 5}},
      {"a choice is taken as it is", 3, 1, false, 3, {9, 9, 9, 9, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The state is seeded as 7, which no case expects, so a correct result proves that the save
    // wrote the byte.
    std::vector<refboot::SeedVariable> seed = {
        {u"Setup", gSetupVariableGuid, kNvBsRt, SetupWith(c.Choice, 7)},
        {u"SecureBootSetup", gSecureBootSetupVariableGuid, kNvBsRt, {c.SecureBoot}},
    };
    if (c.ForceCsm) seed.push_back({u"ForceCsmEnable", gSetupVariableGuid, kNvBsRt, {1}});
    ReferenceDriverBoot boot(seed);
    ASSERT_TRUE(boot.Started);
    // The handler is not called here: the save has to signal it. Finding its bytes in the stored
    // variable shows that it ran before "Setup" was written.
    EXPECT_TRUE(SaveChanges(nullptr));
    Bytes stored;
    ASSERT_TRUE(boot.P.GetVariable(u"Setup", gSetupVariableGuid, &stored));
    ASSERT_EQ(stored.size(), 673u);
    EXPECT_EQ(stored[kSetupCsmStateOffset], c.State);
    // The range runs from 634 up to but not including 639, the five companion bytes.
    EXPECT_EQ(Bytes(stored.begin() + kSetupCsmCompanionOffset, stored.begin() + kSetupCsmMinBytes), c.Companions);
  }
}

// The choice is 1 in both runs, so the saved state is 1 each time. Only the run that started from
// 2 sees a change and loses the two orders.
TEST(CsmSettingsTest, SwitchingTheCsmOnDropsTheDefaultBootOrders) {
  for (UINT8 startState : {2, 1}) {
    SCOPED_TRACE(startState);
    ReferenceDriverBoot boot({
        {u"Setup", gSetupVariableGuid, kNvBsRt, SetupWith(1, startState)},
        {u"DefaultBootOrder", kDefaultBootOrderGuid, kNvBsRt, {0, 0}},
        {u"DefaultLegacyDevOrder", kDefaultLegacyDevOrderGuid, kNvBsRt, {1, 0}},
    });
    ASSERT_TRUE(boot.Started);
    // Confirms that the driver's start recorded the seeded state, on which the deletion depends.
    EXPECT_EQ(gCsmGuiStart.CsmState, startState);
    EXPECT_TRUE(SaveChanges(nullptr));
    Bytes value;
    // GetVariable returns whether the variable exists: gone after a start in state 2, kept after a
    // start in state 1.
    EXPECT_EQ(boot.P.GetVariable(u"DefaultBootOrder", kDefaultBootOrderGuid, &value), startState != 2);
    EXPECT_EQ(boot.P.GetVariable(u"DefaultLegacyDevOrder", kDefaultLegacyDevOrderGuid, &value), startState != 2);
  }
}

TEST(CsmSettingsTest, TheGuiStartDeletesVgaNotFoundFlagAndReadsTheCsmState) {
  ReferenceDriverBoot boot({{u"VgaNotFoundFlag", gSetupVariableGuid, kNvBsRt, {1}}}, false);
  ASSERT_TRUE(boot.Started);
  EXPECT_EQ(UpdateCsmVgaFlags(), EFI_SUCCESS);
  Bytes value;
  EXPECT_FALSE(boot.P.GetVariable(u"VgaNotFoundFlag", gSetupVariableGuid, &value));
  EXPECT_EQ(gCsmGuiStart.CsmState, 1) << "no stored Setup: state 1";
  EXPECT_FALSE(gCsmGuiStart.ForceCsm);
  EFI_EVENT first = gCsmGuiStart.SaveEvent;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(UpdateCsmVgaFlags(), EFI_SUCCESS);
  // An unchanged event shows that the second call armed nothing new.
  EXPECT_EQ(gCsmGuiStart.SaveEvent, first) << "one notification waits for the next save";
}

// Engine variable 0 (the TPM and PCR fields) as the cache holds it.
Bytes EngineVariable0() {
  // An empty result makes the size checks in the tests fail before any byte is indexed.
  if (gCurrentValues == nullptr || gCurrentValues[0].Image == nullptr) return {};
  const UINT8* p = static_cast<const UINT8*>(gCurrentValues[0].Image);
  // Returns a copy, so a snapshot taken before a hook runs is not altered by what the hook writes.
  return Bytes(p, p + gCurrentValues[0].Size);
}

// State byte i holds 0xA0 + i, so a copied value names its source: 0xB3 at offset 21 came from
// state byte 19. The flags follow directly after the state bytes.
Bytes TpmRecord(UINT32 Flags) {
  Bytes record(sizeof(TPM_STATE_PROTOCOL));
  for (UINTN i = 0; i < kTpmStateBytes; ++i) record[i] = (UINT8)(0xA0 + i);
  std::memcpy(record.data() + kTpmStateBytes, &Flags, 4);
  return record;
}

// Flags of 0x15 have bits 0, 2 and 4 set, and the bank byte 0x1B has bits 0, 1, 3 and 4. The
// second "PCRBitmap" byte, 0xFF, must have no effect.
TEST(PcrBitmapTest, TpmStateAndPcrBanksGoToEngineVariableZero) {
  ReferenceDriverBoot boot({{u"Setup", gSetupVariableGuid, kNvBsRt, SetupWith(0, 1, 1)},
                            {u"PCRBitmap", kPcrBitmapGuid, kNvBsRt, {0x1B, 0xFF}}});
  ASSERT_TRUE(boot.Started);
  // This object has to live until SyncPcrBitmap returns, since it supplies the TPM state and the
  // answer at the access register.
  emu::SecurityServices tpm(boot.P.core(), boot.P.board(), TpmRecord(0x15));
  ASSERT_EQ(SyncPcrBitmap(), EFI_SUCCESS);
  Bytes v = EngineVariable0();
  // The highest offset the hook writes is 38, so the variable needs at least 39 bytes.
  ASSERT_GE(v.size(), 39u);
  const std::pair<int, int> copies[] = {{21, 19}, {18, 3},  {10, 4},  {17, 8},  {11, 9},
                                        {12, 10}, {13, 11}, {15, 12}, {16, 13}, {20, 14}, {26, 23}};
  for (auto [offset, source] : copies) EXPECT_EQ(v[offset], 0xA0 + source) << offset;
  EXPECT_EQ(v[19], 0) << "a TPM answers at its access register";
  EXPECT_EQ(Bytes(v.begin() + 34, v.begin() + 39), (Bytes{0x01, 0x00, 0x04, 0x00, 0x01}));
  EXPECT_EQ(Bytes(v.begin() + 29, v.begin() + 34), (Bytes{0x01, 0x02, 0x00, 0x08, 0x10}));
}

// "Setup" enables the TPM here, because the flag is set only when an enabled TPM fails to answer.
TEST(PcrBitmapTest, AnEnabledTpmThatDoesNotAnswerSetsTheFlag) {
  ReferenceDriverBoot boot({{u"Setup", gSetupVariableGuid, kNvBsRt, SetupWith(0, 1, 1)}});
  ASSERT_TRUE(boot.Started);
  // The state record without the chip: the access register reads 0xFF.
  TPM_STATE_PROTOCOL record = {};
  EFI_HANDLE handle = nullptr;
  ASSERT_EQ(boot.P.bs()->InstallProtocolInterface(&handle, GuidPtr(gTpmStateProtocolGuid), EFI_NATIVE_INTERFACE,
                                                  &record),
            EFI_SUCCESS);
  ASSERT_EQ(SyncPcrBitmap(), EFI_SUCCESS);
  Bytes v = EngineVariable0();
  ASSERT_GE(v.size(), 39u);
  EXPECT_EQ(v[19], 1);
  EXPECT_EQ(Bytes(v.begin() + 29, v.begin() + 34), Bytes(5, 0)) << "no PCRBitmap: no banks";
  // The record is a local variable, so its interface is removed before it goes out of scope.
  boot.P.bs()->UninstallProtocolInterface(handle, GuidPtr(gTpmStateProtocolGuid), &record);
}

TEST(PcrBitmapTest, WithoutTheTpmStateNothingIsWritten) {
  ReferenceDriverBoot boot;
  ASSERT_TRUE(boot.Started);
  // The whole variable is compared, so a stray write at any offset would show.
  const Bytes before = EngineVariable0();
  EXPECT_EQ(SyncPcrBitmap(), EFI_NOT_FOUND);
  EXPECT_EQ(EngineVariable0(), before);
}

}  // namespace
