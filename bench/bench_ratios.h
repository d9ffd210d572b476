// Ratio lines of a benchmark run: each benchmark's CPU time per iteration
// (the median when the run repeats, --benchmark_repetitions=N, else the
// single run; CPU time, since the machine may be shared and wall time then
// counts the waits for a core) is kept as it is reported, and after the run
// each ratio asked for is printed as
//   ratio: <what> = <numerator> / <denominator> = <value>
// so that a figure and its peer always come from the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace bench {

// CPU nanoseconds per iteration of each benchmark run, by its name.
inline std::map<std::string, double>& Times() {
  static std::map<std::string, double> Table;
  return Table;
}

// The console reporter that also keeps the times: the median aggregate of a
// repeated benchmark, or the only run of one that is not repeated.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& Runs) override {
    for (const Run& R : Runs) {
      if (R.error_occurred || R.iterations == 0) continue;
      double Ns = R.GetAdjustedCPUTime() * ToNs(R.time_unit);
      std::string Name = R.run_name.str();
      if (R.run_type == Run::RT_Aggregate) {
        if (R.aggregate_name == "median") Times()[Name] = Ns;
      } else if (R.repetitions <= 1) {
        Times()[Name] = Ns;
      }
    }
    ConsoleReporter::ReportRuns(Runs);
  }

 private:
  static double ToNs(benchmark::TimeUnit Unit) {
    switch (Unit) {
      case benchmark::kSecond:
        return 1e9;
      case benchmark::kMillisecond:
        return 1e6;
      case benchmark::kMicrosecond:
        return 1e3;
      default:
        return 1.0;
    }
  }
};

// A ratio to print: Numerator's terms added up, over Denominator's.
struct Ratio {
  std::string What;
  std::vector<std::string> Numerator;
  std::vector<std::string> Denominator;
};

// The sum of the named times; false when one of them did not run.
inline bool SumOf(const std::vector<std::string>& Names, double* Ns) {
  *Ns = 0;
  for (const std::string& Name : Names) {
    auto It = Times().find(Name);
    if (It == Times().end()) return false;
    *Ns += It->second;
  }
  return true;
}

inline std::string Join(const std::vector<std::string>& Names) {
  std::string Out;
  for (const std::string& Name : Names) Out += (Out.empty() ? "" : " + ") + Name;
  return Out;
}

inline void PrintRatios(const std::vector<Ratio>& Ratios) {
  for (const Ratio& R : Ratios) {
    double Top = 0, Bottom = 0;
    if (!SumOf(R.Numerator, &Top) || !SumOf(R.Denominator, &Bottom) || Bottom <= 0) continue;
    std::printf("ratio: %s = (%s) %.4g us / (%s) %.4g us = %.3f\n", R.What.c_str(), Join(R.Numerator).c_str(),
                Top / 1e3, Join(R.Denominator).c_str(), Bottom / 1e3, Top / Bottom);
  }
}

// The loop of the repaints' peer: one frame of Width x Height pixels of 4
// bytes copied with memcpy between two buffers per iteration.
inline void FullFrameMemcpy(benchmark::State& State, int Width, int Height) {
  size_t Bytes = static_cast<size_t>(Width) * static_cast<size_t>(Height) * 4;
  std::vector<uint8_t> From(Bytes, 0x5A), To(Bytes, 0);
  for (auto _ : State) {
    std::memcpy(To.data(), From.data(), Bytes);
    benchmark::DoNotOptimize(To.data());
    benchmark::ClobberMemory();
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(Bytes));
}

// The main of a benchmark with ratio lines.
inline int RunWithRatios(int argc, char** argv, const std::vector<Ratio>& Ratios) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  benchmark::Shutdown();
  PrintRatios(Ratios);
  std::fflush(stdout);
  return 0;
}

}  // namespace bench
