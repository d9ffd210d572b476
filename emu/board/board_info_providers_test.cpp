// The board's information providers through their protocols: the record
// values, sensor readings from the fan model and the fixed rails, a test's
// overrides, the processor name record, the DIMM slots (filled, empty,
// out of range, a module text cut at its field) and the removal.
#include "emu/board/board_info_providers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace emu {
namespace {

// Drives the providers through the protocol interfaces they install, the way a firmware client
// reaches them. Every test gets a core, board, fan hardware and provider set of its own on a
// virtual clock. Find looks an interface up by GUID; the test then compares what its services
// return with the fan model, with fixed numbers or with values it has just set through Providers.
// A value set that way has to show through an interface pointer obtained earlier, and some tests
// also check the lines left in the recorder.
class BoardInfoProvidersTest : public ::testing::Test {
 protected:
  // Rec is declared ahead of TheCore, so it is already built when the core is given it; keep that
  // order.
  BoardInfoProvidersTest() : TheClock(ClockMode::Virtual), TheCore(TheClock, Rec) {}
  void SetUp() override {
    TheBoard = std::make_unique<Board>(TheCore);
    Fans = std::make_unique<FanHardware>(TheCore, *TheBoard);
    Providers = std::make_unique<BoardInfoProviders>(TheCore, *Fans);
    ASSERT_EQ(Providers->InstallStatus(), EFI_SUCCESS);
  }
  void TearDown() override {
    // The providers hold references to the core and the fan hardware, so they go first and the
    // board they were all built on goes last.
    Providers.reset();
    Fans.reset();
    TheBoard.reset();
  }
  template <typename T>
  T* Find(const EFI_GUID& guid) {
    VOID* iface = nullptr;
    // A failed lookup becomes nullptr, which lets the removal test use the same helper to show
    // that a protocol is gone.
    if (EFI_ERROR(TheCore.BootServices()->LocateProtocol(GuidPtr(guid), nullptr, &iface))) return nullptr;
    return static_cast<T*>(iface);
  }

  Clock TheClock;
  Recorder Rec;
  Core TheCore;
  std::unique_ptr<Board> TheBoard;
  std::unique_ptr<FanHardware> Fans;
  std::unique_ptr<BoardInfoProviders> Providers;
};

TEST_F(BoardInfoProvidersTest, PlatformRecordAndSensors) {
  auto* info = Find<PLATFORM_INFO_PROTOCOL>(gPlatformInfoProtocolGuid);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->ReferenceClock, 1000000u);
  // Info() hands out the installed record itself, so the pointer found above sees the new size
  // without another lookup.
  Providers->Info().TotalMemory = 16384;
  EXPECT_EQ(info->TotalMemory, 16384u);

  auto* sensor = Find<SENSOR_PROTOCOL>(gSensorProtocolGuid);
  ASSERT_NE(sensor, nullptr);
  // The model computes a reading from the time it is given, so one clock value serves all the
  // expectations below.
  const uint64_t now = TheClock.NowNs();
  // The service reports the model's temperature times ten: a modelled 42 reads as 420.
  EXPECT_EQ(sensor->ReadTemperature(SENSOR_ID_CPU_TEMPERATURE), FanModel::Temperature(FanSensor::Cpu, now) * 10);
  EXPECT_EQ(sensor->ReadTemperature(SENSOR_ID_BOARD_TEMPERATURE), FanModel::Temperature(FanSensor::System, now) * 10);
  EXPECT_EQ(sensor->ReadVoltage(SENSOR_ID_12V), 12096);
  // The service returns a bare number with no status, so an id that is no rail reads as 0.
  EXPECT_EQ(sensor->ReadVoltage(1), 0);
  for (const FanHeader& h : FanHeaders()) {
    SCOPED_TRACE(h.Name);
    const uint32_t channel = BoardInfoProviders::FanChannel(h.FanId);
    ASSERT_NE(channel, 0u);
    EXPECT_EQ(sensor->ReadFan(channel), (INT32)Fans->Model().Rpm(h, now));
  }
  // Each row carries the service to call, so one loop covers all three. The 0 for channel 904
  // shows that a fixed zero counts as a reading and does not fall back to the model.
  struct Override {
    uint32_t Id;
    int32_t Value;
    SENSOR_READ Read;
  } overrides[] = {{SENSOR_ID_CPU_TEMPERATURE, 905, sensor->ReadTemperature},
                   {SENSOR_ID_12V, 10799, sensor->ReadVoltage},
                   {904, 0, sensor->ReadFan}};
  for (const Override& o : overrides) {
    Providers->SetSensor(o.Id, o.Value);
    EXPECT_EQ(o.Read(o.Id), o.Value) << o.Id;
  }
}

