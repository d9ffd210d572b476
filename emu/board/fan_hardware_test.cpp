// The board's fan hardware through its protocols and buses: every access
// in the record in order, the hardware monitor's channel registers behind
// the channel select, the drive registers on the memory bus and the port,
// and the model: duty follows the programmed curve at the temperature,
// speed follows duty, fan-off stops a fan below its temperature.
#include "emu/board/fan_hardware.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace emu {
namespace {

class FanHardwareTest : public ::testing::Test {
 protected:
  FanHardwareTest() : TheClock(ClockMode::Virtual), TheCore(TheClock, Rec) {}
  void SetUp() override {
    TheBoard = std::make_unique<Board>(TheCore);
    Fans = std::make_unique<FanHardware>(TheCore, *TheBoard);
    ASSERT_EQ(Fans->InstallStatus(), EFI_SUCCESS);
    VOID* iface = nullptr;
    ASSERT_EQ(TheCore.BootServices()->LocateProtocol(GuidPtr(gFanControllerProtocolGuid), nullptr, &iface),
              EFI_SUCCESS);
    Fc = static_cast<FAN_CONTROLLER_PROTOCOL*>(iface);
    ASSERT_EQ(TheCore.BootServices()->LocateProtocol(GuidPtr(gHardwareMonitorProtocolGuid), nullptr, &iface),
              EFI_SUCCESS);
    Hm = static_cast<HARDWARE_MONITOR_PROTOCOL*>(iface);
  }
  void TearDown() override {
    Fans.reset();
    TheBoard.reset();
  }
  // Channel c: fan-off, start, full speed, start duty, first slope; the
  // second segment at `second` with `slope2` (0: off).
  void Program(uint8_t c, uint8_t off, uint8_t start, uint8_t full, uint8_t duty, uint8_t slope, uint8_t second,
               uint8_t slope2) {
    const uint8_t b0 = static_cast<uint8_t>(c <= 4 ? 0x60 + 8 * (c - 1) : 0x60 + 8 * (c + 3));
    const uint8_t b2 = static_cast<uint8_t>(16 * (c - 1));
    const uint8_t values[] = {off, start, full, duty, slope};
    for (uint8_t i = 0; i < 5; ++i) Fc->WriteBank(Fc, 0, b0 + i, values[i]);
    Fc->WriteBank(Fc, 2, b2 + 0x10, second);
    Fc->WriteBank(Fc, 2, b2 + 0x11, slope2 == 0 ? 0 : static_cast<uint8_t>(0x80 | slope2));
  }

