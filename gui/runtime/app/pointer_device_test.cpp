// Tests of the pointer device: the flag of each button code, reports only
// on change, read errors passed on with nothing remembered, argument
// checks, and opening the platform's pointer driver by GUID.
#include "gui/runtime/app/pointer_device.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "gui/runtime/app/testing/gui_application_test_support.h"

namespace guiapptest {
namespace {

using PointerDeviceTest = AppFixture;

// Drives a CPointerDevice through a fake driver whose position, button code and status the tests
// set by hand, then checks the returned status, the filled POINTER_STATE and the values the device
// remembers. Those remembered values decide whether a read reports, so the tests build their own
// devices. The last test instead opens the platform's driver and moves the host pointer. Flags
// writes the set flags as letters in a fixed order, so one string comparison proves both that the
// wanted flag is set and that the others are clear.
std::string Flags(const POINTER_STATE& S) {
  std::string Out;
  if (S.Left) Out += "L";
  if (S.Right) Out += "R";
  if (S.Third) Out += "T";
  if (S.WheelUp) Out += "U";
  if (S.WheelDown) Out += "D";
  return Out;
}

TEST_F(PointerDeviceTest, EachButtonCodeSetsItsOneFlag) {
  struct Case {
    UINT32 Code;
    const char* Want;
  } Cases[] = {{6, "L"}, {1, "R"}, {4, "T"}, {7, "U"}, {10, "D"}, {0, ""}, {2, ""}, {5, ""}, {11, ""}, {0xFFFFFFFF, ""}};
  CPointerDevice Device(&Driver.Proto);
  // Y is twice X and X grows on each pass, so swapped or stale coordinates would show: the third
  // case expects (3, 6).
  UINT32 X = 1;
  for (const Case& C : Cases) {
    Driver.Set(X, 2 * X, C.Code);
    POINTER_STATE S;
    // The fill makes the flags nonzero beforehand, so one that GetState left unwritten would add a
    // letter.
    std::memset(&S, 0xCC, sizeof(S));
    ASSERT_EQ(Device.GetState(&S), EFI_SUCCESS) << C.Code;
    EXPECT_EQ(Flags(S), C.Want) << C.Code;
    EXPECT_EQ(S.X, X);
    EXPECT_EQ(S.Y, 2 * X);
    X++;
  }
}

TEST_F(PointerDeviceTest, ReportsOnlyWhenPositionOrButtonChanged) {
  CPointerDevice Device(&Driver.Proto);
  POINTER_STATE S{};
  // These values equal a zeroed memory of the last read, so the first report cannot come from a
  // comparison with zeros alone.
  Driver.Set(0, 0, 0);
  EXPECT_EQ(Device.GetState(&S), EFI_SUCCESS) << "the first read always reports";
  EXPECT_EQ(Device.GetState(&S), EFI_NOT_READY);
  Driver.Set(0, 0, kPointerButtonLeft);
  EXPECT_EQ(Device.GetState(&S), EFI_SUCCESS);
  EXPECT_EQ(Device.GetState(&S), EFI_NOT_READY);
  Driver.Set(0, 1, kPointerButtonLeft);
  EXPECT_EQ(Device.GetState(&S), EFI_SUCCESS);
  EXPECT_EQ(Device.GetLastY(), 1u);
  EXPECT_EQ(Device.GetLastButtonCode(), kPointerButtonLeft);
}

TEST_F(PointerDeviceTest, EnabledDeviceTakesTheCurrentStateAsTheLast) {
  CPointerDevice Device(&Driver.Proto);
  POINTER_STATE S{};
  Driver.Set(30, 40, 0);
  ASSERT_EQ(Device.Enable(1280, 1024), EFI_SUCCESS);
  EXPECT_EQ(Device.GetScreenWidth(), 1280u);
  EXPECT_EQ(Device.GetScreenHeight(), 1024u);
  EXPECT_EQ(Device.GetLastX(), 30u);
  // A new device would report its first read; here Enable has already remembered (30, 40).
  EXPECT_EQ(Device.GetState(&S), EFI_NOT_READY) << "nothing changed since the driver was enabled";
  Driver.Set(31, 40, 0);
  EXPECT_EQ(Device.GetState(&S), EFI_SUCCESS);
  Driver.Status = EFI_DEVICE_ERROR;
  CPointerDevice Broken(&Driver.Proto);
  EXPECT_EQ(Broken.Enable(1024, 768), EFI_DEVICE_ERROR);
  CPointerDevice Unbound(nullptr);
  EXPECT_EQ(Unbound.Enable(1024, 768), EFI_NOT_STARTED);
}

TEST_F(PointerDeviceTest, AFailedReadChangesNothing) {
  CPointerDevice Device(&Driver.Proto);
  POINTER_STATE S{};
  Driver.Set(4, 5, 0);
  ASSERT_EQ(Device.GetState(&S), EFI_SUCCESS);
  // The driver now holds (9, 9) and the right button, but its position read fails, so S must keep
  // (4, 5).
  Driver.Set(9, 9, kPointerButtonRight);
  Driver.Status = EFI_DEVICE_ERROR;
  POINTER_STATE Kept = S;
  EXPECT_EQ(Device.GetState(&S), EFI_DEVICE_ERROR);
  EXPECT_EQ(std::memcmp(&S, &Kept, sizeof(S)), 0);
  EXPECT_EQ(Device.GetLastX(), 4u);
  Driver.Status = EFI_SUCCESS;
  // Nothing moved since the failed read, so this reports only if the failure did not store the new
  // values.
  EXPECT_EQ(Device.GetState(&S), EFI_SUCCESS);
  EXPECT_EQ(Flags(S), "R");
}

TEST_F(PointerDeviceTest, ArgumentsAreChecked) {
  CPointerDevice Device(&Driver.Proto);
  EXPECT_EQ(Device.GetState(nullptr), EFI_INVALID_PARAMETER);
  CPointerDevice Unbound(nullptr);
  POINTER_STATE S{};
  EXPECT_EQ(Unbound.GetState(&S), EFI_NOT_STARTED);
  EXPECT_EQ(CPointerDevice::Open(nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(PointerDeviceTest, OpensThePlatformPointerDriverAndReadsTheHostPointer) {
  CPointerDevice* Opened = nullptr;
  ASSERT_EQ(CPointerDevice::Open(&Opened), EFI_SUCCESS);
  std::unique_ptr<CPointerDevice> Device(Opened);
  EXPECT_EQ(Device->GetProtocol(), Platform->consoles().PointerDriver().Protocol());
  Platform->consoles().MovePointer(33, 44);
  Platform->consoles().SetPointerButton(emu::PointerButton::Left, true);
  POINTER_STATE S{};
  ASSERT_EQ(Device->GetState(&S), EFI_SUCCESS);
  EXPECT_EQ(S.X, 33u);
  EXPECT_EQ(S.Y, 44u);
  EXPECT_EQ(Flags(S), "L");
  // The left button is still held, yet the next read shows the wheel notch alone.
  Platform->consoles().ScrollPointer(-1);
  ASSERT_EQ(Device->GetState(&S), EFI_SUCCESS);
  EXPECT_EQ(Flags(S), "U");
  // No input arrives between these reads; the code going from notch to held button is itself the
  // change.
  ASSERT_EQ(Device->GetState(&S), EFI_SUCCESS) << "the notch is followed by the held button";
  EXPECT_EQ(Flags(S), "L");
}

}  // namespace
}  // namespace guiapptest
