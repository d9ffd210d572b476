// MESSAGE_TEMPLATE: the message-box template record the engine shares with
// the graphical setup: twelve 16-bit elements, of which the engine's
// message box reads the title string id (element 1), the HII handle
// (elements 4 to 7; all bits set selects the engine's own strings) and the
// message string id (element 8).
#pragma once

#include "uefi/uefi_base.h"

#pragma pack(push, 2)
struct MESSAGE_TEMPLATE {
  UINT16 Reserved0;
  UINT16 TitleId;    // element 1; 0 for no title
  UINT16 Reserved2;
  UINT16 Reserved3;
  UINT64 HiiHandle;  // elements 4-7
  UINT16 MessageId;  // element 8
  UINT16 Reserved9;
  UINT16 Reserved10;
  UINT16 Reserved11;
};
#pragma pack(pop)
static_assert(sizeof(MESSAGE_TEMPLATE) == 24, "twelve 16-bit elements");
static_assert(offsetof(MESSAGE_TEMPLATE, HiiHandle) == 8 && offsetof(MESSAGE_TEMPLATE, MessageId) == 16,
              "element offsets");

// A template of the engine's own strings.
constexpr MESSAGE_TEMPLATE EngineMessageTemplate(UINT16 TitleId, UINT16 MessageId) {
  return MESSAGE_TEMPLATE{0, TitleId, 0, 0, ~0ull, MessageId, 0, 0, 0};
}
