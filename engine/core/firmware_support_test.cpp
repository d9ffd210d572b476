// Tests of the firmware layer on a running platform: variables read with
// allocation, timer events, protocol signals, configuration tables, the HOB
// walk and status-code reports.
#include "engine/core/firmware_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emu/testing/driver_test_platform.h"
#include "engine/core/driver_globals.h"
#include "engine/core/pool_memory.h"
#include "engine/core/variable_access.h"
#include "uefi/pi/hob.h"

namespace {

// Runs the firmware helpers on an emulated platform and checks what they return as well as what
// they leave behind in buffers, events, handles and reports. Most tests reach boot services
// through the fixture's platform, while the helpers use the driver's globals. Two file-level
// counters record notifications and are reset before each use. The HOB walk is tried on the
// platform's own list and on a hand-built one. The last test makes its own platform, because it
// removes a protocol and starts the driver again.
constexpr EFI_GUID kVendor = {0xC811FA38, 0x42C8, 0x4579, {0xA9, 0xBB, 0x60, 0xE9, 0x4E, 0xDD, 0xFB, 0x34}};
constexpr EFI_GUID kSignal = {0x71202EEE, 0x5F53, 0x40D9, {0xAB, 0x3D, 0x9E, 0x0C, 0x26, 0xD9, 0x66, 0x57}};
constexpr UINT32 kAttr = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

// GoogleTest builds a new fixture for each test, so variables and events of one test do not reach
// the next.
class FirmwareSupportTest : public ::testing::Test {
 protected:
  emu::DriverTestPlatform Platform;
};

TEST_F(FirmwareSupportTest, GetVariableAllocTerminatesTheCopyAndReportsItsSize) {
  ASSERT_EQ(Platform.SetVariable(u"Greeting", kVendor, kAttr, {'h', 'i', '!'}), EFI_SUCCESS);
  UINTN Size = 0;
  UINT32 Attributes = 0;
  auto* Data = static_cast<CHAR8*>(GetVariableAlloc(u"Greeting", &kVendor, &Attributes, &Size));
  ASSERT_NE(Data, nullptr);
  EXPECT_EQ(Size, 3u);
  // The variable holds three bytes and no terminator, so this comparison needs the one added by
  // the read; Size stays 3 and does not count it.
  EXPECT_STREQ(Data, "hi!");
  EXPECT_EQ(Attributes, kAttr);
  FreePoolAndClear(&Data);
  Size = 0;
  EXPECT_EQ(GetVariableAlloc(u"Missing", &kVendor, nullptr, &Size), nullptr);
  EXPECT_EQ(Size, 0u);
}

TEST_F(FirmwareSupportTest, ReadVariableAllocGrowsTheCallersBuffer) {
  std::vector<UINT8> Value(100);
  // Each byte differs from the others, so a shifted or partial copy would show.
  for (size_t i = 0; i < Value.size(); i++) Value[i] = (UINT8)i;
  ASSERT_EQ(Platform.SetVariable(u"Big", kVendor, kAttr, Value), EFI_SUCCESS);
  // Eight bytes cannot hold the 100-byte value, so the call has to put a larger buffer in Buffer.
  // It comes from the pool because FreePoolAndClear releases whatever is there at the end.
  VOID* Buffer = PoolAlloc(8);
  UINTN Size = 8;
  ASSERT_EQ(ReadVariableAlloc(u"Big", &kVendor, nullptr, &Size, &Buffer), EFI_SUCCESS);
  ASSERT_NE(Buffer, nullptr);
  EXPECT_EQ(Size, 100u);
  EXPECT_EQ(std::vector<UINT8>((UINT8*)Buffer, (UINT8*)Buffer + Size), Value);
  // A buffer that fits is used as it is.
  VOID* Same = Buffer;
  // Size is the capacity on entry and the value's length on return, so it is set again before each
  // call.
  Size = 100;
  ASSERT_EQ(ReadVariableAlloc(u"Big", &kVendor, nullptr, &Size, &Buffer), EFI_SUCCESS);
  EXPECT_EQ(Buffer, Same);
  Size = 100;
  EXPECT_EQ(ReadVariableAlloc(u"Missing", &kVendor, nullptr, &Size, &Buffer), EFI_NOT_FOUND);
  EXPECT_EQ(Buffer, Same) << "other failures keep the buffer";
  FreePoolAndClear(&Buffer);
  // An empty buffer starts at size 0, whatever Size says.
  Size = 5000;
  // Buffer is null here, so the 5000 in Size must not be taken as room for the value.
  ASSERT_EQ(ReadVariableAlloc(u"Big", &kVendor, nullptr, &Size, &Buffer), EFI_SUCCESS);
  EXPECT_EQ(Size, 100u);
  FreePoolAndClear(&Buffer);
}

UINTN gTimerRuns = 0;
// Context must point to a UINTN. The one call that passes null expects event creation to fail, so
// this never runs with it.
VOID EFIAPI CountTimer(EFI_EVENT, VOID* Context) { (*static_cast<UINTN*>(Context))++; }

TEST_F(FirmwareSupportTest, TimerEventsFireAndCloseAndClear) {
  EFI_EVENT Event = nullptr;
  UINT8 Done = 0;
  ASSERT_EQ(CreateTimerEvent(&Event, &SetByteOnSignal, &Done, TimerRelative, 10000, TPL_CALLBACK), EFI_SUCCESS);
  ASSERT_NE(Event, nullptr);
  EXPECT_EQ(Done, 0);
  // The timer is 10000 units of 100 ns, which is 1 ms. Stall takes microseconds, so 5000 waits 5
  // ms and the timer is due well within it.
  Platform.bs()->Stall(5000);
  EXPECT_EQ(Done, 1) << "the relative timer of 1 ms set the byte";
  CloseEventAndClear(&Event);
  EXPECT_EQ(Event, nullptr);
  // The first close left Event null, so closing again must do nothing.
  CloseEventAndClear(&Event);
  CloseEventAndClear(nullptr);

  gTimerRuns = 0;
  ASSERT_EQ(CreateTimerEvent(&Event, &CountTimer, &gTimerRuns, TimerPeriodic, 10000, TPL_CALLBACK), EFI_SUCCESS);
  // 10500 microseconds span ten periods of 1 ms. Only five runs are demanded, which leaves room
  // for late or merged ticks.
  Platform.bs()->Stall(10500);
  EXPECT_GE(gTimerRuns, 5u);
  CloseEventAndClear(&Event);

  // A made-up handle that is never used as an event; it only shows that a failed call leaves the
  // caller's variable alone.
  EFI_EVENT Untouched = reinterpret_cast<EFI_EVENT>(0x1234);
  EXPECT_EQ(CreateTimerEvent(&Untouched, &CountTimer, nullptr, TimerPeriodic, 10000, 3), EFI_INVALID_PARAMETER)
      << "a bad TPL fails in CreateEvent";
  EXPECT_EQ(Untouched, reinterpret_cast<EFI_EVENT>(0x1234));
}

UINTN gSignalRuns = 0;
VOID EFIAPI CountSignal(EFI_EVENT, VOID*) { gSignalRuns++; }

TEST_F(FirmwareSupportTest, SignalProtocolListenersWakesNotifyListenersAndLeavesNoProtocol) {
  EFI_EVENT Event = nullptr;
  ASSERT_EQ(Platform.bs()->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, &CountSignal, nullptr, &Event), EFI_SUCCESS);
  VOID* Registration = nullptr;
  ASSERT_EQ(Platform.bs()->RegisterProtocolNotify(GuidPtr(kSignal), Event, &Registration), EFI_SUCCESS);
  gSignalRuns = 0;
  EXPECT_EQ(SignalProtocolListeners(&kSignal), EFI_SUCCESS);
  // The count is read right after the call, so the notification has to run before
  // SignalProtocolListeners returns.
  EXPECT_EQ(gSignalRuns, 1u);
  // The registration stays in force after one signal, so the same GUID can wake the listener
  // again.
  EXPECT_EQ(SignalProtocolListeners(&kSignal), EFI_SUCCESS);
  EXPECT_EQ(gSignalRuns, 2u);
  UINTN Count = 0;
  EFI_HANDLE* Handles = nullptr;
  // EFI_NOT_FOUND shows that no handle still carries kSignal; no buffer is returned, so there is
  // none to free.
  EXPECT_EQ(Platform.bs()->LocateHandleBuffer(ByProtocol, GuidPtr(kSignal), nullptr, &Count, &Handles),
            EFI_NOT_FOUND);
  Platform.bs()->CloseEvent(Event);
}

