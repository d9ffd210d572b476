// POST_MANAGER_PROTOCOL: the engine's face to the rest of the firmware during
// POST. Slot 0 runs POST and boot; the others write POST messages, draw text
// on the logo screen, run the progress bar, the POST popups and forms, and
// read the POST state. Eighteen methods, then the text rows and columns.
#pragma once

#include "uefi/hii/hii_types.h"
#include "uefi/uefi_base.h"

// This is the binary contract through which other firmware modules call the engine during POST: a
// GUID to find the interface by, a function type for each slot, and the table itself. Callers
// reach a method by its offset in the table, so the order and size of the slots are part of the
// contract. The methods take no instance pointer, so whatever state they share lies outside their
// arguments. Most report an EFI_STATUS and hand results back through OUT pointers.
inline constexpr EFI_GUID gPostManagerProtocolGuid = {
    0x8A91B1E1, 0x56C7, 0x4ADC, {0xAB, 0xEB, 0x1C, 0x2C, 0xA1, 0x72, 0x9E, 0xFF}};

struct POST_MANAGER_PROTOCOL;

typedef EFI_STATUS(EFIAPI* POST_RUN_POST_AND_BOOT)();
typedef EFI_STATUS(EFIAPI* POST_SHOW_MESSAGE)(IN CHAR16* Message);
typedef EFI_STATUS(EFIAPI* POST_SHOW_MESSAGE_AT_CURSOR)(IN CHAR16* Message, IN UINTN Mode);
typedef EFI_STATUS(EFIAPI* POST_DRAW_GRAPHICS_TEXT)(IN CHAR16* Text, IN UINTN X, IN UINTN Y, IN UINTN Placement,
                                                    IN UINT32 Foreground, IN UINT32 Background);
typedef EFI_STATUS(EFIAPI* POST_MESSAGE_BOX)(IN CHAR16* Title, IN CHAR16* Message, IN UINT8 BoxType,
                                             OUT UINT8* Button);
typedef EFI_STATUS(EFIAPI* POST_SWITCH_TO_TEXT_SCREEN)();
typedef EFI_STATUS(EFIAPI* POST_SET_CURSOR)(IN UINTN Column, IN UINTN Row);
typedef EFI_STATUS(EFIAPI* POST_GET_CURSOR)(OUT UINTN* Column, OUT UINTN* Row);
typedef EFI_STATUS(EFIAPI* POST_PROGRESS_BAR_START)(IN UINTN X, IN UINTN Y, IN UINTN Width, IN UINTN Height,
                                                    IN UINTN Steps);
typedef EFI_STATUS(EFIAPI* POST_PROGRESS_BAR_ADVANCE)();
// Returns the value itself and not a status, so a caller must not test it with EFI_ERROR.
typedef UINT64(EFIAPI* POST_GET_STATE)();
typedef EFI_STATUS(EFIAPI* POST_INFO_BOX)(IN CHAR16* Title, IN CHAR16* Message, IN UINTN Seconds,
                                          OUT EFI_EVENT* TimerEvent);
typedef EFI_STATUS(EFIAPI* POST_SET_TEXT_ATTRIBUTE)(IN UINT8 Attribute);
// The string ids have meaning only within the package list of HiiHandle, so the two must be passed
// as a pair.
typedef EFI_STATUS(EFIAPI* POST_MENU)(IN EFI_HII_HANDLE HiiHandle, IN EFI_STRING_ID Title, IN EFI_STRING_ID Help,
                                      IN VOID* Items, IN UINT16 ItemCount, IN OUT UINT16* Selection);
// ButtonIds and HotKeys are arrays whose lengths travel beside them in ButtonCount and
// HotKeyCount. HotKeys and HotKey are untyped, so the compiler cannot check the layout that caller
// and engine agree on.
typedef EFI_STATUS(EFIAPI* POST_MESSAGE_BOX_EX)(IN CHAR16* Title, IN CHAR16* Message, IN CHAR16* Legend,
                                                IN UINT32 TypeFlags, IN UINT8 BoxKind, IN UINT16* ButtonIds,
                                                IN UINT16 ButtonCount, IN VOID* HotKeys, IN UINT16 HotKeyCount,
                                                OUT UINT8* Button, OUT VOID* HotKey);
// BoxHandle is read as well as written, so a caller keeps one variable and passes its address
// again for the same box.
typedef EFI_STATUS(EFIAPI* POST_PROGRESS_BOX)(IN UINT8 Action, IN CHAR16* Title, IN CHAR16* Message,
                                              IN CHAR16* Legend, IN UINTN Percent, IN OUT VOID** BoxHandle,
                                              OUT VOID* HotKey);
typedef EFI_STATUS(EFIAPI* POST_GET_TEXT_ATTRIBUTE)(OUT UINT8* Attribute);
typedef EFI_STATUS(EFIAPI* POST_ENTRY_FORM)(IN EFI_HII_HANDLE HiiHandle, IN EFI_STRING_ID Title, IN VOID* Fields,
                                            IN UINT16 FieldCount, IN VOID* ValidationCallback);

// A slot's byte offset is its number times 8: PostEntryForm, slot 17, lies at 136. Inserting,
// removing or reordering a slot would make modules built against this table call the wrong method.
struct POST_MANAGER_PROTOCOL {
  POST_RUN_POST_AND_BOOT RunPostAndBoot;                 // 0
  POST_SHOW_MESSAGE ShowPostMessage;                     // 1
  POST_SHOW_MESSAGE_AT_CURSOR ShowPostMessageAtCursor;   // 2
  POST_DRAW_GRAPHICS_TEXT DrawPostGraphicsText;          // 3
  POST_MESSAGE_BOX PostMessageBox;                       // 4
  POST_SWITCH_TO_TEXT_SCREEN SwitchToPostTextScreen;     // 5
  POST_SET_CURSOR SetPostCursor;                         // 6
  POST_GET_CURSOR GetPostCursor;                         // 7
  POST_PROGRESS_BAR_START ProgressBarStart;              // 8
  POST_PROGRESS_BAR_ADVANCE ProgressBarAdvance;          // 9
  POST_GET_STATE GetPostState;                           // 10
  POST_INFO_BOX PostInfoBox;                             // 11
  POST_SET_TEXT_ATTRIBUTE SetPostTextAttribute;          // 12
  POST_MENU PostMenu;                                    // 13
  POST_MESSAGE_BOX_EX PostMessageBoxEx;                  // 14
  POST_PROGRESS_BOX PostProgressBox;                     // 15
  POST_GET_TEXT_ATTRIBUTE GetPostTextAttribute;          // 16
  POST_ENTRY_FORM PostEntryForm;                         // 17
  // Plain values, not methods: they follow the last slot at offsets 144 and 152 and are read
  // directly.
  UINTN TextRows;
  UINTN TextColumns;
};
// 20 times 8 is 160 bytes, which holds only where pointers and UINTN are 8 bytes wide, so a 32-bit
// build stops here.
static_assert(sizeof(POST_MANAGER_PROTOCOL) == 20 * 8, "18 method slots and two UINTN fields");
// Pins slot 10 at byte 80. The size check alone would still pass if a slot were removed above this
// one and another added below it.
static_assert(offsetof(POST_MANAGER_PROTOCOL, GetPostState) == 10 * 8, "slot order");

// The engine's instance, installed by the driver entry.
extern POST_MANAGER_PROTOCOL gPostManager;
// Lies outside the table, so it takes no part in the layout. It is a single byte, as wide as the
// attribute that slots 12 and 16 pass.
extern UINT8 gPostTextAttribute;
