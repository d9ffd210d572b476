// The boot popup's test fixture: the started driver with a given number of
// Boot#### options named "Boot Device NN" (one may get a long name, some
// may be inactive), the pending text screen's rows, and keys typed once the
// popup waits for them.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/boot/boot_options.h"
#include "engine/post/boot_popup.h"
#include "engine/post/testing/post_flow_test_fixture.h"

namespace postflowtest {

inline constexpr uint16_t kScanUp = 1, kScanDown = 2, kScanEsc = 0x17;

// Boot#### with Description and the file \devN.
inline Bytes NamedOption(uint32_t Attributes, uint16_t Number, const std::u16string& Description) {
  return FileOptionNamed(Attributes,
                         u"\\dev" + std::u16string(1, (char16_t)(Number < 10 ? u'0' + Number : u'A' + Number - 10)),
                         Description);
}

inline std::u16string OptionName(uint16_t Number) {
  char text[32];
  snprintf(text, sizeof text, "Boot Device %02u", (unsigned)Number);
  return std::u16string(text, text + strlen(text));
}

class BootPopupTest : public PostFlowTest {
 protected:
  // Boot0001..Boot00<Count> in BootOrder; Inactive ones have attributes 0.
  void SeedDevices(uint16_t Count, std::vector<uint16_t> Inactive = {},
                   std::u16string LongName = u"") {
    SeedBootable(0);
    Bytes order;
    for (uint16_t n = 1; n <= Count; ++n) {
      char name[16];
      snprintf(name, sizeof name, "Boot%04X", n);
      std::u16string var(name, name + 8);
      bool inactive = std::find(Inactive.begin(), Inactive.end(), n) != Inactive.end();
      SetVar(var, gEfiGlobalVariableGuid,
             NamedOption(inactive ? 0 : LOAD_OPTION_ACTIVE, n, n == 1 && !LongName.empty() ? LongName : OptionName(n)));
      Put16(&order, n);
    }
    SetVar(u"BootOrder", gEfiGlobalVariableGuid, order);
    StartDriver();
    ASSERT_EQ(EnumerateLoadOptions(), EFI_SUCCESS);
  }
  // The characters of a row of the pending text screen.
  std::u16string Row(UINTN R) {
    return std::u16string(reinterpret_cast<const char16_t*>(gPendingScreen->Characters + R * gTextColumns),
                          gTextColumns);
  }
  UINT8 AttributeAt(UINTN Column, UINTN R) { return gPendingScreen->Attributes[R * gTextColumns + Column]; }
  CHAR16 At(UINTN Column, UINTN R) { return gPendingScreen->Characters[R * gTextColumns + Column]; }
  // Keys typed one after another, 50 ms apart, once the popup waits.
  void Keys(std::initializer_list<std::pair<uint16_t, char16_t>> List) {
    uint64_t at = Now() + 100000000;
    for (auto [scan, ch] : List) {
      KeyAt(at, scan, ch);
      at += 50000000;
    }
  }
};

}  // namespace postflowtest
