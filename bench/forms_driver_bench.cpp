// Forms benchmarks of the driver code: the engine's formset loader over the
// reference board's formsets, parsed from scratch and taken from the
// pre-parsed pages of the setup database, and over a generated formset of
// 5,000 numeric questions with defaults.
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_ratios.h"
#include "emu/forms/form_drivers.h"
#include "emu/hii/hii_test_util.h"
#include "emu/testing/driver_test_platform.h"
#include "engine/core/pool_memory.h"
#include "engine/forms/formset_loader.h"
#include "engine/forms/setup_database.h"
#include "engine/forms/setup_pages.h"
#include "engine/forms/variable_cache.h"
#include "uefi/hii/hii_package.h"
#include "uefi/hii/ifr.h"
#include "uefi/protocol/hii_database.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace ht = emu::hii::test;

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses keep this from being read as a function declaration. A file that cannot
  // be opened gives an empty vector, which LoadDatabase turns down.
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string BuildPath(const char* relative) { return std::string(VELK_BINARY_DIR) + "/" + relative; }

// A platform with a setup database loaded; the engine's tables are freed at
// the end.
class FormsBench {
 public:
  FormsBench() : Platform(std::make_unique<emu::DriverTestPlatform>()) {}
  ~FormsBench() {
    // The engine's tables go first, while the platform they were loaded on still exists; then the
    // drivers, which were built on the platform's core, and the platform last.
    SetupTablesRelease();
    FreeVariableCaches();
    SetupDataFree();
    Drivers.reset();
    Platform.reset();
  }
  bool LoadDatabase(const Bytes& db) {
    if (db.empty()) return false;
    // The callers pass a temporary vector that is gone after their if condition, so the loader
    // gets a pool copy that outlives it.
    UINT8* copy = static_cast<UINT8*>(PoolAlloc(db.size()));
    if (copy == nullptr) return false;
    memcpy(copy, db.data(), db.size());
    if (EFI_ERROR(SetupDataLoadFromBuffer(copy, db.size()))) return false;
    PoolFree(SetupDataBindTables());
    return true;
  }
  bool StartBoardDrivers() {
    std::vector<std::string> paths;
    for (const char* f : {"reference_setup_forms.hii", "reference_storage_security_forms.hii",
                          "reference_network_device_forms.hii"})
      paths.push_back(BuildPath("boards/reference/forms/") + f);
    std::vector<emu::FormPackageList> lists;
    std::string error;
    if (!emu::FormDrivers::LoadFiles(paths, &lists, &error)) return false;
    Drivers = std::make_unique<emu::FormDrivers>(Platform->core(), std::move(lists));
    // Fewer drivers than files would mean that fewer formsets are measured, so this counts as a
    // failure to start.
    return Drivers->Drivers().size() == paths.size();
  }
  bool Publish(const Bytes& list) {
    EFI_HII_DATABASE_PROTOCOL* db = nullptr;
    if (EFI_ERROR(Platform->bs()->LocateProtocol(GuidPtr(gEfiHiiDatabaseProtocolGuid), nullptr, (VOID**)&db)))
      return false;
    EFI_HII_HANDLE h = nullptr;
    // The new handle is not kept, so the list stays published for the life of this platform.
    return !EFI_ERROR(db->NewPackageList(db, (EFI_HII_PACKAGE_LIST_HEADER*)list.data(), Platform->image(), &h));
  }
  std::unique_ptr<emu::DriverTestPlatform> Platform;
  std::unique_ptr<emu::FormDrivers> Drivers;
};

// Low byte first, as IFR stores its fields: 0x1234 is appended as 34 12.
void Put16(Bytes* b, uint16_t v) {
  b->push_back(uint8_t(v));
  b->push_back(uint8_t(v >> 8));
}
// Appends one IFR opcode. The second byte holds the length with its 2-byte header in the low 7
// bits and the scope flag in bit 7, so a body can have at most 125 bytes. The 18-byte body of a
// numeric with scope gives 20 | 0x80 = 0x94. An opcode written with scope needs a matching
// EFI_IFR_END_OP later.
void Op(Bytes* b, uint8_t code, const Bytes& body, bool scope = false) {
  b->push_back(code);
  b->push_back(uint8_t((2 + body.size()) | (scope ? 0x80 : 0)));
  b->insert(b->end(), body.begin(), body.end());
}

