// Tests of the Core as a whole: the system table and its CRCs, the
// configuration table, the HOB list, ACPI and SMBIOS tables, the boot frame
// (EndBoot from deep inside), runtime stand-ins and ExitBootServices.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emu/core/acpi_tables.h"
#include "emu/core/core_test_support.h"
#include "emu/core/system_tables.h"
#include "uefi/pi/hob.h"

namespace emu {
namespace {

using testing_support::CoreTest;
using testing_support::TestGuid;

// Drives one Core through the tables and services a UEFI image would use, and checks both the
// returned status and the state left behind. Tests read a table through the system table or
// FindTable, change something by a boot service or a Platform call, then read it again. The
// fixture's virtual clock makes elapsed time exact, and its recorder lets a test count logged
// events. Tests that end a boot pass a lambda to RunBoot and inspect the BootEnd it returns.
// FindTable gives null when no entry has the GUID, which the delete checks rely on.
VOID* FindTable(EFI_SYSTEM_TABLE* st, const EFI_GUID& g) {
  for (UINTN i = 0; i < st->NumberOfTableEntries; ++i)
    if (st->ConfigurationTable[i].VendorGuid == g) return st->ConfigurationTable[i].VendorTable;
  return nullptr;
}

// Counts signals in an int passed as the context, so a test can check how often an event fired and
// not just whether it did.
VOID EFIAPI CountNotify(EFI_EVENT, VOID* context) { ++*static_cast<int*>(context); }

class CoreWholeTest : public CoreTest {};

TEST_F(CoreWholeTest, SystemTableAndCrcs) {
  EFI_SYSTEM_TABLE* st = St();
  EXPECT_EQ(st->Hdr.Signature, EFI_SYSTEM_TABLE_SIGNATURE);
  EXPECT_EQ(st->Hdr.Revision, EFI_SPECIFICATION_VERSION);
  EXPECT_EQ(st->Hdr.HeaderSize, sizeof(EFI_SYSTEM_TABLE));
  EXPECT_EQ(std::u16string(st->FirmwareVendor), u"Velk Emulated Platform");
  EXPECT_EQ(st->BootServices, Bs());
  EXPECT_EQ(st->RuntimeServices, Platform.RuntimeServices());
  // A fresh Core publishes no console; the pointers stay null until something fills them in.
  EXPECT_EQ(st->ConIn, nullptr);
  EXPECT_EQ(st->ConOut, nullptr);
  EXPECT_EQ(Bs()->Hdr.Signature, EFI_BOOT_SERVICES_SIGNATURE);
  EXPECT_EQ(st->RuntimeServices->Hdr.Signature, EFI_RUNTIME_SERVICES_SIGNATURE);
  // Each header's stored CRC32 is compared with one computed afresh over the same table.
  for (const EFI_TABLE_HEADER* h : {&st->Hdr, &Bs()->Hdr, &st->RuntimeServices->Hdr})
    EXPECT_EQ(h->CRC32, TableHeaderCrc(h));
  // Only the address matters here: any non-null pointer changes the table's bytes and so its CRC.
  static int fakeConsole;
  st->ConOut = reinterpret_cast<EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*>(&fakeConsole);
  // A direct write to a field leaves the stored CRC stale until UpdateTableCrcs runs, so code that
  // changes the table by hand must call it afterwards.
  EXPECT_NE(st->Hdr.CRC32, TableHeaderCrc(&st->Hdr));
  Platform.UpdateTableCrcs();
  EXPECT_EQ(st->Hdr.CRC32, TableHeaderCrc(&st->Hdr));
  // Puts the table back so that nothing later in the fixture's life finds a console pointer that
  // is really an int.
  st->ConOut = nullptr;
  Platform.UpdateTableCrcs();
}

TEST_F(CoreWholeTest, ConfigurationTableAddReplaceDelete) {
  EFI_GUID g = TestGuid(90);
  int notified = 0;
  EFI_EVENT ev = nullptr;
  // The event joins the group named by the same GUID the table is installed under, which is what
  // lets an install signal it.
  ASSERT_EQ(Bs()->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, CountNotify, &notified, &g, &ev), EFI_SUCCESS);
  // Counts are taken relative to this value because the Core already holds tables of its own, such
  // as the HOB list.
  UINTN count = St()->NumberOfTableEntries;
  int first = 1, second = 2;
  ASSERT_EQ(Bs()->InstallConfigurationTable(&g, &first), EFI_SUCCESS);
  EXPECT_EQ(St()->NumberOfTableEntries, count + 1);
  EXPECT_EQ(FindTable(St(), g), &first);
  EXPECT_EQ(notified, 1);  // the GUID's event group is signalled
  // A second install under the same GUID swaps the pointer in place, so the entry count stays at
  // count + 1.
  ASSERT_EQ(Bs()->InstallConfigurationTable(&g, &second), EFI_SUCCESS);
  EXPECT_EQ(St()->NumberOfTableEntries, count + 1);
  EXPECT_EQ(FindTable(St(), g), &second);
  EXPECT_EQ(St()->Hdr.CRC32, TableHeaderCrc(&St()->Hdr));
  // A null table pointer means delete; doing it again finds no entry and gives EFI_NOT_FOUND.
  ASSERT_EQ(Bs()->InstallConfigurationTable(&g, nullptr), EFI_SUCCESS);
  EXPECT_EQ(St()->NumberOfTableEntries, count);
  EXPECT_EQ(FindTable(St(), g), nullptr);
  EXPECT_EQ(Bs()->InstallConfigurationTable(&g, nullptr), EFI_NOT_FOUND);
  EXPECT_EQ(Bs()->InstallConfigurationTable(nullptr, &first), EFI_INVALID_PARAMETER);
  // Three signals for the add, the replace and the delete; the two failing calls add none.
  EXPECT_EQ(notified, 3);
}

// Walks the HOB list, bounded by the page it lives on.
std::vector<const EFI_HOB_GENERIC_HEADER*> Hobs(const void* list) {
  std::vector<const EFI_HOB_GENERIC_HEADER*> out;
  const uint8_t* p = static_cast<const uint8_t*>(list);
  for (size_t off = 0; off < 65536;) {
    auto* h = reinterpret_cast<const EFI_HOB_GENERIC_HEADER*>(p + off);
    out.push_back(h);
    // The header is stored before it is tested, so back() is the end HOB after a good walk and the
    // offending HOB after a bad one. A zero length would keep the walk in place, and a length that
    // is not a multiple of 8 would misalign the next header.
    if (h->HobType == EFI_HOB_TYPE_END_OF_HOB_LIST || h->HobLength < 8 || h->HobLength % 8) break;
    off += h->HobLength;
  }
  return out;
}

TEST_F(CoreWholeTest, HobListCarriesBootModeAndGuidHobs) {
  auto hobs = Hobs(FindTable(St(), gEfiHobListGuid));
  ASSERT_GE(hobs.size(), 2u);
  ASSERT_EQ(hobs.front()->HobType, EFI_HOB_TYPE_HANDOFF);
  EXPECT_EQ(hobs.back()->HobType, EFI_HOB_TYPE_END_OF_HOB_LIST);
  auto* phit = reinterpret_cast<const EFI_HOB_HANDOFF_INFO_TABLE*>(hobs.front());
  EXPECT_EQ(phit->BootMode, BOOT_WITH_FULL_CONFIGURATION);
  EXPECT_EQ(phit->Version, EFI_HOB_HANDOFF_TABLE_VERSION);

  Platform.SetBootMode(BOOT_WITH_DEFAULT_SETTINGS);
  const uint8_t data[5] = {1, 2, 3, 4, 5};
  EFI_GUID name = TestGuid(91);
  ASSERT_EQ(Platform.AddGuidHob(name, data, sizeof data), EFI_SUCCESS);
  // HobLength is a 16-bit field, so 70000 bytes cannot be described. The call must refuse before
  // reading, since data holds only 5 bytes.
  EXPECT_EQ(Platform.AddGuidHob(name, data, 70000), EFI_BAD_BUFFER_SIZE);
  // Looked up and walked again, because the first walk describes the list before it grew.
  hobs = Hobs(FindTable(St(), gEfiHobListGuid));
  phit = reinterpret_cast<const EFI_HOB_HANDOFF_INFO_TABLE*>(hobs.front());
  EXPECT_EQ(phit->BootMode, BOOT_WITH_DEFAULT_SETTINGS);
  EXPECT_EQ(Platform.BootMode(), BOOT_WITH_DEFAULT_SETTINGS);
  // The handoff HOB points just past the end HOB, which is 8 bytes long.
  EXPECT_EQ(phit->EfiEndOfHobList, reinterpret_cast<uintptr_t>(hobs.back()) + 8);
  const EFI_HOB_GUID_TYPE* found = nullptr;
  // Keeps the last GUID HOB it meets, so the checks below expect the new HOB to come after any
  // earlier ones.
  for (auto* h : hobs)
    if (h->HobType == EFI_HOB_TYPE_GUID_EXTENSION) found = reinterpret_cast<const EFI_HOB_GUID_TYPE*>(h);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->Name, name);
  // The header takes 8 bytes and the GUID 16; with 5 data bytes that makes 29, rounded up to the
  // next multiple of 8.
  EXPECT_EQ(found->Header.HobLength, 32u);
  EXPECT_EQ(memcmp(found + 1, data, sizeof data), 0);
  EXPECT_EQ(hobs.back()->HobType, EFI_HOB_TYPE_END_OF_HOB_LIST);
}

