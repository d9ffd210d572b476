// The fan tuning from start-up to the fan hardware and back, on the
// reference board: the driver starts from the board's firmware file over
// an NVRAM seeded with the board's seed, the graphical setup's start
// installs the setup extension, a fan profile is applied, the record shows
// the exact register writes in order, the settings are saved, and after a
// reset (a fresh platform and driver over the same NVRAM) the records
// rebuilt from NVRAM are the ones rebuilt before it.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "emu/board/fan_hardware.h"
#include "emu/testing/driver_test_platform.h"
#include "engine/core/driver_start.h"
#include "engine/core/testing/test_case_dir.h"
#include "engine/start/testing/driver_start_test_support.h"
#include "engine/core/engine_hooks.h"
#include "engine/forms/setup_extension_protocol.h"
#include "gtest/gtest.h"
#include "tools/zfan/testing/fan_test_fixture.h"
#include "tools/zfan/zfan_fan_records.h"
#include "tools/zfan/zfan_fan_table.h"
#include "tools/zfan/zfan_variables.h"
#include "uefi/protocol/hii_package_list.h"

namespace {

constexpr EFI_GUID kDriverFile = {0x5B5C8C0A, 0x3E61, 0x4F2A, {0x9D, 0x0B, 0x6C, 0x1F, 0x0E, 0x2A, 0x7B, 0x41}};
constexpr UINTN kZfanVariableIndex = 27;

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// The value of "key" in a flat JSON line, without quotes; empty when absent.
std::string Field(const std::string& line, const std::string& key) {
  const std::string tag = "\"" + key + "\":";
  size_t at = line.find(tag);
  if (at == std::string::npos) return "";
  at += tag.size();
  if (line[at] == '"') {
    size_t end = line.find('"', at + 1);
    return line.substr(at + 1, end - at - 1);
  }
  size_t end = line.find_first_of(",}", at);
  return line.substr(at, end - at);
}

// The fan register writes of a record file, as "unit bank register=value".
std::vector<std::string> RecordedWrites(const std::string& path) {
  std::vector<std::string> out;
  std::ifstream f(path);
  for (std::string line; std::getline(f, line);) {
    if (Field(line, "event") != "fan_register" || Field(line, "op") != "write") continue;
    std::string where = Field(line, "space") == "config" ? "f" + Field(line, "function") : "b" + Field(line, "bank");
    if (Field(line, "space") == "mmio") where = "mmio " + Field(line, "address");
    if (Field(line, "space") == "io") where = "io " + Field(line, "port");
    const std::string reg = Field(line, "register");
    out.push_back(Field(line, "unit") + " " + where + (reg.empty() ? "" : " " + reg) + "=" + Field(line, "value"));
  }
  return out;
}

std::string Describe(const std::vector<uint8_t>& records, UINTN slot) {
  const ZFAN_FAN_RECORD& r = reinterpret_cast<const ZFAN_FAN_RECORD*>(records.data())[slot];
  std::string s = "id " + std::to_string(r.FanId) + " profile " + std::to_string(r.Profile) + " mode " +
                  std::to_string(r.Mode) + " off " + std::to_string(r.FanOff) + " min " +
                  std::to_string(r.MinimumTemperature) + "/" + std::to_string(r.MinimumDuty) + " curves";
  for (const ZFAN_CURVE& c : r.Curves)
    for (UINTN i = 0; i < 5; ++i) s += " " + std::to_string(c.Temperature[i]) + ":" + std::to_string(c.Duty[i]);
  return s;
}

// One boot of the driver over the NVRAM file: start-up, the setup
// extension as the graphical setup's start installs it, the fan hardware.
class Boot {
 public:
  explicit Boot(const std::string& nvram, const std::string& record, bool seed)
      : P_(Options(nvram)), Fans_(P_.core(), P_.board()) {
    ResetDriverStartGlobals();
    ResetZfanGlobals();  // a fresh copy of the driver image
    if (seed) EXPECT_TRUE(P_.runtime().SeedFromFile(std::string(VELK_SOURCE_DIR) + "/boards/reference/nvram_seed.txt"));
    EXPECT_TRUE(P_.recorder().Open(record));
    EXPECT_TRUE(P_.LoadDriverFile(ReadFile(std::string(VELK_BINARY_DIR) + "/boards/reference/reference.fd"), kDriverFile));
    Packages_ = ReadFile(std::string(VELK_BINARY_DIR) + "/resources/velk_driver_code_strings.hii");
    EFI_HANDLE image = P_.image();
    P_.bs()->InstallProtocolInterface(&image, GuidPtr(gEfiHiiPackageListProtocolGuid), EFI_NATIVE_INTERFACE,
                                      Packages_.data());
    EXPECT_EQ(DriverEntry(P_.image(), P_.st()), EFI_SUCCESS);
    CallHook(ENGINE_HOOK_SETUP_GUI_START, nullptr);
  }
  ~Boot() {
    DriverTearDown(EFI_SUCCESS);
    ResetZfanGlobals();
    // The setup database, the caches and the display go with this platform.
    ReleaseDriverStartGlobals();
  }

