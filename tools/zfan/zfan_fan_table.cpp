// The fan headers and where their data lives: see zfan_fan_table.h.
#include "tools/zfan/zfan_fan_table.h"

const ZFAN_FAN_INFO ZfanFanTable[ZFAN_FAN_COUNT] = {
    {ZFAN_FAN_CPU, 0x119, 0, ZFAN_GROUP_CPU, 1, 0},          // "CPU FAN"
    {ZFAN_FAN_CHA1, 0x11A, 0, ZFAN_GROUP_CHASSIS, 1, 0},     // "CHA1 FAN"
    {ZFAN_FAN_CHA2, 0x11B, 0, ZFAN_GROUP_CHASSIS, 1, 0},     // "CHA2 FAN"
    {ZFAN_FAN_CHA3, 0x11C, 0, ZFAN_GROUP_CHASSIS, 1, 0},     // "CHA3 FAN"
    {ZFAN_FAN_W_PUMP, 0x11D, 0, ZFAN_GROUP_OTHER, 1, 0},     // "W_PUMP+"
    {ZFAN_FAN_COV, 0x121, 0, ZFAN_GROUP_OTHER, 1, 0},        // "COV FAN"
    {ZFAN_FAN_M2, 0x122, 0, ZFAN_GROUP_OTHER, 1, 0},         // "M.2 FAN"
    {ZFAN_FAN_EXT1, 0x11E, 0, ZFAN_GROUP_EXTENSION, 1, 0},   // "EXT FAN1"
    {ZFAN_FAN_EXT2, 0x11F, 0, ZFAN_GROUP_EXTENSION, 1, 0},   // "EXT FAN2"
    {ZFAN_FAN_EXT3, 0x120, 0, ZFAN_GROUP_EXTENSION, 1, 0},   // "EXT FAN3"
};

// Template rows (DC, PWM pairs) in the order 14, 15, 16, 17, 18, 20, 21,
// 22, 33, 29.
const ZFAN_FAN_LAYOUT ZfanLoadOrder[ZFAN_FAN_COUNT] = {
    {ZFAN_FAN_CPU, 0, 0, 0, 0, ZfanHardware::Channel, 1, 75, 0},
    {ZFAN_FAN_CHA1, 24, 18, 1, 2, ZfanHardware::Channel, 2, 75, 2},
    {ZFAN_FAN_CHA2, 48, 36, 2, 3, ZfanHardware::Channel, 3, 75, 4},
    {ZFAN_FAN_CHA3, 72, 54, 3, 4, ZfanHardware::Channel, 4, 75, 6},
    {ZFAN_FAN_W_PUMP, 96, 72, ZFAN_NO_BYTE, 5, ZfanHardware::Channel, 6, 75, 8},
    {ZFAN_FAN_COV, 216, 90, ZFAN_NO_BYTE, ZFAN_NO_BYTE, ZfanHardware::Channel, 5, 95, 18},
    {ZFAN_FAN_M2, 192, ZFAN_NO_BYTE, 7, 7, ZfanHardware::M2, 0, 75, 16},
    {ZFAN_FAN_EXT1, 120, ZFAN_NO_BYTE, 4, ZFAN_NO_BYTE, ZfanHardware::Extension, 0, 75, 10},
    {ZFAN_FAN_EXT2, 144, ZFAN_NO_BYTE, 5, ZFAN_NO_BYTE, ZfanHardware::Extension, 1, 75, 12},
    {ZFAN_FAN_EXT3, 168, ZFAN_NO_BYTE, 6, ZFAN_NO_BYTE, ZfanHardware::Extension, 2, 75, 14},
};

const ZFAN_FAN_LAYOUT* ZfanFindFanLayout(UINT32 FanId) {
  for (const ZFAN_FAN_LAYOUT& Layout : ZfanLoadOrder) {
    if (Layout.FanId == FanId) return &Layout;
  }
  return nullptr;
}
