// What the driver pays for the platform's most frequent services on the
// host: protocol lookups, pool allocation, event signalling, variable reads,
// firmware-volume section reads, full-screen Blt copies and HII string
// writes (a readout the hardware monitor refreshes) in large packages.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "emu/board/board.h"
#include "emu/console/consoles.h"
#include "emu/core/core.h"
#include "emu/fv/firmware_volumes.h"
#include "emu/hii/hii_test_util.h"
#include "emu/hii/package_database.h"
#include "emu/hii/string_service.h"
#include "emu/runtime/runtime.h"
#include "uefi/pi/firmware_section.h"
#include "uefi/protocol/graphics_output.h"

namespace {

struct BenchPlatform {
  emu::Clock Clock{emu::ClockMode::Virtual};
  emu::Recorder Rec;
  emu::Core Core{Clock, Rec};
  emu::Runtime Runtime{Core, ""};
  emu::Board Board{Core};
  std::unique_ptr<emu::Consoles> Consoles;
  BenchPlatform() {
    emu::ConsoleConfig cfg;
    cfg.Backend = emu::ConsoleBackend::Headless;
    Consoles = std::make_unique<emu::Consoles>(Core, cfg);
  }
  EFI_BOOT_SERVICES* Bs() { return Core.BootServices(); }
};

void BM_LocateProtocol(benchmark::State& state) {
  BenchPlatform p;
  VOID* iface = nullptr;
  for (auto _ : state) {
    p.Bs()->LocateProtocol(GuidPtr(gEfiGraphicsOutputProtocolGuid), nullptr, &iface);
    benchmark::DoNotOptimize(iface);
  }
}
BENCHMARK(BM_LocateProtocol);

void BM_PoolAllocateFree(benchmark::State& state) {
  BenchPlatform p;
  for (auto _ : state) {
    VOID* buf = nullptr;
    p.Bs()->AllocatePool(EfiBootServicesData, (UINTN)state.range(0), &buf);
    p.Bs()->FreePool(buf);
  }
}
BENCHMARK(BM_PoolAllocateFree)->Arg(64)->Arg(64 * 1024);

void BM_SignalCheckEvent(benchmark::State& state) {
  BenchPlatform p;
  EFI_EVENT ev = nullptr;
  p.Bs()->CreateEvent(0, TPL_APPLICATION, nullptr, nullptr, &ev);
  for (auto _ : state) {
    p.Bs()->SignalEvent(ev);
    benchmark::DoNotOptimize(p.Bs()->CheckEvent(ev));
  }
  p.Bs()->CloseEvent(ev);
}
BENCHMARK(BM_SignalCheckEvent);

void BM_GetVariable(benchmark::State& state) {
  BenchPlatform p;
  EFI_RUNTIME_SERVICES* rt = p.Core.RuntimeServices();
  std::vector<uint8_t> data(673, 0x5A);
  rt->SetVariable(const_cast<CHAR16*>(u"Setup"), GuidPtr(gEfiGlobalVariableGuid),
                  EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS, data.size(), data.data());
  for (auto _ : state) {
    UINTN size = data.size();
    rt->GetVariable(const_cast<CHAR16*>(u"Setup"), GuidPtr(gEfiGlobalVariableGuid), nullptr, &size, data.data());
  }
}
BENCHMARK(BM_GetVariable);

void BM_ReadDriverSection(benchmark::State& state) {
  BenchPlatform p;
  std::ifstream f(VELK_BINARY_DIR "/boards/reference/reference.fd", std::ios::binary);
  std::vector<uint8_t> fd((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  emu::FirmwareVolumes volumes(p.Core);
  EFI_HANDLE fv = nullptr;
  if (fd.empty() || EFI_ERROR(volumes.Publish(fd, &fv)) || volumes.DriverFiles().empty()) {
    state.SkipWithError("no reference firmware image");
    return;
  }
  EFI_FIRMWARE_VOLUME2_PROTOCOL* fv2 = nullptr;
  p.Bs()->HandleProtocol(fv, GuidPtr(gEfiFirmwareVolume2ProtocolGuid), (VOID**)&fv2);
  EFI_GUID file = volumes.DriverFiles()[0].Name;
  for (auto _ : state) {
    VOID* buf = nullptr;
    UINTN size = 0;
    UINT32 auth = 0;
    fv2->ReadSection(fv2, &file, EFI_SECTION_PE32, 0, &buf, &size, &auth);
    p.Bs()->FreePool(buf);
  }
}
BENCHMARK(BM_ReadDriverSection);

void BM_BltFullScreen(benchmark::State& state) {
  BenchPlatform p;
  EFI_GRAPHICS_OUTPUT_PROTOCOL* gop = p.Consoles->Gop();
  UINTN w = gop->Mode->Info->HorizontalResolution, h = gop->Mode->Info->VerticalResolution;
  std::vector<EFI_GRAPHICS_OUTPUT_BLT_PIXEL> buf(w * h);
  for (auto _ : state)
    gop->Blt(gop, buf.data(), EfiBltBufferToVideo, 0, 0, 0, 0, w, h, 0);
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)(w * h * 4));
}
BENCHMARK(BM_BltFullScreen);

// A package list of two languages with `count` strings each, as a setup
// database's formsets publish them.
struct StringLists {
  emu::hii::PackageDatabase Db;
  emu::hii::StringService Strings{Db};
  EFI_HII_HANDLE Handle = nullptr;
  explicit StringLists(size_t count) {
    using namespace emu::hii::test;
    Bytes en, fr;
    for (size_t i = 0; i < count; ++i) {
      en = Cat({en, Ucs2Block(u"Setup question prompt")});
      fr = Cat({fr, Ucs2Block(u"Libell\u00E9 de la question")});
    }
    Bytes list = PackageListBytes(TestGuid(1), {StringPackageBytes("en-US", en), StringPackageBytes("fr-FR", fr)});
    Db.NewPackageList(list.data(), list.size(), nullptr, &Handle);
  }
};

// One readout written again, as the hardware monitor's refresh does each
// tick: its cost should not follow the package's size.
void BM_SetStringInPackage(benchmark::State& state) {
  StringLists lists((size_t)state.range(0));
  const char16_t* readouts[] = {u"45.5 \u00B0C", u"46.0 \u00B0C"};
  size_t i = 0;
  for (auto _ : state) {
    EFI_STATUS s = lists.Strings.SetString(lists.Handle, 7, "en-US", readouts[i++ & 1], nullptr);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_SetStringInPackage)->Arg(100)->Arg(4000);

// A new string (reserved in the other language), then the list's export,
// which encodes the changed packages once.
void BM_NewStringThenExport(benchmark::State& state) {
  StringLists lists((size_t)state.range(0));
  std::vector<uint8_t> out;
  for (auto _ : state) {
    EFI_STRING_ID id = 0;
    lists.Strings.NewString(lists.Handle, &id, "en-US", nullptr, u"Fan 3 speed", nullptr);
    UINTN size = 0;
    lists.Db.ExportPackageLists(lists.Handle, &size, nullptr);
    out.resize(size);
    lists.Db.ExportPackageLists(lists.Handle, &size, (EFI_HII_PACKAGE_LIST_HEADER*)out.data());
    benchmark::DoNotOptimize(out.data());
    if (id >= 0xFF00) state.SkipWithError("the id space ran out");
  }
}
BENCHMARK(BM_NewStringThenExport)->Arg(100)->Arg(4000);

}  // namespace
