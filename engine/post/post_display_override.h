// POST_DISPLAY_OVERRIDE_PROTOCOL: another driver's protocol that, when
// installed, draws the POST popups and the progress bar in place of the
// engine. Only the positions the engine calls are named; the others are
// kept as opaque entries. The lookup that hands the engine's data over.
#pragma once

#include "engine/core/post_manager_protocol.h"
#include "uefi/system_table.h"

inline constexpr EFI_GUID gPostDisplayOverrideProtocolGuid = {
    0x113FD31A, 0xBE8B, 0x418B, {0xB0, 0x34, 0x7E, 0xAF, 0xE5, 0xC6, 0x0C, 0x99}};

typedef EFI_STATUS(EFIAPI* POST_OVERRIDE_INITIALIZE)(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE* SystemTable);
typedef EFI_STATUS(EFIAPI* POST_OVERRIDE_SET_DATA)(IN UINTN Index, IN UINTN Set, IN VOID* First, IN VOID* Second);

struct POST_DISPLAY_OVERRIDE_PROTOCOL {
  VOID* Entry0;
  POST_MESSAGE_BOX MessageBox;                  // 1
  POST_PROGRESS_BAR_START ProgressBarStart;     // 2
  POST_PROGRESS_BAR_ADVANCE ProgressBarAdvance; // 3
  VOID* Entry4;
  POST_INFO_BOX InfoBox;                        // 5
  POST_MENU Menu;                               // 6
  POST_MESSAGE_BOX_EX MessageBoxEx;             // 7
  POST_PROGRESS_BOX ProgressBox;                // 8
  POST_ENTRY_FORM EntryForm;                    // 9
  VOID* PasswordPrompts[3];                     // 10 to 12: the password prompts
  POST_OVERRIDE_INITIALIZE Initialize;          // 13
  VOID* Entry14;
  POST_OVERRIDE_SET_DATA SetData;               // 15
  VOID* PasswordCheck;                          // 16
};
static_assert(offsetof(POST_DISPLAY_OVERRIDE_PROTOCOL, MessageBox) == 1 * 8, "position 1");
static_assert(offsetof(POST_DISPLAY_OVERRIDE_PROTOCOL, Initialize) == 13 * 8, "position 13");
static_assert(offsetof(POST_DISPLAY_OVERRIDE_PROTOCOL, SetData) == 15 * 8, "position 15");
static_assert(sizeof(POST_DISPLAY_OVERRIDE_PROTOCOL) == 17 * 8, "17 entries");

// The override once found (kept for the life of the driver), else null.
extern POST_DISPLAY_OVERRIDE_PROTOCOL* gPostDisplayOverride;

// Finds the override (until found once), hands it the engine's data items
// and initialises it.
// @retval EFI_SUCCESS  The override is present and has the data.
// @retval others       LocateProtocol's error (no override), or the status
//                      of the last data hand-over.
EFI_STATUS LocatePostDisplayOverride();