TEST_F(FirmwareSupportTest, ConfigurationTableAndHobWalk) {
  VOID* HobList = FindConfigurationTable(gST, &gEfiHobListGuid);
  ASSERT_NE(HobList, nullptr);
  EXPECT_EQ(FindConfigurationTable(gST, &kVendor), nullptr);
  EXPECT_EQ(FindConfigurationTable(nullptr, &kVendor), nullptr);
  // The first HOB is the hand-off table; the walk never returns the current one.
  EXPECT_EQ(static_cast<EFI_HOB_GENERIC_HEADER*>(HobList)->HobType, EFI_HOB_TYPE_HANDOFF);
  VOID* Hob = HobList;
  // The only hand-off HOB is the starting one, which the walk skips, and the failed search must
  // leave Hob where it was.
  EXPECT_EQ(FindHobByType(EFI_HOB_TYPE_HANDOFF, &Hob), EFI_NOT_FOUND);
  EXPECT_EQ(Hob, HobList);
  // Walk to the last HOB before the end marker: nothing follows it.
  VOID* Last = HobList;
  // This loop steps by HobLength without checking it, so it relies on the platform's list being
  // well formed and ending in the marker.
  for (auto* H = static_cast<EFI_HOB_GENERIC_HEADER*>(HobList); H->HobType != EFI_HOB_TYPE_END_OF_HOB_LIST;
       H = reinterpret_cast<EFI_HOB_GENERIC_HEADER*>((UINT8*)H + H->HobLength)) {
    Last = H;
  }
  UINT16 LastType = static_cast<EFI_HOB_GENERIC_HEADER*>(Last)->HobType;
  // Earlier HOBs may share this type, but the search only goes forward from Last.
  EXPECT_EQ(FindHobByType(LastType, &Last), EFI_NOT_FOUND);
  EXPECT_EQ(FindHobByType(LastType, nullptr), EFI_INVALID_PARAMETER);
  VOID* Null = nullptr;
  EXPECT_EQ(FindHobByType(LastType, &Null), EFI_INVALID_PARAMETER);
}

