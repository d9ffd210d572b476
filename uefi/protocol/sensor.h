// SENSOR_PROTOCOL: the board's sensors, read by id. Called without an
// instance pointer. Temperatures are in tenths of a degree Celsius,
// voltages in mV, fan speeds in RPM (a pump's channel gives a flow count).
#pragma once

#include "uefi/uefi_base.h"

inline constexpr EFI_GUID gSensorProtocolGuid = {
    0x4F52A445, 0x7682, 0x45AB, {0xB2, 0xCE, 0x15, 0x2E, 0x0C, 0x2D, 0xB4, 0xE6}};

// Temperature sensors (ReadTemperature).
constexpr UINT32 SENSOR_ID_CPU_TEMPERATURE = 897;
constexpr UINT32 SENSOR_ID_BOARD_TEMPERATURE = 903;
// Voltage sensors (ReadVoltage).
constexpr UINT32 SENSOR_ID_CPU_CORE_VOLTAGE = 922;
constexpr UINT32 SENSOR_ID_3V3 = 923;
constexpr UINT32 SENSOR_ID_5V = 924;
constexpr UINT32 SENSOR_ID_12V = 925;

typedef INT32(EFIAPI* SENSOR_READ)(IN UINT32 SensorId);

struct SENSOR_PROTOCOL {
  SENSOR_READ ReadTemperature;
  SENSOR_READ ReadVoltage;
  SENSOR_READ ReadFan;  // by fan channel
};
