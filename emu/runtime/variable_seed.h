// The NVRAM seed: a text file of variables a board gives its NVRAM on the
// first power-on. One variable a line, '#' starts a comment:
//
//   NAME GUID ATTRS VALUE
//
//   NAME   a word without spaces (UTF-8), or "quoted" with \" and \\ escapes
//   GUID   XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX, or `global` for the UEFI
//          global variable GUID
//   ATTRS  a number (decimal or 0x...), or NV, BS, RT joined by '|'
//   VALUE  one or more parts joined by '+', each one of
//            hex:0011AABB        bytes, two hex digits each
//            utf16:"text"        UTF-16LE with the terminating NUL
//            ascii:"text"        the bytes as written, no NUL added (write \0)
//            u8:N,N  u16:N,N  u32:N,N  u64:N,N   little-endian numbers
//            crc32:NAME          the u32 CRC-32 of the data of an earlier
//                                variable NAME of the seed (global GUID)
//          Quoted text knows \" \\ \n \t \0 and \xHH.
//
// Example:
//   Timeout  global  NV|BS|RT  u16:5
//   PlatformLang global NV|BS|RT ascii:"en-US\0"
//   Boot0000 global 7 u32:1+u16:4+utf16:"Shell"+hex:7FFF0400
#pragma once

#include <string>
#include <vector>

#include "uefi/uefi_base.h"

namespace emu {

struct SeedVariable {
  std::u16string Name;
  EFI_GUID Guid{};
  UINT32 Attributes = 0;
  std::vector<uint8_t> Data;
  unsigned Line = 0;
};

// Parses seed text. Good lines go to *variables, in order; each bad line
// adds "line N: what is wrong" to *errors. True when no line was bad.
bool ParseVariableSeed(const std::string& text, std::vector<SeedVariable>* variables,
                       std::vector<std::string>* errors);

}  // namespace emu