TEST_F(CoreWholeTest, AcpiTablesHaveValidChecksums) {
  const uint8_t* rsdp = static_cast<const uint8_t*>(FindTable(St(), gEfiAcpi20TableGuid));
  ASSERT_NE(rsdp, nullptr);
  EXPECT_EQ(memcmp(rsdp, "RSD PTR ", 8), 0);
  EXPECT_EQ(rsdp[15], 2);  // revision
  // Two checksums overlap: the first 20 bytes must sum to zero modulo 256 by themselves, and so
  // must all 36.
  EXPECT_EQ(AcpiByteSum(rsdp, 20), 0);
  EXPECT_EQ(AcpiByteSum(rsdp, 36), 0);
  uint64_t xsdtAddress;
  memcpy(&xsdtAddress, rsdp + 24, 8);
  const uint8_t* xsdt = reinterpret_cast<const uint8_t*>(xsdtAddress);
  EXPECT_EQ(memcmp(xsdt, "XSDT", 4), 0);
  uint32_t length;
  memcpy(&length, xsdt + 4, 4);
  // 36 bytes is the common ACPI table header, so a smaller length could not even cover the header.
  EXPECT_GE(length, 36u);
  EXPECT_EQ(AcpiByteSum(xsdt, length), 0);
}

TEST_F(CoreWholeTest, SmbiosNamesTheBoard) {
  const uint8_t* ep = static_cast<const uint8_t*>(FindTable(St(), gEfiSmbios3TableGuid));
  ASSERT_NE(ep, nullptr);
  EXPECT_EQ(memcmp(ep, "_SM3_", 5), 0);
  EXPECT_EQ(ep[6], 0x18);
  EXPECT_EQ(ep[7], 3);
  EXPECT_EQ(AcpiByteSum(ep, 0x18), 0);
  // The size at offset 12 bounds the walk below, and the address at offset 16 is where the
  // structures start.
  uint32_t maxSize;
  uint64_t address;
  memcpy(&maxSize, ep + 12, 4);
  memcpy(&address, ep + 16, 8);
  const uint8_t* p = reinterpret_cast<const uint8_t*>(address);
  const uint8_t* end = p + maxSize;
  std::vector<int> types;
  std::string boardProduct;
  while (p + 4 <= end) {
    uint8_t type = p[0], length = p[1];
    // A length under 4 would not cover the structure's own header and would put the string set in
    // the wrong place.
    ASSERT_GE(length, 4);
    const char* strings = reinterpret_cast<const char*>(p + length);
    std::vector<std::string> set;
    const char* s = strings;
    // The strings follow the formatted area, each ending in NUL; an empty string closes the set.
    while (*s) {
      set.push_back(s);
      s += set.back().size() + 1;
    }
    // String numbers count from 1 and 0 means no string, hence the range check and the
    // subtraction.
    if (type == 2 && p[5] >= 1 && p[5] <= set.size()) boardProduct = set[p[5] - 1];
    types.push_back(type);
    // After at least one string, s stands on the closing NUL and one byte is skipped. A structure
    // without strings still ends in two NULs, so two are skipped.
    p = reinterpret_cast<const uint8_t*>(s + 1 + (set.empty() ? 1 : 0));
    if (type == 127) break;
  }
  EXPECT_EQ(types, (std::vector<int>{0, 1, 2, 127}));
  EXPECT_EQ(boardProduct, "Velk Reference Board");
  // The walk must land exactly on the end, so the size in the entry point is the true size here
  // and not just an upper limit.
  EXPECT_EQ(p, end);
}

