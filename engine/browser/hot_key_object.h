// The hot-key objects of the text-mode application: one per row of the
// text browser's hot-key table (F3, F7, F8, F12, F6, F10, F2, F5, F1, ESC,
// F11), each taking the key actions of its key and shift state and
// running the row's handler with the application as owner. The tools of
// the graphical setup (favourites, mode switch, boot menu, capture, fan
// page, tuning wizard) have no text-mode form; their keys are taken and
// do nothing here.
#pragma once

#include "engine/browser/object_model.h"
#include "uefi/protocol/key_code.h"

struct HOT_KEY_OBJECT {
  ROOT_OBJECT Root;
  UINT16 ScanCode;
  UINT16 UnicodeChar;
  UINT32 ShiftState;
  UINT64 Flag;
};

struct TEXT_HOT_KEY_ROW {
  UINT16 ScanCode;
  UINT16 UnicodeChar;
  UINT32 ShiftState;
  OBJECT_CALLBACK Handler;  // (application, hot-key object, context)
  UINT64 Flag;
};

constexpr UINTN kTextHotKeyCount = 11;
extern const TEXT_HOT_KEY_ROW gTextHotKeyTable[kTextHotKeyCount];
extern const OBJECT_METHODS gHotKeyMethods;

EFI_STATUS HotKeyCreate(HOT_KEY_OBJECT** HotKey);
// Takes its key from Row (a TEXT_HOT_KEY_ROW).
EFI_STATUS HotKeyInitialize(HOT_KEY_OBJECT* HotKey, const TEXT_HOT_KEY_ROW* Row);
// TRUE when Key is one of the table's keys.
BOOLEAN TextHotKeyMatches(const KEY_CODE_DATA& Key);

// The handlers of the rows that act in text mode.
EFI_STATUS HotKeySaveAndExit(VOID* Application, VOID* HotKey, VOID* Context);
EFI_STATUS HotKeyPreviousValues(VOID* Application, VOID* HotKey, VOID* Context);
EFI_STATUS HotKeyOptimizedDefaults(VOID* Application, VOID* HotKey, VOID* Context);
EFI_STATUS HotKeyGeneralHelp(VOID* Application, VOID* HotKey, VOID* Context);
EFI_STATUS HotKeyEscape(VOID* Application, VOID* HotKey, VOID* Context);

// The engine's "General Help" box and its key-help text.
constexpr UINT16 kStringGeneralHelp = 0x00B0;
constexpr UINT16 kStringGeneralHelpText = 0x00B1;
