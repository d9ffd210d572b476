// Tests of the browser varstore push (against a stand-in Form Browser 2
// and the platform's Config Routing) and of controller names through the
// component-name protocols of the drivers that manage a controller.
#include "engine/core/browser_var_store.h"

#include <gtest/gtest.h>

#include <string>

#include "emu/testing/driver_test_platform.h"
#include "engine/core/controller_name.h"
#include "uefi/protocol/component_name.h"
#include "uefi/protocol/component_name2.h"
#include "uefi/protocol/form_browser2.h"

namespace {

// Checks the varstore push and the controller names on an emulated platform with hand-made
// protocols. The fake browser serves one result string and records what is pushed back, so a test
// can compare the pushed string with its input bytes. The name test opens a bus protocol on behalf
// of fake drivers, which makes them managers of a controller, and then asks for its name. The fake
// callbacks share file-level state, which has to be set before they are called.
constexpr EFI_GUID kStore = {0xEC87D643, 0xEBA4, 0x4BB5, {0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9}};

// The cases cover values in the middle and at the end, two values in a row that leave nothing, and
// near matches: "NOVALUE=" lacks the '&' before VALUE and "&VALUEX" lacks the '='.
TEST(StripConfigValuesTest, RemovesEveryValueElement) {
  struct Case {
    std::u16string In;
    std::u16string Out;
  } cases[] = {
      {u"OFFSET=0&WIDTH=2&VALUE=abcd&OFFSET=2&WIDTH=1&VALUE=ef", u"OFFSET=0&WIDTH=2&OFFSET=2&WIDTH=1"},
      {u"GUID=1&NAME=2&PATH=3&OFFSET=0&WIDTH=1&VALUE=00", u"GUID=1&NAME=2&PATH=3&OFFSET=0&WIDTH=1"},
      {u"&VALUE=1&VALUE=2", u""},
      {u"NOVALUE=1&VALUEX", u"NOVALUE=1&VALUEX"},
      {u"", u""},
  };
  for (Case& c : cases) {
    std::u16string Text = c.In;
    // Works on a copy because the text is edited in place; c_str() then cuts the comparison at the
    // new terminator.
    StripConfigValues(Text.data());
    EXPECT_TRUE(std::u16string(Text.c_str()) == c.Out);
  }
  StripConfigValues(nullptr);
}

// A stand-in Form Browser 2 that holds one varstore's result string.
struct FakeBrowser {
  EFI_FORM_BROWSER2_PROTOCOL Protocol;
  std::u16string Results;
  std::u16string Pushed;
  // Counts retrieving calls, including those that fail for lack of room.
  int Retrieves = 0;
};
FakeBrowser gBrowser;

// Answers for kStore and "Setup" alone. It follows the size protocol the push relies on: too
// little room sets the needed size, enough room copies the string.
EFI_STATUS EFIAPI FakeBrowserCallback(const EFI_FORM_BROWSER2_PROTOCOL*, UINTN* Size, EFI_STRING Data,
                                      BOOLEAN Retrieve, EFI_GUID* Guid, const CHAR16* Name) {
  if (Guid == nullptr || *Guid != kStore || Name == nullptr || std::u16string(Name) != u"Setup") {
    return EFI_NOT_FOUND;
  }
  if (!Retrieve) {
    gBrowser.Pushed = Data;
    return EFI_SUCCESS;
  }
  gBrowser.Retrieves++;
  // In bytes and with the terminator: the 53 characters used below need 108.
  UINTN Needed = (gBrowser.Results.size() + 1) * sizeof(CHAR16);
  if (*Size < Needed) {
    *Size = Needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  std::copy(gBrowser.Results.begin(), gBrowser.Results.end(), Data);
  Data[gBrowser.Results.size()] = 0;
  return EFI_SUCCESS;
}

// The child handle the component-name stand-in names; made on the test's
// platform.
EFI_HANDLE gChild = nullptr;

class BrowserVarStoreTest : public ::testing::Test {
 protected:
  // The child handle goes with this test's platform: the next test makes its own.
  void TearDown() override { gChild = nullptr; }
  emu::DriverTestPlatform Platform;
};

// Runs the whole push and compares the resulting string with the input bytes.
TEST_F(BrowserVarStoreTest, PushesTheBytesOfEveryRequestedElement) {
  // All arguments are valid here, so the status comes from the absent protocol and not from the
  // parameter checks.
  EXPECT_EQ(SetBrowserVarStoreData(1, (const UINT8*)"x", &kStore, u"Setup"), EFI_NOT_FOUND) << "no browser yet";
  // The object is global, so anything left in it is cleared before the counters and strings are
  // checked.
  gBrowser = {};
  gBrowser.Protocol.BrowserCallback = &FakeBrowserCallback;
  // The stored values are zeros, so the digits found later can only come from Data.
  gBrowser.Results = u"OFFSET=0&WIDTH=2&VALUE=0000&OFFSET=3&WIDTH=1&VALUE=00";
  EFI_HANDLE Handle = nullptr;
  ASSERT_EQ(Platform.bs()->InstallProtocolInterface(&Handle, GuidPtr(gEfiFormBrowser2ProtocolGuid),
                                                    EFI_NATIVE_INTERFACE, &gBrowser.Protocol),
            EFI_SUCCESS);
  // Offset 0 with width 2 covers 34 12, which as a number reads 1234; offset 3 covers AB. Byte 2
  // lies in no element.
  const UINT8 Data[4] = {0x34, 0x12, 0x99, 0xAB};
  ASSERT_EQ(SetBrowserVarStoreData(sizeof(Data), Data, &kStore, u"Setup"), EFI_SUCCESS);
  // One call for the size and one for the string.
  EXPECT_EQ(gBrowser.Retrieves, 2);
  std::string Pushed(gBrowser.Pushed.begin(), gBrowser.Pushed.end());
  // Lower-cased so that the checks do not depend on the case of the digits the routing writes.
  for (char& c : Pushed) c = (char)tolower(c);
  EXPECT_NE(Pushed.find("offset=0&width=2&value=1234"), std::string::npos) << Pushed;
  EXPECT_NE(Pushed.find("offset=3&width=1&value=ab"), std::string::npos) << Pushed;
  EXPECT_EQ(Pushed.find("99"), std::string::npos) << "byte 2 was not asked for";
  // The browser is installed now, so this EFI_NOT_FOUND is the callback's own, handed through by
  // the push.
  EXPECT_EQ(SetBrowserVarStoreData(sizeof(Data), Data, &kStore, u"Other"), EFI_NOT_FOUND);
  Platform.bs()->UninstallProtocolInterface(Handle, GuidPtr(gEfiFormBrowser2ProtocolGuid), &gBrowser.Protocol);
}

// Component names of a stand-in driver: Component Name 2 knows only "en".
CHAR16 kControllerName[] = u"Stand-in SATA Controller";
CHAR16 kChildName[] = u"Stand-in Disk";
// A null child asks for the controller itself and is tested first, so a gChild that is still null
// cannot take its place. Unknown children get EFI_UNSUPPORTED.
EFI_STATUS EFIAPI Name2(EFI_COMPONENT_NAME2_PROTOCOL*, EFI_HANDLE, EFI_HANDLE Child, CHAR8* Language,
                        CHAR16** Name) {
  if (std::string(Language) != "en") return EFI_UNSUPPORTED;
  *Name = Child == nullptr ? kControllerName : (Child == gChild ? kChildName : nullptr);
  return *Name != nullptr ? EFI_SUCCESS : EFI_UNSUPPORTED;
}
// Accepts only the three-letter code "eng", so the lookup must ask this protocol in another
// language form than Name2.
EFI_STATUS EFIAPI Name1(EFI_COMPONENT_NAME_PROTOCOL*, EFI_HANDLE, EFI_HANDLE, CHAR8* Language, CHAR16** Name) {
  if (std::string(Language) != "eng") return EFI_UNSUPPORTED;
  *Name = kControllerName;
  return EFI_SUCCESS;
}

// An arbitrary protocol that stands for the bus; only its being opened by a driver matters.
constexpr EFI_GUID kBus = {0x11111111, 0x2222, 0x3333, {4, 4, 4, 4, 4, 4, 4, 4}};

// Builds up the open-protocol records step by step: no manager, a manager, a child, then a second
// controller with an older driver.
TEST_F(BrowserVarStoreTest, ControllerNamesComeFromTheManagingDriver) {
  EFI_BOOT_SERVICES* Bs = Platform.bs();
  static UINT8 BusInterface = 0;
  EFI_HANDLE Controller = nullptr;
  ASSERT_EQ(Bs->InstallProtocolInterface(&Controller, GuidPtr(kBus), EFI_NATIVE_INTERFACE, &BusInterface),
            EFI_SUCCESS);
  CHAR16* Name = nullptr;
  BOOLEAN IsChild = 0;
  EXPECT_EQ(GetControllerDisplayName(Controller, nullptr, &Name, &IsChild), 0u) << "nobody manages it yet";

  EFI_COMPONENT_NAME2_PROTOCOL Cn2{};
  Cn2.GetControllerName = &Name2;
  EFI_HANDLE Driver = nullptr;
  ASSERT_EQ(Bs->InstallProtocolInterface(&Driver, GuidPtr(gEfiComponentName2ProtocolGuid), EFI_NATIVE_INTERFACE,
                                         &Cn2),
            EFI_SUCCESS);
  VOID* Opened = nullptr;
  // This open with BY_DRIVER records Driver as the manager of Controller, which is what the lookup
  // needs to find it.
  ASSERT_EQ(Bs->OpenProtocol(Controller, GuidPtr(kBus), &Opened, Driver, Controller, EFI_OPEN_PROTOCOL_BY_DRIVER),
            EFI_SUCCESS);
  ASSERT_EQ(GetControllerDisplayName(Controller, nullptr, &Name, &IsChild), 1u);
  EXPECT_TRUE(std::u16string(Name) == kControllerName);
  EXPECT_EQ(IsChild, 0);

  // A child opened BY_CHILD_CONTROLLER gets its own name.
  static UINT8 ChildInterface = 0;
  // kStore serves here as just some GUID to create the child handle with; it has no tie to the
  // varstore.
  ASSERT_EQ(Bs->InstallProtocolInterface(&gChild, GuidPtr(kStore), EFI_NATIVE_INTERFACE, &ChildInterface),
            EFI_SUCCESS);
  // The child takes the controller argument's place, which records it as a child that Driver made
  // on Controller.
  ASSERT_EQ(Bs->OpenProtocol(Controller, GuidPtr(kBus), &Opened, Driver, gChild,
                             EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER),
            EFI_SUCCESS);
  ASSERT_EQ(GetControllerDisplayName(Controller, gChild, &Name, &IsChild), 1u);
  EXPECT_TRUE(std::u16string(Name) == kChildName);
  EXPECT_EQ(IsChild, 1);

  // A driver with only the first Component Name protocol answers in "eng".
  EFI_COMPONENT_NAME_PROTOCOL Cn1{};
  Cn1.GetControllerName = &Name1;
  EFI_HANDLE OldDriver = nullptr;
  ASSERT_EQ(Bs->InstallProtocolInterface(&OldDriver, GuidPtr(gEfiComponentNameProtocolGuid), EFI_NATIVE_INTERFACE,
                                         &Cn1),
            EFI_SUCCESS);
  // A fresh controller, so that Driver with its Component Name 2 is not among its managers and
  // cannot answer.
  EFI_HANDLE Other = nullptr;
  static UINT8 OtherInterface = 0;
  ASSERT_EQ(Bs->InstallProtocolInterface(&Other, GuidPtr(kBus), EFI_NATIVE_INTERFACE, &OtherInterface), EFI_SUCCESS);
  ASSERT_EQ(Bs->OpenProtocol(Other, GuidPtr(kBus), &Opened, OldDriver, Other, EFI_OPEN_PROTOCOL_BY_DRIVER),
            EFI_SUCCESS);
  // Cleared so that the name left by the child lookup cannot be mistaken for a result.
  Name = nullptr;
  // Also shows that the child flag may be null.
  ASSERT_EQ(GetControllerDisplayName(Other, nullptr, &Name, nullptr), 1u);
  EXPECT_TRUE(std::u16string(Name) == kControllerName);
}

}  // namespace
