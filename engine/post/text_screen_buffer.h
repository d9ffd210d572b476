// TEXT_SCREEN_BUFFER: the memory image of the text screen (31 rows of 100
// cells at most, one attribute byte and one UCS-2 character a cell), and
// the two buffers the engine keeps for the life of the driver: the pending
// one every text routine writes, and the shown one that mirrors the console.
#pragma once

#include "uefi/uefi_base.h"

constexpr UINTN TEXT_SCREEN_MAX_CELLS = 3100;               // 31 rows x 100 columns
constexpr UINT32 TEXT_SCREEN_TAG_ACTIVE = 0x54434153;       // "SACT"
constexpr UINT32 TEXT_SCREEN_TAG_SAVED = 0x56415353;        // "SSAV"

#pragma pack(push, 1)
struct TEXT_SCREEN_BUFFER {
  UINT32 Tag;
  UINT8 Attributes[TEXT_SCREEN_MAX_CELLS];
  CHAR16 Characters[TEXT_SCREEN_MAX_CELLS];
};
#pragma pack(pop)
static_assert(sizeof(TEXT_SCREEN_BUFFER) == 9304, "text screen buffer layout");

// The text geometry (initially 31 x 100); they also form the two fields
// after the method slots of the POST manager protocol.
extern UINTN gTextRows;
extern UINTN gTextColumns;

extern TEXT_SCREEN_BUFFER* gPendingScreen;
extern TEXT_SCREEN_BUFFER* gShownScreen;

// Allocates both buffers (zeroed, the pending one tagged "SACT") unless they
// exist. An allocation failure leaves the pointer empty.
// @retval EFI_SUCCESS           Both buffers exist.
// @retval EFI_OUT_OF_RESOURCES  One of them could not be allocated.
EFI_STATUS AllocateTextScreenBuffers();
