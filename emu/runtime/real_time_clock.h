// The simulated real-time clock: GetTime/SetTime, the wakeup alarm and the
// high half of the monotonic counter. The clock runs with platform time
// (emu::Clock, real or virtual); its offset from the host's UTC clock, the
// alarm and the counter are kept in a small text file beside the NVRAM
// file, so the time set in one run is still right in the next.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "emu/core/clock.h"
#include "uefi/uefi_base.h"

namespace emu {

// File format, one "key value" a line, '#' starts a comment:
//   offset_s N          RTC minus host UTC, in seconds
//   timezone N          TimeZone reported by GetTime (minutes, or 2047)
//   daylight N          Daylight reported by GetTime
//   wakeup_enabled 0|1
//   wakeup YYYY-MM-DD hh:mm:ss TZ DL
//   monotonic_high N
class RealTimeClock {
 public:
  // Host UTC in seconds since 1970; the default reads the host's clock.
  using HostTimeSource = std::function<int64_t()>;
  static constexpr UINT32 kResolution = 1;
  static constexpr UINT32 kAccuracy = 50000000;

  // Loads path (empty: memory only). At first start the clock reads the
  // host's UTC time. Counts a power-on: the high monotonic count moves up.
  RealTimeClock(const Clock& clock, const std::string& path, HostTimeSource host = {});

  // Why the file was refused (the clock then starts from host time and the
  // file is moved to path.corrupt), or empty.
  const std::string& LoadError() const { return LoadError_; }

  // @retval EFI_SUCCESS            *time (and *capabilities when not NULL) written.
  // @retval EFI_INVALID_PARAMETER  time is NULL.
  EFI_STATUS GetTime(EFI_TIME* time, EFI_TIME_CAPABILITIES* capabilities);
  // @retval EFI_SUCCESS            The clock now reads *time.
  // @retval EFI_INVALID_PARAMETER  time is NULL or a field is out of range.
  // @retval EFI_DEVICE_ERROR       The state file could not be written; the clock is unchanged.
  EFI_STATUS SetTime(const EFI_TIME* time);
  // @retval EFI_SUCCESS            All three written; *pending once the alarm time has passed.
  // @retval EFI_INVALID_PARAMETER  An argument is NULL.
  EFI_STATUS GetWakeupTime(BOOLEAN* enabled, BOOLEAN* pending, EFI_TIME* time);
  // @retval EFI_SUCCESS            Armed at *time, or disarmed; a pending alarm is cleared.
  // @retval EFI_INVALID_PARAMETER  enable with time NULL or a field out of range.
  // @retval EFI_DEVICE_ERROR       The state file could not be written; nothing changed.
  EFI_STATUS SetWakeupTime(BOOLEAN enable, const EFI_TIME* time);
  // @retval EFI_SUCCESS            The high count was moved up by one and written to *highCount.
  // @retval EFI_INVALID_PARAMETER  highCount is NULL.
  // @retval EFI_DEVICE_ERROR       The state file could not be written; the count is unchanged.
  EFI_STATUS GetNextHighMonotonicCount(UINT32* highCount);

  // Replaces the host clock after construction; the clock keeps its offset
  // from host time (to the second), so it jumps with the new source. For
  // repeatable runs pass the source to the constructor instead.
  void SetHostTimeSource(HostTimeSource host);

  // A platform reset: the high monotonic count moves up, the state is saved.
  void PowerCycle();
  // Writes the state file (the current offset from host time included).
  bool Save(std::string* error);

  // The clock, in seconds since 1970 of its date and time fields.
  int64_t NowSeconds();
  UINT32 HighMonotonicCount() const { return S_.HighCount; }

 private:
  void Load();
  bool ParseState(const std::string& text, std::string* error);
  std::string FormatState();

  const Clock& Clock_;
  std::string Path_;
  HostTimeSource Host_;
  std::string LoadError_;
  // What a failed save rolls back.
  struct State {
    int64_t BaseSeconds = 0;  // the clock's reading when AccumNs was 0
    uint64_t AccumNs = 0;     // platform time run since then
    uint64_t LastNs = 0;      // platform time at the last look
    INT16 TimeZone = EFI_UNSPECIFIED_TIMEZONE;
    UINT8 Daylight = 0;
    bool WakeupEnabled = false;
    bool WakeupPending = false;
    EFI_TIME Wakeup{};
    UINT32 HighCount = 0;
  };
  State S_;
};

}  // namespace emu
