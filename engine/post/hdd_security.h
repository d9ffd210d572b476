// The engine's side of drive (ATA) password security: the table of the
// drives that another firmware driver serves through HDD_SECURITY_INTERFACE,
// the user-password prompt of every locked drive at POST, the freeze of
// every drive's security state before a boot, the "IDESecDev" variable and
// the drive-password routines of the setup pages; and SETUP_STATUS_PROTOCOL,
// through which other drivers poll the hot keys and freeze the drives.
#pragma once

#include "engine/forms/control_record.h"

#include "uefi/hii/hii_types.h"
#include "uefi/protocol/hdd_security.h"
#include "uefi/uefi_base.h"

inline constexpr EFI_GUID gSetupStatusProtocolGuid = {
    0x42544F90, 0xB0C2, 0x42F2, {0x88, 0x4D, 0x27, 0x69, 0xAE, 0x65, 0x99, 0xC5}};
inline constexpr EFI_GUID gPlatformPostStateProtocolGuid = {
    0x0302CB4F, 0xAF05, 0x4A16, {0x99, 0xA9, 0x31, 0xAD, 0xCF, 0x87, 0x08, 0x90}};
// "IDESecDev" {3DD0DE67-02D7-4129-914A-9F377CC34B0D}, 144 bytes.
inline constexpr EFI_GUID gIdeSecDevVariableGuid = {
    0x3DD0DE67, 0x02D7, 0x4129, {0x91, 0x4A, 0x9F, 0x37, 0x7C, 0xC3, 0x4B, 0x0D}};

typedef EFI_STATUS(EFIAPI* SETUP_STATUS_POLL)(OUT UINT8* EnterSetup, OUT UINT32* BootFlow);
typedef EFI_STATUS(EFIAPI* SETUP_STATUS_STOP_TIMER)(VOID);
typedef VOID(EFIAPI* SETUP_STATUS_FREEZE)(VOID);
struct SETUP_STATUS_PROTOCOL {
  SETUP_STATUS_POLL PollSetupRequest;
  SETUP_STATUS_STOP_TIMER StopHotKeyTimer;
  SETUP_STATUS_FREEZE HddFreezeAllDrives;
};

#pragma pack(push, 1)
// The layout of "IDESecDev" and of engine variable 6.
struct HDD_SECURITY_STATUS {
  UINT16 DriveCount;
  UINT16 Supported;
  UINT16 Enabled;
  UINT16 Locked;
  UINT16 Frozen;
  UINT16 FlagBit17;
  UINT16 FlagBit16;  // the master-password question is allowed only when 1
  UINT16 NeedsPassword;
  UINT8 Questions[128];
};
#pragma pack(pop)
static_assert(sizeof(HDD_SECURITY_STATUS) == 144, "IDESecDev is 144 bytes");

// The engine's record of one drive.
struct HDD_SECURITY_DRIVE {
  HDD_SECURITY_INTERFACE* Interface;
  EFI_HII_HANDLE HiiHandle;
  UINT16 ModelStringId;
  UINT16 LabelStringId;
  UINT8 Locked;
  UINT8 MasterUnlocked;
  UINT8 Prompted;
  UINT8 LastPassword[HDD_PASSWORD_BUFFER_BYTES];
  EFI_HANDLE Handle;
};

extern HDD_SECURITY_DRIVE* gHddDrives;
extern UINTN gHddDriveCount;
extern UINTN HddSelectedDrive;
extern UINT8 HddDrivesFrozen;

// Rebuilds the drive table when the set of drive handles changed; returns
// the count.
UINT16 HddEnumerateDrives();
// The record of drive Index (enumerating first when there is no table), or null.
HDD_SECURITY_DRIVE* HddGetDriveRecord(UINTN Index);
// A new pool copy of the drive's model name without trailing blanks; TRUE
// when one was made.
BOOLEAN HddGetModelName(HDD_SECURITY_INTERFACE* Interface, CHAR16** Name);
// The password as a drive takes it: upper-cased, low bytes, zero-filled to
// 33 bytes (at most 32 characters).
VOID HddPasswordBytes(const CHAR16* Password, UINT8* Out);

// The user-password prompt of one locked drive (three tries).
VOID HddPasswordPrompt(EFI_STRING_ID Label, HDD_SECURITY_DRIVE* Record);
// Prompts every locked drive not yet prompted, then writes "IDESecDev".
VOID HddPromptLockedDrives();
// Unlocks with Password as user or master password.
// @retval EFI_SUCCESS        Unlocked; the record keeps the password.
// @retval EFI_ACCESS_DENIED  The drive refused it.
EFI_STATUS HddUnlockDrive(const CHAR16* Password, HDD_SECURITY_DRIVE* Record, BOOLEAN IsUser);
// Sets (or, with an empty password, disables) the user or master password
// of drive Index; 1 on success.
UINT8 HddSetPassword(UINTN Index, const CHAR16* Password, BOOLEAN IsUser);
// Freeze-locks every drive's security state once.
VOID HddFreezeAllDrives();

// The status record of drive Index (and HddSelectedDrive = Index).
VOID HddSecurityGetStatus(HDD_SECURITY_STATUS* Status, UINTN Index);
// Writes the status of drive Index into "IDESecDev"; returns the drive's
// label string id (0 without a record).
EFI_STRING_ID HddSecurityStatusSave(UINTN Index);
// Writes the status of HddSelectedDrive into engine variable 6.
VOID HddSecurityStatusToVariable();

// The password questions of the setup pages that belong to the drive
// shown (HddSelectedDrive): the questions of engine variable 6, the user
// password at offset 16, the master password elsewhere (allowed only while
// the status's byte-12 field is set). A question of another variable is
// never taken for a drive password.
constexpr UINT8 kHddQuestionCheck = 0;   // only tell whether the question is one
constexpr UINT8 kHddQuestionUnlock = 1;  // unlock the drive with Password
// @retval EFI_SUCCESS      A drive password question (and, for an unlock,
//                          the drive took Password).
// @retval EFI_NOT_FOUND    No drive record or no cached variable 6.
// @retval EFI_UNSUPPORTED  Not a drive password question here (security not
//                          enabled, a master question not allowed, another
//                          variable), or the unlock failed.
EFI_STATUS HddPasswordFromQuestion(const CONTROL_RECORD* Question, const CHAR16* Password, UINT8 Action);
// Hands a new password of a drive password question to the drive shown
// (user at offset 16, master otherwise; an empty one disables it).
// @retval EFI_UNSUPPORTED  The question is not of variable 6.
// @retval EFI_SUCCESS      Handed on (the drive's answer is its own).
EFI_STATUS HddPasswordChange(const CONTROL_RECORD* Control, const CHAR16* Password);

// Wipes and frees the drive table (tests, tear-down).
VOID HddReleaseDrives();
// Forgets the table, the arrival watch and the frozen mark without freeing
// anything (a test's next platform: the old pool is gone).
VOID HddForgetState();
