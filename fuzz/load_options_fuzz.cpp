// Load options and Key#### options: the input is a 16-bit length L, then L
// bytes of a load option (written as Boot0001 and parsed on its own), then
// the Key0001 option. The boot options are enumerated and the key option
// loaded as the boot path does; the variables are put back afterwards.
#include <cstring>

#include "engine/boot/boot_options.h"
#include "engine/boot/key_options.h"
#include "engine/core/boot_option_record.h"
#include "engine/core/driver_globals.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr UINT32 kAttributes = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

void Set(const char16_t* name, const uint8_t* data, size_t size) {
  EFI_GUID guid = gEfiGlobalVariableGuid;
  fuzz::Platform().rt()->SetVariable(const_cast<CHAR16*>(name), &guid, kAttributes, size, const_cast<uint8_t*>(data));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Platform();
  if (size < 2) return 0;
  size_t optionSize = data[0] | (data[1] << 8);
  if (optionSize > size - 2) optionSize = size - 2;
  const uint8_t* option = data + 2;
  const uint8_t* key = option + optionSize;
  size_t keySize = size - 2 - optionSize;
  fuzz::RunInputWithVariables([&] {
    BOOT_OPTION_RECORD record;
    if (!EFI_ERROR(ParseLoadOptionRecord(1, option, optionSize, &record))) FreeBootOptionRecord(&record);
    if (optionSize != 0) Set(u"Boot0001", option, optionSize);
    const uint8_t order[2] = {1, 0};
    Set(u"BootOrder", order, sizeof order);
    if (keySize != 0) Set(u"Key0001", key, keySize);
    EnumerateLoadOptions();
    LoadKeyOption(u"Key0001");
    ClearKeyOptions();
    FreeLoadOptions();
  });
  return 0;
}