  // The records as another driver reads them: through the newest
  // ZFAN_FAN_RECORDS_PROTOCOL.
  std::vector<uint8_t> PublishedRecords() {
    VOID* iface = nullptr;
    EXPECT_EQ(P_.bs()->LocateProtocol(GuidPtr(gZfanFanRecordsProtocolGuid), nullptr, &iface), EFI_SUCCESS);
    if (iface == nullptr) return {};
    const uint8_t* p = static_cast<const uint8_t*>(iface);
    return std::vector<uint8_t>(p, p + sizeof(ZFAN_FAN_RECORD) * ZFAN_FAN_RECORD_SLOTS);
  }

  // What a save does with the cached "Zfan": written to its store.
  void SaveZfan() {
    VOID* iface = nullptr;
    ASSERT_EQ(P_.bs()->LocateProtocol(GuidPtr(gSetupExtensionProtocolGuid), nullptr, &iface), EFI_SUCCESS);
    SETUP_EXTENSION_PROTOCOL* ext = static_cast<SETUP_EXTENSION_PROTOCOL*>(iface);
    VOID* data = nullptr;
    UINTN size = 0;
    ASSERT_EQ(ext->FindVariable(u"Zfan", &gZfanSetupVariableGuid, &data, &size), EFI_SUCCESS);
    ASSERT_EQ(size, 240u);
    std::vector<uint8_t> copy(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    ASSERT_EQ(ext->WriteVariableByIndex(kZfanVariableIndex, copy.data(), copy.size()), EFI_SUCCESS);
  }

  emu::DriverTestPlatform& Platform() { return P_; }

 private:
  static emu::DriverTestOptions Options(const std::string& nvram) {
    emu::DriverTestOptions o;
    o.NvramPath = nvram;
    return o;
  }
  emu::DriverTestPlatform P_;
  emu::FanHardware Fans_;
  std::vector<uint8_t> Packages_;
};

TEST(ZfanEndToEnd, AppliedProfileProgramsTheHardwareInOrderAndSurvivesAReset) {
  testdir::TestCaseDir CaseDir;
  const std::string dir = CaseDir.Dir();
  const std::string nvram = dir + "/nvram.vars";
  std::vector<uint8_t> before;
  {
    Boot boot(nvram, dir + "/boot1.jsonl", true);
    ZfanLoadFanRecords();
    const ZFAN_FAN_RECORD& cha1 = ZfanFanRecords[ZFAN_FAN_CHA1 - ZFAN_FIRST_FAN_ID];
    ASSERT_EQ(cha1.Mode, ZFAN_MODE_PWM);  // the seed's SetupHWMFeatures
    ASSERT_EQ(cha1.MinimumDuty, 51u);     // 20 % calibrated
    std::ofstream(dir + "/boot1.jsonl", std::ios::app) << "{\"event\":\"mark\"}\n";
    const std::streamoff mark = ReadFile(dir + "/boot1.jsonl").size();

    const UINT32 manual[10] = {10, 40, 55, 70, 75, 51, 128, 204, 230, 255};
    ZfanApplyFanSettings(ZFAN_FAN_CHA1, ZFAN_PROFILE_MANUAL, manual, ZFAN_MODE_PWM, 1);
    ZfanApplyFanSettings(ZFAN_FAN_EXT2, ZFAN_PROFILE_TURBO, nullptr, ZFAN_MODE_PWM, 0);

    std::ifstream f(dir + "/boot1.jsonl");
    f.seekg(mark);
    std::ofstream tail(dir + "/applied.jsonl");
    tail << f.rdbuf();
    tail.close();
    const std::vector<std::string> expected = {
        // CHA1 FAN, channel 2: the manual curve, slopes 40 and 13 eighths
        "fan_controller b2 33=0", "fan_controller b2 37=0", "fan_controller b2 41=0",
        "fan_controller b0 104=128", "fan_controller b0 105=40", "fan_controller b0 106=70",
        "fan_controller b0 107=128", "fan_controller b0 108=168",
        "fan_controller b2 32=55", "fan_controller b2 33=141", "fan_controller b2 35=0",
        "fan_controller b0 22=128", "fan_controller b0 10=128", "fan_controller b0 10=0",
        "fan_controller b0 104=40",  // fan-off below t1
        // EXT FAN2, hardware-monitor channel 11: Turbo, PWM, fan-off clear, enabled
        "hardware_monitor b5 255=0", "hardware_monitor b5 67=11",
        "hardware_monitor b5 255=0", "hardware_monitor b5 67=11",
        "hardware_monitor b5 74=20", "hardware_monitor b5 76=50", "hardware_monitor b5 78=50",
        "hardware_monitor b5 75=153", "hardware_monitor b5 77=255", "hardware_monitor b5 79=255",
        "hardware_monitor b5 255=0", "hardware_monitor b5 67=11", "hardware_monitor b5 128=0",
        "hardware_monitor b5 255=0", "hardware_monitor b5 67=11", "hardware_monitor b5 134=0",
        "hardware_monitor b5 105=60",
    };
    EXPECT_EQ(RecordedWrites(dir + "/applied.jsonl"), expected);

    boot.SaveZfan();
    ZfanLoadFanRecords();  // the page opened again
    before = boot.PublishedRecords();
    const ZFAN_FAN_RECORD* rebuilt = reinterpret_cast<const ZFAN_FAN_RECORD*>(before.data());
    EXPECT_EQ(rebuilt[ZFAN_FAN_CHA1 - ZFAN_FIRST_FAN_ID].Profile, ZFAN_PROFILE_MANUAL);
    EXPECT_EQ(rebuilt[ZFAN_FAN_CHA1 - ZFAN_FIRST_FAN_ID].FanOff, 1);
    EXPECT_EQ(rebuilt[ZFAN_FAN_CHA1 - ZFAN_FIRST_FAN_ID].Curves[ZFAN_CURVE_MANUAL].Duty[2], 204u);
    EXPECT_EQ(rebuilt[ZFAN_FAN_EXT2 - ZFAN_FIRST_FAN_ID].Profile, ZFAN_PROFILE_TURBO);
  }
  {
    Boot boot(nvram, dir + "/boot2.jsonl", false);
    ZfanLoadFanRecords();
    const std::vector<uint8_t> after = boot.PublishedRecords();
    ASSERT_EQ(after.size(), before.size());
    for (UINTN slot = 0; slot < ZFAN_FAN_RECORD_SLOTS; ++slot) {
      EXPECT_EQ(memcmp(after.data() + slot * sizeof(ZFAN_FAN_RECORD), before.data() + slot * sizeof(ZFAN_FAN_RECORD),
                       sizeof(ZFAN_FAN_RECORD)),
                0)
          << "record of fan id " << slot + ZFAN_FIRST_FAN_ID << ": " << Describe(after, slot) << " / "
          << Describe(before, slot);
    }
  }
}

}  // namespace

namespace {

TEST(ZfanEndToEnd, SetupExtensionFindsCachedVariablesByExactNameAndGuid) {
  testdir::TestCaseDir CaseDir;
  const std::string dir = CaseDir.Dir();
  Boot boot(dir + "/nvram.vars", dir + "/record.jsonl", true);
  VOID* iface = nullptr;
  ASSERT_EQ(boot.Platform().bs()->LocateProtocol(GuidPtr(gSetupExtensionProtocolGuid), nullptr, &iface), EFI_SUCCESS);
  SETUP_EXTENSION_PROTOCOL* ext = static_cast<SETUP_EXTENSION_PROTOCOL*>(iface);
  struct Case {
    const CHAR16* Name;
    const EFI_GUID* Guid;
    EFI_STATUS Status;
    UINTN Size;
  };
  const EFI_GUID other = {0x60C50A88, 0xF567, 0x48DB, {0xAE, 0xDF, 0x8B, 0x2F, 0x53, 0x07, 0x9B, 0x12}};
  const Case cases[] = {
      {u"Zfan", &gZfanSetupVariableGuid, EFI_SUCCESS, 240},
      {u"ZfanConfig", &gZfanSetupVariableGuid, EFI_SUCCESS, 200},
      {u"Zfa", &gZfanSetupVariableGuid, EFI_NOT_FOUND, 0},
      {u"ZfanX", &gZfanSetupVariableGuid, EFI_NOT_FOUND, 0},
      {u"Zfan", &other, EFI_NOT_FOUND, 0},
  };
  for (const Case& c : cases) {
    VOID* data = nullptr;
    UINTN size = 0;
    EXPECT_EQ(ext->FindVariable(c.Name, c.Guid, &data, &size), c.Status);
    EXPECT_EQ(size, c.Size);
  }
  VOID* data = nullptr;
  EXPECT_EQ(ext->FindVariable(u"Zfan", &gZfanSetupVariableGuid, &data, nullptr), EFI_INVALID_PARAMETER);
  // The buffer is the cache itself: a write through it is what the next read sees.
  UINTN size = 0;
  ASSERT_EQ(ext->FindVariable(u"Zfan", &gZfanSetupVariableGuid, &data, &size), EFI_SUCCESS);
  static_cast<UINT8*>(data)[1] = 2;
  VOID* again = nullptr;
  ASSERT_EQ(ext->FindVariable(u"Zfan", &gZfanSetupVariableGuid, &again, &size), EFI_SUCCESS);
  EXPECT_EQ(again, data);
}

}  // namespace
