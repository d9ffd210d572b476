// A POST display override for tests that only takes the extended message
// boxes: it records each box's title and text and answers with the first
// button, so that a test can see a box without typing.
#pragma once

#include <string>
#include <vector>

#include "engine/post/post_display_override.h"
#include "uefi/boot_services.h"

namespace overridetest {

struct ShownBox {
  std::u16string Title;
  std::u16string Message;
  UINT32 TypeFlags;
  UINT8 BoxKind;
  std::vector<UINT16> Buttons;
  UINT64 PostState;  // the engine's phase while the box is up (data item 5)
};

struct MessageBoxOverride {
  POST_DISPLAY_OVERRIDE_PROTOCOL Protocol{};
  EFI_HANDLE Handle = nullptr;
  EFI_BOOT_SERVICES* Bs;

  static std::vector<ShownBox>& Boxes() {
    static std::vector<ShownBox> boxes;
    return boxes;
  }
  static UINT64*& PostStateItem() {
    static UINT64* item = nullptr;
    return item;
  }
  static EFI_STATUS EFIAPI SetData(UINTN Index, UINTN, VOID*, VOID* Second) {
    if (Index == 5) PostStateItem() = (UINT64*)Second;
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI BoxEx(CHAR16* Title, CHAR16* Message, CHAR16*, UINT32 TypeFlags, UINT8 BoxKind,
                                 UINT16* ButtonIds, UINT16 ButtonCount, VOID*, UINT16, UINT8* Button, VOID*) {
    ShownBox box{Title ? (const char16_t*)Title : u"", Message ? (const char16_t*)Message : u"", TypeFlags, BoxKind,
                 std::vector<UINT16>(ButtonIds, ButtonIds + (ButtonIds ? ButtonCount : 0)),
                 PostStateItem() ? *PostStateItem() : ~0ull};
    Boxes().push_back(box);
    if (Button != nullptr) *Button = 0;
    return EFI_SUCCESS;
  }
  explicit MessageBoxOverride(EFI_BOOT_SERVICES* B) : Bs(B) {
    Boxes().clear();
    Protocol.SetData = &SetData;
    Protocol.MessageBoxEx = &BoxEx;
    Bs->InstallProtocolInterface(&Handle, GuidPtr(gPostDisplayOverrideProtocolGuid), EFI_NATIVE_INTERFACE, &Protocol);
  }
  ~MessageBoxOverride() {
    Bs->UninstallProtocolInterface(Handle, GuidPtr(gPostDisplayOverrideProtocolGuid), &Protocol);
    gPostDisplayOverride = nullptr;
  }
  MessageBoxOverride(const MessageBoxOverride&) = delete;
  MessageBoxOverride& operator=(const MessageBoxOverride&) = delete;
};

}  // namespace overridetest