// A script's `sensor ID VALUE` during a run: the reading changes from that
// point on and is recorded; words that are not its id and 32-bit reading
// change nothing.
TEST_F(BoardInfoProvidersTest, ScriptSensorCommandChangesAReadingDuringTheRun) {
  auto* sensor = Find<SENSOR_PROTOCOL>(gSensorProtocolGuid);
  ASSERT_NE(sensor, nullptr);
  const INT32 modelled = sensor->ReadTemperature(SENSOR_ID_CPU_TEMPERATURE);
  // The rows cover a word too few, a word too many, a wrong command word and numbers just out of
  // range: 2147483648 is one above the largest 32-bit reading, -2147483649 one below the smallest,
  // and 4294967296 one above the largest id. A trailing letter or an empty value is refused too.
  struct Case {
    std::vector<std::string> Args;
    bool Taken;
  } cases[] = {
      {{"sensor", "897"}, false},
      {{"sensor", "897", "950", "1"}, false},
      {{"sensors", "897", "950"}, false},
      {{"sensor", "897", "2147483648"}, false},
      {{"sensor", "897", "-2147483649"}, false},
      {{"sensor", "4294967296", "1"}, false},
      {{"sensor", "-1", "1"}, false},
      {{"sensor", "897", "95x"}, false},
      {{"sensor", "897", ""}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Args.size() > 2 ? c.Args[1] + " " + c.Args[2] : c.Args[0]);
    EXPECT_EQ(Providers->Command(c.Args), c.Taken);
  }
  EXPECT_EQ(sensor->ReadTemperature(SENSOR_ID_CPU_TEMPERATURE), modelled) << "refused words change nothing";
  EXPECT_TRUE(Rec.LinesOf("sensor_set").empty());

  ASSERT_TRUE(Providers->Command({"sensor", "897", "950"}));
  // This is the lowest reading accepted, one above the value refused earlier.
  ASSERT_TRUE(Providers->Command({"sensor", "925", "-2147483648"}));
  ASSERT_TRUE(Providers->Command({"sensor", "904", "0"}));
  EXPECT_EQ(sensor->ReadTemperature(SENSOR_ID_CPU_TEMPERATURE), 950);
  EXPECT_EQ(sensor->ReadVoltage(SENSOR_ID_12V), INT32_MIN);
  EXPECT_EQ(sensor->ReadFan(904), 0) << "a stopped fan";
  ASSERT_TRUE(Providers->Command({"sensor", "897", "421"}));
  EXPECT_EQ(sensor->ReadTemperature(SENSOR_ID_CPU_TEMPERATURE), 421) << "a later command wins";
  std::vector<std::string> lines = Rec.LinesOf("sensor_set");
  // One line for each accepted command, including the second one for id 897.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_NE(lines[0].find("\"id\":897,\"value\":950"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("\"id\":925,\"value\":-2147483648"), std::string::npos) << lines[1];
}

TEST_F(BoardInfoProvidersTest, FanChannelsOfTheSetupFanIds) {
  // The ids tested from 14 to 31 lie 890 below their channel (14 gives 904, 31 gives 921), while
  // 32 and 33 have channels of their own. The neighbours 13 and 34 give 0.
  const uint32_t cases[][2] = {{14, 904}, {20, 910}, {31, 921}, {32, 2625}, {33, 2627}, {13, 0}, {34, 0}};
  for (const auto& c : cases) EXPECT_EQ(BoardInfoProviders::FanChannel(c[0]), c[1]) << c[0];
}

TEST_F(BoardInfoProvidersTest, ProcessorNameAndDimmSlots) {
  auto* names = Find<PROCESSOR_NAME_PROTOCOL>(gProcessorNameProtocolGuid);
  ASSERT_NE(names, nullptr);
  PROCESSOR_NAME_RECORD* record = nullptr;
  ASSERT_EQ(names->GetRecord(names, 0, &record), EFI_SUCCESS);
  EXPECT_STREQ(record->Name, CpuModel::kBrandString);
  EXPECT_EQ(names->GetRecord(names, 1, &record), EFI_NOT_FOUND);

  auto* dimms = Find<DIMM_INFO_PROTOCOL>(gDimmInfoProtocolGuid);
  ASSERT_NE(dimms, nullptr);
  Providers->SetDimm(0, DimmModule{std::u16string(100, u'X'), 16384, 3600});
  Providers->SetDimm(1, std::nullopt);
  // Slot 0 expects its text cut one short of the field, leaving room for the terminator. Slots 2
  // and 3 are as the constructor left them, and 8 is the first number past the last slot, 7.
  struct Case {
    UINTN Slot;
    EFI_STATUS Status;
    std::u16string Text;
    uint64_t Size;
  } cases[] = {{0, EFI_SUCCESS, std::u16string(DIMM_INFO_TEXT_LENGTH - 1, u'X'), 16384},
               {1, EFI_NOT_FOUND, u"", 0},
               {2, EFI_NOT_FOUND, u"", 0},
               {3, EFI_SUCCESS, u"VELK DDR4", 8192},
               {8, EFI_NOT_FOUND, u"", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Slot);
    DIMM_INFO_RECORD r{};
    ASSERT_EQ(dimms->GetSlot(c.Slot, &r), c.Status);
    if (c.Status != EFI_SUCCESS) continue;
    EXPECT_EQ(std::u16string(r.ModuleText), c.Text);
    EXPECT_EQ(r.SizeMb, c.Size);
  }
}