// Carries what the notify function needs, since a plain UEFI callback gets one context pointer and
// cannot capture.
struct Deep {
  Core* Platform;
  EFI_BOOT_SERVICES* Bs;
  EFI_EVENT Event = nullptr;
};

VOID EFIAPI StallingNotify(EFI_EVENT, VOID* context) {
  Deep* d = static_cast<Deep*>(context);
  d->Bs->Stall(100);  // a host timer fires in here and ends the boot
  // Reached only if control comes back here after the boot was ended.
  ADD_FAILURE() << "the stall returned";
}

TEST_F(CoreWholeTest, EndBootFromDeepInsideReturnsToRunBoot) {
  Deep deep{&Platform, Bs()};
  ASSERT_EQ(Bs()->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, StallingNotify, &deep, &deep.Event), EFI_SUCCESS);
  // The event's TPL_CALLBACK is above application level, so its notify function runs inside
  // SignalEvent, one frame deeper than the image.
  Platform.RegisterSimulatedImage("deep", [&deep](EFI_HANDLE, EFI_SYSTEM_TABLE* st) {
    st->BootServices->SignalEvent(deep.Event);
    return EFI_SUCCESS;
  });
  Core* platform = &Platform;
  // Due after 50000 ns, or 50 µs, which is half of the 100 µs stall in StallingNotify.
  platform->ScheduleHost(Clk.NowNs() + 50000, [platform]() {
    platform->EndBoot(BootEnd{BootEndReason::ScriptStop, EfiResetCold, "stopped by the script at this time"});
  });
  // sizeof counts the inner and the final NUL: 7 + 1 + 4 + 1 = 13 bytes. The part after the inner
  // NUL matches the name registered above.
  const char bytes[] = "VELKSIM\0deep";
  EFI_BOOT_SERVICES* bs = Bs();
  BootEnd end = Platform.RunBoot([bs, platform, &bytes]() {
    EFI_HANDLE image = nullptr;
    if (bs->LoadImage(FALSE, platform->PlatformImageHandle(), nullptr, const_cast<char*>(bytes), sizeof bytes,
                      &image) != EFI_SUCCESS)
      return;
    bs->StartImage(image, nullptr, nullptr);
    ADD_FAILURE() << "StartImage returned";
  });
  EXPECT_EQ(end.Reason, BootEndReason::ScriptStop);
  EXPECT_EQ(end.Detail, "stopped by the script at this time");
  // The boot ended inside a TPL_CALLBACK notify function that never returned, so the level must
  // have been restored on the way out.
  EXPECT_EQ(Platform.CurrentTpl(), TPL_APPLICATION);
  // The platform goes on: a second boot runs and returns.
  int ran = 0;
  BootEnd again = Platform.RunBoot([&ran, bs]() {
    bs->Stall(10);
    ++ran;
  });
  // A body that simply returns gives Returned, unlike the forced end above.
  EXPECT_EQ(again.Reason, BootEndReason::Returned);
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(CountLines("boot_end"), 2u);
}

