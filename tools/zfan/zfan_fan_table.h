// The board's ten fan headers: the page-order table of names and groups,
// and for each fan where its data lives in the fan variables and how it
// reaches the hardware.
#pragma once

#include "uefi/protocol/zfan_fan_records.h"

struct ZFAN_FAN_INFO {
  UINT32 FanId;
  UINT16 NameStringId;  // HII id in the program's own strings
  UINT16 Zero1;
  UINT16 Group;  // ZFAN_GROUP_*
  UINT8 Present;
  UINT8 Zero2;
};
static_assert(sizeof(ZFAN_FAN_INFO) == 12, "ZFAN_FAN_INFO is 12 bytes");

constexpr UINT16 ZFAN_GROUP_CPU = 0;
constexpr UINT16 ZFAN_GROUP_CHASSIS = 1;
constexpr UINT16 ZFAN_GROUP_EXTENSION = 2;
constexpr UINT16 ZFAN_GROUP_OTHER = 4;

constexpr UINTN ZFAN_FAN_COUNT = 10;
// The headers in page order: CPU, CHA1-3, W_PUMP+, COV, M.2, EXT1-3.
extern const ZFAN_FAN_INFO ZfanFanTable[ZFAN_FAN_COUNT];

// Fan ids.
constexpr UINT32 ZFAN_FAN_CPU = 14;
constexpr UINT32 ZFAN_FAN_CHA1 = 15;
constexpr UINT32 ZFAN_FAN_CHA2 = 16;
constexpr UINT32 ZFAN_FAN_CHA3 = 17;
constexpr UINT32 ZFAN_FAN_W_PUMP = 18;
constexpr UINT32 ZFAN_FAN_EXT1 = 20;
constexpr UINT32 ZFAN_FAN_EXT2 = 21;
constexpr UINT32 ZFAN_FAN_EXT3 = 22;
constexpr UINT32 ZFAN_FAN_COV = 29;
constexpr UINT32 ZFAN_FAN_M2 = 33;

// How a fan is driven.
enum class ZfanHardware : UINT8 {
  Channel,    // a fan-controller channel
  Extension,  // an extension fan of the hardware monitor
  M2,         // the hardware monitor's M.2 channel
};

constexpr UINT8 ZFAN_NO_BYTE = 0xFF;

// Where one fan's data lives.
struct ZFAN_FAN_LAYOUT {
  UINT32 FanId;
  UINT8 ZfanOffset;        // its 24-byte block in "Zfan"
  UINT8 ConfigBase;        // its 18-byte block in "ZfanConfig", or ZFAN_NO_BYTE
  UINT8 CalibrateByte;     // in "FanCalibrateData", or ZFAN_NO_BYTE
  UINT8 HwmFeaturesByte;   // in "SetupHWMFeatures", or ZFAN_NO_BYTE
  ZfanHardware Hardware;
  UINT8 HardwareIndex;     // channel 1-6, extension index 0-2, or 0 for the M.2 FAN
  UINT8 ManualTop;         // the manual curve's last temperature
  UINT8 TemplateRow;       // its DC row in ZfanTemplates; the PWM row follows
};

// The layout of FanId, or null for an id that is no fan header.
const ZFAN_FAN_LAYOUT* ZfanFindFanLayout(UINT32 FanId);
// The layouts in the order the load rebuilds them: 14, 15, 16, 17, 18, 29,
// 33, 20, 21, 22.
extern const ZFAN_FAN_LAYOUT ZfanLoadOrder[ZFAN_FAN_COUNT];