TEST_F(BoardInfoProvidersTest, RemovedWithTheBoard) {
  // Only the providers go; the core stays alive, so the lookups below still have a database to
  // search.
  Providers.reset();
  EXPECT_EQ(Find<SENSOR_PROTOCOL>(gSensorProtocolGuid), nullptr);
  EXPECT_EQ(Find<DIMM_INFO_PROTOCOL>(gDimmInfoProtocolGuid), nullptr);
  EXPECT_EQ(Find<PLATFORM_INFO_PROTOCOL>(gPlatformInfoProtocolGuid), nullptr);
  EXPECT_EQ(Find<PROCESSOR_NAME_PROTOCOL>(gProcessorNameProtocolGuid), nullptr);
  for (const EFI_GUID* guid : kVoltageReaderGuids) EXPECT_EQ(Find<VOLTAGE_READER_PROTOCOL>(*guid), nullptr);
}

// Each rail's reader on a handle of its own, with the board's values or a
// test's; the record names the state.
TEST_F(BoardInfoProvidersTest, VoltageReadersAndTheRecord) {
  const uint64_t defaults[kVoltageReaderCount] = {1100, 900, 1200, 600, 950, 1800};
  EFI_HANDLE seen[kVoltageReaderCount] = {};
  for (unsigned i = 0; i < kVoltageReaderCount; ++i) {
    auto* reader = Find<VOLTAGE_READER_PROTOCOL>(*kVoltageReaderGuids[i]);
    ASSERT_NE(reader, nullptr) << i;
    UINT64 mv = 0;
    ASSERT_EQ(reader->Read(&mv), EFI_SUCCESS);
    EXPECT_EQ(mv, defaults[i]) << i;
    EXPECT_EQ(reader->Read(nullptr), EFI_INVALID_PARAMETER);
    // The reader was located before this change, so the next Read shows that the value is fetched
    // at call time.
    Providers->SetVoltageReader(i, 2000 + i);
    ASSERT_EQ(reader->Read(&mv), EFI_SUCCESS);
    EXPECT_EQ(mv, 2000u + i);
    UINTN count = 0;
    EFI_HANDLE* handles = nullptr;
    ASSERT_EQ(TheCore.BootServices()->LocateHandleBuffer(ByProtocol, GuidPtr(*kVoltageReaderGuids[i]), nullptr,
                                                         &count, &handles),
              EFI_SUCCESS);
    ASSERT_EQ(count, 1u);
    seen[i] = handles[0];
    // LocateHandleBuffer allocates the array from pool and leaves it to the caller to free.
    TheCore.BootServices()->FreePool(handles);
    for (unsigned j = 0; j < i; ++j) EXPECT_NE(seen[j], seen[i]) << "one handle a rail";
  }
  Providers->SetVoltageReader(kVoltageReaderCount, 5);  // no such reader: ignored
  EXPECT_EQ(Providers->VoltageReader(kVoltageReaderCount), 0u);
  Providers->SetSensor(897, 912);
  Providers->SetDimm(1, std::nullopt);
  Providers->RecordState();
  std::vector<std::string> lines = Rec.LinesOf("board_info");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("\"fixed_sensors\":\"897:912\""), std::string::npos) << lines[0];
  // Entries run from slot 0 to slot 7: slot 1 was emptied above, and slots 3, 5 and 7 hold 8192
  // MB.
  EXPECT_NE(lines[0].find("\"dimm_mb\":\"0,0,0,8192,0,8192,0,8192\""), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("\"voltage_readers_mv\":\"2000,2001,2002,2003,2004,2005\""), std::string::npos)
      << lines[0];
  EXPECT_NE(lines[0].find("Velk Emulated Processor"), std::string::npos) << lines[0];
}

}  // namespace
}  // namespace emu
