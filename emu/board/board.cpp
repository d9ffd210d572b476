// The simulated motherboard: see board.h.
#include "emu/board/board.h"

#include <cstddef>
#include <cstdio>
#include <ctime>

namespace emu {
namespace {

// The one board whose status code service is published (the service has no
// This pointer to find its board by).
Board* gStatusCodeBoard = nullptr;

constexpr int64_t kVirtualRtcEpoch = 1735689600;  // 2025-01-01 00:00:00 UTC

bool IoWidth(uint8_t width) { return width == 1 || width == 2 || width == 4; }

// Any type other than EfiResetCold is worded as warm, while ResetType keeps the value as given.
// EfiResetWarm with "kbc" gives the detail "warm reset via kbc".
BootEnd ResetEnd(EFI_RESET_TYPE type, const char* via) {
  BootEnd end;
  end.Reason = BootEndReason::Reset;
  end.ResetType = type;
  end.Detail = std::string(type == EfiResetCold ? "cold" : "warm") + " reset via " + via;
  return end;
}

}  // namespace

Board::Board(Core& core, const BoardConfig& cfg)
    : Core_(core), Config_(cfg), Cmos_(cfg.CmosImage), Tsc_(core.GetClock(), cfg.TscHz) {
  RtcEpoch_ = cfg.RtcEpochSeconds;
  // An epoch of 0 means "choose one". With a real clock, the seconds already on the clock are
  // subtracted because the time source adds them back: host time 1000 at clock second 5 stores
  // 995, and a read at second 8 shows 1003.
  if (RtcEpoch_ == 0) {
    RtcEpoch_ = core.GetClock().Mode() == ClockMode::Real
                    ? (int64_t)time(nullptr) - (int64_t)(core.GetClock().NowNs() / 1000000000ULL)
                    : kVirtualRtcEpoch;
  }
  // The clock is read at each call, so RTC time advances with the core's clock. The lambda keeps
  // this, which holds because a Board cannot be copied or moved.
  Cmos_.SetTimeSource([this] {
    return RtcTimeFromUnix(RtcEpoch_ + (int64_t)(Core_.GetClock().NowNs() / 1000000000ULL));
  });
  // Pci_ is declared before Fabric_ in the class, so the fabric built on it here is also destroyed
  // before it.
  for (const PciDeviceSpec& d : DefaultBoardPciDevices()) Pci_.Add(d);
  Fabric_ = std::make_unique<DataFabric>(Pci_);
  RegisterBoardPorts();
  // The memory window and the legacy port pair both end in Pci_, so a register written one way is
  // seen by the other.
  RegisterMmio(kPciExpressBase, kPciExpressSize,
               [this](uint64_t off, uint8_t w) { return Pci_.ReadEcam(off, w); },
               [this](uint64_t off, uint8_t w, uint64_t v) { Pci_.WriteEcam(off, w, v); });
  // Publishing comes last, when ports, MMIO ranges and PCI devices are ready for callers that find
  // the protocols. A failure does not throw; it is left in InstallStatus_.
  Install();
}

// The destructor body runs before the members are destroyed, so the protocols are withdrawn while
// their storage still exists.
Board::~Board() { Uninstall(); }

// The sum is taken in 32 bits so that the last port stays usable: 0xFFFF with count 1 gives
// exactly 0x10000 and passes, count 2 is refused.
bool Board::RegisterIo(uint16_t port, uint32_t count, BusReadFn read, BusWriteFn write) {
  if (count == 0 || (uint32_t)port + count > 0x10000) return false;
  return Io_.Register(port, count, std::move(read), std::move(write));
}

bool Board::RegisterMmio(uint64_t base, uint64_t size, BusReadFn read, BusWriteFn write) {
  return Mmio_.Register(base, size, std::move(read), std::move(write));
}

void Board::RegisterBoardPorts() {
  RegisterIo(kPortKbcData, 1,
             [this](uint64_t, uint8_t) -> uint64_t {
               // A read consumes the oldest queued byte. With the queue empty the last byte is
               // repeated, so after 0x55 is read once, further reads still give 0x55 until
               // something new is queued.
               if (!KbcOutput_.empty()) {
                 KbcLastData_ = KbcOutput_.front();
                 KbcOutput_.pop_front();
               }
               return KbcLastData_;
             },
             [this](uint64_t, uint8_t, uint64_t v) {
               // A data write counts only right after command 0x60, which arms the flag; other
               // bytes are dropped. The flag is cleared either way, so one command accepts one
               // byte.
               if (KbcExpectCommandByte_) KbcCommandByte_ = (uint8_t)v;
               KbcExpectCommandByte_ = false;
             });
  // Reading the status leaves the queue alone: 0x14 when it is empty, 0x15 while a byte waits at
  // the data port.
  RegisterIo(kPortKbcStatus, 1,
             // Input buffer empty, self test passed, output full when data waits.
             [this](uint64_t, uint8_t) -> uint64_t { return 0x14u | (KbcOutput_.empty() ? 0u : 1u); },
             [this](uint64_t, uint8_t, uint64_t v) { KbcCommand((uint8_t)v); });
  RegisterIo(kPortCmosIndex, 1, [this](uint64_t, uint8_t) -> uint64_t { return Cmos_.ReadIndex(); },
             [this](uint64_t, uint8_t, uint64_t v) { Cmos_.WriteIndex((uint8_t)v); });
  RegisterIo(kPortCmosData, 1, [this](uint64_t, uint8_t) -> uint64_t { return Cmos_.ReadData(); },
             [this](uint64_t, uint8_t, uint64_t v) { Cmos_.WriteData((uint8_t)v); });
  RegisterIo(kPortPostCode, 1, [this](uint64_t, uint8_t) -> uint64_t { return LastPostCode_; },
             [this](uint64_t, uint8_t, uint64_t v) {
               // The port reads back the latest code, while PostCodes_ keeps the full sequence,
               // repeats included.
               LastPostCode_ = (uint32_t)v;
               PostCodes_.push_back((uint32_t)v);
               Core_.GetRecorder().Event("post_code", {{"code", (uint64_t)v}});
             });
  RegisterIo(kPortDelay, 1, [](uint64_t, uint8_t) -> uint64_t { return 0xFF; }, nullptr);
  // Only one port is claimed although the register is four bytes wide, because 0xCF9 inside it
  // belongs to reset control and overlapping ranges are refused. Narrower accesses do not reach
  // the address register.
  RegisterIo(kPortPciConfigAddress, 1,
             [this](uint64_t, uint8_t w) -> uint64_t { return w == 4 ? PciConfigAddress_ : AllOnes(w); },
             [this](uint64_t, uint8_t w, uint64_t v) {
               // The mask keeps the enable bit, bus, device, function and a dword-aligned
               // register: 0x8000F8A3 is stored as 0x8000F8A0. The low two bits come from the data
               // port offset instead.
               if (w == 4) PciConfigAddress_ = (uint32_t)v & 0x80FFFFFCu;
             });
  RegisterIo(kPortResetControl, 1, [this](uint64_t, uint8_t) -> uint64_t { return ResetControl_; },
             [this](uint64_t, uint8_t, uint64_t v) { ResetControlWrite((uint8_t)v); });
  RegisterIo(kPortPciConfigData, 4,
             [this](uint64_t off, uint8_t w) -> uint64_t {
               // The offset picks the byte inside the selected dword. With address 0x80000000, a
               // 2-byte read at port 0xCFE has offset 2 and so fetches the device ID of 00:00.0.
               return Pci_.ReadLegacy(PciConfigAddress_, (uint8_t)off, w);
             },
             [this](uint64_t off, uint8_t w, uint64_t v) {
               Pci_.WriteLegacy(PciConfigAddress_, (uint8_t)off, w, (uint32_t)v);
             });
}

// Answers are not returned here but queued in KbcOutput_, behind bytes already waiting there, and
// show up as the output-full bit in the status port. Unlisted commands are ignored.
void Board::KbcCommand(uint8_t cmd) {
  switch (cmd) {
    case 0x20: KbcOutput_.push_back(KbcCommandByte_); break;  // read command byte
    case 0x60: KbcExpectCommandByte_ = true; break;           // write command byte
    case 0xAA: KbcOutput_.push_back(0x55); break;             // self test passed
    // Reset does not return, so no break is needed before the default label.
    case 0xFE: Reset(EfiResetWarm, "kbc");                    // pulse the reset line
    default: break;
  }
}

// Bit 2 going from 0 to 1 starts the reset; bit 3 makes it a full (cold)
// reset, otherwise the processor is reset warm. Bit 1 only prepares.
void Board::ResetControlWrite(uint8_t value) {
  // The old value must be saved before the store, since the reset depends on the bit's change and
  // not on its level. Writing 0x02 and then 0x06 resets warm; 0x02 and then 0x0E resets cold.
  uint8_t previous = ResetControl_;
  ResetControl_ = value;
  Core_.GetRecorder().Event("io_write", {{"port", (unsigned)kPortResetControl}, {"value", (unsigned)value}});
  if ((value & 0x04) && !(previous & 0x04)) {
    // This has to happen before Reset, which never comes back. 0x0E is left as 0x0A, so the next
    // write with bit 2 set is a rising edge again.
    ResetControl_ = value & ~0x04;  // the trigger bit self-clears
    Reset((value & 0x08) ? EfiResetCold : EfiResetWarm, "port_cf9");
  }
}

// EndBoot leaves by longjmp, skipping this frame's destructors: nothing
// owning memory may be alive here when it is called (the moved-from end
// owns none).
void Board::Reset(EFI_RESET_TYPE type, const char* via) {
  // The event is recorded first because nothing after EndBoot runs. Its temporary strings are gone
  // by the end of this statement, as the longjmp requires.
  Core_.GetRecorder().Event("reset", {{"type", type == EfiResetCold ? "cold" : "warm"}, {"via", via}});
  BootEnd end = ResetEnd(type, via);
  Core_.EndBoot(std::move(end));
}

// Ports take 1, 2 or 4 bytes; any other width, 8 included, reads as 64 one bits without reaching a
// device.
uint64_t Board::IoRead(uint16_t port, uint8_t width) {
  if (!IoWidth(width)) return ~0ULL;
  return Io_.Read(port, width);
}

void Board::IoWrite(uint16_t port, uint8_t width, uint64_t value) {
  if (!IoWidth(width)) return;
  Io_.Write(port, width, value);
}

uint64_t Board::MmioRead(uint64_t address, uint8_t width) {
  if (!ValidWidth(width)) return ~0ULL;
  return Mmio_.Read(address, width);
}

// A refused width drops the write silently; nothing is reported to the caller or the recorder.
void Board::MmioWrite(uint64_t address, uint8_t width, uint64_t value) {
  if (!ValidWidth(width)) return;
  Mmio_.Write(address, width, value);
}

// Only the first letter of op decides the direction, so op must not be empty and writes must start
// with 'w'. Reading one unknown index twice and then writing it records two events.
void Board::NoteUnknownMsr(uint32_t index, const char* op) {
  bool isWrite = op[0] == 'w';
  if (!UnknownMsrsSeen_.insert({index, isWrite}).second) return;  // once per MSR and direction
  Core_.GetRecorder().Event("msr_unknown", {{"index", (unsigned)index}, {"op", op}});
}

uint64_t Board::ReadMsr(uint32_t index) {
  switch (index) {
    // All three indexes read the same counter, so MPERF and APERF advance equally and their deltas
    // over one interval have a ratio of 1.
    case kMsrTsc:
    case kMsrMperf:
    case kMsrAperf:
      return Tsc_.Read();
    default:
      break;
  }
  bool known = false;
  // An unknown index is only noted; the caller still gets whatever value the processor model
  // returned.
  uint64_t v = Cpu_.ReadMsr(index, &known);
  if (!known) NoteUnknownMsr(index, "read");
  return v;
}

void Board::WriteMsr(uint32_t index, uint64_t value) {
  // The write goes to the counter that ReadTsc also uses, so the protocol's ReadTsc follows a
  // value set through the MSR.
  if (index == kMsrTsc) {
    Tsc_.Write(value);
    return;
  }
  if (!Cpu_.WriteMsr(index, value)) NoteUnknownMsr(index, "write");
}

void Board::ReportStatusCode(EFI_STATUS_CODE_TYPE type, EFI_STATUS_CODE_VALUE value, uint32_t instance,
                             const EFI_GUID* callerId, const EFI_STATUS_CODE_DATA* data) {
  StatusCodeReport r = DecodeStatusCode(type, value, instance, callerId, data);
  // The decoder is given no clock, so the time is stamped here, before the report is printed and
  // stored.
  r.TimeNs = Core_.GetClock().NowNs();
  std::string caller = r.HasCaller ? GuidToString(r.Caller) : "";
  std::string dataType = r.HasData ? GuidToString(r.DataType) : "";
  Core_.GetRecorder().Event("status_code", {{"type", (unsigned)type},
                                            {"kind", StatusCodeTypeName(type)},
                                            {"value", (unsigned)value},
                                            {"instance", (unsigned)instance},
                                            {"caller", caller},
                                            {"data_type", dataType},
                                            {"text", r.Text}});
  if (Config_.LogStatusCodes) fprintf(stderr, "%s\n", FormatStatusCode(r).c_str());
  // The move must stay last: the recorder event and the stderr line above still read r.
  Reports_.push_back(std::move(r));
}

// ---- Protocol entry points ---------------------------------------------------

Board* Board::FromHw(VELK_HARDWARE_ACCESS_PROTOCOL* p) {
  if (!p) return nullptr;
  // Steps back from the Protocol member to the HwInstance around it. This works only for the
  // address of the board's own Hw_.Protocol; a caller's copy of the structure has no Owner behind
  // it.
  return reinterpret_cast<HwInstance*>(reinterpret_cast<char*>(p) - offsetof(HwInstance, Protocol))->Owner;
}

// As in the other entry points, the tick comes before This is checked, so a call with a null This
// also advances the core. It then reads as all ones.
UINT64 EFIAPI Board::HwIoRead(VELK_HARDWARE_ACCESS_PROTOCOL* This, UINT16 Port, UINT8 Width) {
  CurrentCore().Tick();
  Board* b = FromHw(This);
  return b ? b->IoRead(Port, Width) : ~0ULL;
}

VOID EFIAPI Board::HwIoWrite(VELK_HARDWARE_ACCESS_PROTOCOL* This, UINT16 Port, UINT8 Width, UINT64 Value) {
  CurrentCore().Tick();
  if (Board* b = FromHw(This)) b->IoWrite(Port, Width, Value);
}

UINT64 EFIAPI Board::HwMmioRead(VELK_HARDWARE_ACCESS_PROTOCOL* This, UINT64 Address, UINT8 Width) {
  CurrentCore().Tick();
  Board* b = FromHw(This);
  return b ? b->MmioRead(Address, Width) : ~0ULL;
}

VOID EFIAPI Board::HwMmioWrite(VELK_HARDWARE_ACCESS_PROTOCOL* This, UINT64 Address, UINT8 Width, UINT64 Value) {
  CurrentCore().Tick();
  if (Board* b = FromHw(This)) b->MmioWrite(Address, Width, Value);
}

// Without a board this gives 0, unlike the port and MMIO reads, which give all ones.
UINT64 EFIAPI Board::HwReadMsr(VELK_HARDWARE_ACCESS_PROTOCOL* This, UINT32 Index) {
  CurrentCore().Tick();
  Board* b = FromHw(This);
  return b ? b->ReadMsr(Index) : 0;
}

VOID EFIAPI Board::HwWriteMsr(VELK_HARDWARE_ACCESS_PROTOCOL* This, UINT32 Index, UINT64 Value) {
  CurrentCore().Tick();
  if (Board* b = FromHw(This)) b->WriteMsr(Index, Value);
}

// Each output pointer may be null and is then skipped. A null This stores zeros in the others.
VOID EFIAPI Board::HwCpuid(VELK_HARDWARE_ACCESS_PROTOCOL* This, UINT32 Leaf, UINT32 SubLeaf, UINT32* Eax,
                           UINT32* Ebx, UINT32* Ecx, UINT32* Edx) {
  CurrentCore().Tick();
  Board* b = FromHw(This);
  CpuidResult r = b ? b->Cpuid(Leaf, SubLeaf) : CpuidResult{};
  if (Eax) *Eax = r.Eax;
  if (Ebx) *Ebx = r.Ebx;
  if (Ecx) *Ecx = r.Ecx;
  if (Edx) *Edx = r.Edx;
}

UINT64 EFIAPI Board::HwReadTsc(VELK_HARDWARE_ACCESS_PROTOCOL* This) {
  CurrentCore().Tick();
  Board* b = FromHw(This);
  return b ? b->ReadTsc() : 0;
}

// Returns EFI_DEVICE_ERROR once the board holding gStatusCodeBoard is gone; otherwise it reports
// success whatever the code.
EFI_STATUS EFIAPI Board::ScReportStatusCode(EFI_STATUS_CODE_TYPE Type, EFI_STATUS_CODE_VALUE Value,
                                            UINT32 Instance, CONST EFI_GUID* CallerId,
                                            EFI_STATUS_CODE_DATA* Data) {
  CurrentCore().Tick();
  if (!gStatusCodeBoard) return EFI_DEVICE_ERROR;
  gStatusCodeBoard->ReportStatusCode(Type, Value, Instance, CallerId, Data);
  return EFI_SUCCESS;
}

void Board::Install() {
  // The owner and the function pointers are filled in before publishing, because FromHw depends on
  // Owner from the first call on.
  Hw_.Owner = this;
  Hw_.Protocol.Revision = kHardwareAccessRevision;
  Hw_.Protocol.IoRead = HwIoRead;
  Hw_.Protocol.IoWrite = HwIoWrite;
  Hw_.Protocol.MmioRead = HwMmioRead;
  Hw_.Protocol.MmioWrite = HwMmioWrite;
  Hw_.Protocol.ReadMsr = HwReadMsr;
  Hw_.Protocol.WriteMsr = HwWriteMsr;
  Hw_.Protocol.Cpuid = HwCpuid;
  Hw_.Protocol.ReadTsc = HwReadTsc;
  StatusCode_.ReportStatusCode = ScReportStatusCode;
  // The newest board takes over the status codes, and does so even if publishing fails below.
  gStatusCodeBoard = this;

  EFI_BOOT_SERVICES* bs = Core_.BootServices();
  // A null handle makes the first install create one; the later installs add their protocols to
  // that same handle.
  EFI_HANDLE handle = nullptr;
  EFI_STATUS s = bs->InstallProtocolInterface(&handle, GuidPtr(gVelkHardwareAccessProtocolGuid),
                                              EFI_NATIVE_INTERFACE, &Hw_.Protocol);
  if (!EFI_ERROR(s)) {
    s = bs->InstallProtocolInterface(&handle, GuidPtr(gEfiStatusCodeRuntimeProtocolGuid), EFI_NATIVE_INTERFACE,
                                     &StatusCode_);
    // Each failure takes back what was already installed, so either all three protocols are
    // published or none is.
    if (EFI_ERROR(s)) {
      bs->UninstallProtocolInterface(handle, GuidPtr(gVelkHardwareAccessProtocolGuid), &Hw_.Protocol);
      handle = nullptr;
    }
  }
  if (!EFI_ERROR(s)) {
    s = bs->InstallProtocolInterface(&handle, GuidPtr(gPlatformRegisterProtocolGuid), EFI_NATIVE_INTERFACE,
                                     Registers_.Protocol());
    if (EFI_ERROR(s)) {
      bs->UninstallProtocolInterface(handle, GuidPtr(gEfiStatusCodeRuntimeProtocolGuid), &StatusCode_);
      bs->UninstallProtocolInterface(handle, GuidPtr(gVelkHardwareAccessProtocolGuid), &Hw_.Protocol);
      handle = nullptr;
    }
  }
  InstallStatus_ = s;
  // Handle_ is non-null only when all three installs succeeded, and Uninstall relies on that.
  Handle_ = EFI_ERROR(s) ? nullptr : handle;
  if (EFI_ERROR(s)) fprintf(stderr, "board: cannot publish the hardware access protocols (0x%lx)\n", (unsigned long)s);
}

void Board::Uninstall() {
  // A later board may have replaced this one, so the pointer is cleared only if it is still ours.
  // It comes before the handle check because Install sets it even when publishing fails.
  if (gStatusCodeBoard == this) gStatusCodeBoard = nullptr;
  if (!Handle_) return;
  EFI_BOOT_SERVICES* bs = Core_.BootServices();
  // UEFI matches an interface by its pointer, so these must be the same addresses that Install
  // passed.
  bs->UninstallProtocolInterface(Handle_, GuidPtr(gPlatformRegisterProtocolGuid), Registers_.Protocol());
  bs->UninstallProtocolInterface(Handle_, GuidPtr(gEfiStatusCodeRuntimeProtocolGuid), &StatusCode_);
  bs->UninstallProtocolInterface(Handle_, GuidPtr(gVelkHardwareAccessProtocolGuid), &Hw_.Protocol);
  Handle_ = nullptr;
}

}  // namespace emu
