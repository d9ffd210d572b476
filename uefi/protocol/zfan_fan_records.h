// ZFAN_FAN_RECORDS_PROTOCOL: the setup program's fan tuning records, one
// 224-byte ZFAN_FAN_RECORD per fan header, in an array of 20 slots indexed
// by fan id - 14. The interface pointer is the array itself; other drivers
// read the fans' profiles and curves there.
#pragma once

#include "uefi/uefi_base.h"

inline constexpr EFI_GUID gZfanFanRecordsProtocolGuid = {
    0x668A01C6, 0x3A88, 0x4C0A, {0x91, 0x52, 0xA1, 0xB8, 0x3F, 0xB8, 0x41, 0x96}};

// A request with no interface: installing it asks the platform to
// calibrate the fans, which then writes "FanCalibrateData".
inline constexpr EFI_GUID gZfanCalibrateRequestGuid = {
    0x11E1E16E, 0x6536, 0x45B2, {0xB4, 0xBD, 0x1B, 0xD9, 0x2C, 0x05, 0x16, 0xDC}};

constexpr UINT32 ZFAN_FIRST_FAN_ID = 14;
constexpr UINTN ZFAN_FAN_RECORD_SLOTS = 20;
constexpr UINTN ZFAN_CURVE_COUNT = 5;
constexpr UINTN ZFAN_CURVE_POINTS = 5;

// Profiles.
constexpr UINT32 ZFAN_PROFILE_STANDARD = 0;
constexpr UINT32 ZFAN_PROFILE_SILENT = 1;
constexpr UINT32 ZFAN_PROFILE_TURBO = 2;
constexpr UINT32 ZFAN_PROFILE_MANUAL = 3;
constexpr UINT32 ZFAN_PROFILE_FULL_SPEED = 4;

// Curves, in record order.
constexpr UINTN ZFAN_CURVE_STANDARD = 0;
constexpr UINTN ZFAN_CURVE_TURBO = 1;
constexpr UINTN ZFAN_CURVE_SILENT = 2;
constexpr UINTN ZFAN_CURVE_FULL_SPEED = 3;
constexpr UINTN ZFAN_CURVE_MANUAL = 4;

// Drive modes.
constexpr UINT32 ZFAN_MODE_DC = 0;
constexpr UINT32 ZFAN_MODE_PWM = 1;
constexpr UINT32 ZFAN_MODE_PWM_ONLY = 2;

struct ZFAN_CURVE {
  UINT32 Temperature[ZFAN_CURVE_POINTS];  // degrees Celsius
  UINT32 Duty[ZFAN_CURVE_POINTS];         // raw, 0-255
};

struct ZFAN_FAN_RECORD {
  UINT32 FanId;
  UINT32 Profile;
  UINT32 Mode;
  UINT8 FanOffSupported;
  UINT8 FanOff;
  UINT8 Reserved[2];
  ZFAN_CURVE Curves[ZFAN_CURVE_COUNT];
  UINT32 MinimumTemperature;
  UINT32 MinimumDuty;
};
static_assert(sizeof(ZFAN_CURVE) == 40, "a curve is 40 bytes");
static_assert(sizeof(ZFAN_FAN_RECORD) == 224, "ZFAN_FAN_RECORD is 224 bytes");
static_assert(offsetof(ZFAN_FAN_RECORD, FanOffSupported) == 12, "fan-off supported at 12");
static_assert(offsetof(ZFAN_FAN_RECORD, Curves) == 16, "curves at 16");
static_assert(offsetof(ZFAN_FAN_RECORD, MinimumTemperature) == 216, "minimum temperature at 216");
static_assert(offsetof(ZFAN_FAN_RECORD, MinimumDuty) == 220, "minimum duty at 220");

// The curve a profile selects: Standard 0, Silent 2, Turbo 1, Manual 4,
// Full Speed 3; ZFAN_CURVE_COUNT for an unknown profile.
constexpr UINTN ZfanCurveOfProfile(UINT32 Profile) {
  return Profile == ZFAN_PROFILE_STANDARD   ? ZFAN_CURVE_STANDARD
         : Profile == ZFAN_PROFILE_SILENT   ? ZFAN_CURVE_SILENT
         : Profile == ZFAN_PROFILE_TURBO    ? ZFAN_CURVE_TURBO
         : Profile == ZFAN_PROFILE_MANUAL   ? ZFAN_CURVE_MANUAL
         : Profile == ZFAN_PROFILE_FULL_SPEED ? ZFAN_CURVE_FULL_SPEED
                                              : ZFAN_CURVE_COUNT;
}