TEST_F(CoreWholeTest, RuntimeStandInsAndReset) {
  EFI_RUNTIME_SERVICES* rt = Platform.RuntimeServices();
  EFI_TIME time;
  EXPECT_EQ(rt->GetTime(&time, nullptr), EFI_UNSUPPORTED);
  UINTN size = 0;
  EXPECT_EQ(rt->GetVariable(const_cast<CHAR16*>(u"X"), GuidPtr(gEfiGlobalVariableGuid), nullptr, &size, nullptr),
            EFI_UNSUPPORTED);
  // ResetSystem does not return to its caller; the reset comes out as the BootEnd of the enclosing
  // RunBoot.
  BootEnd end = Platform.RunBoot([rt]() { rt->ResetSystem(EfiResetShutdown, EFI_SUCCESS, 0, nullptr); });
  EXPECT_EQ(end.Reason, BootEndReason::Reset);
  EXPECT_EQ(end.ResetType, EfiResetShutdown);
}

TEST_F(CoreWholeTest, ExitBootServicesChecksTheMapKey) {
  int notified = 0;
  EFI_EVENT ev = nullptr;
  ASSERT_EQ(Bs()->CreateEvent(EVT_SIGNAL_EXIT_BOOT_SERVICES, TPL_NOTIFY, CountNotify, &notified, &ev), EFI_SUCCESS);
  UINTN size = 0, key = 0, descriptorSize = 0;
  UINT32 version = 0;
  // The status is ignored on purpose: with a size of 0 this call only serves to learn the needed
  // size and the descriptor size.
  Bs()->GetMemoryMap(&size, nullptr, &key, &descriptorSize, &version);
  // Four spare descriptors leave room in case the map grows between the two calls.
  std::vector<uint8_t> map(size + 4 * descriptorSize);
  size = map.size();
  ASSERT_EQ(Bs()->GetMemoryMap(&size, reinterpret_cast<EFI_MEMORY_DESCRIPTOR*>(map.data()), &key, &descriptorSize,
                               &version),
            EFI_SUCCESS);
  // A wrong key must be refused before anything happens: no event is signalled and boot services
  // stay usable.
  EXPECT_EQ(Bs()->ExitBootServices(Platform.PlatformImageHandle(), key + 1), EFI_INVALID_PARAMETER);
  EXPECT_EQ(notified, 0);
  EXPECT_FALSE(Platform.BootServicesExited());
  ASSERT_EQ(Bs()->ExitBootServices(Platform.PlatformImageHandle(), key), EFI_SUCCESS);
  EXPECT_EQ(notified, 1);
  EXPECT_TRUE(Platform.BootServicesExited());
  EXPECT_EQ(CountLines("exit_boot_services"), 1u);
}

