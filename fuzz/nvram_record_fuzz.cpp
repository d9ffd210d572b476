// The NVRAM record reader: the input is a record store (records, free
// space, the GUID table at its end), opened at offset 0 and walked record
// by record with every record's data, then searched for a name.
#include <cstring>

#include "engine/core/pool_memory.h"
#include "engine/forms/nvar_store.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Platform();
  fuzz::RunInput([&] {
    UINT8* copy = static_cast<UINT8*>(PoolAlloc(size != 0 ? size : 1));
    if (copy == nullptr) return;
    memcpy(copy, data, size);
    static const EFI_GUID kSetupGuid = {0xEC87D643, 0xEBA4, 0x4BB5, {0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9}};
    NVAR_STORE store;
    NvarStoreOpen(&store, copy, size, 0);
    UINTN records = 0;
    for (const UINT8* r = NvarFirstRecord(&store); r != nullptr && records < 100000;
         r = NvarNextRecord(r, &store), records++) {
      UINTN nameSize = 0;
      NvarRecordMatches(r, u"Setup", &kSetupGuid, &nameSize, &store);
      UINTN dataSize = 0;
      NvarRecordData(r, nameSize, &dataSize, &store);
    }
    UINT8 value[64];
    UINTN valueSize = sizeof value;
    NvarStoreGetVariable(u"Setup", &kSetupGuid, nullptr, &valueSize, value, &store);
    PoolFree(copy);
  });
  return 0;
}
