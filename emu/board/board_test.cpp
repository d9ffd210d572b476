// Tests of the simulated board through the protocols it publishes.
#include "emu/board/board.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace emu {
namespace {

// Tests the simulated board from the outside: port, memory, MSR, CPUID and TSC accesses go through
// Hw, and status codes go through Sc. The effects are read back through the same interfaces, from
// the board's accessors or from the recorder's lines, which Contains searches for a fragment.
// Accesses that reset the machine run inside RunBoot, because such a write does not come back to
// its caller. The virtual clock moves only by known steps, so counter differences can be compared
// exactly.
bool Contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

class BoardTest : public ::testing::Test {
 protected:
  BoardTest() : TheClock(ClockMode::Virtual), TheCore(TheClock, Rec) {}
  void SetUp() override {
    // The board is built here and not in the constructor, so a derived fixture can still change
    // Cfg in its own constructor.
    TheBoard = std::make_unique<Board>(TheCore, Cfg);
    ASSERT_EQ(TheBoard->InstallStatus(), EFI_SUCCESS);
    VOID* iface = nullptr;
    ASSERT_EQ(TheCore.BootServices()->LocateProtocol(GuidPtr(gVelkHardwareAccessProtocolGuid), nullptr, &iface),
              EFI_SUCCESS);
    Hw = static_cast<VELK_HARDWARE_ACCESS_PROTOCOL*>(iface);
    ASSERT_EQ(TheCore.BootServices()->LocateProtocol(GuidPtr(gEfiStatusCodeRuntimeProtocolGuid), nullptr, &iface),
              EFI_SUCCESS);
    Sc = static_cast<EFI_STATUS_CODE_PROTOCOL*>(iface);
  }
  // The board was built on the core, so it is destroyed while the core still exists.
  void TearDown() override { TheBoard.reset(); }

