// The boot flow's message box: see boot_flow_message_box.h.
#include "engine/browser/boot_flow_message_box.h"

#include "engine/browser/message_box.h"
#include "engine/core/pool_memory.h"
#include "engine/post/text_screen_flush.h"

namespace {

// The box and the message record it was made from, kept together.
struct BOOT_FLOW_MESSAGE {
  CONTROL_OBJECT* Box;
  MESSAGE_TEMPLATE Template;
};

// The record's control id: the box is no question's.
constexpr UINT16 kNoControlId = 0xFFFF;

}  // namespace

VOID* ShowBootFlowMessageBox(EFI_STRING_ID MessageId) {
  BOOT_FLOW_MESSAGE* message = static_cast<BOOT_FLOW_MESSAGE*>(PoolAllocZeroed(sizeof(BOOT_FLOW_MESSAGE)));
  if (message == nullptr) return nullptr;
  message->Template = MESSAGE_TEMPLATE{0, kMessageTemplateEngineHandle, MessageId};
  CONTROL_RECORD record;
  MessageBoxRecord(&message->Template, &record);
  record.QuestionId = kNoControlId;
  if (EFI_ERROR(MessageBoxCreate(&message->Box)) || EFI_ERROR(message->Box->Methods->Initialize(message->Box, &record)) ||
      EFI_ERROR(MessageBoxSetType(message->Box, MESSAGE_BOX_NO_BUTTONS)) ||
      EFI_ERROR(message->Box->Methods->Draw(message->Box))) {
    CloseBootFlowMessageBox(message);
    return nullptr;
  }
  FlushScreenBuffer();
  return message;
}

VOID CloseBootFlowMessageBox(VOID* Box) {
  BOOT_FLOW_MESSAGE* message = static_cast<BOOT_FLOW_MESSAGE*>(Box);
  if (message == nullptr) return;
  if (message->Box != nullptr) message->Box->Methods->Destroy(message->Box, TRUE);
  FreePoolAndClear(&message);
}
