// The board's variable hooks: the CSM settings kept in line when a save
// writes "Setup", the count of saves, and the TPM and PCR-bank fields of
// engine variable 0 taken from the platform's TPM state.
#pragma once

#include "uefi/uefi_base.h"

// "Setup" bytes these hooks use.
constexpr UINTN kSetupTpmEnableOffset = 41;
constexpr UINTN kSetupCsmChoiceOffset = 628;
constexpr UINTN kSetupCsmStateOffset = 629;
constexpr UINTN kSetupCsmCompanionOffset = 634;
constexpr UINTN kSetupCsmCompanionCount = 5;
// The CSM handlers touch "Setup" only when it holds every byte up to 638.
constexpr UINTN kSetupCsmMinBytes = kSetupCsmCompanionOffset + kSetupCsmCompanionCount;

// The TPM's locality-0 access register (0xFF: no TPM answers).
constexpr UINT64 kTpmAccessRegister = 0xFED40000;

// What UpdateCsmVgaFlags found when the graphical setup started.
struct CSM_GUI_START_STATE {
  UINT8 CsmState;        // "Setup" byte 629, 1 when it could not be read
  BOOLEAN ForceCsm;      // "ForceCsmEnable" exists
  EFI_EVENT SaveEvent;   // the pending one-shot save notification, or null
};
extern CSM_GUI_START_STATE gCsmGuiStart;

// The save notification: the cached "Setup" CSM bytes set from the CSM
// choice (or from "SecureBootSetup" when the choice is automatic), and the
// default boot orders deleted when the CSM was switched off. Closes its
// own event first.
VOID EFIAPI CsmSettingsOnSave(EFI_EVENT Event, VOID* Context);
