// The UEFI core of the host platform: construction and teardown, the
// boot frame (RunBoot/EndBoot), the platform's configuration tables, and
// the Core's public helpers. See core.h.
#include "emu/core/core.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "emu/core/acpi_tables.h"
#include "emu/core/core_state.h"
#include "emu/core/device_path_to_text_protocol.h"
#include "emu/core/smbios_tables.h"

namespace emu {

// Builds the process's single Core, wires its parts together and provides the jump by which a boot
// can end from any depth. The constructor sets gCore, creates the State, connects the callbacks
// between its parts and then publishes the HOB list and firmware tables. RunBoot saves a frame and
// calls the boot function; EndBoot leaves the reason in State::Ending and jumps back to the
// innermost frame. The destructor releases the images, reports pool memory still live and detaches
// the recorder from the clock.
static_assert(Core::kTimerTickNs == EventManager::kTimerTickNs, "one timer tick for the platform");

Core* gCore = nullptr;

const char* BootEndReasonName(BootEndReason reason) {
  switch (reason) {
    case BootEndReason::Returned: return "returned";
    case BootEndReason::Reset: return "reset";
    case BootEndReason::OsStarted: return "os_started";
    case BootEndReason::ScriptStop: return "script_stop";
    case BootEndReason::Idle: return "idle";
    case BootEndReason::Fatal: return "fatal";
    case BootEndReason::OsBoot: return "os_boot";
    case BootEndReason::Shell: return "shell";
  }
  return "unknown";
}

namespace {

// A plain function with a context pointer, the form in which the recorder takes its time source.
uint64_t ClockNow(void* clock) { return static_cast<Clock*>(clock)->NowNs(); }

// Copies bytes into fresh pages of the given type; 0 when none are had.
EFI_PHYSICAL_ADDRESS PlaceInPages(MemoryServices& memory, EFI_MEMORY_TYPE type, const uint8_t* bytes, size_t size,
                                  UINTN* pagesOut) {
  // Rounds up to whole pages: 4097 bytes take two.
  UINTN pages = EFI_SIZE_TO_PAGES(size);
  EFI_PHYSICAL_ADDRESS at = 0;
  if (EFI_ERROR(memory.AllocatePages(AllocateAnyPages, type, pages, &at))) return 0;
  // With null bytes the pages are only reserved, for callers that need the address before they can
  // build the contents.
  if (bytes) memcpy(reinterpret_cast<void*>(at), bytes, size);
  if (pagesOut) *pagesOut = pages;
  return at;
}

}  // namespace

// Members are built in the order core_state.h declares them, not in the order of this list.
// Scratch, Memory and Events have to stay declared ahead of Handles, which receives them.
Core::State::State(Core& owner, Clock& clock, Recorder& rec)
    : Owner(owner),
      Clk(clock),
      Rec(rec),
      Events(clock, rec),
      Handles(Events, Memory, rec, Scratch),
      Connector(Handles, Scratch, rec),
      Images(Handles, Memory, Events, Scratch, rec) {}

Core::State& CoreState() { return CurrentCore().Internal(); }

void Core::State::PublishHobList() {
  if (HobAddress) {
    Memory.FreePages(HobAddress, HobPages);
    HobAddress = 0;
  }
  size_t size = Hobs.Size();
  // The pages come first because Build takes the list's final address as well as the buffer.
  HobAddress = PlaceInPages(Memory, EfiBootServicesData, nullptr, size, &HobPages);
  if (!HobAddress) return;
  Hobs.Build(reinterpret_cast<uint8_t*>(HobAddress), HobAddress);
  InstallConfigurationTable(GuidPtr(gEfiHobListGuid), reinterpret_cast<VOID*>(HobAddress));
}

void Core::State::PublishFirmwareTables() {
  UINTN pages = 0;
  // The page is reserved first because the tables are built for the address they will occupy.
  // Without a page the table is left out and the boot goes on.
  EFI_PHYSICAL_ADDRESS acpi = PlaceInPages(Memory, EfiACPIReclaimMemory, nullptr, EFI_PAGE_SIZE, &pages);
  if (acpi) {
    std::vector<uint8_t> bytes = BuildAcpiTables(acpi);
    memcpy(reinterpret_cast<void*>(acpi), bytes.data(), bytes.size());
    InstallConfigurationTable(GuidPtr(gEfiAcpi20TableGuid), reinterpret_cast<VOID*>(acpi));
  }
  // Runtime services data, so the table outlives boot services.
  EFI_PHYSICAL_ADDRESS smbios = PlaceInPages(Memory, EfiRuntimeServicesData, nullptr, EFI_PAGE_SIZE, &pages);
  if (smbios) {
    std::vector<uint8_t> bytes = BuildSmbiosTables(smbios);
    memcpy(reinterpret_cast<void*>(smbios), bytes.data(), bytes.size());
    InstallConfigurationTable(GuidPtr(gEfiSmbios3TableGuid), reinterpret_cast<VOID*>(smbios));
  }
}

EFI_STATUS Core::State::InstallConfigurationTable(const EFI_GUID* guid, VOID* table) {
  EFI_STATUS status = Tables.InstallConfigurationTable(guid, table);
  // Signalled only on success, so listeners are not told of a change that did not happen.
  if (status == EFI_SUCCESS) Events.SignalGroup(*guid);
  return status;
}

EFI_STATUS Core::State::ExitBootServices(EFI_HANDLE imageHandle, UINTN mapKey) {
  // A stale key means the caller's memory map is out of date. Nothing has been signalled or marked
  // yet, so the caller can fetch the map and try again.
  if (mapKey != Memory.MapKey()) return EFI_INVALID_PARAMETER;
  // Signalled while BootServicesExited is still false; the flag changes afterwards.
  Events.SignalGroup(gEfiEventExitBootServicesGuid);
  BootServicesExited = true;
  Rec.Event("exit_boot_services", {{"image", HandleText(imageHandle)}});
  return EFI_SUCCESS;
}

Core::Core(Clock& clock, Recorder& rec) : Clock_(clock), Rec_(rec) {
  if (gCore) {
    fprintf(stderr, "velk-emu: a second Core while one exists\n");
    abort();
  }
  // CurrentCore() works from here on, but CoreState() has nothing to return until S_ is set on the
  // next line.
  gCore = this;
  S_.reset(new State(*this, clock, rec));
  State& s = *S_;
  // Kept separately so that the inline Tick and PollIdle in core.h need no definition of State.
  Events_ = &s.Events;
  rec.SetTimeSource(ClockNow, &clock);
  // The connector is built from the handle database, so the link back can only be made once both
  // exist.
  s.Handles.SetConnector(&s.Connector);
  HandleDatabase* db = &s.Handles;
  s.Events.OnClose = [db](EFI_EVENT event) { db->ForgetEvent(event); };
  // Ends the boot instead of waiting forever. EndBoot does not return, and it aborts when no
  // RunBoot is active.
  s.Events.OnIdle = [this]() {
    EndBoot(BootEnd{BootEndReason::Idle, EfiResetCold, "a wait with nothing that could ever end it"});
  };
  FillBootServices(s.Tables.Boot());
  SystemTables* tables = &s.Tables;
  s.Images.SystemTable = s.Tables.System();
  s.Images.BeforeStart = [tables]() { tables->UpdateCrcs(); };
  // The image must exist before it can be named as the platform's agent.
  s.PlatformImage = s.Images.CreatePlatformImage();
  s.Handles.SetPlatformAgent(s.PlatformImage);
  s.DevicePathText = MakeDevicePathToTextProtocol();
  s.Handles.Install(&s.PlatformServices, &gEfiDevicePathToTextProtocolGuid, EFI_NATIVE_INTERFACE,
                    &s.DevicePathText);
  s.PublishHobList();
  s.PublishFirmwareTables();
  // Comes last because the configuration tables published above change system table members that
  // the CRC covers.
  s.Tables.UpdateCrcs();
}

Core::~Core() {
  State& s = *S_;
  // Before the count, so that memory given back here is not reported as a leak.
  s.Images.ReleaseAll();
  size_t count = s.Memory.LivePoolAllocations();
  size_t bytes = s.Memory.LivePoolBytes();
  if (count != 0)
    fprintf(stderr, "velk-emu: %zu pool block(s), %zu byte(s) still allocated at the end of the boot (resident drivers included)\n", count, bytes);
  // Recorded even when the count is zero, and before the time source is removed, so it still
  // carries platform time.
  Rec_.Event("pool_leaks", {{"count", (uint64_t)count}, {"bytes", (uint64_t)bytes}});
  Rec_.SetTimeSource(nullptr, nullptr);
  S_.reset();
  gCore = nullptr;
}

EFI_SYSTEM_TABLE* Core::SystemTable() { return S_->Tables.System(); }
EFI_BOOT_SERVICES* Core::BootServices() { return S_->Tables.Boot(); }
EFI_RUNTIME_SERVICES* Core::RuntimeServices() { return S_->Tables.Runtime(); }
EFI_HANDLE Core::PlatformImageHandle() { return S_->PlatformImage; }

uint64_t Core::ScheduleHost(uint64_t atNs, std::function<void()> fn) {
  return S_->Events.ScheduleHost(atNs, std::move(fn));
}
void Core::CancelHost(uint64_t id) { S_->Events.CancelHost(id); }

void Core::RegisterSimulatedImage(const std::string& name, SimulatedEntry entry) {
  S_->Images.RegisterSimulated(name, std::move(entry));
}

BootEnd Core::RunBoot(const std::function<void()>& fn) {
  State& s = *S_;
  State::BootFrame frame;
  // The jump skips destructors, so the scratch position, image start depth and TPL are noted here
  // to be restored by hand.
  frame.ScratchMark = s.Scratch.Mark();
  frame.StartDepth = s.Images.StartDepth();
  frame.Tpl = s.Events.CurrentTpl();
  // Boots can nest; EndBoot returns to the last frame in the list.
  s.Boots.push_back(&frame);
  BootEnd end;
  // Zero on the first pass, one after EndBoot's jump. Locals must not be changed between the two,
  // since a changed one has no reliable value after the jump. When fn returns normally, end keeps
  // its default reason, Returned.
  if (setjmp(frame.Jump) == 0) {
    fn();
  } else {
    s.Scratch.ReleaseTo(frame.ScratchMark);
    s.Images.TruncateStarts(frame.StartDepth);
    s.Events.ResetAfterJump(frame.Tpl);
    end = std::move(s.Ending);
    // Cleared so that no detail of this boot is left for the next.
    s.Ending = BootEnd{};
  }
  // Needed on both paths: the frame lives on this stack and must not stay listed after the return.
  s.Boots.pop_back();
  Rec_.Event("boot_end", {{"reason", BootEndReasonName(end.Reason)},
                          {"reset_type", (unsigned)end.ResetType},
                          {"detail", end.Detail}});
  return end;
}

void Core::EndBoot(const BootEnd& end) { EndBoot(BootEnd(end)); }

void Core::EndBoot(BootEnd&& end) {
  State& s = *S_;
  // Without a frame there is nowhere to jump to, so the reason is printed and the process aborts.
  if (s.Boots.empty()) {
    fprintf(stderr, "velk-emu: the boot ended (%s: %s) outside RunBoot\n", BootEndReasonName(end.Reason),
            end.Detail.c_str());
    abort();
  }
  // Kept in the State because the frames between here and RunBoot are abandoned.
  s.Ending = std::move(end);
  longjmp(s.Boots.back()->Jump, 1);
}

size_t Core::LivePoolAllocations() const { return S_->Memory.LivePoolAllocations(); }
size_t Core::LivePoolBytes() const { return S_->Memory.LivePoolBytes(); }

void Core::SetBootMode(UINT32 bootMode) {
  S_->Hobs.SetBootMode(bootMode);
  // The published list is a built copy, so a change to Hobs shows only after it is built again,
  // possibly at another address.
  S_->PublishHobList();
}

UINT32 Core::BootMode() const { return S_->Hobs.BootMode(); }

EFI_STATUS Core::AddGuidHob(const EFI_GUID& name, const void* data, size_t size) {
  EFI_STATUS status = S_->Hobs.AddGuidHob(name, data, size);
  if (status == EFI_SUCCESS) S_->PublishHobList();
  return status;
}

void Core::UpdateTableCrcs() { S_->Tables.UpdateCrcs(); }
EFI_TPL Core::CurrentTpl() const { return S_->Events.CurrentTpl(); }
bool Core::BootServicesExited() const { return S_->BootServicesExited; }

void AbortWithoutCore() {
  fprintf(stderr, "velk-emu: a platform service was called with no Core\n");
  abort();
}

// Lets a caller ask first, where CurrentCore() would abort.
bool HaveCore() { return gCore != nullptr; }

}  // namespace emu
