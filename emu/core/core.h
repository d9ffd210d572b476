// The UEFI core of the host platform: boot services (memory, events and
// timers, TPL, the handle and protocol database, images), the system table
// and the configuration table. One Core exists at a time per process; the
// services reach it through CurrentCore(). Host modules (variables, HII,
// consoles, firmware volumes, the board) act like platform drivers: they
// install their protocols through the boot services of SystemTable().
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "emu/core/clock.h"
#include "emu/core/event_manager.h"
#include "emu/core/recorder.h"
#include "uefi/system_table.h"

namespace emu {

// Why a boot ended.
// OsBoot: a simulated operating-system loader took over; Shell: the
// simulated UEFI shell started.
enum class BootEndReason { Returned, Reset, OsStarted, ScriptStop, Idle, Fatal, OsBoot, Shell };
// The reason's name in the recorder's events and messages ("os_started").
const char* BootEndReasonName(BootEndReason reason);

struct BootEnd {
  BootEndReason Reason = BootEndReason::Returned;
  EFI_RESET_TYPE ResetType = EfiResetCold;  // for Reset
  std::string Detail;                       // for the record
};

// A simulated image: a host function standing in for an image's entry point.
// Image files whose bytes begin with kSimulatedImageMagic followed by a
// registered name run that function when started.
using SimulatedEntry = std::function<EFI_STATUS(EFI_HANDLE image, EFI_SYSTEM_TABLE* st)>;
constexpr char kSimulatedImageMagic[8] = {'V', 'E', 'L', 'K', 'S', 'I', 'M', '\0'};

class Core {
 public:
  // The platform timer's tick: a periodic timer with period 0 fires once per tick.
  static constexpr uint64_t kTimerTickNs = 1000000;

  // Also makes the recorder's time the platform time for the Core's life.
  Core(Clock& clock, Recorder& rec);
  ~Core();
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  EFI_SYSTEM_TABLE* SystemTable();
  EFI_BOOT_SERVICES* BootServices();
  EFI_RUNTIME_SERVICES* RuntimeServices();  // filled in by emu/runtime
  Clock& GetClock() { return Clock_; }
  Recorder& GetRecorder() { return Rec_; }

  // The platform's own image handle: agent for protocols the platform opens.
  EFI_HANDLE PlatformImageHandle();

  // Called at the top of every service the platform gives the driver:
  // advances the virtual clock by Clock::kCallStepNs and fires due timers
  // (when the current TPL allows) and due host timers. Inline, as the two
  // below: they run on every call of a polling loop.
  void Tick() { Events_->Tick(); }
  // The driver polled for input again and found none: the host thread
  // sleeps until the next timer (real clock) or platform time steps on
  // towards it (virtual clock; see EventManager::PollIdle).
  void PollIdle() { Events_->PollIdle(); }

  // Host timers: fn runs from Tick() once platform time reaches atNs. They
  // also bound idle waits: WaitForEvent with nothing pending jumps the
  // virtual clock to the next timer event or host timer.
  uint64_t ScheduleHost(uint64_t atNs, std::function<void()> fn);
  void CancelHost(uint64_t id);

  // Simulated images by name (see kSimulatedImageMagic).
  void RegisterSimulatedImage(const std::string& name, SimulatedEntry entry);

  // Runs fn (a boot: driver dispatch and the boot phase) so that EndBoot()
  // from anywhere below it returns here. Returns how the boot ended.
  BootEnd RunBoot(const std::function<void()>& fn);
  // Ends the current boot (ResetSystem, an OS taking over, a script stop).
  // Pass a temporary: the frames the jump skips are not unwound, so the
  // rvalue form moves the record out instead of leaving a copy behind.
  [[noreturn]] void EndBoot(const BootEnd& end);
  [[noreturn]] void EndBoot(BootEnd&& end);

  // Pool accounting for the leak report at the end of a boot.
  size_t LivePoolAllocations() const;
  size_t LivePoolBytes() const;

  // The boot mode in the hand-off information table of the HOB list
  // (default BOOT_WITH_FULL_CONFIGURATION); set before a boot.
  void SetBootMode(UINT32 bootMode);
  UINT32 BootMode() const;
  // Adds a GUID extension HOB to the HOB list (before a boot).
  /// @retval EFI_BAD_BUFFER_SIZE  Too much data for one HOB.
  EFI_STATUS AddGuidHob(const EFI_GUID& name, const void* data, size_t size);
  // Recomputes the system, boot and runtime services table CRCs after a
  // module changed a member (StartImage does it too).
  void UpdateTableCrcs();
  EFI_TPL CurrentTpl() const;
  bool BootServicesExited() const;

  // The core's own state, for the core's implementation files.
  struct State;
  State& Internal() { return *S_; }

 private:
  Clock& Clock_;
  Recorder& Rec_;
  std::unique_ptr<State> S_;
  EventManager* Events_ = nullptr;  // S_'s
};

extern Core* gCore;
[[noreturn]] void AbortWithoutCore();

// The Core of this process; aborts when none exists. Inline: every
// platform service asks for it.
inline Core& CurrentCore() {
  if (gCore == nullptr) AbortWithoutCore();
  return *gCore;
}
bool HaveCore();

}  // namespace emu
