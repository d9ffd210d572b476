// What the driver pays for the platform's most frequent services on the
// host: protocol lookups, pool allocation, event signalling, variable reads,
// firmware-volume section reads and full-screen Blt copies.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "emu/board/board.h"
#include "emu/console/consoles.h"
#include "emu/core/core.h"
#include "emu/fv/firmware_volumes.h"
#include "emu/runtime/runtime.h"
#include "uefi/pi/firmware_section.h"
#include "uefi/protocol/graphics_output.h"

namespace {

// Member order matters: Core is built from Clock and Rec, and Runtime and Board from Core, so each
// must be declared after what it uses. Destruction runs in reverse, so Consoles goes first, while
// Core still exists. Consoles is held by pointer because its configuration is filled in the
// constructor body before it can be built.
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

// Each pass frees what it allocated, so the pool does not grow with the iteration count. The sizes
// are 64 and 65,536 bytes, and the buffer's contents are not touched.
void BM_PoolAllocateFree(benchmark::State& state) {
  BenchPlatform p;
  for (auto _ : state) {
    VOID* buf = nullptr;
    p.Bs()->AllocatePool(EfiBootServicesData, (UINTN)state.range(0), &buf);
    p.Bs()->FreePool(buf);
  }
}
BENCHMARK(BM_PoolAllocateFree)->Arg(64)->Arg(64 * 1024);

// The event has type 0 and no notify function, so signalling only sets its state. CheckEvent
// clears that state again, so each pass starts with an unsignalled event.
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
    // GetVariable takes the buffer's capacity in size and writes the variable's length back, so it
    // is set again for each call. The buffer has exactly the 673 bytes stored above.
    UINTN size = data.size();
    rt->GetVariable(const_cast<CHAR16*>(u"Setup"), GuidPtr(gEfiGlobalVariableGuid), nullptr, &size, data.data());
  }
}
BENCHMARK(BM_GetVariable);

void BM_ReadDriverSection(benchmark::State& state) {
  BenchPlatform p;
  std::ifstream f(VELK_BINARY_DIR "/boards/reference/reference.fd", std::ios::binary);
  // The parentheses around the first iterator keep this from being parsed as a function
  // declaration. A file that cannot be opened gives an empty vector, which the check below
  // catches.
  std::vector<uint8_t> fd((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  emu::FirmwareVolumes volumes(p.Core);
  EFI_HANDLE fv = nullptr;
  // The order counts: the image is published only if it has bytes, and DriverFiles is asked only
  // after publishing succeeded. Passing this check is what makes DriverFiles()[0] valid below.
  if (fd.empty() || EFI_ERROR(volumes.Publish(fd, &fv)) || volumes.DriverFiles().empty()) {
    state.SkipWithError("no reference firmware image");
    return;
  }
  EFI_FIRMWARE_VOLUME2_PROTOCOL* fv2 = nullptr;
  p.Bs()->HandleProtocol(fv, GuidPtr(gEfiFirmwareVolume2ProtocolGuid), (VOID**)&fv2);
  EFI_GUID file = volumes.DriverFiles()[0].Name;
  for (auto _ : state) {
    // A null buffer asks ReadSection to allocate one from pool, which the caller must free. It is
    // reset each pass, since a non-null pointer would be taken as a caller's buffer of the given
    // size. Allocation and free are therefore part of the measured time.
    VOID* buf = nullptr;
    UINTN size = 0;
    UINT32 auth = 0;
    fv2->ReadSection(fv2, &file, EFI_SECTION_PE32, 0, &buf, &size, &auth);
    p.Bs()->FreePool(buf);
  }
}
BENCHMARK(BM_ReadDriverSection);

// The buffer is sized from the current mode and its rows are packed, so the last Blt argument, the
// row stride, can be 0. At 1024x768, for example, one pass counts 1024 * 768 * 4 = 3,145,728
// bytes.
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

}  // namespace
