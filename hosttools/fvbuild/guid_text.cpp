// GUID text parsing and formatting.
#include "hosttools/fvbuild/guid_text.h"

#include <cstdio>

namespace fvbuild {
namespace {

// Converts GUIDs between text and structure. Parsing checks the length and dash positions, gathers
// digit pairs into bytes in reading order, then assembles the fields, and writes the result only
// on success. Formatting prints the same fields in upper case without braces.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool ParseGuid(const std::string& text, EFI_GUID* out) {
  std::string t = text;
  // Braces count only as a pair around 36 characters.
  if (t.size() == 38 && t.front() == '{' && t.back() == '}') t = t.substr(1, 36);
  if (t.size() != 36 || t[8] != '-' || t[13] != '-' || t[18] != '-' || t[23] != '-') return false;
  uint8_t b[16];
  size_t n = 0;
  for (size_t i = 0; i < t.size();) {
    if (t[i] == '-') {
      i++;
      continue;
    }
    int hi = HexDigit(t[i]), lo = HexDigit(t[i + 1]);
    if (hi < 0 || lo < 0) return false;
    b[n++] = (uint8_t)(hi * 16 + lo);
    i += 2;
  }
  EFI_GUID g;
  // The first three fields are numbers, written most significant digit first; the last eight bytes
  // keep their text order.
  g.Data1 = ((uint32_t)b[0] << 24) | ((uint32_t)b[1] << 16) | ((uint32_t)b[2] << 8) | b[3];
  g.Data2 = (uint16_t)((b[4] << 8) | b[5]);
  g.Data3 = (uint16_t)((b[6] << 8) | b[7]);
  for (int i = 0; i < 8; i++) g.Data4[i] = b[8 + i];
  *out = g;
  return true;
}

std::string GuidText(const EFI_GUID& g) {
  char buf[40];
  snprintf(buf, sizeof buf, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", g.Data1, g.Data2, g.Data3,
           g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return buf;
}

}  // namespace fvbuild
