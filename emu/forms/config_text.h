// The pieces of configuration strings a form driver reads and writes
// itself: the <ConfigHdr> (GUID=, NAME=, PATH= in hex), the split of a
// multi-configuration string, and the "&Name" / "&Name=hex" pairs of
// name/value stores. Values are hex of the little-endian bytes written
// most significant first, as the VALUE of block configurations. Every
// parser is bounded by the string and reports where it stopped.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "uefi/uefi_base.h"

namespace emu::forms {

struct ConfigHdr {
  EFI_GUID Guid = {};
  std::u16string Name;
  std::vector<uint8_t> Path;
  size_t End = 0;  // index just past the PATH value
};

// Parses the <ConfigHdr> at s[begin, end). False, with *badAt, when malformed.
bool ParseConfigHdr(const std::u16string& s, size_t begin, size_t end, ConfigHdr* out, size_t* badAt);
std::u16string ConfigHdrText(const EFI_GUID& guid, const std::u16string& name, const std::vector<uint8_t>& path);

// [begin, end) of each configuration of s (each starts with "GUID=").
// Empty when s does not start with "GUID=".
std::vector<std::pair<size_t, size_t>> SplitConfigs(const std::u16string& s);

// "&Name&Name..." at s[begin, end) -> names. False with *badAt on an empty
// name or a '=' in a request.
bool ParseNameRequest(const std::u16string& s, size_t begin, size_t end, std::vector<std::u16string>* names,
                      size_t* badAt);
struct NameValue {
  std::u16string Name;
  std::u16string Hex;
  size_t At = 0;  // index of the '&' before the name
};
// "&Name=hex&Name=hex..." -> pairs. False with *badAt on a pair without
// '=', an empty name, or a value that is not hex.
bool ParseNameValues(const std::u16string& s, size_t begin, size_t end, std::vector<NameValue>* out, size_t* badAt);

// Hex text of a little-endian value of `size` bytes, most significant first.
std::u16string ValueHex(const uint8_t* bytes, size_t size);
// The reverse into exactly `size` bytes; false when hex has more digits
// than the bytes hold or is empty.
bool HexValue(const std::u16string& hex, size_t size, std::vector<uint8_t>* out);

}  // namespace emu::forms
