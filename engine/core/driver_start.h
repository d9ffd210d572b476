// The driver's start-up and tear-down: the entry after the library
// constructors, the console notifications that bring up the power-on screen
// once the consoles exist, and the release routine used when start-up fails
// or a setup session asks for it. Declared here, below the engine's other
// folders, because the power-on screen, the POST flow and the boot-flow table
// share these records and call back into them; defined in
// engine/start/driver_start.cpp.
#pragma once

#include "uefi/system_table.h"

// One watched console protocol.
struct CONSOLE_NOTIFY_RECORD {
  EFI_HANDLE Handle;      // the handle that carried the protocol
  EFI_EVENT Event;
  UINT32 ArrivalBit;
  const EFI_GUID* Protocol;
  UINT8 NeedsDevicePath;  // a handle without a device path does not count
  VOID* Registration;
  VOID* Interface;
  VOID** Global;          // an engine global that also receives the interface, or null
};

// Graphics Output, Console Control, Simple Text Input, Simple Text Output and
// the pointer driver, ended by an empty record.
constexpr UINTN CONSOLE_NOTIFY_RECORD_COUNT = 5;
extern CONSOLE_NOTIFY_RECORD gConsoleNotifyRecords[CONSOLE_NOTIFY_RECORD_COUNT + 1];

// OR of the arrival bits seen so far (0x01 Graphics Output, 0x02 Console
// Control, 0x04 Simple Text Input, 0x08 Simple Text Output, 0x10 pointer).
extern UINT32 gConsoleArrivalMask;
extern UINT8 gPostInputStarted;
extern EFI_HANDLE gPostManagerHandle;

// The driver entry proper (the image entry runs the library constructors
// first and their destructors when this fails).
// @retval EFI_SUCCESS  Started; the three protocols are installed.
// @retval other        The HII protocols, the setup database, the variable
//                      cache or the notifications failed (see the steps).
EFI_STATUS DriverEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

// Releases what start-up built; returns Status so a caller can return it.
EFI_STATUS DriverTearDown(EFI_STATUS Status);
// The tear-down's first part, the forms alone: the refresh events go, the
// drivers hear that their forms close, the current values and the parsed
// tables are released. The rest of the driver's state stays.
VOID ReleaseParsedForms();

EFI_STATUS RegisterConsoleNotifications();
VOID EFIAPI ConsoleArrivalNotify(EFI_EVENT Event, VOID* Record);

// The handler of boot-flow row 6: asks for setup unless a password state or
// byte 660 of "Setup" says otherwise.
EFI_STATUS RequestSetupFromBootFlow();

// Removes a Form Browser 2 instance installed by another driver.
VOID FormBrowserRemoveExisting();
