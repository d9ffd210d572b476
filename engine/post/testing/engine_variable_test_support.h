// Test support for the code that reads VIRERIDivev: a bound setup database
// whose variable #5 is the engine's own variable (NV+BS, 81 bytes), and its
// release. The database is built from description text when the test runs.
#pragma once

#include <string>

#include "engine/forms/saved_variable_image.h"
#include "engine/forms/testing/forms_test_fixture.h"

namespace posttest {

// Binds a database of Count variables (Count above 5 holds #5).
inline EFI_STATUS BindEngineVariableList(size_t Count = 8) {
  std::string variables = formstest::VariableLines(
      Count, 4, {{5, "name=VIRERIDivev guid=C811FA38-42C8-4579-A9BB-60E94EDDFB34 size=81 attributes=nv|bs"}});
  formstest::Bytes db = formstest::BuildDatabase(formstest::Description(variables));
  UINT8* copy = static_cast<UINT8*>(PoolAlloc(db.size()));
  if (copy == nullptr) return EFI_OUT_OF_RESOURCES;
  memcpy(copy, db.data(), db.size());
  EFI_STATUS status = SetupDataLoadFromBuffer(copy, db.size());
  if (EFI_ERROR(status)) return status;
  PoolFree(SetupDataBindTables());
  return EFI_SUCCESS;
}

inline void ReleaseEngineVariableList() {
  FreeVariableCaches();
  SetupDataFree();
  SetupTablesFree();
}

}  // namespace posttest
