// Tests of the handle and protocol database: installs and uninstalls,
// protocol notifications, the Multiple forms and their rollback,
// LocateDevicePath, and the OpenProtocol attribute rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emu/core/core_test_support.h"
#include "emu/core/handle_database.h"

namespace emu {
namespace {

using testing_support::AsPath;
using testing_support::CoreTest;
using testing_support::PathBuilder;
using testing_support::TestGuid;

// The helpers and tests call the boot services table and not HandleDatabase itself, so they see
// the same status codes and output values as firmware code would.
class HandleDbTest : public CoreTest {
 protected:
  // False covers two cases: the handle lives without the protocol, or the handle itself is gone. A
  // test that must tell them apart checks the HandleProtocol status directly.
  bool Has(EFI_HANDLE h, const EFI_GUID& g) {
    VOID* i = nullptr;
    return Bs()->HandleProtocol(h, GuidPtr(g), &i) == EFI_SUCCESS;
  }
  // Any failure gives an empty list, EFI_NOT_FOUND included. The pool buffer is copied and freed
  // here, so callers can compare the result with a plain vector.
  std::vector<EFI_HANDLE> HandlesWith(const EFI_GUID& g) {
    UINTN n = 0;
    EFI_HANDLE* buf = nullptr;
    if (Bs()->LocateHandleBuffer(::ByProtocol, GuidPtr(g), nullptr, &n, &buf) != EFI_SUCCESS) return {};
    std::vector<EFI_HANDLE> out(buf, buf + n);
    Bs()->FreePool(buf);
    return out;
  }
};

TEST_F(HandleDbTest, InstallCreatesHandlesAndRefusesDuplicates) {
  int a = 1, b = 2;
  EFI_GUID g1 = TestGuid(1), g2 = TestGuid(2);
  EFI_HANDLE h = nullptr;
  ASSERT_EQ(Bs()->InstallProtocolInterface(&h, &g1, EFI_NATIVE_INTERFACE, &a), EFI_SUCCESS);
  ASSERT_NE(h, nullptr);
  EFI_HANDLE same = h;
  // The duplicate check goes by GUID: &b is a different interface, yet g1 is already on the
  // handle. The next call shows that a new GUID is welcome on the same handle and leaves the
  // handle value as it was.
  EXPECT_EQ(Bs()->InstallProtocolInterface(&same, &g1, EFI_NATIVE_INTERFACE, &b), EFI_INVALID_PARAMETER);
  ASSERT_EQ(Bs()->InstallProtocolInterface(&same, &g2, EFI_NATIVE_INTERFACE, &b), EFI_SUCCESS);
  EXPECT_EQ(same, h);
  VOID* got = nullptr;
  ASSERT_EQ(Bs()->HandleProtocol(h, &g2, &got), EFI_SUCCESS);
  EXPECT_EQ(got, &b);

  // A readable, non-null address that no install returned. Refusing it takes a lookup among the
  // known handles, as nothing about the pointer itself gives it away.
  int bogus = 0;
  EFI_HANDLE fake = &bogus;
  EXPECT_EQ(Bs()->InstallProtocolInterface(nullptr, &g1, EFI_NATIVE_INTERFACE, &a), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Bs()->InstallProtocolInterface(&fake, &g1, EFI_NATIVE_INTERFACE, &a), EFI_INVALID_PARAMETER);
  EFI_HANDLE fresh = nullptr;
  EXPECT_EQ(Bs()->InstallProtocolInterface(&fresh, nullptr, EFI_NATIVE_INTERFACE, &a), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Bs()->InstallProtocolInterface(&fresh, &g1, (EFI_INTERFACE_TYPE)1, &a), EFI_INVALID_PARAMETER);
  // A refused install must leave a null handle null, or the caller would go on to use a handle
  // that was never created.
  EXPECT_EQ(fresh, nullptr);
  EXPECT_EQ(Bs()->HandleProtocol(h, &g1, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Bs()->HandleProtocol(fake, &g1, &got), EFI_INVALID_PARAMETER);
  // A live handle without the protocol gives EFI_UNSUPPORTED, while an address that is no handle
  // gives EFI_INVALID_PARAMETER.
  EXPECT_EQ(Bs()->HandleProtocol(h, GuidPtr(TestGuid(3)), &got), EFI_UNSUPPORTED);

  EXPECT_EQ(Bs()->UninstallProtocolInterface(h, &g1, &b), EFI_NOT_FOUND);  // wrong interface
  ASSERT_EQ(Bs()->UninstallProtocolInterface(h, &g1, &a), EFI_SUCCESS);
  // A handle lives as long as one interface is left on it: it survives the loss of g1 and goes
  // with g2.
  EXPECT_TRUE(Has(h, g2));
  ASSERT_EQ(Bs()->UninstallProtocolInterface(h, &g2, &b), EFI_SUCCESS);
  EXPECT_EQ(Bs()->HandleProtocol(h, &g2, &got), EFI_INVALID_PARAMETER);  // the handle went with it
  // The last install record must be g2 on h. The refused installs came after that one, so this
  // also shows that they wrote no record.
  auto installed = Rec.LinesOf("protocol_installed");
  ASSERT_GE(installed.size(), 2u);
  EXPECT_NE(installed.back().find(GuidToString(g2)), std::string::npos);
  EXPECT_NE(installed.back().find("\"handle\":\"" + HandleText(h) + "\""), std::string::npos);
  // Exactly two: the refused uninstall with the wrong interface wrote none.
  EXPECT_EQ(Rec.LinesOf("protocol_uninstalled").size(), 2u);
}

// Context of DrainNotify. The event must exist before it can be registered, so Registration is
// filled in after CreateEvent has taken the address of this struct, and the callback reads it only
// when it runs.
struct Drain {
  EFI_BOOT_SERVICES* Bs;
  VOID* Registration;
  std::vector<EFI_HANDLE> Seen;
  // Counted apart from Seen because one run may find no handle or several.
  int Notified = 0;
};

// Empties the registration on each run: every successful LocateHandle hands out one handle and
// moves the registration past it, until a call fails.
VOID EFIAPI DrainNotify(EFI_EVENT, VOID* context) {
  Drain* d = static_cast<Drain*>(context);
  ++d->Notified;
  for (;;) {
    EFI_HANDLE h = nullptr;
    // LocateHandle uses the size for input and output, so it is set anew on each turn.
    UINTN size = sizeof h;
    if (d->Bs->LocateHandle(ByRegisterNotify, nullptr, d->Registration, &size, &h) != EFI_SUCCESS) break;
    d->Seen.push_back(h);
  }
}

TEST_F(HandleDbTest, InstallsSignalTheRegistrationWhichAlsoHandsOutEarlierInstances) {
  EFI_GUID g = TestGuid(10);
  // Installed before the registration exists, so it signals nothing but must still turn up in the
  // first drain.
  EFI_HANDLE before = NewHandle(10);
  Drain drain{Bs(), nullptr, {}, 0};
  EFI_EVENT ev = nullptr;
  ASSERT_EQ(Bs()->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, DrainNotify, &drain, &ev), EFI_SUCCESS);
  ASSERT_EQ(Bs()->RegisterProtocolNotify(&g, ev, &drain.Registration), EFI_SUCCESS);
  // Registering does not signal the event, even though a matching instance is already there.
  EXPECT_EQ(drain.Notified, 0);
  EFI_HANDLE h1 = NewHandle(10);
  // Another GUID: it must neither signal the event nor appear in Seen.
  EFI_HANDLE other = NewHandle(11);
  EFI_HANDLE h2 = NewHandle(10);
  // Only the installs after the registration signal it, but the first drain
  // starts at the instance that was there before.
  EXPECT_EQ(drain.Notified, 2);
  // The install of h1 runs the first drain, which takes before and then h1. The install of h2 runs
  // the second, which takes only h2.
  EXPECT_EQ(drain.Seen, (std::vector<EFI_HANDLE>{before, h1, h2}));
  (void)other;
  EXPECT_EQ(Bs()->RegisterProtocolNotify(&g, nullptr, &drain.Registration), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Bs()->RegisterProtocolNotify(nullptr, ev, &drain.Registration), EFI_INVALID_PARAMETER);
  // Closing the event ends the registration.
  ASSERT_EQ(Bs()->CloseEvent(ev), EFI_SUCCESS);
  // This install would raise the count to 3 if the registration had outlived its event.
  NewHandle(10);
  EXPECT_EQ(drain.Notified, 2);
}

TEST_F(HandleDbTest, RegistrationHandsOutEachNewHandleOnce) {
  EFI_GUID g = TestGuid(12);
  EFI_EVENT ev = nullptr;
  // An event without a notify function just holds its signalled state, so the test can poll it and
  // draw from the registration at its own pace.
  ASSERT_EQ(Bs()->CreateEvent(0, 0, nullptr, nullptr, &ev), EFI_SUCCESS);
  VOID* reg = nullptr;
  ASSERT_EQ(Bs()->RegisterProtocolNotify(&g, ev, &reg), EFI_SUCCESS);
  int ia = 1, ib = 2, ic = 3;
  EFI_HANDLE a = NewHandle(12, &ia);
  EFI_HANDLE b = NewHandle(12, &ib);
  EXPECT_EQ(Bs()->CheckEvent(ev), EFI_SUCCESS);  // the install signalled it
  UINTN n = 0;
  EFI_HANDLE* buf = nullptr;
  ASSERT_EQ(Bs()->LocateHandleBuffer(ByRegisterNotify, nullptr, reg, &n, &buf), EFI_SUCCESS);
  // Two handles are pending, but a call by registration returns one, the oldest. The second call
  // gets b and the third finds nothing.
  ASSERT_EQ(n, 1u);
  EXPECT_EQ(buf[0], a);
  Bs()->FreePool(buf);
  ASSERT_EQ(Bs()->LocateHandleBuffer(ByRegisterNotify, nullptr, reg, &n, &buf), EFI_SUCCESS);
  EXPECT_EQ(buf[0], b);
  Bs()->FreePool(buf);
  EXPECT_EQ(Bs()->LocateHandleBuffer(ByRegisterNotify, nullptr, reg, &n, &buf), EFI_NOT_FOUND);
  NewHandle(12, &ic);
  VOID* iface = nullptr;
  // LocateProtocol and LocateHandleBuffer share the position of the registration: a and b were
  // handed out above, so the next one is ic, and a repeat finds nothing.
  ASSERT_EQ(Bs()->LocateProtocol(&g, reg, &iface), EFI_SUCCESS);
  EXPECT_EQ(iface, &ic);
  EXPECT_EQ(Bs()->LocateProtocol(&g, reg, &iface), EFI_NOT_FOUND);
  // An interface uninstalled before anyone looked is not handed out.
  EFI_HANDLE gone = NewHandle(12, &ia);
  ASSERT_EQ(Bs()->UninstallProtocolInterface(gone, &g, &ia), EFI_SUCCESS);
  EXPECT_EQ(Bs()->LocateProtocol(&g, reg, &iface), EFI_NOT_FOUND);
  // A search by registration needs its key. A null one is a bad argument and not an empty result.
  EXPECT_EQ(Bs()->LocateHandleBuffer(ByRegisterNotify, nullptr, nullptr, &n, &buf), EFI_INVALID_PARAMETER);
  // Without a registration LocateProtocol returns the first interface.
  ASSERT_EQ(Bs()->LocateProtocol(&g, nullptr, &iface), EFI_SUCCESS);
  EXPECT_EQ(iface, &ia);
}

TEST_F(HandleDbTest, InstallMultipleRollsBackOnAnyFailure) {
  EFI_GUID g1 = TestGuid(20), g2 = TestGuid(21), g3 = TestGuid(22);
  int a = 1, b = 2, c = 3;
  Drain drain{Bs(), nullptr, {}, 0};
  EFI_EVENT ev = nullptr;
  ASSERT_EQ(Bs()->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, DrainNotify, &drain, &ev), EFI_SUCCESS);
  ASSERT_EQ(Bs()->RegisterProtocolNotify(&g1, ev, &drain.Registration), EFI_SUCCESS);

