// The runtime services and their EFIAPI entry points: see runtime.h.
#include "emu/runtime/runtime.h"

#include <cstring>

#include "emu/runtime/atomic_file.h"
#include "emu/runtime/variable_seed.h"

namespace emu {

namespace {

// The constructor opens the variable store and the clock, then points the Core's runtime table at
// the Rt functions below. Those entry points take no context argument, so they find the Runtime
// through this pointer and the Core through CurrentCore(). They tick the platform first and then
// hand the call to the store or the clock, or answer EFI_UNSUPPORTED. SetVariable and ResetSystem
// also write records, and ResetSystem ends the boot. The destructor restores the saved table and
// clears the pointer.
Runtime* gRuntime = nullptr;

constexpr size_t kMaxSeedFileBytes = 4 * 1024 * 1024;
// Counted in CHAR16 units, so at most 2048 bytes of reset text are copied.
constexpr size_t kMaxResetDataChars = 1024;

// Meaningful only after a successful Open; the constructor writes "failed" itself otherwise.
const char* OutcomeName(VariableStore::OpenOutcome o) {
  switch (o) {
    case VariableStore::OpenOutcome::Loaded: return "loaded";
    case VariableStore::OpenOutcome::Created: return "created";
    case VariableStore::OpenOutcome::Recovered: return "recovered";
  }
  return "?";
}

// Seed errors use this text. A status missing from the table is printed in hex, which with its
// prefix takes at most 25 characters and fits the buffer.
std::string StatusText(EFI_STATUS s) {
  struct Name {
    EFI_STATUS S;
    const char* N;
  };
  static const Name kNames[] = {
      {EFI_INVALID_PARAMETER, "EFI_INVALID_PARAMETER"}, {EFI_UNSUPPORTED, "EFI_UNSUPPORTED"},
      {EFI_NOT_FOUND, "EFI_NOT_FOUND"},                 {EFI_OUT_OF_RESOURCES, "EFI_OUT_OF_RESOURCES"},
      {EFI_SECURITY_VIOLATION, "EFI_SECURITY_VIOLATION"}, {EFI_DEVICE_ERROR, "EFI_DEVICE_ERROR"},
  };
  for (const Name& n : kNames)
    if (n.S == s) return n.N;
  char buf[32];
  snprintf(buf, sizeof buf, "status 0x%llx", (unsigned long long)s);
  return buf;
}

// Returns null for a value outside the four types. The caller can pass any number, and
// RtResetSystem uses the null to detect that.
const char* ResetTypeName(EFI_RESET_TYPE t) {
  switch (t) {
    case EfiResetCold: return "cold";
    case EfiResetWarm: return "warm";
    case EfiResetShutdown: return "shutdown";
    case EfiResetPlatformSpecific: return "platform";
  }
  return nullptr;
}

// Valid only while a Runtime exists: the pointer is set at the end of the constructor and cleared
// in the destructor.
Runtime& Rt() { return *gRuntime; }

// ---- Time ----

EFI_STATUS EFIAPI RtGetTime(EFI_TIME* time, EFI_TIME_CAPABILITIES* capabilities) {
  // The tick comes before the read, so the time returned already includes the step charged for
  // this call.
  CurrentCore().Tick();
  return Rt().Rtc().GetTime(time, capabilities);
}

EFI_STATUS EFIAPI RtSetTime(EFI_TIME* time) {
  CurrentCore().Tick();
  return Rt().Rtc().SetTime(time);
}

EFI_STATUS EFIAPI RtGetWakeupTime(BOOLEAN* enabled, BOOLEAN* pending, EFI_TIME* time) {
  CurrentCore().Tick();
  return Rt().Rtc().GetWakeupTime(enabled, pending, time);
}

EFI_STATUS EFIAPI RtSetWakeupTime(BOOLEAN enable, EFI_TIME* time) {
  CurrentCore().Tick();
  return Rt().Rtc().SetWakeupTime(enable, time);
}

// ---- Virtual memory: the platform never leaves boot services ----

EFI_STATUS EFIAPI RtSetVirtualAddressMap(UINTN memoryMapSize, UINTN descriptorSize, UINT32 descriptorVersion,
                                         EFI_MEMORY_DESCRIPTOR* virtualMap) {
  // An unsupported service still costs platform time. Its arguments are not looked at, so null or
  // zero gets the same answer.
  CurrentCore().Tick();
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI RtConvertPointer(UINTN debugDisposition, VOID** address) {
  CurrentCore().Tick();
  return EFI_UNSUPPORTED;
}

// ---- Variables ----

EFI_STATUS EFIAPI RtGetVariable(CHAR16* name, EFI_GUID* guid, UINT32* attributes, UINTN* dataSize, VOID* data) {
  CurrentCore().Tick();
  return Rt().Store().GetVariable(name, guid, attributes, dataSize, data);
}

EFI_STATUS EFIAPI RtGetNextVariableName(UINTN* nameSize, CHAR16* name, EFI_GUID* guid) {
  CurrentCore().Tick();
  return Rt().Store().GetNextVariableName(nameSize, name, guid);
}

// The record is built from what the store holds after the call, not from the request. Appending 2
// bytes to a 3-byte variable therefore records size 5.
EFI_STATUS EFIAPI RtSetVariable(CHAR16* name, EFI_GUID* guid, UINT32 attributes, UINTN dataSize, VOID* data) {
  Core& core = CurrentCore();
  core.Tick();
  VariableStore& store = Rt().Store();
  EFI_STATUS s = store.SetVariable(name, guid, attributes, dataSize, data);
  Recorder& rec = core.GetRecorder();
  // The write error gets its own record, and the next line still returns the status to the caller.
  if (s == EFI_DEVICE_ERROR) rec.Event("nvram_write_error", {{"error", store.LastWriteError()}});
  if (s != EFI_SUCCESS) return s;
  // Without this exit, an empty append would be recorded as a set, or as a deletion if the
  // variable does not exist.
  if ((attributes & EFI_VARIABLE_APPEND_WRITE) && dataSize == 0) return s;  // changes nothing
  std::u16string wide(name);
  std::string utf8 = Utf16ToUtf8(wide.c_str());
  UINT32 stored = 0;
  std::vector<uint8_t> value;
  // Success covers both storing and deleting, so looking the variable up again tells which one
  // happened.
  if (store.Find(wide, *guid, &stored, &value)) {
    rec.Event("variable_set", {{"name", utf8}, {"guid", GuidToString(*guid)}, {"attributes", stored},
                               {"size", (uint64_t)value.size()}});
  } else {
    rec.Event("variable_deleted", {{"name", utf8}, {"guid", GuidToString(*guid)}});
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI RtQueryVariableInfo(UINT32 attributes, UINT64* maximumStorageSize, UINT64* remainingStorageSize,
                                      UINT64* maximumVariableSize) {
  CurrentCore().Tick();
  return Rt().Store().QueryVariableInfo(attributes, maximumStorageSize, remainingStorageSize, maximumVariableSize);
}

// ---- Miscellaneous ----

EFI_STATUS EFIAPI RtGetNextHighMonotonicCount(UINT32* highCount) {
  CurrentCore().Tick();
  return Rt().Rtc().GetNextHighMonotonicCount(highCount);
}

// The text at the front of ResetData, and for a platform-specific reset
// the GUID after it, read within dataSize.
void DescribeResetData(UINTN dataSize, const VOID* data, std::string* text, std::string* guid) {
  // Both outputs keep the caller's empty strings when there is not even one whole character.
  if (!data || dataSize < sizeof(CHAR16)) return;
  size_t chars = dataSize / sizeof(CHAR16);
  if (chars > kMaxResetDataChars) chars = kMaxResetDataChars;
  std::u16string s(chars, u'\0');
  // Copying into a local string avoids relying on the data being aligned or terminated.
  memcpy(&s[0], data, chars * sizeof(CHAR16));
  size_t len = s.find(u'\0');
  if (len == std::u16string::npos) len = chars;
  *text = Utf16ToUtf8(s.c_str(), len);
  // For "fwupd" len is 5, so the GUID starts at byte (5 + 1) * 2 = 12 and the data must hold at
  // least 12 + 16 = 28 bytes.
  size_t guidAt = (len + 1) * sizeof(CHAR16);
  // len < chars means a terminator was really found. Text that fills the whole copied range has no
  // known end, so no GUID is looked for.
  if (len < chars && dataSize >= guidAt + sizeof(EFI_GUID)) {
    EFI_GUID g;
    // The offset is only known to be even, so the GUID is copied out and not read through a cast
    // pointer.
    memcpy(&g, static_cast<const uint8_t*>(data) + guidAt, sizeof g);
    *guid = GuidToString(g);
  }
}

// Where ResetSystem leaves the end of the boot: nothing that owns memory
// may be alive in its frame when EndBoot leaves it.
BootEnd gResetEnd;

VOID EFIAPI RtResetSystem(EFI_RESET_TYPE resetType, EFI_STATUS resetStatus, UINTN dataSize, VOID* resetData) {
  Core& core = CurrentCore();
  core.Tick();
  {
    const char* name = ResetTypeName(resetType);
    // end and the strings live in this inner block, so they are destroyed before EndBoot is called
    // below.
    BootEnd end;
    end.Reason = BootEndReason::Reset;
    end.ResetType = name ? resetType : EfiResetCold;  // an unknown type resets cold
    // This must follow the choice of ResetType, which needs the null to recognize an unknown type.
    if (!name) name = "cold";
    std::string text, guid;
    DescribeResetData(dataSize, resetData, &text, &guid);
    // The raw number is recorded beside the name, so an unknown type 7 shows as "cold" with
    // reset_type_value 7.
    core.GetRecorder().Event("reset", {{"type", name}, {"status", (uint64_t)resetStatus}, {"data", text},
                                       {"guid", guid}, {"reset_type_value", (unsigned)resetType}});
    // This has to come before EndBoot, since control does not come back here afterwards.
    Rt().PrepareForReset();
    // Gives "platform: fwupd" with text and just "cold" without.
    end.Detail = text.empty() ? std::string(name) : std::string(name) + ": " + text;
    gResetEnd = std::move(end);
  }
  core.EndBoot(std::move(gResetEnd));
}

// ---- Capsules: not supported ----

EFI_STATUS EFIAPI RtUpdateCapsule(EFI_CAPSULE_HEADER** capsules, UINTN count, EFI_PHYSICAL_ADDRESS scatterGather) {
  CurrentCore().Tick();
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI RtQueryCapsuleCapabilities(EFI_CAPSULE_HEADER** capsules, UINTN count, UINT64* maximumSize,
                                             EFI_RESET_TYPE* resetType) {
  CurrentCore().Tick();
  return EFI_UNSUPPORTED;
}

}  // namespace

Runtime::Runtime(Core& core, const std::string& nvramPath, size_t storeSize,
                 RealTimeClock::HostTimeSource hostTime)
    : Core_(core), Store_(storeSize) {
  Recorder& rec = core.GetRecorder();
  if (nvramPath.empty()) {
    // Variables in memory start empty each time, so a seed is applied on every such run.
    FirstPowerOn_ = true;
    rec.Event("nvram", {{"path", ""}, {"outcome", "memory"}, {"variables", 0}});
  } else {
    EFI_STATUS s = Store_.Open(nvramPath, &NvramReport_);
    // A failed open does not count as a first power-on, so SeedFromFile then skips the seed.
    FirstPowerOn_ = s == EFI_SUCCESS && NvramReport_.Outcome != VariableStore::OpenOutcome::Loaded;
    rec.Event("nvram", {{"path", nvramPath},
                        {"outcome", s == EFI_SUCCESS ? OutcomeName(NvramReport_.Outcome) : "failed"},
                        {"variables", (uint64_t)NvramReport_.Variables},
                        {"error", NvramReport_.Error},
                        {"kept_as", NvramReport_.KeptAs}});
  }
  // "nvram.fd" gives "nvram.fd.rtc". An empty path must stay empty, or the clock would get a file
  // named just ".rtc".
  Rtc_ = std::make_unique<RealTimeClock>(core.GetClock(), nvramPath.empty() ? "" : nvramPath + ".rtc",
                                         std::move(hostTime));
  if (!Rtc_->LoadError().empty()) rec.Event("rtc_state_error", {{"error", Rtc_->LoadError()}});

  EFI_RUNTIME_SERVICES* rs = core.RuntimeServices();
  // Saved before the first change to the table, because the destructor copies it back whole.
  Previous_ = *rs;
  // A header that is already filled in keeps its signature and revision.
  if (rs->Hdr.Signature == 0) {
    rs->Hdr.Signature = EFI_RUNTIME_SERVICES_SIGNATURE;
    rs->Hdr.Revision = EFI_SPECIFICATION_VERSION;
  }
  rs->Hdr.HeaderSize = sizeof(EFI_RUNTIME_SERVICES);
  rs->GetTime = RtGetTime;
  rs->SetTime = RtSetTime;
  rs->GetWakeupTime = RtGetWakeupTime;
  rs->SetWakeupTime = RtSetWakeupTime;
  rs->SetVirtualAddressMap = RtSetVirtualAddressMap;
  rs->ConvertPointer = RtConvertPointer;
  rs->GetVariable = RtGetVariable;
  rs->GetNextVariableName = RtGetNextVariableName;
  rs->SetVariable = RtSetVariable;
  rs->GetNextHighMonotonicCount = RtGetNextHighMonotonicCount;
  rs->ResetSystem = RtResetSystem;
  rs->UpdateCapsule = RtUpdateCapsule;
  rs->QueryCapsuleCapabilities = RtQueryCapsuleCapabilities;
  rs->QueryVariableInfo = RtQueryVariableInfo;
  // The CRC covers the header and the pointers, so it is computed after the last of them is
  // written. A service added later must be assigned above this line.
  core.UpdateTableCrcs();
  gRuntime = this;
}

Runtime::~Runtime() {
  // Core_ is a reference, so the Core has to outlive this object.
  EFI_RUNTIME_SERVICES* rs = Core_.RuntimeServices();
  *rs = Previous_;
  Core_.UpdateTableCrcs();
  if (gRuntime == this) gRuntime = nullptr;
}

// The Runtime stays usable after this, so one object can serve several boots.
void Runtime::PrepareForReset() {
  Store_.DropVolatile();
  Rtc_->PowerCycle();
}

// Works in three stages: read and parse, try on a copy, then apply to the real store. Errors from
// the first two stages are gathered together, so one call can report several bad lines.
bool Runtime::SeedFromFile(const std::string& path) {
  SeedErrors_.clear();
  Recorder& rec = Core_.GetRecorder();
  if (!FirstPowerOn_) {
    // The return value is true here as well as after a seed that worked; "applied" false in the
    // record tells them apart.
    rec.Event("nvram_seed", {{"path", path}, {"applied", false}, {"variables", 0}});
    return true;
  }
  std::vector<uint8_t> bytes;
  std::string error;
  std::vector<SeedVariable> vars;
  if (ReadWholeFile(path, kMaxSeedFileBytes, &bytes, &error) != FileReadResult::Ok) {
    SeedErrors_.push_back(error);
  } else {
    ParseVariableSeed(std::string(bytes.begin(), bytes.end()), &vars, &SeedErrors_);
  }
  // A trial on a copy first, so a refused variable leaves the NVRAM as it was.
  VariableStore trial = Store_.MemoryCopy();
  // The order of the file is kept, so each variable is judged with the earlier ones already in
  // place, as it will be in the real store.
  for (const SeedVariable& v : vars) {
    EFI_STATUS s = trial.SetVariable(v.Name.c_str(), &v.Guid, v.Attributes, v.Data.size(), v.Data.data());
    if (s != EFI_SUCCESS)
      SeedErrors_.push_back("line " + std::to_string(v.Line) + ": " + Utf16ToUtf8(v.Name.c_str()) + " refused: " +
                            StatusText(s));
  }
  if (SeedErrors_.empty()) {
    Store_.HoldWrites();
    // The results are not checked because the same calls, in the same order, have just succeeded
    // on a copy of this store.
    for (const SeedVariable& v : vars)
      Store_.SetVariable(v.Name.c_str(), &v.Guid, v.Attributes, v.Data.size(), v.Data.data());
    // A failure to save counts as a seed error too, so the call then returns false.
    if (Store_.ReleaseWrites() != EFI_SUCCESS) SeedErrors_.push_back(Store_.LastWriteError());
  }
  for (const std::string& e : SeedErrors_) rec.Event("nvram_seed_error", {{"path", path}, {"error", e}});
  bool ok = SeedErrors_.empty();
  rec.Event("nvram_seed", {{"path", path}, {"applied", ok}, {"variables", (uint64_t)(ok ? vars.size() : 0)}});
  return ok;
}

}  // namespace emu