TEST_F(FirmwareSupportTest, HobWalkFindsTheNextOfATypeAndStopsAtABrokenLength) {
  // HOB headers are read in place through cast pointers, so the bytes need 8-byte alignment.
  alignas(8) UINT8 List[64] = {};
  auto Put = [&](size_t At, UINT16 Type, UINT16 Length) {
    auto* H = reinterpret_cast<EFI_HOB_GENERIC_HEADER*>(List + At);
    H->HobType = Type;
    H->HobLength = Length;
  };
  // Each length leads to the next offset: 0 + 16 = 16, 16 + 8 = 24, and so on up to the marker at
  // 40. A length of 8 is the bare header, the smallest the walk accepts.
  Put(0, EFI_HOB_TYPE_HANDOFF, 16);
  Put(16, EFI_HOB_TYPE_GUID_EXTENSION, 8);
  Put(24, EFI_HOB_TYPE_CPU, 8);
  Put(32, EFI_HOB_TYPE_GUID_EXTENSION, 8);
  Put(40, EFI_HOB_TYPE_END_OF_HOB_LIST, 8);
  VOID* Hob = List;
  ASSERT_EQ(FindHobByType(EFI_HOB_TYPE_GUID_EXTENSION, &Hob), EFI_SUCCESS);
  EXPECT_EQ(Hob, List + 16);
  // Hob still points at offset 16, so this search goes on from there and reaches 32.
  ASSERT_EQ(FindHobByType(EFI_HOB_TYPE_GUID_EXTENSION, &Hob), EFI_SUCCESS);
  EXPECT_EQ(Hob, List + 32);
  EXPECT_EQ(FindHobByType(EFI_HOB_TYPE_GUID_EXTENSION, &Hob), EFI_NOT_FOUND);
  Put(24, EFI_HOB_TYPE_CPU, 0);  // a broken length ends the walk
  // From 16 the walk steps to 24, whose type does not match and whose length of 0 stops it before
  // the match at 32. Hob therefore keeps its start.
  Hob = List + 16;
  EXPECT_EQ(FindHobByType(EFI_HOB_TYPE_GUID_EXTENSION, &Hob), EFI_NOT_FOUND);
  EXPECT_EQ(Hob, List + 16);
}

TEST_F(FirmwareSupportTest, StatusCodesReachTheBoard) {
  // Reports may already exist from the platform's start, so the test compares against this count.
  size_t Before = Platform.board().Reports().size();
  ASSERT_EQ(ReportStatusCodeValue(4, 0x0302900D), EFI_SUCCESS);
  ASSERT_EQ(Platform.board().Reports().size(), Before + 1);
  const emu::StatusCodeReport& Report = Platform.board().Reports().back();
  EXPECT_EQ(Report.Type, 4u);
  EXPECT_EQ(Report.Value, 0x0302900Du);
  EXPECT_EQ(Report.Instance, 0u);
  EXPECT_FALSE(Report.HasCaller);
  EXPECT_FALSE(Report.HasData);
}

TEST(FirmwareSupportNoBoardTest, StatusCodeWithoutTheProtocolGivesTheLookupError) {
  emu::DriverTestPlatform First;
  // This first report fills the cached protocol pointer; without it the later failure would not
  // prove that the cache is renewed.
  EXPECT_EQ(ReportStatusCodeValue(1, 2), EFI_SUCCESS);
  // A new start of the driver looks the protocol up again; here it is gone.
  EFI_HANDLE Board = First.board().Handle();
  VOID* Interface = nullptr;
  // The interface pointer is needed both to uninstall the protocol and to put the same one back.
  ASSERT_EQ(First.bs()->HandleProtocol(Board, GuidPtr(gEfiStatusCodeRuntimeProtocolGuid), &Interface), EFI_SUCCESS);
  ASSERT_EQ(First.bs()->UninstallProtocolInterface(Board, GuidPtr(gEfiStatusCodeRuntimeProtocolGuid), Interface),
            EFI_SUCCESS);
  // Counts as a new driver start, which makes the cached pointer stale. Without it the next report
  // would still go through the old pointer.
  SetDriverGlobals(First.image(), First.st());
  EXPECT_EQ(ReportStatusCodeValue(1, 2), EFI_NOT_FOUND);
  // Puts the protocol back on the same handle, so the board is complete again when First is
  // destroyed.
  ASSERT_EQ(First.bs()->InstallProtocolInterface(&Board, GuidPtr(gEfiStatusCodeRuntimeProtocolGuid),
                                                 EFI_NATIVE_INTERFACE, Interface),
            EFI_SUCCESS);
}

}  // namespace
