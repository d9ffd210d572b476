// One check of a setup password against its stored one-way field, at the
// build's PBKDF2 iteration count and at a few others, to choose
// VELK_PASSWORD_KILO_ITERATIONS (about 50 ms a check on the emulator; take
// the numbers from a -DVELK_SANITIZE=OFF build):
//   build/bench/password_hash_driver_bench
#include <benchmark/benchmark.h>

#include "emu/testing/driver_test_platform.h"
#include "engine/core/password_hash.h"

namespace {

void CheckOnePassword(benchmark::State& state) {
  emu::DriverTestPlatform platform;
  UINT16 kilo = state.range(0) == 0 ? gPasswordHashKiloIterations : (UINT16)state.range(0);
  UINT8 salt[kPasswordSaltBytes] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  UINT8 field[kPasswordFieldBytes];
  if (PasswordHashField(u"CORRECT HORSE", salt, kilo, field) != EFI_SUCCESS) {
    state.SkipWithError("no field");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(PasswordFieldMatches(u"correct horse", field));
  state.counters["iterations"] = (double)kilo * 1024;
}
// 0: the build setting.
BENCHMARK(CheckOnePassword)->Arg(0)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

}  // namespace
