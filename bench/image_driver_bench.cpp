// Image benchmarks of the driver code: decoding a 256 x 256 picture from
// PNG, BMP and JPEG through the decoder choice, and the cache hits by name,
// by GUID and by image set and id that views make on every state change.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "emu/testing/driver_test_platform.h"
#include "gui/gfx/gfx_bitmap.h"
#include "gui/runtime/image/file_stream.h"
#include "gui/runtime/image/image_cache.h"
#include "gui/runtime/image/image_decoder_choice.h"
#include "gui/runtime/image/testing/image_test_support.h"
#include "uefi/protocol/image_source.h"

namespace {

using imagetest::Bytes;
using imagetest::Rgba;

// With 256, X and Y each span 0 to 255, so the uint8_t casts in Picture lose nothing; a larger
// side would wrap the red and green ramps.
constexpr int kSide = 256;
constexpr EFI_GUID kBenchSet = {0x5A17C0DE, 0x1111, 0x2222, {3, 3, 3, 3, 3, 3, 3, 3}};

// Pixels go in row by row. At X = 3, Y = 5 the result is {3, 5, 6, 253}, as 3 ^ 5 is 6 and 255 - 5
// / 2 is 253. Alpha falls from 255 in the first row to 128 in the last, so no pixel is fully
// transparent.
std::vector<Rgba> Picture() {
  std::vector<Rgba> Pixels;
  for (int Y = 0; Y < kSide; Y++)
    for (int X = 0; X < kSide; X++) Pixels.push_back(Rgba{(uint8_t)X, (uint8_t)Y, (uint8_t)(X ^ Y), (uint8_t)(255 - Y / 2)});
  return Pixels;
}

// The caller encodes File before the loop starts, so encoding is not timed. Opening the stream,
// closing it and deleting the bitmap are inside the loop and do count.
void DecodeLoop(benchmark::State& State, const Bytes& File) {
  emu::DriverTestPlatform Platform;
  if (File.empty()) {
    State.SkipWithError("no input file (cjpeg missing?)");
    return;
  }
  for (auto _ : State) {
    FILE_STREAM* Stream = FileOpenMemory(File.data(), File.size());
    GfxBitmap* Bitmap = DecodeImageStream(Stream);
    // Closed before the null check, so a failed decode releases its stream too.
    FileClose(Stream);
    if (Bitmap == nullptr) {
      State.SkipWithError("decode failed");
      return;
    }
    delete Bitmap;
  }
  // Items are pixels, 65,536 a pass, and compare across formats. Bytes are those of the encoded
  // file, so that rate also depends on how well each format compresses.
  State.SetItemsProcessed(State.iterations() * kSide * kSide);
  State.SetBytesProcessed(State.iterations() * (int64_t)File.size());
}

void BM_DecodePng(benchmark::State& State) { DecodeLoop(State, imagetest::MakePng(kSide, kSide, Picture())); }
BENCHMARK(BM_DecodePng);

void BM_DecodeBmp(benchmark::State& State) { DecodeLoop(State, imagetest::MakeBmp24(kSide, kSide, Picture())); }
BENCHMARK(BM_DecodeBmp);

// The JPEG is not made from Picture(), so its content need not match the other two inputs.
void BM_DecodeJpeg(benchmark::State& State) { DecodeLoop(State, imagetest::MakeJpeg(kSide, kSide, "-sample 2x2")); }
BENCHMARK(BM_DecodeJpeg);

// An image service with one image, as the platform's would answer.
struct BenchImageSource {
  // Ignores the set and id and answers every request with the same PNG. The caller gets a pointer
  // into the vector's own storage, so File must be set before the first call and its bytes left in
  // place while the service is installed.
  static EFI_STATUS EFIAPI GetImage(IMAGE_SOURCE_PROTOCOL*, EFI_GUID*, UINT16, VOID** Data, UINTN* Size) {
    *Data = File->data();
    *Size = File->size();
    return EFI_SUCCESS;
  }
  static Bytes* File;
};
Bytes* BenchImageSource::File = nullptr;

// Hits of the three tables, after one load each.
void BM_CacheHits(benchmark::State& State) {
  emu::DriverTestPlatform Platform;
  Bytes Png = imagetest::SolidPng(32, 32, Rgba{10, 20, 30, 255});
  // Starts from an empty cache, so the three loads below cannot be answered by entries left from
  // earlier work.
  ReleaseImageCache();
  RegisterBuiltinFile("bench.png", Png.data(), Png.size());
  BenchImageSource::File = &Png;
  IMAGE_SOURCE_PROTOCOL Service{};
  Service.GetImage = BenchImageSource::GetImage;
  EFI_HANDLE Handle = nullptr;
  Platform.bs()->InstallProtocolInterface(&Handle, GuidPtr(gImageSourceProtocolGuid), EFI_NATIVE_INTERFACE, &Service);
  std::vector<uint32_t> Pixels(16 * 16, 0xFF336699);
  GfxBitmap* ByName = LoadImageByName(nullptr, "bench.png");
  GfxBitmap* ById = LoadImageById(nullptr, &kBenchSet, 2560);
  GfxBitmap* ByGuid = LoadImageFromMemory(nullptr, Pixels.data(), Pixels.size() * 4, 16, 16, &kBenchSet);
  // A failed load skips the loop but does not return, so the cleanup below runs either way.
  if (ByName == nullptr || ById == nullptr || ByGuid == nullptr) {
    State.SkipWithError("a first load failed");
  } else {
    for (auto _ : State) {
      benchmark::DoNotOptimize(LoadImageByName(nullptr, "bench.png"));
      benchmark::DoNotOptimize(LoadImageById(nullptr, &kBenchSet, 2560));
      // Id 0 is not among the ids loaded above; this lookup is for the pixels that
      // LoadImageFromMemory stored under the same GUID.
      benchmark::DoNotOptimize(LoadImageById(nullptr, &kBenchSet, 0));
    }
    State.SetItemsProcessed(State.iterations() * 3);
  }
  ReleaseImageCache();
  UnregisterBuiltinFile("bench.png");
  // Service is a local, so its interface must leave the handle database before this function
  // returns.
  Platform.bs()->UninstallProtocolInterface(Handle, GuidPtr(gImageSourceProtocolGuid), &Service);
}
BENCHMARK(BM_CacheHits);

}  // namespace
