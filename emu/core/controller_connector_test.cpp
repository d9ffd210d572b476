// Tests of ConnectController and DisconnectController with small driver
// model drivers: order by version and override, recursive connects through
// a bus driver's children, stops on disconnect, uninstall and EXCLUSIVE opens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emu/core/core_test_support.h"
#include "uefi/protocol/driver_binding.h"

namespace emu {
namespace {

using testing_support::CoreTest;
using testing_support::TestGuid;

// Runs the connect and disconnect services against fake drivers whose callbacks write lines such
// as "start bus" to a shared log, which the tests compare with the expected order. A fake driver
// probes its consumed protocol in Supported, holds it open from Start on and closes it in Stop.
// ConnectTest owns the drivers and the log, and AddDriver must install a driver before a connect
// can find it. BusTest adds a bus driver whose Start makes a child that a second driver consumes,
// so that stops and starts travel through two levels.
struct FakeDriver {
  EFI_DRIVER_BINDING_PROTOCOL Binding;  // first: This is the driver
  EFI_BOOT_SERVICES* Bs;
  EFI_GUID Consumes;
  std::vector<std::string>* Log;
  std::string Name;
  bool RefuseStop = false;
  bool MakesChild = false;
  EFI_GUID ChildGuid{};
  // Only the address matters: it is the interface installed on the child, and the uninstall has to
  // name the same pointer.
  int ChildInterface = 0;
  // Stop does not clear it, so a test can check that the old handle is dead.
  EFI_HANDLE Child = nullptr;
};

// The cast holds only while Binding is the first member of FakeDriver.
FakeDriver* Self(EFI_DRIVER_BINDING_PROTOCOL* This) { return reinterpret_cast<FakeDriver*>(This); }

EFI_STATUS EFIAPI FakeSupported(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE controller,
                                EFI_DEVICE_PATH_PROTOCOL*) {
  FakeDriver* d = Self(This);
  VOID* i = nullptr;
  // Opening BY_DRIVER fails when the protocol is missing or another driver holds it, so one call
  // answers both questions.
  EFI_STATUS status =
      d->Bs->OpenProtocol(controller, &d->Consumes, &i, This->DriverBindingHandle, controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (EFI_ERROR(status)) return status;
  // Without this close the probe would still hold the protocol, and the same open in FakeStart
  // would fail.
  d->Bs->CloseProtocol(controller, &d->Consumes, This->DriverBindingHandle, controller);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeStart(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL*) {
  FakeDriver* d = Self(This);
  VOID* i = nullptr;
  // This open stays until FakeStop closes it; it is the record by which a disconnect finds the
  // driver.
  EFI_STATUS status =
      d->Bs->OpenProtocol(controller, &d->Consumes, &i, This->DriverBindingHandle, controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (EFI_ERROR(status)) return status;
  d->Log->push_back("start " + d->Name);
  if (d->MakesChild) {
    // A null handle makes the install create a new one.
    d->Child = nullptr;
    d->Bs->InstallProtocolInterface(&d->Child, &d->ChildGuid, EFI_NATIVE_INTERFACE, &d->ChildInterface);
    // Ties the child to this driver and controller. Recursive connects and StopDriver find the
    // child through this record.
    d->Bs->OpenProtocol(controller, &d->Consumes, &i, This->DriverBindingHandle, d->Child,
                        EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER);
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeStop(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE controller, UINTN children,
                           EFI_HANDLE* childBuffer) {
  FakeDriver* d = Self(This);
  // Refuses before anything is closed, so the driver keeps running with its child intact.
  if (d->RefuseStop) {
    d->Log->push_back("refuse " + d->Name);
    return EFI_DEVICE_ERROR;
  }
  for (UINTN k = 0; k < children; ++k) {
    d->Bs->CloseProtocol(controller, &d->Consumes, This->DriverBindingHandle, childBuffer[k]);
    // This is the child's one protocol, so the handle goes with it. A driver running on the child
    // is stopped during this call, which is why its line comes before "stop-child" in the log.
    d->Bs->UninstallProtocolInterface(childBuffer[k], &d->ChildGuid, &d->ChildInterface);
    d->Log->push_back("stop-child " + d->Name);
  }
  // The controller itself is released only in a call with no children, which StopDriver makes
  // after the one for the children.
  if (children == 0) {
    d->Bs->CloseProtocol(controller, &d->Consumes, This->DriverBindingHandle, controller);
    d->Log->push_back("stop " + d->Name);
  }
  return EFI_SUCCESS;
}

class ConnectTest : public CoreTest {
 protected:
  // The returned pointer stays good as more drivers are added: growing the vector moves the owning
  // pointers, not the drivers.
  FakeDriver* AddDriver(const std::string& name, uint8_t consumes, UINT32 version) {
    Drivers.push_back(std::unique_ptr<FakeDriver>(new FakeDriver));
    FakeDriver* d = Drivers.back().get();
    d->Binding = EFI_DRIVER_BINDING_PROTOCOL{FakeSupported, FakeStart, FakeStop, version, nullptr, nullptr};
    d->Bs = Bs();
    d->Consumes = TestGuid(consumes);
    d->Log = &Log;
    d->Name = name;
    EFI_HANDLE h = nullptr;
    EXPECT_EQ(Bs()->InstallProtocolInterface(&h, GuidPtr(gEfiDriverBindingProtocolGuid), EFI_NATIVE_INTERFACE,
                                             &d->Binding),
              EFI_SUCCESS);
    // The handle exists only after the install, so both fields are filled in afterwards, before
    // any connect runs.
    d->Binding.ImageHandle = h;
    d->Binding.DriverBindingHandle = h;
    return d;
  }

  std::vector<std::string> Log;
  std::vector<std::unique_ptr<FakeDriver>> Drivers;
  // Serves as the interface of the test controllers; only its address is used.
  int Interface = 0;
};

TEST_F(ConnectTest, HighestVersionStartsFirstUnlessOverridden) {
  AddDriver("low", 60, 0x10);
  FakeDriver* high = AddDriver("high", 60, 0x20);
  FakeDriver* low = Drivers[0].get();
  EFI_HANDLE controller = NewHandle(60, &Interface);
  ASSERT_EQ(Bs()->ConnectController(controller, nullptr, nullptr, FALSE), EFI_SUCCESS);
  // Both drivers want protocol 60. Once "high" holds it, Supported of "low" fails, so there is one
  // start.
  EXPECT_EQ(Log, (std::vector<std::string>{"start high"}));
  (void)high;
  Log.clear();
  // A fresh controller is needed because "high" still holds the first one.
  EFI_HANDLE other = NewHandle(60, &Interface);
  // The listed driver gets rank 0 and beats "high", although its Version is lower.
  EFI_HANDLE order[] = {low->Binding.ImageHandle, nullptr};
  ASSERT_EQ(Bs()->ConnectController(other, order, nullptr, FALSE), EFI_SUCCESS);
  EXPECT_EQ(Log, (std::vector<std::string>{"start low"}));
  // One Start for each of the two connects; refusals by Supported are not recorded.
  EXPECT_EQ(CountLines("driver_start"), 2u);
}

TEST_F(ConnectTest, ConnectWithoutDriversOrWithBadHandles) {
  EFI_HANDLE controller = NewHandle(61, &Interface);
  EXPECT_EQ(Bs()->ConnectController(controller, nullptr, nullptr, TRUE), EFI_NOT_FOUND);
  // It consumes protocol 62 while the controller carries 61, so Supported refuses.
  AddDriver("elsewhere", 62, 1);
  EXPECT_EQ(Bs()->ConnectController(controller, nullptr, nullptr, TRUE), EFI_NOT_FOUND);
  int bogus = 0;
  EXPECT_EQ(Bs()->ConnectController(&bogus, nullptr, nullptr, TRUE), EFI_INVALID_PARAMETER);
  // A single bad entry fails the whole call.
  EFI_HANDLE badList[] = {&bogus, nullptr};
  EXPECT_EQ(Bs()->ConnectController(controller, badList, nullptr, TRUE), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Bs()->DisconnectController(&bogus, nullptr, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Bs()->DisconnectController(controller, nullptr, nullptr), EFI_SUCCESS);  // nothing to stop
  EXPECT_TRUE(Log.empty());
}

class BusTest : public ConnectTest {
 protected:
  // The controller carries protocol 63 and the child 64, so "device" has nothing to run on until
  // "bus" has started.
  void SetUp() override {
    Bus = AddDriver("bus", 63, 1);
    Bus->MakesChild = true;
    Bus->ChildGuid = TestGuid(64);
    Device = AddDriver("device", 64, 1);
    Controller = NewHandle(63, &Interface);
  }
  FakeDriver* Bus = nullptr;
  FakeDriver* Device = nullptr;
  EFI_HANDLE Controller = nullptr;
};

TEST_F(BusTest, RecursiveConnectReachesChildren) {
  ASSERT_EQ(Bs()->ConnectController(Controller, nullptr, nullptr, FALSE), EFI_SUCCESS);
  EXPECT_EQ(Log, (std::vector<std::string>{"start bus"}));
  // The result speaks only for the controller itself: "device" starts on the child in this very
  // call, as the next check shows.
  ASSERT_EQ(Bs()->ConnectController(Controller, nullptr, nullptr, TRUE), EFI_NOT_FOUND);  // bus already runs
  EXPECT_EQ(Log, (std::vector<std::string>{"start bus", "start device"}));
}

TEST_F(BusTest, DisconnectStopsChildrenThenTheController) {
  ASSERT_EQ(Bs()->ConnectController(Controller, nullptr, nullptr, TRUE), EFI_SUCCESS);
  Log.clear();
  ASSERT_EQ(Bs()->DisconnectController(Controller, nullptr, nullptr), EFI_SUCCESS);
  // The bus driver's first Stop removes the child, which stops "device" on the way; its second
  // Stop releases the controller.
  EXPECT_EQ(Log, (std::vector<std::string>{"stop device", "stop-child bus", "stop bus"}));
  VOID* i = nullptr;
  EXPECT_EQ(Bs()->HandleProtocol(Bus->Child, &Bus->ChildGuid, &i), EFI_INVALID_PARAMETER);  // child handle gone
  Log.clear();
  // The bus driver makes a new child here, since the old handle is gone.
  ASSERT_EQ(Bs()->ConnectController(Controller, nullptr, nullptr, TRUE), EFI_SUCCESS);  // and back again
  EXPECT_EQ(Log, (std::vector<std::string>{"start bus", "start device"}));
}

TEST_F(BusTest, UninstallStopsTheDriverOrIsRefused) {
  ASSERT_EQ(Bs()->ConnectController(Controller, nullptr, nullptr, FALSE), EFI_SUCCESS);
  Bus->RefuseStop = true;
  Log.clear();
  EXPECT_EQ(Bs()->UninstallProtocolInterface(Controller, &Bus->Consumes, &Interface), EFI_ACCESS_DENIED);
  // Refused, the platform connects the controller again, recursively: the
  // device driver now runs on the bus driver's child.
  EXPECT_EQ(Log, (std::vector<std::string>{"refuse bus", "start device"}));
  VOID* i = nullptr;
  // The refused uninstall has left the interface in place.
  EXPECT_EQ(Bs()->HandleProtocol(Controller, &Bus->Consumes, &i), EFI_SUCCESS);
  Bus->RefuseStop = false;
  Log.clear();
  EXPECT_EQ(Bs()->UninstallProtocolInterface(Controller, &Bus->Consumes, &Interface), EFI_SUCCESS);
  // Three stops now, because the reconnect after the refusal started "device" on the child.
  EXPECT_EQ(Log, (std::vector<std::string>{"stop device", "stop-child bus", "stop bus"}));
}

TEST_F(BusTest, ExclusiveOpenAsksTheDriverToStop) {
  ASSERT_EQ(Bs()->ConnectController(Controller, nullptr, nullptr, FALSE), EFI_SUCCESS);
  EFI_HANDLE app = NewHandle(65);
  VOID* i = nullptr;
  Bus->RefuseStop = true;
  EXPECT_EQ(Bs()->OpenProtocol(Controller, &Bus->Consumes, &i, app, nullptr, EFI_OPEN_PROTOCOL_EXCLUSIVE),
            EFI_ACCESS_DENIED);
  Bus->RefuseStop = false;
  // Drops the line the refused attempt logged.
  Log.clear();
  ASSERT_EQ(Bs()->OpenProtocol(Controller, &Bus->Consumes, &i, app, nullptr, EFI_OPEN_PROTOCOL_EXCLUSIVE),
            EFI_SUCCESS);
  // No "stop device" here, as nothing has started that driver on the child.
  EXPECT_EQ(Log, (std::vector<std::string>{"stop-child bus", "stop bus"}));
  EXPECT_EQ(i, &Interface);
  // The application's exclusive open makes the BY_DRIVER probe in FakeSupported fail.
  EXPECT_EQ(Bs()->ConnectController(Controller, nullptr, nullptr, FALSE), EFI_NOT_FOUND);  // held exclusively
}

TEST_F(BusTest, ReinstallRestartsTheDriverOnTheNewInterface) {
  ASSERT_EQ(Bs()->ConnectController(Controller, nullptr, nullptr, FALSE), EFI_SUCCESS);
  int replacement = 0;
  Log.clear();
  ASSERT_EQ(Bs()->ReinstallProtocolInterface(Controller, &Bus->Consumes, &Interface, &replacement), EFI_SUCCESS);
  // Stops the test before the indexing below if lines are missing. Lines after the third are left
  // unchecked.
  ASSERT_GE(Log.size(), 3u);
  EXPECT_EQ(Log[0], "stop-child bus");
  EXPECT_EQ(Log[1], "stop bus");
  EXPECT_EQ(Log[2], "start bus");
}

}  // namespace
}  // namespace emu
