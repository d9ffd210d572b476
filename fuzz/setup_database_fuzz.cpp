// The setup database loader: the input is a database section body (the
// subtype GUID first), checked and bound as the driver entry does, then the
// board's forms (published by their drivers) are loaded over it and the
// default images built, as the first boot does.
#include <cstring>
#include <memory>

#include "emu/forms/form_drivers.h"
#include "engine/core/pool_memory.h"
#include "engine/forms/default_images.h"
#include "engine/forms/formset_loader.h"
#include "engine/forms/setup_database.h"
#include "engine/forms/variable_cache.h"
#include "fuzz/fuzz_support.h"

namespace {

// The board's three form drivers, published once for the whole run.
void PublishBoardForms() {
  static std::unique_ptr<emu::FormDrivers> drivers;
  if (drivers != nullptr) return;
  std::vector<emu::FormPackageList> lists;
  std::string error;
  std::vector<std::string> files;
  for (const char* name : {"reference_setup_forms.hii", "reference_storage_security_forms.hii",
                           "reference_network_device_forms.hii"})
    files.push_back(std::string(VELK_FUZZ_BOARD_FORMS_DIR) + "/" + name);
  if (!emu::FormDrivers::LoadFiles(files, &lists, &error)) {
    std::fprintf(stderr, "fuzz: %s\n", error.c_str());
    std::abort();
  }
  drivers = std::make_unique<emu::FormDrivers>(fuzz::Platform().core(), std::move(lists));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Platform();
  PublishBoardForms();
  fuzz::RunInputWithVariables([&] {
    UINT8* copy = static_cast<UINT8*>(PoolAlloc(size != 0 ? size : 1));
    if (copy == nullptr) return;
    memcpy(copy, data, size);
    if (!EFI_ERROR(SetupDataLoadFromBuffer(copy, size))) {  // it owns the copy either way
      PoolFree(SetupDataBindTables());
      if (!EFI_ERROR(SetupDataLoad()) && !EFI_ERROR(LoadVariableCache(nullptr))) LoadDefaultImages();
    }
    FreeVariableCaches();
    SetupTablesRelease();
    SetupDataFree();
  });
  return 0;
}
