/*
 * Publishes board facts and sensor readings as UEFI protocols: four on one shared handle, plus a
 * voltage reader per rail, each on its own handle. The protocol callbacks are static and reach the
 * instance through gProviders, which the constructor sets before publishing and the destructor
 * clears before withdrawing. Sensor reads look in Overrides_ first and then fall back to the fan
 * model or to constants. Command turns a text command into such a fixed reading, and RecordState
 * writes the present state to the recorder.
 */
#include "emu/board/board_info_providers.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "emu/board/cpu_model.h"

namespace emu {

namespace {

// While this is null, sensor and rail reads give 0, and record lookups give EFI_NOT_FOUND.
BoardInfoProviders* gProviders = nullptr;

// The order must match the interfaces arrays in the constructor and the destructor, which are
// paired with it by index.
const EFI_GUID* const kGuids[] = {&gPlatformInfoProtocolGuid, &gSensorProtocolGuid, &gProcessorNameProtocolGuid,
                                  &gDimmInfoProtocolGuid};

}  // namespace

// The position is the rail number: entry 2, the DRAM reader, is served by ReadRail<2> from
// ReaderMv_[2].
const EFI_GUID* const kVoltageReaderGuids[kVoltageReaderCount] = {
    &gVoltageReaderRailAGuid, &gVoltageReaderRailBGuid, &gVoltageReaderDramGuid,
    &gVoltageReaderDramTermGuid, &gVoltageReaderRailCGuid, &gVoltageReaderRailDGuid};

// The callback receives only an output pointer, so the rail number is built into the function, one
// instantiation per rail. Overrides_ is not consulted here, so the sensor command does not change
// these readings.
template <unsigned N>
EFI_STATUS EFIAPI BoardInfoProviders::ReadRail(UINT64* Millivolts) {
  if (Millivolts == nullptr) return EFI_INVALID_PARAMETER;
  *Millivolts = gProviders ? gProviders->ReaderMv_[N] : 0;
  return EFI_SUCCESS;
}

BoardInfoProviders::BoardInfoProviders(Core& core, FanHardware& fans) : Core_(core), Fans_(fans) {
  // The total is set by hand to match the four 8192 MB modules below; SetDimm changes only the
  // slot and leaves this figure alone.
  Info_ = {1, 1000000, 0, 3200, 32768};  // 100 MHz, DDR4-3200, 32 GB
  Sensor_ = {&ReadTemperature, &ReadVoltage, &ReadFan};
  Names_.GetRecord = &GetRecord;
  Dimms_.GetSlot = &GetSlot;
  // At most PROCESSOR_NAME_LENGTH - 1 characters are copied, so a longer brand string is cut
  // there.
  strncpy(NameRecord_.Name, CpuModel::kBrandString, PROCESSOR_NAME_LENGTH - 1);
  // Slots A2, B2, C2 and D2 hold a module; the others are empty.
  for (unsigned slot = 1; slot < DIMM_INFO_SLOTS; slot += 2) SetDimm(slot, DimmModule{u"VELK DDR4", 8192, 3200});
  gProviders = this;

  EFI_BOOT_SERVICES* bs = Core_.BootServices();
  VOID* interfaces[] = {&Info_, &Sensor_, &Names_, &Dimms_};
  InstallStatus_ = EFI_SUCCESS;
  // Passing the same Handle_ each time puts all four on one handle. The first error ends the loop,
  // stays in InstallStatus_ and also keeps the reader loop below from starting.
  for (size_t i = 0; i < 4 && !EFI_ERROR(InstallStatus_); ++i) {
    InstallStatus_ = bs->InstallProtocolInterface(&Handle_, GuidPtr(*kGuids[i]), EFI_NATIVE_INTERFACE, interfaces[i]);
  }
  const VOLTAGE_READER_READ reads[kVoltageReaderCount] = {&ReadRail<0>, &ReadRail<1>, &ReadRail<2>,
                                                          &ReadRail<3>, &ReadRail<4>, &ReadRail<5>};
  for (unsigned i = 0; i < kVoltageReaderCount && !EFI_ERROR(InstallStatus_); ++i) {
    Readers_[i].Read = reads[i];
    InstallStatus_ = bs->InstallProtocolInterface(&ReaderHandles_[i], GuidPtr(*kVoltageReaderGuids[i]),
                                                  EFI_NATIVE_INTERFACE, &Readers_[i]);
    // A null handle tells the destructor that this reader was never published.
    if (EFI_ERROR(InstallStatus_)) ReaderHandles_[i] = nullptr;
  }
}

// Lists become comma-separated text. An empty DIMM slot counts as 0, so the default modules start
// "0,8192,0,8192", and an override of id 7 to -5 appears as "7:-5".
void BoardInfoProviders::RecordState() const {
  std::string dimms, sensors, readers;
  for (unsigned slot = 0; slot < DIMM_INFO_SLOTS; ++slot) {
    if (!dimms.empty()) dimms += ",";
    dimms += Slots_[slot] ? std::to_string(Slots_[slot]->SizeMb) : "0";
  }
  for (const auto& o : Overrides_) sensors += (sensors.empty() ? "" : ",") + std::to_string(o.first) + ":" +
                                              std::to_string(o.second);
  for (unsigned i = 0; i < kVoltageReaderCount; ++i) readers += (i ? "," : "") + std::to_string(ReaderMv_[i]);
  Core_.GetRecorder().Event("board_info", {{"status", (uint64_t)InstallStatus_},
                                           {"processor", NameRecord_.Name},
                                           {"reference_clock", (uint64_t)Info_.ReferenceClock},
                                           {"memory_mhz", (uint64_t)Info_.MemoryFrequency},
                                           {"memory_mb", (uint64_t)Info_.TotalMemory},
                                           {"dimm_mb", dimms},
                                           {"fixed_sensors", sensors},
                                           {"voltage_readers_mv", readers}});
}

BoardInfoProviders::~BoardInfoProviders() {
  if (gProviders == this) gProviders = nullptr;
  EFI_BOOT_SERVICES* bs = Core_.BootServices();
  // The readers have their own handles, so they are withdrawn before the early return that
  // concerns only the shared one.
  for (unsigned i = 0; i < kVoltageReaderCount; ++i)
    if (ReaderHandles_[i] != nullptr)
      bs->UninstallProtocolInterface(ReaderHandles_[i], GuidPtr(*kVoltageReaderGuids[i]), &Readers_[i]);
  if (Handle_ == nullptr) return;
  VOID* interfaces[] = {&Info_, &Sensor_, &Names_, &Dimms_};
  for (size_t i = 0; i < 4; ++i) bs->UninstallProtocolInterface(Handle_, GuidPtr(*kGuids[i]), interfaces[i]);
}

// Expects the word sensor, an id and a value. Both numbers are checked before anything is set, so
// a false return leaves the readings unchanged.
bool BoardInfoProviders::Command(const std::vector<std::string>& args) {
  if (args.size() != 3 || args[0] != "sensor") return false;
  auto number = [](const std::string& word, long long low, long long high, long long* out) {
    // Twelve characters are enough for the longest valid inputs, 4294967295 and -2147483648. An
    // empty word is refused because strtoll would turn it into 0.
    if (word.empty() || word.size() > 12) return false;
    errno = 0;
    char* end = nullptr;
    const long long v = strtoll(word.c_str(), &end, 10);
    // errno was cleared first because strtoll sets it only on failure. The test on end refuses
    // trailing text such as "12x".
    if (errno != 0 || *end != 0 || v < low || v > high) return false;
    *out = v;
    return true;
  };
  long long id = 0, value = 0;
  if (!number(args[1], 0, 0xFFFFFFFFll, &id) || !number(args[2], INT32_MIN, INT32_MAX, &value)) return false;
  SetSensor(static_cast<uint32_t>(id), static_cast<int32_t>(value));
  Core_.GetRecorder().Event("sensor_set", {{"id", (uint64_t)id}, {"value", (int64_t)value}});
  return true;
}

// An empty optional removes the module; a slot number out of range is ignored.
void BoardInfoProviders::SetDimm(unsigned slot, std::optional<DimmModule> module) {
  if (slot < DIMM_INFO_SLOTS) Slots_[slot] = std::move(module);
}

// Fan ids 14 to 31 map to channels 904 to 921, 32 to 2625 and 33 to 2627. Other ids give 0.
uint32_t BoardInfoProviders::FanChannel(uint32_t fanId) {
  if (fanId < 14 || fanId > 33) return 0;
  if (fanId < 32) return 904 + (fanId - 14);
  return fanId == 32 ? 2625 : 2627;
}

// Temperatures, voltages and fans share one override map, so an override applies to whichever of
// them is asked for that id. Model values are scaled by ten: 45 is returned as 450.
int32_t BoardInfoProviders::Temperature(uint32_t id) const {
  auto it = Overrides_.find(id);
  if (it != Overrides_.end()) return it->second;
  const uint64_t now = Core_.GetClock().NowNs();
  if (id == SENSOR_ID_CPU_TEMPERATURE) return FanModel::Temperature(FanSensor::Cpu, now) * 10;
  if (id == SENSOR_ID_BOARD_TEMPERATURE) return FanModel::Temperature(FanSensor::System, now) * 10;
  return 0;
}

int32_t BoardInfoProviders::Voltage(uint32_t id) const {
  auto it = Overrides_.find(id);
  if (it != Overrides_.end()) return it->second;
  switch (id) {
    case SENSOR_ID_CPU_CORE_VOLTAGE: return 1250;
    case SENSOR_ID_3V3: return 3312;
    case SENSOR_ID_5V: return 5040;
    case SENSOR_ID_12V: return 12096;
    default: return 0;
  }
}

// Overrides are keyed by channel, not fan id. Otherwise the channel is found by converting each
// header's id: 905 matches the header with FanId 15, whose speed is computed for the present clock
// time.
int32_t BoardInfoProviders::Fan(uint32_t channel) const {
  auto it = Overrides_.find(channel);
  if (it != Overrides_.end()) return it->second;
  for (const FanHeader& h : FanHeaders()) {
    if (FanChannel(h.FanId) == channel) {
      return static_cast<int32_t>(Fans_.Model().Rpm(h, Core_.GetClock().NowNs()));
    }
  }
  return 0;
}

INT32 EFIAPI BoardInfoProviders::ReadTemperature(UINT32 Id) { return gProviders ? gProviders->Temperature(Id) : 0; }
INT32 EFIAPI BoardInfoProviders::ReadVoltage(UINT32 Id) { return gProviders ? gProviders->Voltage(Id) : 0; }
INT32 EFIAPI BoardInfoProviders::ReadFan(UINT32 Channel) { return gProviders ? gProviders->Fan(Channel) : 0; }

// There is one record, at index 0. The caller gets a pointer into the instance, not a copy, so it
// is valid only as long as the provider object lives.
EFI_STATUS EFIAPI BoardInfoProviders::GetRecord(PROCESSOR_NAME_PROTOCOL*, UINTN Index,
                                                PROCESSOR_NAME_RECORD** Record) {
  if (Record == nullptr) return EFI_INVALID_PARAMETER;
  if (gProviders == nullptr || Index != 0) return EFI_NOT_FOUND;
  *Record = &gProviders->NameRecord_;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI BoardInfoProviders::GetSlot(UINTN Slot, DIMM_INFO_RECORD* Record) {
  if (Record == nullptr) return EFI_INVALID_PARAMETER;
  // The range test must come before the slot is indexed. On failure the caller's record is left
  // untouched.
  if (gProviders == nullptr || Slot >= DIMM_INFO_SLOTS || !gProviders->Slots_[Slot]) return EFI_NOT_FOUND;
  const DimmModule& m = *gProviders->Slots_[Slot];
  memset(Record, 0, sizeof(*Record));
  // The count is in CHAR16 units and stops one short of the field, so the zero fill above supplies
  // the terminator. "VELK DDR4" is 9 units, or 18 bytes.
  const size_t n = m.Text.size() < DIMM_INFO_TEXT_LENGTH - 1 ? m.Text.size() : DIMM_INFO_TEXT_LENGTH - 1;
  memcpy(Record->ModuleText, m.Text.data(), n * sizeof(CHAR16));
  Record->SizeMb = m.SizeMb;
  Record->SpeedMhz = m.SpeedMhz;
  return EFI_SUCCESS;
}

}  // namespace emu