TEST_F(CoreWholeTest, CountersWatchdogAndCurrentCore) {
  UINT64 a = 0, b = 0;
  ASSERT_EQ(Bs()->GetNextMonotonicCount(&a), EFI_SUCCESS);
  ASSERT_EQ(Bs()->GetNextMonotonicCount(&b), EFI_SUCCESS);
  EXPECT_EQ(b, a + 1);
  EXPECT_EQ(Bs()->GetNextMonotonicCount(nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Bs()->SetWatchdogTimer(300, 0x10000, 0, nullptr), EFI_SUCCESS);
  EXPECT_EQ(CountLines("watchdog"), 1u);
  EXPECT_TRUE(HaveCore());
  EXPECT_EQ(&CurrentCore(), &Platform);
  uint64_t before = Clk.NowNs();
  Bs()->Stall(250);
  // The virtual clock moves by one fixed step for the call plus 250 µs, which is 250000 ns, so the
  // check can be exact.
  EXPECT_EQ(Clk.NowNs(), before + Clock::kCallStepNs + 250000);
}

TEST_F(CoreWholeTest, OneCoreAtATime) {
  // The death test's statement runs in a child process, so the fixture's own Core survives it.
  EXPECT_DEATH({ Core second(Clk, Rec); }, "second Core");
  // EndBoot needs a RunBoot frame to return to, so calling it without one is fatal.
  EXPECT_DEATH(Platform.EndBoot(BootEnd{BootEndReason::Fatal, EfiResetCold, "x"}), "outside RunBoot");
}

// Uses plain TEST because the fixture would already hold a Core, and only one may exist at a time.
TEST(CoreLifetimeTest, NoCoreAfterTeardown) {
  Clock clock(ClockMode::Virtual);
  Recorder rec;
  {
    Core core(clock, rec);
    EXPECT_TRUE(HaveCore());
  }
  EXPECT_FALSE(HaveCore());
  Core again(clock, rec);  // a new one may follow
  EXPECT_TRUE(HaveCore());
}

}  // namespace
}  // namespace emu