  Clock TheClock;
  Recorder Rec;
  Core TheCore;
  BoardConfig Cfg;
  std::unique_ptr<Board> TheBoard;
  VELK_HARDWARE_ACCESS_PROTOCOL* Hw = nullptr;
  EFI_STATUS_CODE_PROTOCOL* Sc = nullptr;
};

TEST_F(BoardTest, PublishesItsInterfacesOnOneHandle) {
  // The pointers found by GUID must be the board's own interfaces, not copies.
  EXPECT_EQ(Hw, TheBoard->HardwareAccess());
  EXPECT_EQ(Sc, TheBoard->StatusCode());
  EXPECT_EQ(Hw->Revision, kHardwareAccessRevision);
  VOID* iface = nullptr;
  EXPECT_EQ(TheCore.BootServices()->HandleProtocol(TheBoard->Handle(), GuidPtr(gEfiStatusCodeRuntimeProtocolGuid),
                                                   &iface),
            EFI_SUCCESS);
  TheBoard.reset();
  EXPECT_NE(TheCore.BootServices()->LocateProtocol(GuidPtr(gVelkHardwareAccessProtocolGuid), nullptr, &iface),
            EFI_SUCCESS);
}

TEST_F(BoardTest, ResetControlPortEndsTheBoot) {
  // Bit 0x04 triggers the reset and bit 0x08 beside it makes it cold: 0x0E has both, while 0x06
  // and 0x04 lack 0x08 and give a warm reset.
  struct Case {
    uint8_t Value;
    EFI_RESET_TYPE Type;
    const char* Name;
  } cases[] = {{0x0E, EfiResetCold, "cold"}, {0x06, EfiResetWarm, "warm"}, {0x04, EfiResetWarm, "warm"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Value);
    size_t resetsBefore = Rec.LinesOf("reset").size();
    bool returned = false;
    // The write ends the boot from inside IoWrite, so the assignment after it is never reached and
    // control resumes behind RunBoot.
    BootEnd end = TheCore.RunBoot([&] {
      Hw->IoWrite(Hw, kPortResetControl, 1, c.Value);
      returned = true;
    });
    EXPECT_FALSE(returned);
    EXPECT_EQ(end.Reason, BootEndReason::Reset);
    EXPECT_EQ(end.ResetType, c.Type);
    std::vector<std::string> resets = Rec.LinesOf("reset");
    ASSERT_EQ(resets.size(), resetsBefore + 1);
    EXPECT_TRUE(Contains(resets.back(), std::string("\"type\":\"") + c.Name + "\""));
    EXPECT_TRUE(Contains(resets.back(), "\"via\":\"port_cf9\""));
    // The trigger bit reads back clear while the others stay: 0x0E becomes 0x0A, 0x06 becomes 0x02
    // and 0x04 becomes 0.
    EXPECT_EQ(Hw->IoRead(Hw, kPortResetControl, 1), (uint64_t)(c.Value & ~0x04));
  }
  // Without the trigger bit nothing happens; the value reads back.
  BootEnd end = TheCore.RunBoot([&] { Hw->IoWrite(Hw, kPortResetControl, 1, 0x0A); });
  EXPECT_EQ(end.Reason, BootEndReason::Returned);
  EXPECT_EQ(Hw->IoRead(Hw, kPortResetControl, 1), 0x0Au);
  std::vector<std::string> writes = Rec.LinesOf("io_write");
  ASSERT_FALSE(writes.empty());
  // The recorder writes decimal numbers: 3321 is port 0xCF9 and 10 is the value 0x0A.
  EXPECT_TRUE(Contains(writes.back(), "\"port\":3321"));
  EXPECT_TRUE(Contains(writes.back(), "\"value\":10"));
}

TEST_F(BoardTest, KeyboardControllerResetAndSelfTest) {
  EXPECT_EQ(Hw->IoRead(Hw, kPortKbcStatus, 1) & 0x01, 0u);  // nothing pending
  // 0xAA is the controller's self-test command. Its answer 0x55 waits in the output buffer, status
  // bit 0 says so, and reading the data port clears that bit again.
  Hw->IoWrite(Hw, kPortKbcStatus, 1, 0xAA);
  EXPECT_EQ(Hw->IoRead(Hw, kPortKbcStatus, 1) & 0x01, 1u);
  EXPECT_EQ(Hw->IoRead(Hw, kPortKbcData, 1), 0x55u);
  EXPECT_EQ(Hw->IoRead(Hw, kPortKbcStatus, 1) & 0x01, 0u);
  // An injected byte comes out of the same data port as the controller's own answers.
  TheBoard->InjectKeyboardByte(0x1C);
  EXPECT_EQ(Hw->IoRead(Hw, kPortKbcData, 1), 0x1Cu);
  // Command 0xFE pulses the reset line, so this write also ends the boot and needs RunBoot around
  // it.
  BootEnd end = TheCore.RunBoot([&] { Hw->IoWrite(Hw, kPortKbcStatus, 1, 0xFE); });
  EXPECT_EQ(end.Reason, BootEndReason::Reset);
  EXPECT_EQ(end.ResetType, EfiResetWarm);
  EXPECT_TRUE(Contains(Rec.LinesOf("reset").back(), "\"via\":\"kbc\""));
}

TEST_F(BoardTest, PostCodesAreRecordedAndReadBack) {
  const uint8_t codes[] = {0x10, 0x2B, 0xA0};
  for (uint8_t c : codes) Hw->IoWrite(Hw, kPortPostCode, 1, c);
  std::vector<std::string> lines = Rec.LinesOf("post_code");
  ASSERT_EQ(lines.size(), 3u);
  // Codes are recorded in decimal: 0x10 is 16, 0x2B is 43 and 0xA0 is 160.
  EXPECT_TRUE(Contains(lines[0], "\"code\":16"));
  EXPECT_TRUE(Contains(lines[1], "\"code\":43"));
  EXPECT_TRUE(Contains(lines[2], "\"code\":160"));
  EXPECT_EQ(TheBoard->PostCodes(), (std::vector<uint32_t>{0x10, 0x2B, 0xA0}));
  // Reading the port gives the last code written.
  EXPECT_EQ(Hw->IoRead(Hw, kPortPostCode, 1), 0xA0u);
  EXPECT_EQ(Hw->IoRead(Hw, kPortDelay, 1), 0xFFu);
  // Ports nobody decodes are not recorded.
  Hw->IoWrite(Hw, 0x3F8, 1, 'A');
  // The count also covers the three POST codes above, which leave post_code lines and no io_write
  // lines.
  EXPECT_EQ(Rec.LinesOf("io_write").size(), 0u);
  EXPECT_EQ(Hw->IoRead(Hw, 0x3F8, 1), 0xFFu);
  EXPECT_EQ(Hw->IoRead(Hw, 0x3F8, 8), ~0ULL);  // no 8-byte port accesses
}

TEST_F(BoardTest, PciExpressWindowAndLegacyPorts) {
  // The window gives each function 4 KB, so bus 0x41, device 0, function 2 starts at offset
  // 0x4102000.
  uint64_t nvme = kPciExpressBase + EcamOffset(0x41, 0, 2, 0);  // behind the second die's bridge
  // The first four bytes hold the vendor id in the low half and the device id, 0x1020, in the high
  // half.
  EXPECT_EQ(Hw->MmioRead(Hw, nvme, 4), ((uint64_t)0x1020 << 16) | kVelkPciVendorId);
  // Offset 0x0A holds the subclass and 0x0B the base class: 0x0108 is mass storage, non-volatile
  // memory.
  EXPECT_EQ(Hw->MmioRead(Hw, nvme + 0x0A, 2), 0x0108u);
  // A function that is not there reads as all ones, cut to the width of the access.
  EXPECT_EQ(Hw->MmioRead(Hw, kPciExpressBase + EcamOffset(0, 7, 0, 0), 4), 0xFFFFFFFFu);
  EXPECT_EQ(Hw->MmioRead(Hw, kPciExpressBase + EcamOffset(1, 0, 0, 0), 2), 0xFFFFu);
  EXPECT_EQ(Hw->MmioRead(Hw, kPciExpressBase + EcamOffset(200, 0, 0, 0), 4), 0xFFFFFFFFu);
  // Command writes stick in the function's registers.
  Hw->MmioWrite(Hw, nvme + kPciCommand, 2, 0x0002);
  EXPECT_EQ(Hw->MmioRead(Hw, nvme + kPciCommand, 2), 0x0002u);
  // The same register through 0xCF8/0xCFC.
  Hw->IoWrite(Hw, kPortPciConfigAddress, 4, 0x80000000u | (0x41u << 16) | (2u << 8) | kPciCommand);
  EXPECT_EQ(Hw->IoRead(Hw, kPortPciConfigData, 2), 0x0002u);
  Hw->IoWrite(Hw, kPortPciConfigAddress, 4, 0x80000000u | (0x41u << 16) | (2u << 8) | 0x08);
  // The offset within the data port picks the byte: register 0x08 plus 3 is 0x0B, the base class.
  EXPECT_EQ(Hw->IoRead(Hw, kPortPciConfigData + 3, 1), 0x01u);
  // Memory nobody decodes reads as all ones.
  EXPECT_EQ(Hw->MmioRead(Hw, 0xFEC30000, 4), 0xFFFFFFFFu);
  EXPECT_EQ(Hw->MmioRead(Hw, 0x1000, 8), ~0ULL);
}

TEST_F(BoardTest, FurtherDevicesRegisterTheirRanges) {
  // Both handlers capture reg by reference, so it has to outlive the accesses. The read at
  // 0xFEC30004 gets offset 4 and returns 1000 + 4.
  uint32_t reg = 0;
  ASSERT_TRUE(TheBoard->RegisterMmio(0xFEC30000, 0x100, [&](uint64_t off, uint8_t) -> uint64_t { return reg + off; },
                                     [&](uint64_t, uint8_t, uint64_t v) { reg = (uint32_t)v; }));
  Hw->MmioWrite(Hw, 0xFEC30000, 4, 1000);
  EXPECT_EQ(Hw->MmioRead(Hw, 0xFEC30004, 4), 1004u);
  // This range starts inside the one just registered, which ends at 0xFEC300FF, so the overlap
  // refuses it.
  EXPECT_FALSE(TheBoard->RegisterMmio(0xFEC300F0, 0x20, nullptr, nullptr));
  // The board has already claimed the PCI Express window and the CMOS data port.
  EXPECT_FALSE(TheBoard->RegisterMmio(kPciExpressBase + 0x1000, 0x10, nullptr, nullptr));
  EXPECT_FALSE(TheBoard->RegisterIo(kPortCmosData, 1, nullptr, nullptr));
  // Two ports starting at 0xFFFF would run past the last port number.
  EXPECT_FALSE(TheBoard->RegisterIo(0xFFFF, 2, nullptr, nullptr));
  // A missing write handler is accepted. Port 0x2F is offset 1 of this range, hence 0x41 below.
  ASSERT_TRUE(TheBoard->RegisterIo(0x2E, 2, [](uint64_t off, uint8_t) -> uint64_t { return 0x40 + off; }, nullptr));
  EXPECT_EQ(Hw->IoRead(Hw, 0x2F, 1), 0x41u);
}

TEST_F(BoardTest, CmosRamAndClockThroughThePorts) {
  Hw->IoWrite(Hw, kPortCmosIndex, 1, 0x40);
  Hw->IoWrite(Hw, kPortCmosData, 1, 0x77);
  // Moving the index away and back shows that the byte is stored in cell 0x40 and not merely held
  // by the data port.
  Hw->IoWrite(Hw, kPortCmosIndex, 1, 0x41);
  Hw->IoWrite(Hw, kPortCmosIndex, 1, 0x40);
  EXPECT_EQ(Hw->IoRead(Hw, kPortCmosData, 1), 0x77u);
  // The virtual clock starts the RTC at 2025-01-01 00:00:00.
  auto rtc = [&](uint8_t reg) {
    Hw->IoWrite(Hw, kPortCmosIndex, 1, reg);
    return Hw->IoRead(Hw, kPortCmosData, 1);
  };
  // The clock registers are in BCD, so 0x25 stands for the year 25.
  EXPECT_EQ(rtc(Cmos::kYear), 0x25u);
  EXPECT_EQ(rtc(Cmos::kMonth), 0x01u);
  EXPECT_EQ(rtc(Cmos::kDay), 0x01u);
  // 75 seconds are one minute and fifteen seconds, and the 15 reads as BCD 0x15.
  TheClock.Advance(75ULL * 1000000000ULL);
  EXPECT_EQ(rtc(Cmos::kMinutes), 0x01u);
  EXPECT_EQ(rtc(Cmos::kSeconds), 0x15u);
}

TEST_F(BoardTest, TscFollowsTheVirtualClock) {
  uint64_t t1 = Hw->ReadTsc(Hw);
  uint64_t t2 = Hw->ReadTsc(Hw);
  // Each call advances platform time by one call step.
  EXPECT_EQ(t2 - t1, TscCounter::TicksAt(Clock::kCallStepNs, Cfg.TscHz));
  TheClock.Advance(2000000);  // 2 ms
  uint64_t t3 = Hw->ReadTsc(Hw);
  // The read itself costs one call step on top of the 2 ms.
  EXPECT_EQ(t3 - t2, TscCounter::TicksAt(2000000 + Clock::kCallStepNs, Cfg.TscHz));
  // MSR 0x10 is the same counter, and writing it moves it.
  Hw->WriteMsr(Hw, kMsrTsc, 5000);
  uint64_t viaMsr = Hw->ReadMsr(Hw, kMsrTsc);
  // The count continues from the written 5000, and the read adds one call step.
  EXPECT_EQ(viaMsr, 5000 + TscCounter::TicksAt(Clock::kCallStepNs, Cfg.TscHz));
}

TEST_F(BoardTest, MsrsAndCpuid) {
  uint64_t p0 = Hw->ReadMsr(Hw, kMsrPStateDef0);
  EXPECT_EQ(PStateMhz(p0), 3600u);
  EXPECT_EQ(Hw->ReadMsr(Hw, 0xDEADBEEF), 0u);
  // The repeated read must leave no second line: three accesses to this MSR give two lines.
  EXPECT_EQ(Hw->ReadMsr(Hw, 0xDEADBEEF), 0u);
  Hw->WriteMsr(Hw, 0xDEADBEEF, 1);
  std::vector<std::string> unknown = Rec.LinesOf("msr_unknown");
  ASSERT_EQ(unknown.size(), 2u);  // once per MSR and direction
  EXPECT_TRUE(Contains(unknown[0], "\"op\":\"read\""));
  EXPECT_TRUE(Contains(unknown[1], "\"op\":\"write\""));
  UINT32 regs[4] = {};
  std::string brand;
  // Each of the three leaves returns 16 bytes of the brand string in EAX, EBX, ECX and EDX, in
  // that order.
  for (UINT32 leaf = 0x80000002; leaf <= 0x80000004; ++leaf) {
    Hw->Cpuid(Hw, leaf, 0, &regs[0], &regs[1], &regs[2], &regs[3]);
    brand.append(reinterpret_cast<const char*>(regs), 16);
  }
  // Going through c_str() drops the zero bytes that pad the string to 48.
  EXPECT_EQ(std::string(brand.c_str()), "Velk Emulated Processor");
}

TEST_F(BoardTest, StatusCodesAreDecodedRecordedAndKept) {
  static constexpr EFI_GUID caller = {0xA1B2C3D4, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};
  CHAR16 text[] = u"Fan 2 failed";
  EFI_STATUS_CODE_STRING_DATA data{};
  data.DataHeader.HeaderSize = sizeof(EFI_STATUS_CODE_DATA);
  // Size counts only the bytes that follow the common header.
  data.DataHeader.Size = sizeof(data) - sizeof(EFI_STATUS_CODE_DATA);
  data.DataHeader.Type = gEfiStatusCodeDataTypeStringGuid;
  data.StringType = EfiStringUnicode;
  // The record carries a pointer to the text, so text must stay alive until the report call
  // returns.
  data.String.Unicode = text;
  uint64_t before = TheClock.NowNs();
  EXPECT_EQ(Sc->ReportStatusCode(EFI_ERROR_CODE | EFI_ERROR_MAJOR, EFI_COMPUTING_UNIT | 0x7, 3, &caller,
                                 &data.DataHeader),
            EFI_SUCCESS);
  EXPECT_EQ(Sc->ReportStatusCode(EFI_PROGRESS_CODE, EFI_SOFTWARE_DXE_BS_DRIVER | EFI_SW_PC_INIT_BEGIN, 0, nullptr,
                                 nullptr),
            EFI_SUCCESS);
  const std::vector<StatusCodeReport>& reports = TheBoard->Reports();
  ASSERT_EQ(reports.size(), 2u);
  // The UTF-16 text is kept as a narrow string.
  EXPECT_EQ(reports[0].Text, "Fan 2 failed");
  EXPECT_EQ(reports[0].Instance, 3u);
  EXPECT_EQ(reports[0].Caller, caller);
  // The time is strictly later because the report call itself advances the virtual clock.
  EXPECT_GT(reports[0].TimeNs, before);
  // A report without data is accepted and marked as having none.
  EXPECT_FALSE(reports[1].HasData);
  std::vector<std::string> lines = Rec.LinesOf("status_code");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(Contains(lines[0], "\"kind\":\"error\""));
  EXPECT_TRUE(Contains(lines[0], "\"text\":\"Fan 2 failed\""));
  EXPECT_TRUE(Contains(lines[0], "\"caller\":\"A1B2C3D4-1111-2222-0102-030405060708\""));
  EXPECT_TRUE(Contains(lines[0], "\"value\":7"));
  EXPECT_TRUE(Contains(lines[1], "\"kind\":\"progress\""));
  EXPECT_TRUE(Contains(lines[1], std::string("\"value\":") +
                                     std::to_string(EFI_SOFTWARE_DXE_BS_DRIVER | EFI_SW_PC_INIT_BEGIN)));
}

class LoggingBoardTest : public BoardTest {
 protected:
  // Cfg already exists when this body runs, and SetUp builds the board later, so the flag is set
  // in time.
  LoggingBoardTest() { Cfg.LogStatusCodes = true; }
};

TEST_F(LoggingBoardTest, PrintsEachReportWhenAsked) {
  char text[] = "memory training done";
  EFI_STATUS_CODE_STRING_DATA data{};
  data.DataHeader.HeaderSize = sizeof(EFI_STATUS_CODE_DATA);
  data.DataHeader.Size = sizeof(data) - sizeof(EFI_STATUS_CODE_DATA);
  data.DataHeader.Type = gEfiStatusCodeDataTypeStringGuid;
  // The error report above used a Unicode string; this one takes the ASCII branch of the same
  // record.
  data.StringType = EfiStringAscii;
  data.String.Ascii = text;
  ::testing::internal::CaptureStderr();
  Sc->ReportStatusCode(EFI_PROGRESS_CODE, 0x01020304, 1, nullptr, &data.DataHeader);
  std::string err = ::testing::internal::GetCapturedStderr();
  // The code is printed as eight hex digits with its leading zero, followed by the instance and
  // the text.
  EXPECT_EQ(err, "[status] progress 0x01020304 inst 1: memory training done\n");
}

TEST_F(BoardTest, StaysQuietWithoutLogging) {
  ::testing::internal::CaptureStderr();
  Sc->ReportStatusCode(EFI_PROGRESS_CODE, 1, 0, nullptr, nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  // Without logging nothing is printed, but the report is still kept.
  EXPECT_EQ(TheBoard->Reports().size(), 1u);
}

}  // namespace
}  // namespace emu
