// StatusCodeReport: one ReportStatusCode call as the board keeps it, and the
// decoding of its optional extended data (string data in ASCII, UTF-16 or an
// HII token). Decoding checks every size in the data header before reading.
#pragma once

#include <cstdint>
#include <string>

#include "uefi/protocol/status_code.h"

namespace emu {

struct StatusCodeReport {
  uint32_t Type = 0;
  uint32_t Value = 0;
  uint32_t Instance = 0;
  bool HasCaller = false;
  EFI_GUID Caller{};
  bool HasData = false;
  EFI_GUID DataType{};
  uint16_t DataSize = 0;
  // String data as UTF-8; empty when the data carries none.
  std::string Text;
  // For EfiStringToken data.
  bool HasToken = false;
  EFI_STRING_ID Token = 0;
  uint64_t TimeNs = 0;
};

// Longest string taken from string data, in characters.
constexpr size_t kStatusCodeMaxStringChars = 1024;

// Builds the report of one call; never reads outside what the data header
// declares (strings are read up to kStatusCodeMaxStringChars).
StatusCodeReport DecodeStatusCode(EFI_STATUS_CODE_TYPE type, EFI_STATUS_CODE_VALUE value, uint32_t instance,
                                  const EFI_GUID* callerId, const EFI_STATUS_CODE_DATA* data);

// "progress", "error", "debug" or "type-N".
std::string StatusCodeTypeName(EFI_STATUS_CODE_TYPE type);
// One line for --log: "[status] error(major) 0x03058002 inst 0: text".
std::string FormatStatusCode(const StatusCodeReport& r);

}  // namespace emu