// A formset of the platform-setup class with one buffer store of 2 x
// `questions` bytes and one form of that many 16-bit numerics, each with a
// standard default.
Bytes GeneratedFormsPackage(uint16_t questions) {
  // The one GUID serves both as the formset's and as the buffer store's.
  const EFI_GUID formset = {0x0B5E7A11, 0x4C22, 0x4D33, {0x8E, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA}};
  Bytes ops, body;
  const uint8_t* g = reinterpret_cast<const uint8_t*>(&formset);
  const uint8_t* setup = reinterpret_cast<const uint8_t*>(&gEfiHiiPlatformSetupFormsetGuid);
  body.assign(g, g + 16);
  Put16(&body, 1);
  Put16(&body, 2);
  // The low bits of the formset's flags count the class GUIDs that follow; here it is one, the
  // platform-setup class.
  body.push_back(1);
  body.insert(body.end(), setup, setup + 16);
  Op(&ops, EFI_IFR_FORM_SET_OP, body, true);
  body.assign(g, g + 16);
  Put16(&body, 1);
  // The store size is a 16-bit field, so questions must stay at or below 32767; 5,000 questions
  // take 10,000 bytes.
  Put16(&body, uint16_t(2 * questions));
  for (char c : std::string("Big")) body.push_back(uint8_t(c));
  body.push_back(0);
  Op(&ops, EFI_IFR_VARSTORE_OP, body);
  body.clear();
  Put16(&body, 1);
  Put16(&body, 3);
  Op(&ops, EFI_IFR_FORM_OP, body, true);
  for (uint16_t q = 0; q < questions; q++) {
    body.clear();
    Put16(&body, 4);
    Put16(&body, 5);
    // Ids start at 0x1000 and offsets step by 2, so no two questions share either. The last of
    // 5,000, q = 4999, has id 0x2387, offset 9998 and default 999.
    Put16(&body, uint16_t(0x1000 + q));
    Put16(&body, 1);
    Put16(&body, uint16_t(2 * q));
    body.push_back(0);
    body.push_back(EFI_IFR_NUMERIC_SIZE_2);
    Put16(&body, 0);
    Put16(&body, 1000);
    Put16(&body, 1);
    // The scope is opened so that the default below belongs to this question; the END at the foot
    // of the loop closes it.
    Op(&ops, EFI_IFR_NUMERIC_OP, body, true);
    body.clear();
    Put16(&body, 0);
    body.push_back(EFI_IFR_TYPE_NUM_SIZE_16);
    // The remainder keeps each default within the numeric's range of 0 to 1000.
    Put16(&body, uint16_t(q % 1000));
    Op(&ops, EFI_IFR_DEFAULT_OP, body);
    Op(&ops, EFI_IFR_END_OP, {});
  }
  // The two ENDs close the form and then the formset; the store opened no scope.
  Op(&ops, EFI_IFR_END_OP, {});
  Op(&ops, EFI_IFR_END_OP, {});
  return ht::Package(EFI_HII_PACKAGE_FORMS, ops);
}

// Both reference benchmarks run this same body, so the database file is the one thing that differs
// between them. Reading it and starting the drivers happen before the timed loop.
void LoadReferenceFormsets(benchmark::State& state, const char* database) {
  FormsBench bench;
  if (!bench.LoadDatabase(ReadFile(BuildPath(database))) || !bench.StartBoardDrivers()) {
    state.SkipWithError("the reference database or forms are not built");
    return;
  }
  for (auto _ : state) {
    // Nothing is released between iterations, so whatever the loader does with the tables of the
    // previous load is part of the measured time.
    EFI_STATUS status = SetupDataLoad();
    benchmark::DoNotOptimize(status);
  }
  // Read while bench is alive, since its destructor releases the tables; the values describe the
  // last load.
  state.counters["parsed"] = double(gDynamicPageCount);
  state.counters["pages"] = double(gSetupPageTable == nullptr ? 0 : gSetupPageTable->Count);
}

void BM_ReferenceFormsetsParsed(benchmark::State& state) {
  LoadReferenceFormsets(state, "engine/forms/reference_setup_database.bin");
}
BENCHMARK(BM_ReferenceFormsetsParsed)->Unit(benchmark::kMicrosecond);

void BM_ReferenceFormsetsFromDatabase(benchmark::State& state) {
  LoadReferenceFormsets(state, "engine/forms/reference_setup_database_pages.bin");
}
BENCHMARK(BM_ReferenceFormsetsFromDatabase)->Unit(benchmark::kMicrosecond);

void BM_Generated5000Questions(benchmark::State& state) {
  FormsBench bench;
  Bytes list = ht::PackageListBytes(
      ht::TestGuid(0x50), {GeneratedFormsPackage(5000),
                           ht::StringPackageBytes("en-US", ht::Ucs2Strings({u"Big", u"Help", u"Form", u"N", u"H"}))});
  // The database is loaded before the list is published, and a failed load skips the publishing.
  if (!bench.LoadDatabase(ReadFile(BuildPath("engine/forms/reference_setup_database.bin"))) || !bench.Publish(list)) {
    state.SkipWithError("the reference database is not built or the list was refused");
    return;
  }
  for (auto _ : state) {
    EFI_STATUS status = SetupDataLoad();
    benchmark::DoNotOptimize(status);
  }
  PAGE_RECORD* page = nullptr;
  // The count is taken from page index 1, so the table must hold at least two pages. A 0 here
  // shows that this page was not there or could not be read.
  state.counters["controls"] = gSetupPageTable != nullptr && gSetupPageTable->Count > 1 &&
                                       !EFI_ERROR(GetPageRecord(1, &page))
                                   ? double(page->ControlCount)
                                   : 0.0;
}
BENCHMARK(BM_Generated5000Questions)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The names must match the registered functions exactly. A value below 1 means the pre-parsed
  // pages load faster: 200 us against 800 us prints 0.250.
  return bench::RunWithRatios(argc, argv,
                              {{"reference formsets from the setup database / parsed",
                                {"BM_ReferenceFormsetsFromDatabase"},
                                {"BM_ReferenceFormsetsParsed"}}});
}
