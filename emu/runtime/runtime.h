// The runtime services of the host platform: time (a simulated RTC),
// variables (VariableStore over the NVRAM file), ResetSystem and the
// monotonic count, installed into the Core's EFI_RUNTIME_SERVICES.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "emu/core/core.h"
#include "emu/runtime/real_time_clock.h"
#include "emu/runtime/variable_store.h"

namespace emu {

class Runtime {
 public:
  // Opens the NVRAM file (empty path: variables in memory only) and its
  // clock state file nvramPath + ".rtc", then fills core.RuntimeServices()
  // and recomputes its CRC. One Runtime at a time per process; the
  // destructor puts the previous table entries back.
  // Records "nvram" {path, outcome: loaded|created|recovered|failed|memory,
  // variables, error, kept_as} and, for a refused clock file, "rtc_state_error".
  // hostTime replaces the host's UTC clock under the RTC (a fixed one makes
  // runs repeatable); empty: the host's clock.
  Runtime(Core& core, const std::string& nvramPath, size_t storeSize = 256 * 1024,
          RealTimeClock::HostTimeSource hostTime = {});
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Host access for seeding and tests (nothing recorded).
  VariableStore& Store() { return Store_; }
  RealTimeClock& Rtc() { return *Rtc_; }
  const VariableStore::OpenReport& NvramReport() const { return NvramReport_; }

  // True when the NVRAM started empty this run: no file yet, a damaged file
  // replaced, or memory only.
  bool FirstPowerOn() const { return FirstPowerOn_; }

  // Applies a seed file (format in variable_seed.h) on the first power-on;
  // later power-ons leave the NVRAM alone and return true. All or nothing:
  // any bad line, or a variable SetVariable would refuse, applies none and
  // returns false with the reasons in SeedErrors() (each also recorded as
  // "nvram_seed_error"). Records "nvram_seed" {path, applied, variables}.
  bool SeedFromFile(const std::string& path);
  const std::vector<std::string>& SeedErrors() const { return SeedErrors_; }

  // What a reset does before the boot ends: volatile variables are dropped,
  // the clock counts a power cycle and saves its state.
  void PrepareForReset();

  Core& GetCore() { return Core_; }

 private:
  Core& Core_;
  VariableStore Store_;
  VariableStore::OpenReport NvramReport_;
  std::unique_ptr<RealTimeClock> Rtc_;
  bool FirstPowerOn_ = false;
  std::vector<std::string> SeedErrors_;
  EFI_RUNTIME_SERVICES Previous_{};
};

}  // namespace emu