  EFI_HANDLE h = nullptr;
  // The third pair repeats g1 on the handle the first pair created, so it fails after two
  // installs. Both must be undone, which leaves the new handle empty, so it goes and h is null
  // again.
  EXPECT_EQ(Bs()->InstallMultipleProtocolInterfaces(&h, &g1, &a, &g2, &b, &g1, &c, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(h, nullptr);
  EXPECT_TRUE(HandlesWith(g1).empty());
  EXPECT_TRUE(HandlesWith(g2).empty());
  // Had the callback run between the install of g1 and the rollback, it would have found the new
  // handle. An empty Seen means it ran only once g1 was off again.
  EXPECT_TRUE(drain.Seen.empty());  // notified, but nothing was left to see

  EFI_HANDLE existing = NewHandle(22, &c);
  // Here g1 goes on first and g3 then fails because the handle already has it. The rollback may
  // take off only what this call installed, so the older g3 and the handle stay.
  EXPECT_EQ(Bs()->InstallMultipleProtocolInterfaces(&existing, &g1, &a, &g3, &b, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_TRUE(Has(existing, g3));
  EXPECT_FALSE(Has(existing, g1));

  ASSERT_EQ(Bs()->InstallMultipleProtocolInterfaces(&h, &g1, &a, &g2, &b, nullptr), EFI_SUCCESS);
  EXPECT_TRUE(Has(h, g1) && Has(h, g2));
  // Only the successful call leaves a trace. A handle from either failed attempt would show up
  // here as an extra entry.
  EXPECT_EQ(drain.Seen, (std::vector<EFI_HANDLE>{h}));

  std::vector<uint8_t> path = PathBuilder().PciRoot(0).Pci(2, 0).End();
  // The same bytes at another address: the check for an existing device path has to compare
  // contents, as comparing pointers would let this one through.
  std::vector<uint8_t> copy = path;
  EFI_HANDLE withPath = nullptr;
  ASSERT_EQ(Bs()->InstallMultipleProtocolInterfaces(&withPath, &gEfiDevicePathProtocolGuid, path.data(), nullptr),
            EFI_SUCCESS);
  EFI_HANDLE second = nullptr;
  // The path comes second, so g3 is already installed when the call is refused. The checks below
  // show that g3 was taken off and that the new handle went with it.
  EXPECT_EQ(Bs()->InstallMultipleProtocolInterfaces(&second, &g3, &a, &gEfiDevicePathProtocolGuid, copy.data(),
                                                    nullptr),
            EFI_ALREADY_STARTED);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(HandlesWith(g3), (std::vector<EFI_HANDLE>{existing}));
}

TEST_F(HandleDbTest, UninstallMultipleRestoresOnFailure) {
  EFI_GUID g1 = TestGuid(25), g2 = TestGuid(26), missing = TestGuid(27);
  int a = 1, b = 2;
  EFI_HANDLE h = nullptr;
  ASSERT_EQ(Bs()->InstallMultipleProtocolInterfaces(&h, &g1, &a, &g2, &b, nullptr), EFI_SUCCESS);
  // The third pair fails after g1 and g2 are gone, when the handle has no interface left. It must
  // be kept through that moment, or the two could not be put back on the same h.
  EXPECT_EQ(Bs()->UninstallMultipleProtocolInterfaces(h, &g1, &a, &g2, &b, &missing, &a, nullptr),
            EFI_INVALID_PARAMETER);
  EXPECT_TRUE(Has(h, g1));
  EXPECT_TRUE(Has(h, g2));
  ASSERT_EQ(Bs()->UninstallMultipleProtocolInterfaces(h, &g1, &a, &g2, &b, nullptr), EFI_SUCCESS);
  VOID* i = nullptr;
  // When the whole list succeeds, the empty handle does go, so h is no longer a handle at all.
  EXPECT_EQ(Bs()->HandleProtocol(h, &g1, &i), EFI_INVALID_PARAMETER);
}

// LocateProtocol keeps its last answer only while no interface comes, goes
// or is replaced: every step below is asked twice and must see the change.
TEST_F(HandleDbTest, RepeatedLocatesSeeEveryInstallRemovalAndReplacement) {
  EFI_GUID g = TestGuid(77), other = TestGuid(78);
  int a = 1, b = 2;
  EFI_HANDLE h = nullptr, h2 = nullptr;
  // Asks twice, so the second answer may come from the kept one. The two outputs start at
  // different values, 1 and 2, so a success that fails to write either of them breaks the
  // comparison.
  auto Located = [&](const EFI_GUID& guid) -> VOID* {
    VOID* first = reinterpret_cast<VOID*>(1);
    VOID* second = reinterpret_cast<VOID*>(2);
    EFI_STATUS s1 = Bs()->LocateProtocol(const_cast<EFI_GUID*>(&guid), nullptr, &first);
    EFI_STATUS s2 = Bs()->LocateProtocol(const_cast<EFI_GUID*>(&guid), nullptr, &second);
    EXPECT_EQ(s1, s2);
    // Not found is reported as -1 and not as null, because null is an interface value that can
    // really be installed.
    if (s1 != EFI_SUCCESS) return reinterpret_cast<VOID*>(-1);
    EXPECT_EQ(first, second);
    return first;
  };
  VOID* none = reinterpret_cast<VOID*>(-1);
  EXPECT_EQ(Located(g), none);
  ASSERT_EQ(Bs()->InstallProtocolInterface(&h, &g, EFI_NATIVE_INTERFACE, &a), EFI_SUCCESS);
  EXPECT_EQ(Located(g), &a);
  // Asking for another GUID in between checks both directions: the answer for g must not serve
  // other, and the miss for other must not serve g on the next line.
  EXPECT_EQ(Located(other), none) << "another GUID";
  EXPECT_EQ(Located(g), &a);
  // The handle and GUID stay the same and only the pointer changes, so a replacement has to drop
  // the kept answer just as an install does.
  ASSERT_EQ(Bs()->ReinstallProtocolInterface(h, &g, &a, &b), EFI_SUCCESS);
  EXPECT_EQ(Located(g), &b);
  ASSERT_EQ(Bs()->InstallProtocolInterface(&h2, &g, EFI_NATIVE_INTERFACE, nullptr), EFI_SUCCESS);
  // With h gone, the only match left is h2 and its null interface, which must count as a success.
  ASSERT_EQ(Bs()->UninstallProtocolInterface(h, &g, &b), EFI_SUCCESS);
  EXPECT_EQ(Located(g), nullptr) << "a null interface is found too";
  ASSERT_EQ(Bs()->UninstallProtocolInterface(h2, &g, nullptr), EFI_SUCCESS);
  EXPECT_EQ(Located(g), none);
}

TEST_F(HandleDbTest, LocateDevicePathFindsTheLongestPrefix) {
  EFI_GUID g = TestGuid(30);
  std::vector<uint8_t> root = PathBuilder().PciRoot(0).End();
  std::vector<uint8_t> bridge = PathBuilder().PciRoot(0).Pci(1, 0).End();
  std::vector<uint8_t> device = PathBuilder().PciRoot(0).Pci(1, 0).Pci(0, 0).End();
  EFI_HANDLE hRoot = nullptr, hBridge = nullptr, hDevice = nullptr;
  int x = 0;
  ASSERT_EQ(Bs()->InstallMultipleProtocolInterfaces(&hRoot, &gEfiDevicePathProtocolGuid, root.data(), &g, &x,
                                                    nullptr),
            EFI_SUCCESS);
  ASSERT_EQ(Bs()->InstallMultipleProtocolInterfaces(&hBridge, &gEfiDevicePathProtocolGuid, bridge.data(), &g, &x,
                                                    nullptr),
            EFI_SUCCESS);
  // The deepest handle has a device path but not g, so a search for g has to pass it over even
  // where its path is the longest match.
  ASSERT_EQ(Bs()->InstallMultipleProtocolInterfaces(&hDevice, &gEfiDevicePathProtocolGuid, device.data(), nullptr),
            EFI_SUCCESS);
  // In the first row the device path matches 12 + 6 + 6 = 24 bytes, but that handle lacks g, so
  // the bridge wins with 18. The second row searches for the device path protocol itself, which
  // the device has, so all 24 are consumed and the File node is left. Pci(2, 0) matches nothing
  // below the root, which leaves 12. The last row has another root and no match.
  struct Case {
    std::vector<uint8_t> query;
    EFI_GUID protocol;
    EFI_HANDLE expected;
    size_t consumed;  // bytes *DevicePath moves: PciRoot nodes are 12, Pci nodes 6
  } cases[] = {
      {PathBuilder().PciRoot(0).Pci(1, 0).Pci(0, 0).File(u"a").End(), g, hBridge, 12 + 6},
      {PathBuilder().PciRoot(0).Pci(1, 0).Pci(0, 0).File(u"a").End(), gEfiDevicePathProtocolGuid, hDevice, 24},
      {PathBuilder().PciRoot(0).Pci(2, 0).End(), g, hRoot, 12},
      {PathBuilder().PciRoot(0).Pci(1, 0).End(), g, hBridge, 18},
      {PathBuilder().PciRoot(1).End(), g, nullptr, 0},
  };
  for (Case& c : cases) {
    EFI_DEVICE_PATH_PROTOCOL* at = AsPath(c.query);
    EFI_HANDLE found = nullptr;
    EFI_STATUS status = Bs()->LocateDevicePath(&c.protocol, &at, &found);
    if (!c.expected) {
      EXPECT_EQ(status, EFI_NOT_FOUND);
      // A failed search must leave the caller's pointer at the start of the path.
      EXPECT_EQ(at, AsPath(c.query));
      continue;
    }
    ASSERT_EQ(status, EFI_SUCCESS);
    EXPECT_EQ(found, c.expected);
    // On success the pointer has moved to the first node that was not matched, inside the caller's
    // own buffer.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(at) - c.query.data(), (ptrdiff_t)c.consumed);
  }
  EFI_DEVICE_PATH_PROTOCOL* none = nullptr;
  EFI_HANDLE found = nullptr;
  EXPECT_EQ(Bs()->LocateDevicePath(&g, &none, &found), EFI_INVALID_PARAMETER);
  // The node gives its length as 2, less than the 4 bytes of its own header, and no end node
  // follows, so it has to be refused before anything walks past it.
  std::vector<uint8_t> broken = {HARDWARE_DEVICE_PATH, HW_PCI_DP, 2, 0};
  EFI_DEVICE_PATH_PROTOCOL* bad = AsPath(broken);
  EXPECT_EQ(Bs()->LocateDevicePath(&g, &bad, &found), EFI_INVALID_PARAMETER);
}

TEST_F(HandleDbTest, OpenProtocolAttributeRules) {
  constexpr UINT32 kDriver = EFI_OPEN_PROTOCOL_BY_DRIVER;
  constexpr UINT32 kExclusive = EFI_OPEN_PROTOCOL_EXCLUSIVE;
  constexpr UINT32 kGet = EFI_OPEN_PROTOCOL_GET_PROTOCOL;
  constexpr UINT32 kChild = EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER;
  // Marks a row without a first open. It is never passed to OpenProtocol.
  constexpr UINT32 kNone = 0xFFFFFFFF;
  // A1 and A2 are indexes into agents below, while NoAgent is passed as a null handle.
  enum Who { A1, A2, NoAgent };
  // Each row makes an optional first open and then checks the status of a second. The last three
  // rows check the attribute value itself: zero, an undefined bit, and two attributes that may not
  // be combined are refused with nothing else open.
  struct Case {
    UINT32 first;
    Who firstAgent;
    UINT32 second;
    Who secondAgent;
    EFI_STATUS expected;
  } cases[] = {
      {kNone, A1, kDriver, A1, EFI_SUCCESS},
      {kDriver, A1, kDriver, A1, EFI_ALREADY_STARTED},
      {kDriver, A1, kDriver, A2, EFI_ACCESS_DENIED},
      {kDriver | kExclusive, A1, kDriver, A2, EFI_ACCESS_DENIED},
      {kDriver | kExclusive, A1, kDriver | kExclusive, A1, EFI_ALREADY_STARTED},
      {kDriver | kExclusive, A1, kDriver | kExclusive, A2, EFI_ACCESS_DENIED},
      {kExclusive, A1, kExclusive, A2, EFI_ACCESS_DENIED},
      {kExclusive, A1, kDriver, A2, EFI_ACCESS_DENIED},
      {kGet, A1, kDriver | kExclusive, A2, EFI_SUCCESS},
      {kDriver, A1, kExclusive, A2, EFI_ACCESS_DENIED},  // A1 has no binding to stop it
      {kDriver, A1, kGet, A2, EFI_SUCCESS},
      {kExclusive, A1, kChild, A2, EFI_SUCCESS},
      {kNone, A1, kDriver, NoAgent, EFI_INVALID_PARAMETER},
      {kNone, A1, kExclusive, NoAgent, EFI_INVALID_PARAMETER},
      {kNone, A1, kGet, NoAgent, EFI_SUCCESS},
      {kNone, A1, 0, A1, EFI_INVALID_PARAMETER},
      {kNone, A1, 0x40, A1, EFI_INVALID_PARAMETER},
      {kNone, A1, kDriver | kGet, A1, EFI_INVALID_PARAMETER},
  };
  EFI_GUID g = TestGuid(35);
  int iface = 7;
  EFI_HANDLE agents[2] = {NewHandle(36), NewHandle(36)};
  EFI_HANDLE child = NewHandle(37);
  int row = 0;
  for (const Case& c : cases) {
    // A new controller for each row, so opens left by earlier rows cannot cause a conflict in this
    // one.
    EFI_HANDLE controller = NewHandle(35, &iface);
    auto open = [&](UINT32 attributes, Who who, VOID** out) {
      EFI_HANDLE agent = who == NoAgent ? nullptr : agents[who];
      // A child open must name a controller other than the handle being opened, so those rows pass
      // the separate child handle.
      EFI_HANDLE ctrl = attributes == kChild ? child : controller;
      return Bs()->OpenProtocol(controller, &g, out, agent, ctrl, attributes);
    };
    VOID* got = nullptr;
    if (c.first != kNone) {
      ASSERT_EQ(open(c.first, c.firstAgent, &got), EFI_SUCCESS) << row;
    }
    // Cleared so that the pointer from the first open cannot pass for the result of the second.
    got = nullptr;
    EFI_STATUS status = open(c.second, c.secondAgent, &got);
    EXPECT_EQ(status, c.expected) << "row " << row;
    // EFI_ALREADY_STARTED hands out the interface as well, so a driver that asks again still gets
    // its pointer.
    if (status == EFI_SUCCESS || status == EFI_ALREADY_STARTED) {
      EXPECT_EQ(got, &iface) << row;
    }
    ++row;
  }
}

TEST_F(HandleDbTest, OpenProtocolArgumentsAndInformation) {
  EFI_GUID g = TestGuid(38);
  int iface = 1;
  EFI_HANDLE h = NewHandle(38, &iface);
  EFI_HANDLE agent = NewHandle(39);
  VOID* got = nullptr;
  // The output pointer may be null only for TEST_PROTOCOL, which asks whether the protocol is
  // there and returns no interface.
  EXPECT_EQ(Bs()->OpenProtocol(h, &g, nullptr, agent, nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Bs()->OpenProtocol(h, &g, nullptr, agent, nullptr, EFI_OPEN_PROTOCOL_TEST_PROTOCOL), EFI_SUCCESS);
  // A handle cannot be its own child, so a child open that names h as the controller is refused.
  EXPECT_EQ(Bs()->OpenProtocol(h, &g, &got, agent, h, EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Bs()->OpenProtocol(h, GuidPtr(TestGuid(99)), &got, agent, nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL),
            EFI_UNSUPPORTED);
  ASSERT_EQ(Bs()->OpenProtocol(h, &g, &got, agent, nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL), EFI_SUCCESS);
  // Same agent, controller and attributes as the call before: this raises OpenCount to 2 and adds
  // no second entry.
  ASSERT_EQ(Bs()->OpenProtocol(h, &g, &got, agent, nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL), EFI_SUCCESS);
  EFI_OPEN_PROTOCOL_INFORMATION_ENTRY* entries = nullptr;
  UINTN count = 0;
  ASSERT_EQ(Bs()->OpenProtocolInformation(h, &g, &entries, &count), EFI_SUCCESS);
  ASSERT_EQ(count, 1u);  // TEST_PROTOCOL leaves no entry
  EXPECT_EQ(entries[0].AgentHandle, agent);
  EXPECT_EQ(entries[0].OpenCount, 2u);
  EXPECT_EQ(entries[0].Attributes, EFI_OPEN_PROTOCOL_GET_PROTOCOL);
  Bs()->FreePool(entries);
  // The controller is part of the key. The opens were made with a null one, so naming h matches no
  // entry.
  EXPECT_EQ(Bs()->CloseProtocol(h, &g, agent, h), EFI_NOT_FOUND);
  // One close removes the whole entry although it was opened twice, so the repeat finds nothing.
  EXPECT_EQ(Bs()->CloseProtocol(h, &g, agent, nullptr), EFI_SUCCESS);
  EXPECT_EQ(Bs()->CloseProtocol(h, &g, agent, nullptr), EFI_NOT_FOUND);
  // An empty open list is still a success with a count of zero. EFI_NOT_FOUND is for a protocol
  // the handle does not carry, as the last check shows.
  ASSERT_EQ(Bs()->OpenProtocolInformation(h, &g, &entries, &count), EFI_SUCCESS);
  EXPECT_EQ(count, 0u);
  Bs()->FreePool(entries);
  EXPECT_EQ(Bs()->OpenProtocolInformation(h, GuidPtr(TestGuid(99)), &entries, &count), EFI_NOT_FOUND);
}

TEST_F(HandleDbTest, UninstallIsRefusedWhileADriverHoldsTheInterface) {
  EFI_GUID g = TestGuid(40);
  int iface = 1;
  EFI_HANDLE h = NewHandle(40, &iface);
  EFI_HANDLE reader = NewHandle(41);
  EFI_HANDLE driver = NewHandle(41);  // no driver binding: it cannot be asked to stop
  VOID* got = nullptr;
  ASSERT_EQ(Bs()->OpenProtocol(h, &g, &got, reader, nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL), EFI_SUCCESS);
  ASSERT_EQ(Bs()->OpenProtocol(h, &g, &got, driver, h, EFI_OPEN_PROTOCOL_BY_DRIVER), EFI_SUCCESS);
  EXPECT_EQ(Bs()->UninstallProtocolInterface(h, &g, &iface), EFI_ACCESS_DENIED);
  // The refused uninstall must leave the interface in place and usable.
  EXPECT_TRUE(Bs()->HandleProtocol(h, &g, &got) == EFI_SUCCESS);
  ASSERT_EQ(Bs()->CloseProtocol(h, &g, driver, h), EFI_SUCCESS);
  EXPECT_EQ(Bs()->UninstallProtocolInterface(h, &g, &iface), EFI_SUCCESS);  // GET_PROTOCOL does not hold it
}

TEST_F(HandleDbTest, ReinstallReplacesAndNotifiesAgain) {
  EFI_GUID g = TestGuid(45);
  int oldIface = 1, newIface = 2;
  EFI_HANDLE h = NewHandle(45, &oldIface);
  EFI_EVENT ev = nullptr;
  ASSERT_EQ(Bs()->CreateEvent(0, 0, nullptr, nullptr, &ev), EFI_SUCCESS);
  VOID* reg = nullptr;
  ASSERT_EQ(Bs()->RegisterProtocolNotify(&g, ev, &reg), EFI_SUCCESS);
  // Old and new are swapped: the interface named as old is not the installed one, so nothing may
  // be replaced.
  EXPECT_EQ(Bs()->ReinstallProtocolInterface(h, &g, &newIface, &oldIface), EFI_NOT_FOUND);
  ASSERT_EQ(Bs()->ReinstallProtocolInterface(h, &g, &oldIface, &newIface), EFI_SUCCESS);
  VOID* got = nullptr;
  ASSERT_EQ(Bs()->HandleProtocol(h, &g, &got), EFI_SUCCESS);
  EXPECT_EQ(got, &newIface);
  // The handle was made before the registration, so its install cannot have signalled this event.
  EXPECT_EQ(Bs()->CheckEvent(ev), EFI_SUCCESS);
  ASSERT_EQ(Bs()->LocateProtocol(&g, reg, &got), EFI_SUCCESS);
  EXPECT_EQ(got, &newIface);
  // The refused attempt with swapped pointers left no record.
  EXPECT_EQ(CountLines("protocol_reinstalled"), 1u);
}

TEST_F(HandleDbTest, LocateHandleReportsSizesAndProtocolsPerHandle) {
  EFI_GUID g = TestGuid(50);
  EFI_HANDLE a = NewHandle(50);
  EFI_HANDLE b = NewHandle(50);
  EFI_HANDLE handles[2] = {};
  // Room for one handle where two match. The call fails but writes back the size needed, which the
  // later successful call then uses.
  UINTN size = sizeof(EFI_HANDLE);
  EXPECT_EQ(Bs()->LocateHandle(ByProtocol, &g, nullptr, &size, handles), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 2 * sizeof(EFI_HANDLE));
  // The size now claims enough room, so a null buffer is a bad argument. With a size of zero, as
  // for AllHandles below, a null buffer is the normal way to ask for the size.
  EXPECT_EQ(Bs()->LocateHandle(ByProtocol, &g, nullptr, &size, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Bs()->LocateHandle(ByProtocol, &g, nullptr, nullptr, handles), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Bs()->LocateHandle(ByProtocol, nullptr, nullptr, &size, handles), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Bs()->LocateHandle((EFI_LOCATE_SEARCH_TYPE)7, &g, nullptr, &size, handles), EFI_INVALID_PARAMETER);
  // Succeeds with the size written by the first call, so the refused calls in between must not
  // have changed it.
  ASSERT_EQ(Bs()->LocateHandle(ByProtocol, &g, nullptr, &size, handles), EFI_SUCCESS);
  EXPECT_EQ(handles[0], a);
  EXPECT_EQ(handles[1], b);
  EXPECT_EQ(Bs()->LocateHandle(ByProtocol, GuidPtr(TestGuid(51)), nullptr, &size, handles), EFI_NOT_FOUND);
  UINTN all = 0;
  EXPECT_EQ(Bs()->LocateHandle(AllHandles, nullptr, nullptr, &all, nullptr), EFI_BUFFER_TOO_SMALL);
  EXPECT_GE(all, 4 * sizeof(EFI_HANDLE));  // the platform's own handles too

  EFI_GUID second = TestGuid(52);
  int x = 0;
  ASSERT_EQ(Bs()->InstallProtocolInterface(&a, &second, EFI_NATIVE_INTERFACE, &x), EFI_SUCCESS);
  EFI_GUID** guids = nullptr;
  UINTN count = 0;
  ASSERT_EQ(Bs()->ProtocolsPerHandle(a, &guids, &count), EFI_SUCCESS);
  ASSERT_EQ(count, 2u);
  // The GUIDs come in the order of installation. One FreePool releases the array, and the GUIDs
  // its entries point to are not freed one by one.
  EXPECT_EQ(*guids[0], g);
  EXPECT_EQ(*guids[1], second);
  Bs()->FreePool(guids);
  EXPECT_EQ(Bs()->ProtocolsPerHandle(a, nullptr, &count), EFI_INVALID_PARAMETER);
}

}  // namespace
}  // namespace emu
