// A POST manager for tests whose only working entry is the message box: it
// records the title, text and type of every box and answers with the button
// the test chose.
#pragma once

#include <string>
#include <vector>

#include "engine/core/post_manager_protocol.h"
#include "uefi/boot_services.h"

namespace posttest {

struct RecordedBox {
  std::u16string Title;
  std::u16string Text;
  UINT8 Type;
};

class RecordingPostManager {
 public:
  explicit RecordingPostManager(EFI_BOOT_SERVICES* Bs) : Bs_(Bs) {
    Boxes().clear();
    Answer() = 0;
    Protocol_.PostMessageBox = &MessageBox;
    Bs_->InstallProtocolInterface(&Handle_, GuidPtr(gPostManagerProtocolGuid), EFI_NATIVE_INTERFACE, &Protocol_);
  }
  ~RecordingPostManager() { Bs_->UninstallProtocolInterface(Handle_, GuidPtr(gPostManagerProtocolGuid), &Protocol_); }
  RecordingPostManager(const RecordingPostManager&) = delete;
  RecordingPostManager& operator=(const RecordingPostManager&) = delete;

  static std::vector<RecordedBox>& Boxes() {
    static std::vector<RecordedBox> boxes;
    return boxes;
  }
  // The button every box answers with (0: OK).
  static UINT8& Answer() {
    static UINT8 answer = 0;
    return answer;
  }

 private:
  static EFI_STATUS EFIAPI MessageBox(CHAR16* Title, CHAR16* Text, UINT8 Type, UINT8* Button) {
    Boxes().push_back({Title ? (const char16_t*)Title : u"", Text ? (const char16_t*)Text : u"", Type});
    if (Button != nullptr) *Button = Answer();
    return EFI_SUCCESS;
  }
  EFI_BOOT_SERVICES* Bs_;
  POST_MANAGER_PROTOCOL Protocol_{};
  EFI_HANDLE Handle_ = nullptr;
};

}  // namespace posttest