  Clock TheClock;
  Recorder Rec;
  Core TheCore;
  std::unique_ptr<Board> TheBoard;
  std::unique_ptr<FanHardware> Fans;
  FAN_CONTROLLER_PROTOCOL* Fc = nullptr;
  HARDWARE_MONITOR_PROTOCOL* Hm = nullptr;
};

TEST_F(FanHardwareTest, EveryAccessIsRecordedInOrder) {
  const size_t before = Rec.LinesOf("fan_register").size();
  Fc->WriteBank(Fc, 2, 0x11, 0x85);
  UINT8 v = 0;
  Fc->ReadConfig(Fc, 7, 0x27, &v);
  TheBoard->MmioWrite(0xFEC30008, 4, 0x10);
  TheBoard->IoWrite(0x2A2, 1, 0x04);
  const std::vector<std::string> lines = Rec.LinesOf("fan_register");
  ASSERT_EQ(lines.size(), before + 4);
  auto has = [](const std::string& line, const std::string& part) { return line.find(part) != std::string::npos; };
  EXPECT_TRUE(has(lines[before], R"("unit":"fan_controller","space":"bank","bank":2,"register":17,"op":"write","value":133)"));
  EXPECT_TRUE(has(lines[before + 1], R"("space":"config","function":7,"register":39,"op":"read","value":0)"));
  EXPECT_TRUE(has(lines[before + 2], R"("unit":"fan_drive","space":"mmio","address":4274192392,"op":"write","value":16)"));
  EXPECT_TRUE(has(lines[before + 3], R"("space":"io","port":674,"op":"write","value":4)"));
  EXPECT_EQ(TheBoard->MmioRead(0xFEC30008, 4), 0x10u);
  EXPECT_EQ(TheBoard->IoRead(0x2A2, 1), 0x04u);
}

TEST_F(FanHardwareTest, ChannelRegistersOfTheMonitorFollowTheChannelSelect) {
  Hm->Write(Hm, 5, 0x43, 11);
  Hm->Write(Hm, 5, 0x4A, 44);
  Hm->Write(Hm, 5, 0x43, 12);
  UINT8 v = 0;
  Hm->Read(Hm, 5, 0x4A, &v);
  EXPECT_EQ(v, 30);  // channel 12 keeps the power-on curve
  Hm->Write(Hm, 5, 0x43, 11);
  Hm->Read(Hm, 5, 0x4A, &v);
  EXPECT_EQ(v, 44);
  EXPECT_NE(Rec.LinesOf("fan_register").back().find(R"("channel":11)"), std::string::npos);
}

struct DutyCase {
  const char* Name;
  int32_t T;
  uint32_t Duty;
};

TEST_F(FanHardwareTest, ChannelDutyFollowsTheProgrammedCurve) {
  // (30, 77) rising 20/8 per degree to 50, then 101/8 per degree, full at 60.
  Program(1, 0x80, 30, 60, 77, 20, 50, 101);
  const DutyCase cases[] = {{"below the start", 20, 77}, {"at the start", 30, 77},   {"first segment", 40, 102},
                            {"second start", 50, 127},    {"second segment", 54, 177}, {"full speed", 60, 255},
                            {"hotter", 90, 255}};
  for (const DutyCase& c : cases) EXPECT_EQ(Fans->Model().ChannelDuty(1, c.T), c.Duty) << c.Name;
  Program(2, 40, 30, 70, 100, 31, 0, 0);  // stops below 40
  EXPECT_EQ(Fans->Model().ChannelDuty(2, 39), 0u);
  EXPECT_EQ(Fans->Model().ChannelDuty(2, 40), 100u + 31 * 10 / 8);
  Program(3, 0x80, 30, 70, 0xFF, 0, 0, 0);  // full speed
  EXPECT_EQ(Fans->Model().ChannelDuty(3, 20), 255u);
}

TEST_F(FanHardwareTest, MonitorChannelDutyInterpolatesItsThreePoints) {
  Hm->Write(Hm, 5, 0x43, 13);
  const uint8_t points[] = {0x4A, 20, 0x4C, 40, 0x4E, 60, 0x4B, 100, 0x4D, 200, 0x4F, 250};
  for (size_t i = 0; i < sizeof points; i += 2) Hm->Write(Hm, 5, points[i], points[i + 1]);
  const DutyCase cases[] = {{"below", 10, 100}, {"first", 30, 150}, {"second", 50, 225}, {"above", 80, 250}};
  for (const DutyCase& c : cases) EXPECT_EQ(Fans->Model().MonitorDuty(13, c.T), c.Duty) << c.Name;
  Hm->Write(Hm, 5, 0x8A, 0x01);  // fan-off
  EXPECT_EQ(Fans->Model().MonitorDuty(13, 10), 0u);
  Hm->Write(Hm, 5, 0x69, 0x00);  // channel not enabled: the monitor's own duty
  EXPECT_EQ(Fans->Model().MonitorDuty(13, 50), 128u);
}

TEST_F(FanHardwareTest, ReadoutsGiveSpeedsThatFollowTheCurve) {
  auto rpm = [&](size_t n) {
    UINT8 hi = 0, lo = 0;
    Hm->Read(Hm, FanHardware::kReadoutBank, static_cast<UINT8>(2 * n), &hi);
    Hm->Read(Hm, FanHardware::kReadoutBank, static_cast<UINT8>(2 * n + 1), &lo);
    return (hi << 8) | lo;
  };
  Program(1, 0x80, 30, 70, 0xFF, 0, 0, 0);  // CPU FAN at full duty
  EXPECT_EQ(rpm(0), 2400);
  Program(1, 0x80, 100, 110, 0, 0, 0, 0);  // CPU FAN at duty 0 below 100 degrees
  EXPECT_EQ(rpm(0), 0);
  UINT8 t = 0;
  Hm->Read(Hm, FanHardware::kReadoutBank, FanHardware::kTemperatureReadouts, &t);
  EXPECT_EQ(t, FanModel::Temperature(FanSensor::Cpu, TheCore.GetClock().NowNs()));
  EXPECT_NE(FanModel::Temperature(FanSensor::Cpu, 0), FanModel::Temperature(FanSensor::Cpu, 30000000000ull));
}

}  // namespace
}  // namespace emu
