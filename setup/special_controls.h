// The actions of special controls: the record that a control's condition
// names either acts by its kind (boot a device, call the driver, pick a
// legacy group, read a drive's security state, driver health) or launches
// an application, from a firmware volume or by file name from the devices.
// Around a launch the screen is saved, the pointer driver suspended and
// stopped, and afterwards everything is brought back: pointer, graphics
// mode, screen and the current page.
#pragma once

#include "engine/forms/control_record.h"
#include "engine/forms/special_control_record.h"
#include "setup/setup_node.h"

// The launchers a special control uses: the engine's own by default; tests
// put their own in to see what was launched.
struct SPECIAL_CONTROL_LAUNCHERS {
  EFI_STATUS (*BootDevice)(UINTN DeviceIndex);
  EFI_STATUS (*FirmwareFile)(const EFI_GUID* FileGuid);
  EFI_STATUS (*FromDeviceList)(const CHAR16* FileName);
};
extern SPECIAL_CONTROL_LAUNCHERS gSpecialControlLaunchers;
VOID ResetSpecialControlLaunchers();

// Runs Special (the record of Control's condition, Value its value a) for
// Control. Returns 1 when a message box is left up, which the caller must
// not navigate away from: the save-and-reset question instead of a launch
// while a reset is pending, or the warning after every launch of a
// launching record failed; else 0.
UINT8 SetupRunSpecialRecord(CONTROL_RECORD* Control, UINT16 Value, const SPECIAL_CONTROL_RECORD* Special);

// Splits Names (at most kSpecialControlFileNameChars characters, ended by
// 0 or by the field's end) at '|' and passes each non-empty name, ended by
// 0, to Try until it returns TRUE. TRUE when one did.
BOOLEAN ForEachSpecialFileName(const CHAR16* Names, BOOLEAN (*Try)(const CHAR16* Name, VOID* Context),
                               VOID* Context);
