// Configuration strings as the HII Config Routing protocol writes them:
//   <ConfigHdr>  GUID=<32 hex: the GUID's bytes in memory order>
//                &NAME=<4 hex a UTF-16 char>&PATH=<2 hex a device-path byte>
//   <ConfigRequest>  <ConfigHdr>(&OFFSET=<hex>&WIDTH=<hex>)*
//   <ConfigResp>     <ConfigHdr>(&OFFSET=<hex>&WIDTH=<hex>&VALUE=<hex>)*
//   <AltResp>        <ConfigHdr>&ALTCFG=<4 hex>(&OFFSET=..&WIDTH=..&VALUE=..)*
//   Multi-forms      several of these joined by '&', each from "GUID=".
// VALUE holds WIDTH bytes, the last byte first (the little-endian value
// printed as a big-endian number). Hex is written lower-case, read in
// either case. Every parser here is bounded by the string length and
// reports failures as the index Progress must point at.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "uefi/uefi_base.h"

namespace emu::hii {

struct ConfigHeader {
  EFI_GUID Guid = {};
  std::u16string Name;
  std::vector<uint8_t> Path;  // device-path bytes, END node included
  size_t End = 0;             // index just past the PATH value
};

// Longest configuration string accepted from a caller or a driver.
constexpr size_t kMaxConfigChars = 1u << 22;

// Copies a NUL-terminated string of at most kMaxConfigChars; false when
// there is no terminator within the bound.
bool ReadConfigString(const CHAR16* s, std::u16string* out);

// Parses the <ConfigHdr> starting at s[pos]. False when malformed.
bool ParseConfigHeader(const std::u16string& s, size_t pos, ConfigHeader* out);
std::u16string BuildConfigHeader(const EFI_GUID& guid, const std::u16string& name, const std::vector<uint8_t>& path);
// Byte length of a device path of at most `max` bytes (END included); 0 when
// a node is shorter than its header, runs past max or no END closes it.
size_t DevicePathSize(const uint8_t* path, size_t max);

// The [begin, end) ranges of the configurations of a multi-configuration
// string: each begins with "GUID=" and ends before the '&' of the next.
// Empty when s does not begin with "GUID=".
std::vector<std::pair<size_t, size_t>> SplitConfigs(const std::u16string& s);

// <ConfigRequest> + block -> <ConfigResp>. The ConfigHdr is optional and
// copied as given.
// @retval EFI_INVALID_PARAMETER  Bad syntax; *progress is at the '&' before the failing pair.
// @retval EFI_DEVICE_ERROR       An OFFSET/WIDTH passes the block; *progress at that pair.
EFI_STATUS BlockToConfig(const std::u16string& request, const uint8_t* block, size_t blockSize,
                         std::u16string* config, size_t* progress);
// <ConfigResp> -> bytes written into block. On success *blockSize is the
// largest index written; when the block is too small nothing is written
// and *blockSize is the size needed.
// @retval EFI_INVALID_PARAMETER  Bad syntax or a VALUE longer than WIDTH; *progress as above.
// @retval EFI_BUFFER_TOO_SMALL   *blockSize is the size needed.
EFI_STATUS ConfigToBlock(const std::u16string& resp, uint8_t* block, size_t* blockSize, size_t* progress);
// The configuration of (guid, name, path) — each null matches any — with
// ALTCFG=altId (null: the one without ALTCFG), as <ConfigResp>.
// @retval EFI_NOT_FOUND  No such configuration in resp.
EFI_STATUS GetAltConfig(const std::u16string& resp, const EFI_GUID* guid, const std::u16string* name,
                        const std::vector<uint8_t>* path, const uint16_t* altId, std::u16string* out);

}  // namespace emu::hii
