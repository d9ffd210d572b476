// The four variables that feed the fan records, as one load sees them:
// the engine's cached "Zfan" and "ZfanConfig" (changed in place by an
// apply) and the platform's "FanCalibrateData" and "SetupHWMFeatures".
// Every read is bounded by the variable's size: a byte past the end of a
// short variable, or of a missing one, is reported as absent.
#pragma once

#include "uefi/uefi_base.h"

inline constexpr EFI_GUID gZfanSetupVariableGuid = {
    0xEC87D643, 0xEBA4, 0x4BB5, {0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9}};
inline constexpr EFI_GUID gFanCalibrateDataGuid = {
    0x948343AC, 0xA700, 0x4FAB, {0x91, 0xC1, 0xAC, 0x27, 0xC1, 0x6A, 0x0C, 0xC3}};
inline constexpr CHAR16 kZfanVariableName[] = u"Zfan";
inline constexpr CHAR16 kZfanConfigVariableName[] = u"ZfanConfig";
inline constexpr CHAR16 kFanCalibrateDataName[] = u"FanCalibrateData";
inline constexpr CHAR16 kSetupHwmFeaturesName[] = u"SetupHWMFeatures";

constexpr UINTN ZFAN_VARIABLE_SIZE = 240;
constexpr UINTN ZFAN_BLOCK_SIZE = 24;
constexpr UINTN ZFAN_CONFIG_BLOCK_SIZE = 18;
constexpr UINTN ZFAN_CONFIG_OFFSETS_START = 180;  // Turbo DC, Turbo PWM, Silent DC, Silent PWM
constexpr UINTN ZFAN_CONFIG_OFFSETS_END = 200;
constexpr UINTN FAN_CALIBRATE_DATA_SIZE = 9;
constexpr UINTN SETUP_HWM_FEATURES_SIZE = 8;

// "Zfan" block bytes.
constexpr UINTN ZFAN_BLOCK_CONTROL = 0;
constexpr UINTN ZFAN_BLOCK_PROFILE = 1;
constexpr UINTN ZFAN_BLOCK_FAN_OFF = 21;
// Manual points, DC at these offsets and PWM one byte further.
constexpr UINTN ZFAN_BLOCK_T3 = 9;
constexpr UINTN ZFAN_BLOCK_D3 = 11;
constexpr UINTN ZFAN_BLOCK_T2 = 13;
constexpr UINTN ZFAN_BLOCK_D2 = 15;
constexpr UINTN ZFAN_BLOCK_T1 = 17;
constexpr UINTN ZFAN_BLOCK_D1 = 19;

// Control byte values.
constexpr UINT8 ZFAN_CONTROL_FULL_SPEED = 0;
constexpr UINT8 ZFAN_CONTROL_DETECT = 1;
constexpr UINT8 ZFAN_CONTROL_PWM = 2;
constexpr UINT8 ZFAN_CONTROL_DC = 3;

// A variable's bytes; Data null and Size 0 when it is missing.
struct ZFAN_BYTES {
  UINT8* Data;
  UINTN Size;
};

// True when Length bytes at Offset lie inside Bytes.
BOOLEAN ZfanHasBytes(const ZFAN_BYTES& Bytes, UINTN Offset, UINTN Length);
// The byte at Offset into *Value; FALSE (and *Value untouched) when the
// variable does not reach it or Offset is ZFAN_NO_BYTE.
BOOLEAN ZfanReadByte(const ZFAN_BYTES& Bytes, UINTN Offset, UINT8* Value);

// The engine's cached copy of a "Setup"-GUID variable through
// SETUP_EXTENSION_PROTOCOL; missing (and FALSE) when the protocol or the
// variable is absent.
BOOLEAN ZfanFindCachedVariable(const CHAR16* Name, ZFAN_BYTES* Bytes);

// Reads a platform variable of at most Capacity bytes into Buffer (which
// holds Capacity bytes); missing when it cannot be read or is larger.
BOOLEAN ZfanReadPlatformVariable(const CHAR16* Name, const EFI_GUID* Guid, UINT8* Buffer, UINTN Capacity,
                                 ZFAN_BYTES* Bytes);
