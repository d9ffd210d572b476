// Property lists: the input is a sequence of entries (16-bit tag, 8-bit
// size, the value bytes; bit 15 of the tag asks for the scaled builder),
// built into a list and applied to a control, then applied again over the
// first configuration, as a page does when it reconfigures a control.
#include "gui/runtime/control/control.h"
#include "gui/runtime/control/property_list.h"
#include "gui/runtime/view/view.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Platform();
  fuzz::RunInput([&] {
    PROPERTY_ENTRY* list = nullptr;
    size_t at = 0;
    while (at + 3 <= size) {
      UINT16 tag = static_cast<UINT16>(data[at] | (data[at + 1] << 8));
      UINT16 length = data[at + 2];
      at += 3;
      if (length > size - at) length = static_cast<UINT16>(size - at);
      EFI_STATUS status = (tag & 0x8000) != 0 ? PropertyListAppendScaled(&list, tag & 0x7FFF, length, data + at)
                                              : PropertyListAppend(&list, tag, length, data + at);
      if (EFI_ERROR(status)) break;
      at += length;
    }
    // A control in a tree of its own, as a page holds it; the tree owns it.
    CView* root = new CView(nullptr);
    if (root != nullptr) {
      CControl* control = new CControl(root);
      if (control != nullptr) {
        control->Release();
        control->SetProperties(list);
        control->SetProperties(list);
      }
      root->Release();
    }
    FreePropertyList(list);
  });
  return 0;
}
