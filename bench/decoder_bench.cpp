// The power-on screen's image decoders against libjpeg-turbo: one 1920x1080
// JPEG (4:2:0, written by cjpeg) and one 24-bit BMP (written by ImageMagick),
// made at start in a temporary folder. Ends with a summary line of the
// per-decode times and the ratio. Measure in a build without sanitizers
// (-DVELK_SANITIZE=OFF); libjpeg-turbo itself is never instrumented.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_ratios.h"
#include "emu/testing/driver_test_platform.h"
#include "engine/core/pool_memory.h"
#include "engine/post/bmp_decoder.h"
#include "engine/post/jpeg_decoder.h"
#include "engine/post/testing/image_tools.h"

// After the UEFI types: XMD_H keeps jmorecfg.h from declaring its own INT16
// and INT32 (they match ours); UINT8, UINT16, TRUE and FALSE agree.
#define XMD_H
#include <jpeglib.h>

namespace {

// Both sides set the buffer sizes and the pixel counter. 1920 is a multiple of 16 but 1080 is not,
// which is why the JPEG benchmark needs a taller buffer than the BMP one.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// The benchmarks test Error before they touch the file bytes; when it is set, both vectors are
// still empty.
struct BenchImages {
  std::string Error;
  std::vector<uint8_t> Jpeg;
  std::vector<uint8_t> Bmp;
};

const BenchImages& Images() {
  // The lambda runs on the first call, so the pictures are made once and shared by the benchmarks,
  // outside their timed loops. A failure is kept the same way: the tools are not tried again.
  static const BenchImages Made = [] {
    BenchImages Out;
    std::string Cjpeg = decoder_testdata::FindJpegTool("cjpeg");
    std::string Convert = decoder_testdata::FindImageMagick();
    if (Cjpeg.empty() || Convert.empty()) {
      Out.Error = "cjpeg (libjpeg-turbo-progs) or ImageMagick (/usr/bin/convert-im6.q16) is missing";
      return Out;
    }
    decoder_testdata::TempDir Dir;
    std::string Ppm = Dir.File("source.ppm");
    // The order matters: the PPM is the input of both tools, and || stops at the first step that
    // fails. "-sample 2x2" halves the chroma in both directions (4:2:0); "truecolor" with
    // "-compress none" gives plain 24-bit rows.
    if (!Dir.Ok() || !decoder_testdata::WritePpm(Ppm, decoder_testdata::MakePicture(kWidth, kHeight, 1)) ||
        !decoder_testdata::Run(Cjpeg + " -sample 2x2 -quality 85 -outfile " + Dir.File("image.jpg") + " " + Ppm) ||
        !decoder_testdata::Run(Convert + " " + Ppm + " -type truecolor -compress none BMP3:" + Dir.File("image.bmp"))) {
      Out.Error = "could not write the benchmark images";
      return Out;
    }
    Out.Jpeg = decoder_testdata::ReadFile(Dir.File("image.jpg"));
    Out.Bmp = decoder_testdata::ReadFile(Dir.File("image.bmp"));
    return Out;
  }();
  return Made;
}

// Nanoseconds per decode of each benchmark, for the summary.
std::map<std::string, double>& Timings() {
  static std::map<std::string, double> Table;
  return Table;
}

// Runs Decode in the benchmark loop and records its time per call.
template <typename Fn>
void TimeLoop(benchmark::State& State, const std::string& Name, size_t Bytes, Fn Decode) {
  // This is wall time around the whole loop, while the ratio lines of bench_ratios.h use CPU time,
  // so the two printed ratios can differ on a busy machine.
  auto Start = std::chrono::steady_clock::now();
  for (auto _ : State) {
    if (!Decode()) {
      // Returning here leaves no entry in Timings for this call, so a failed decode does not add a
      // time to the summary.
      State.SkipWithError("decode failed");
      return;
    }
  }
  auto Elapsed = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - Start).count();
  if (State.iterations() > 0) {
    // The library may call a benchmark function several times while it looks for a good iteration
    // count; each call overwrites the entry, so the last one is what the summary prints.
    Timings()[Name] = Elapsed / (double)State.iterations();
  }
  State.SetBytesProcessed((int64_t)State.iterations() * (int64_t)Bytes);
  // One decode is 1920 * 1080 / 1e6 = 2.0736 Mpixel, and kIsRate divides the total by the run's
  // time: at 10 ms a decode the counter shows about 207.
  State.counters["Mpixel/s"] =
      benchmark::Counter((double)kWidth * kHeight * (double)State.iterations() / 1e6, benchmark::Counter::kIsRate);
}

void BM_VelkJpeg(benchmark::State& State) {
  const BenchImages& I = Images();
  if (!I.Error.empty()) {
    State.SkipWithError(I.Error.c_str());
    return;
  }
  emu::DriverTestPlatform Platform;
  // The height is rounded up to whole blocks of 16 rows by integer division: (1080 + 15) / 16 * 16
  // = 1088, so the buffer has room for 8 rows below the picture.
  std::vector<uint8_t> Buffer((size_t)kWidth * ((kHeight + 15) / 16 * 16) * 4);
  TimeLoop(State, "velk jpeg", I.Jpeg.size(), [&] {
    // The decoder gets these by address, so they are set again for each decode and nothing written
    // by the previous call carries over.
    VOID* Blt = Buffer.data();
    UINTN Size = Buffer.size(), Height = 0, Width = 0, BufferWidth = 0;
    EFI_STATUS Status = ConvertJpegToBlt(I.Jpeg.data(), I.Jpeg.size(), &Blt, &Size, &Height, &Width, &BufferWidth);
    benchmark::DoNotOptimize(Buffer.data());
    return Status == EFI_SUCCESS && Width == (UINTN)kWidth;
  });
}
BENCHMARK(BM_VelkJpeg)->Unit(benchmark::kMillisecond);

