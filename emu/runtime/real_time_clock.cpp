// The simulated real-time clock: see real_time_clock.h.
#include "emu/runtime/real_time_clock.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sstream>
#include <vector>

#include "emu/runtime/atomic_file.h"
#include "emu/runtime/efi_time.h"

namespace emu {

namespace {

// Keeps a clock that is computed on demand and never ticks: NowSeconds adds the platform time run
// since the last look to a base reading. The state lives in S_, and the file stores the reading as
// an offset from host time. Construction sets defaults, loads the file over them and then counts a
// power-on. The setters change S_, save, and put the old values back if the write fails.
constexpr size_t kMaxStateFileBytes = 4096;

EFI_TIME DefaultWakeup() {
  EFI_TIME t = SecondsToEfiTime(EfiTimeToSeconds(EFI_TIME{2000, 1, 1}));
  t.TimeZone = EFI_UNSPECIFIED_TIMEZONE;
  return t;
}

bool ParseInt(const std::string& s, int64_t lo, int64_t hi, int64_t* out) {
  if (s.empty()) return false;
  // strtoll sets errno on overflow but does not clear it on success, so an old error would make a
  // good number fail.
  errno = 0;
  char* end = nullptr;
  long long v = strtoll(s.c_str(), &end, 10);
  // The end check refuses trailing text such as "12x" and words with no digits at all. *out is
  // left alone on failure.
  if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
  *out = v;
  return true;
}

}  // namespace

RealTimeClock::RealTimeClock(const Clock& clock, const std::string& path, HostTimeSource host)
    : Clock_(clock), Path_(path), Host_(std::move(host)) {
  if (!Host_) Host_ = [] { return (int64_t)time(nullptr); };
  // Platform time that ran before construction must not count as time on this clock.
  S_.LastNs = Clock_.NowNs();
  S_.BaseSeconds = Host_();
  S_.Wakeup = DefaultWakeup();
  Load();
  // Must follow Load, so that the count moves up from the saved value and not from zero.
  PowerCycle();
}

void RealTimeClock::Load() {
  if (Path_.empty()) return;
  std::vector<uint8_t> bytes;
  std::string error;
  FileReadResult r = ReadWholeFile(Path_, kMaxStateFileBytes, &bytes, &error);
  // No file is the normal first start: the defaults stay and LoadError_ remains empty.
  if (r == FileReadResult::NotFound) return;
  if (r == FileReadResult::Ok && ParseState(std::string(bytes.begin(), bytes.end()), &error)) return;
  LoadError_ = Path_ + ": " + error;
  std::string kept = UnusedSiblingPath(Path_, ".corrupt");
  // The file has to be moved before the constructor's PowerCycle saves, which would overwrite it.
  if (rename(Path_.c_str(), kept.c_str()) == 0) {
    LoadError_ += " (kept as " + kept + ")";
  } else {
    LoadError_ += "; cannot move it aside, the clock will not save";
    // With an empty path Save succeeds without writing, so the unreadable file stays as it is and
    // the clock runs from memory.
    Path_.clear();
  }
}

bool RealTimeClock::ParseState(const std::string& text, std::string* error) {
  // Works on a copy, so a bad line halfway leaves S_ untouched. Keys that are missing keep their
  // defaults, and a repeated key takes its last value.
  State parsed = S_;
  std::istringstream lines(text);
  std::string line;
  for (unsigned n = 1; std::getline(lines, line); ++n) {
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::string key;
    if (!(words >> key)) continue;
    std::vector<std::string> args;
    for (std::string w; words >> w;) args.push_back(w);
    int64_t v = 0;
    bool ok = args.size() == 1;
    // A known key with a bad value or a wrong number of words fails its condition and falls
    // through to the final else, which refuses the file. A timezone of 1500 ends there: it is
    // within ParseInt's range but neither up to 1440 nor 2047.
    if (key == "offset_s" && ok && ParseInt(args[0], -400000000000LL, 400000000000LL, &v)) {
      parsed.BaseSeconds = Host_() + v;
    } else if (key == "timezone" && ok && ParseInt(args[0], -1440, 2047, &v) &&
               (v <= 1440 || v == EFI_UNSPECIFIED_TIMEZONE)) {
      parsed.TimeZone = (INT16)v;
    } else if (key == "daylight" && ok && ParseInt(args[0], 0, 3, &v)) {
      parsed.Daylight = (UINT8)v;
    } else if (key == "wakeup_enabled" && ok && ParseInt(args[0], 0, 1, &v)) {
      parsed.WakeupEnabled = v != 0;
    } else if (key == "monotonic_high" && ok && ParseInt(args[0], 0, UINT32_MAX, &v)) {
      parsed.HighCount = (UINT32)v;
    } else if (key == "wakeup" && args.size() == 4) {
      EFI_TIME t{};
      unsigned y, mo, d, h, mi, s;
      char tail;
      int64_t tz = 0, dl = 0;
      // The extra %c catches trailing text: "2024-05-01" converts 3 fields, "2024-05-01x" converts
      // 4 and is refused.
      if (sscanf(args[0].c_str(), "%4u-%2u-%2u%c", &y, &mo, &d, &tail) != 3 ||
          sscanf(args[1].c_str(), "%2u:%2u:%2u%c", &h, &mi, &s, &tail) != 3 ||
          !ParseInt(args[2], -1440, 2047, &tz) || !ParseInt(args[3], 0, 255, &dl)) {
        *error = "line " + std::to_string(n) + ": bad wakeup time";
        return false;
      }
      t = {(UINT16)y, (UINT8)mo, (UINT8)d, (UINT8)h, (UINT8)mi, (UINT8)s, 0, 0, (INT16)tz, (UINT8)dl, 0};
      if (!IsValidEfiTime(t)) {
        *error = "line " + std::to_string(n) + ": wakeup time out of range";
        return false;
      }
      parsed.Wakeup = t;
    } else {
      *error = "line " + std::to_string(n) + ": cannot read \"" + line + "\"";
      return false;
    }
  }
  S_ = parsed;
  return true;
}

std::string RealTimeClock::FormatState() {
  // WakeupPending is not written; after a restart GetWakeupTime works it out again from the alarm
  // time.
  char buf[512];
  const EFI_TIME& w = S_.Wakeup;
  snprintf(buf, sizeof buf,
           "# Simulated real-time clock\n"
           "offset_s %" PRId64 "\ntimezone %d\ndaylight %u\nwakeup_enabled %d\n"
           "wakeup %04u-%02u-%02u %02u:%02u:%02u %d %u\nmonotonic_high %u\n",
           NowSeconds() - Host_(), S_.TimeZone, S_.Daylight, S_.WakeupEnabled ? 1 : 0, w.Year, w.Month, w.Day, w.Hour,
           w.Minute, w.Second, w.TimeZone, w.Daylight, S_.HighCount);
  return buf;
}

bool RealTimeClock::Save(std::string* error) {
  if (Path_.empty()) return true;
  std::string text = FormatState();
  return WriteFileAtomically(Path_, text.data(), text.size(), error);
}

int64_t RealTimeClock::NowSeconds() {
  uint64_t now = Clock_.NowNs();
  // Platform time starts again at each power-on of a boot; what it ran up
  // to then is already in S_.AccumNs.
  S_.AccumNs += now >= S_.LastNs ? now - S_.LastNs : now;
  S_.LastNs = now;
  return S_.BaseSeconds + (int64_t)(S_.AccumNs / 1000000000ULL);
}

EFI_STATUS RealTimeClock::GetTime(EFI_TIME* time, EFI_TIME_CAPABILITIES* capabilities) {
  if (!time) return EFI_INVALID_PARAMETER;
  EFI_TIME t = SecondsToEfiTime(NowSeconds());
  // Zone and daylight are only reported; they do not shift the date and time fields.
  t.TimeZone = S_.TimeZone;
  t.Daylight = S_.Daylight;
  *time = t;
  if (capabilities) *capabilities = {kResolution, kAccuracy, FALSE};
  return EFI_SUCCESS;
}

EFI_STATUS RealTimeClock::SetTime(const EFI_TIME* time) {
  if (!time || !IsValidEfiTime(*time)) return EFI_INVALID_PARAMETER;
  State before = S_;
  // Called to bring LastNs up to now. Without it, the platform time since the last look would be
  // added on top of the new reading.
  NowSeconds();
  S_.BaseSeconds = EfiTimeToSeconds(*time);
  S_.AccumNs = 0;
  S_.TimeZone = time->TimeZone;
  S_.Daylight = time->Daylight;
  std::string error;
  if (!Save(&error)) {
    // This also restores AccumNs and LastNs, so the next look counts the elapsed time again from
    // the old base.
    S_ = before;
    return EFI_DEVICE_ERROR;
  }
  return EFI_SUCCESS;
}

EFI_STATUS RealTimeClock::GetWakeupTime(BOOLEAN* enabled, BOOLEAN* pending, EFI_TIME* time) {
  if (!enabled || !pending || !time) return EFI_INVALID_PARAMETER;
  // Once set, pending stays set until SetWakeupTime, even if the clock is turned back before the
  // alarm time.
  if (S_.WakeupEnabled && NowSeconds() >= EfiTimeToSeconds(S_.Wakeup)) S_.WakeupPending = true;
  *enabled = S_.WakeupEnabled ? TRUE : FALSE;
  *pending = S_.WakeupPending ? TRUE : FALSE;
  *time = S_.Wakeup;
  return EFI_SUCCESS;
}

EFI_STATUS RealTimeClock::SetWakeupTime(BOOLEAN enable, const EFI_TIME* time) {
  if (enable && (!time || !IsValidEfiTime(*time))) return EFI_INVALID_PARAMETER;
  State before = S_;
  S_.WakeupEnabled = enable != FALSE;
  S_.WakeupPending = false;
  if (enable) {
    S_.Wakeup = *time;
    // The file keeps whole seconds, so the fraction is dropped here to give the same alarm before
    // and after a reload.
    S_.Wakeup.Nanosecond = 0;
  }
  std::string error;
  if (!Save(&error)) {
    S_ = before;
    return EFI_DEVICE_ERROR;
  }
  return EFI_SUCCESS;
}

EFI_STATUS RealTimeClock::GetNextHighMonotonicCount(UINT32* highCount) {
  if (!highCount) return EFI_INVALID_PARAMETER;
  // Raised and saved before it is handed out, so a caller never gets a count that a restart could
  // give again.
  ++S_.HighCount;
  std::string error;
  if (!Save(&error)) {
    --S_.HighCount;
    return EFI_DEVICE_ERROR;
  }
  *highCount = S_.HighCount;
  return EFI_SUCCESS;
}

void RealTimeClock::SetHostTimeSource(HostTimeSource host) {
  if (!host) return;
  // Taken with the old source, before it is replaced. With an offset of 60 and a new host time of
  // 5000, the clock reads 5060.
  int64_t offset = NowSeconds() - Host_();
  Host_ = std::move(host);
  S_.BaseSeconds = Host_() + offset;
  S_.AccumNs = 0;
}

void RealTimeClock::PowerCycle() {
  // Not rolled back if the save fails: the count still moves up in memory.
  ++S_.HighCount;
  std::string error;
  Save(&error);
}

}  // namespace emu
