// What every fuzz target shares: one in-process platform for the whole run
// (the driver code allocates from its boot-services pool and reaches the
// machine through its system table), the check after every input that no
// pool block is left allocated (LeakSanitizer does not see the pool), and
// the variables an input touched put back as they were.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "emu/testing/driver_test_platform.h"
#include "uefi/runtime_services.h"

namespace fuzz {

// The platform, made at the first call and kept until the process ends.
inline emu::DriverTestPlatform& Platform() {
  static emu::DriverTestPlatform* platform = [] {
    emu::DriverTestOptions options;
    options.Consoles = false;
    return new emu::DriverTestPlatform(options);
  }();
  return *platform;
}

// Every variable of the platform as it is now.
struct VariableSnapshot {
  std::vector<std::tuple<std::u16string, EFI_GUID, UINT32, std::vector<uint8_t>>> Items;

  static VariableSnapshot Take() {
    VariableSnapshot s;
    EFI_RUNTIME_SERVICES* rt = Platform().rt();
    std::vector<CHAR16> name(1, 0);
    EFI_GUID guid = {};
    for (;;) {
      UINTN size = name.size() * sizeof(CHAR16);
      EFI_STATUS st = rt->GetNextVariableName(&size, name.data(), &guid);
      if (st == EFI_BUFFER_TOO_SMALL) {
        name.resize(size / sizeof(CHAR16) + 1, 0);
        st = rt->GetNextVariableName(&size, name.data(), &guid);
      }
      if (EFI_ERROR(st)) break;
      UINT32 attributes = 0;
      UINTN dataSize = 0;
      rt->GetVariable(name.data(), &guid, &attributes, &dataSize, nullptr);
      std::vector<uint8_t> data(dataSize);
      if (EFI_ERROR(rt->GetVariable(name.data(), &guid, &attributes, &dataSize, data.data()))) continue;
      s.Items.emplace_back(std::u16string(reinterpret_cast<const char16_t*>(name.data())), guid, attributes, data);
    }
    return s;
  }
};

// Puts the variables back as `before` held them: new ones deleted, changed
// or deleted ones written again.
inline void RestoreVariables(const VariableSnapshot& before) {
  EFI_RUNTIME_SERVICES* rt = Platform().rt();
  VariableSnapshot now = VariableSnapshot::Take();
  auto same = [](const EFI_GUID& a, const EFI_GUID& b) { return memcmp(&a, &b, sizeof a) == 0; };
  for (auto& [name, guid, attributes, data] : now.Items) {
    bool kept = false;
    for (auto& item : before.Items) kept |= std::get<0>(item) == name && same(std::get<1>(item), guid);
    if (!kept) rt->SetVariable(reinterpret_cast<CHAR16*>(name.data()), &guid, attributes, 0, nullptr);
  }
  for (auto item : before.Items) {
    auto& [name, guid, attributes, data] = item;
    bool unchanged = false;
    for (auto& n : now.Items)
      unchanged |= std::get<0>(n) == name && same(std::get<1>(n), guid) && std::get<3>(n) == data;
    if (!unchanged)
      rt->SetVariable(reinterpret_cast<CHAR16*>(name.data()), &guid, attributes, data.size(), data.data());
  }
}

// Runs one input: the pool must hold no more blocks afterwards than before.
// An input that leaves blocks is run once more: what its first run set up
// and keeps for good (a cache, a table made at first use) stays the same,
// what it leaks grows again.
template <typename F>
void RunInput(F&& body) {
  emu::DriverTestPlatform& platform = Platform();
  platform.recorder().ClearLines();  // nobody reads the run's record
  size_t before = platform.core().LivePoolAllocations();
  body();
  size_t after = platform.core().LivePoolAllocations();
  if (after <= before) return;
  before = after;
  body();
  after = platform.core().LivePoolAllocations();
  if (after > before) {
    std::fprintf(stderr, "fuzz: the input left %zu boot-services pool block(s) allocated\n", after - before);
    std::abort();
  }
}

// As RunInput for an input that reads and writes variables: they are put
// back as they were after each run.
template <typename F>
void RunInputWithVariables(F&& body) {
  VariableSnapshot variables = VariableSnapshot::Take();
  RunInput([&] {
    body();
    RestoreVariables(variables);
  });
}

// A whole file's bytes (empty when it cannot be read).
std::vector<uint8_t> ReadFile(const std::string& path);

// Loads and binds the setup database file at path (the section body) at
// the first call, as the driver entry does; aborts when it is refused.
void LoadDatabaseOnce(const char* path);

}  // namespace fuzz