// libjpeg-turbo into BGRX rows; Fancy picks its smooth chroma upsampling,
// else it replicates chroma like our decoder.
bool LibjpegDecode(const std::vector<uint8_t>& File, std::vector<uint8_t>* Out, bool Fancy) {
  jpeg_decompress_struct Info;
  jpeg_error_mgr Errors;
  // The error manager has to be in place before jpeg_create_decompress, which already reports its
  // errors through it.
  Info.err = jpeg_std_error(&Errors);
  jpeg_create_decompress(&Info);
  jpeg_mem_src(&Info, File.data(), (unsigned long)File.size());
  if (jpeg_read_header(&Info, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&Info);
    return false;
  }
  // These settings belong between jpeg_read_header, which fills in the defaults, and
  // jpeg_start_decompress, which fixes them and computes the output size. BGRX is a libjpeg-turbo
  // extension with 4 bytes a pixel, hence the stride below.
  Info.out_color_space = JCS_EXT_BGRX;
  Info.dct_method = JDCT_ISLOW;
  Info.do_fancy_upsampling = Fancy ? TRUE : FALSE;
  jpeg_start_decompress(&Info);
  size_t Stride = (size_t)Info.output_width * 4;
  // The caller keeps the vector between decodes, so after the first one the size is unchanged and
  // no allocation is timed.
  Out->resize(Stride * Info.output_height);
  // jpeg_read_scanlines advances output_scanline itself; the row address is derived from it, and
  // the loop ends once the last row is out.
  while (Info.output_scanline < Info.output_height) {
    JSAMPROW Row = Out->data() + Stride * Info.output_scanline;
    jpeg_read_scanlines(&Info, &Row, 1);
  }
  jpeg_finish_decompress(&Info);
  jpeg_destroy_decompress(&Info);
  return true;
}

void BM_LibjpegTurbo(benchmark::State& State) {
  const BenchImages& I = Images();
  if (!I.Error.empty()) {
    State.SkipWithError(I.Error.c_str());
    return;
  }
  bool Fancy = State.range(0) != 0;
  std::vector<uint8_t> Buffer;
  TimeLoop(State, Fancy ? "libjpeg-turbo jpeg (fancy upsampling)" : "libjpeg-turbo jpeg", I.Jpeg.size(), [&] {
    bool Ok = LibjpegDecode(I.Jpeg, &Buffer, Fancy);
    benchmark::DoNotOptimize(Buffer.data());
    return Ok;
  });
}
// The argument name makes the runs "BM_LibjpegTurbo/fancy:0" and "/fancy:1". The ratios in main
// look these strings up exactly, and a name that is not found drops its ratio line without a
// message.
BENCHMARK(BM_LibjpegTurbo)->Arg(0)->Arg(1)->ArgName("fancy")->Unit(benchmark::kMillisecond);

void BM_VelkBmp(benchmark::State& State) {
  const BenchImages& I = Images();
  if (!I.Error.empty()) {
    State.SkipWithError(I.Error.c_str());
    return;
  }
  emu::DriverTestPlatform Platform;
  std::vector<uint8_t> Buffer((size_t)kWidth * kHeight * 4);
  TimeLoop(State, "velk bmp", I.Bmp.size(), [&] {
    VOID* Blt = Buffer.data();
    UINTN Size = Buffer.size(), Height = 0, Width = 0;
    EFI_STATUS Status = ConvertBmpToBlt(I.Bmp.data(), I.Bmp.size(), &Blt, &Size, &Height, &Width);
    benchmark::DoNotOptimize(Buffer.data());
    return Status == EFI_SUCCESS && Height == (UINTN)kHeight;
  });
}
BENCHMARK(BM_VelkBmp)->Unit(benchmark::kMillisecond);

void PrintSummary() {
  const std::map<std::string, double>& T = Timings();
  for (const auto& Entry : T) {
    std::printf("summary: %-40s %9.3f ms per 1920x1080 decode\n", Entry.first.c_str(), Entry.second / 1e6);
  }
  auto Ours = T.find("velk jpeg");
  auto Theirs = T.find("libjpeg-turbo jpeg");
  // Either entry is absent when a filter left its benchmark out; the times are then printed
  // without the ratio.
  if (Ours != T.end() && Theirs != T.end() && Theirs->second > 0) {
    std::printf("summary: velk jpeg / libjpeg-turbo jpeg (same upsampling) = %.2f\n", Ours->second / Theirs->second);
  }
}

}  // namespace

int main(int argc, char** argv) {
  int Result = bench::RunWithRatios(
      argc, argv,
      {{"velk jpeg / libjpeg-turbo jpeg (same upsampling)", {"BM_VelkJpeg"}, {"BM_LibjpegTurbo/fancy:0"}},
       {"velk jpeg / libjpeg-turbo jpeg (fancy upsampling)", {"BM_VelkJpeg"}, {"BM_LibjpegTurbo/fancy:1"}}});
  // Timings is filled during the run, so this comes after RunWithRatios; if that stopped at an
  // unknown argument, the table is empty and nothing is printed.
  PrintSummary();
  return Result;
}
