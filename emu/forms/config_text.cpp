// Configuration-string pieces of the form drivers: see config_text.h.
#include "emu/forms/config_text.h"

#include <cstring>

namespace emu::forms {

namespace {

// Parses and writes the text pieces of configuration strings. The parsers work on index ranges of
// one shared string, so a caller can pass a range from SplitConfigs to ParseConfigHdr and then
// hand the text from its End to a name parser. Each fills local storage and assigns the output
// only on success, so a failed parse leaves the result untouched. ValueHex and HexValue convert
// between little-endian bytes and most-significant-first digits.
int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

char16_t Digit(unsigned v) { return (char16_t)(v < 10 ? u'0' + v : u'a' + v - 10); }

// Testing pos <= end first keeps the unsigned end - pos from wrapping around.
bool At(const std::u16string& s, size_t pos, size_t end, const char16_t* text) {
  size_t n = std::char_traits<char16_t>::length(text);
  return pos <= end && end - pos >= n && s.compare(pos, n, text) == 0;
}

// Hex digits from pos up to the next '&' or end.
size_t HexRun(const std::u16string& s, size_t pos, size_t end) {
  size_t i = pos;
  while (i < end && HexDigit(s[i]) >= 0) ++i;
  return i;
}

}  // namespace

bool ParseConfigHdr(const std::u16string& s, size_t begin, size_t end, ConfigHdr* out, size_t* badAt) {
  ConfigHdr h;
  size_t p = begin;
  *badAt = begin;
  // The end check has to come first, because HexRun and the loops below index s directly up to
  // end.
  if (end > s.size() || !At(s, p, end, u"GUID=")) return false;
  p += 5;
  if (HexRun(s, p, end) - p != 32) return false;
  uint8_t g[16];
  for (int i = 0; i < 16; ++i) g[i] = (uint8_t)(HexDigit(s[p + 2 * i]) << 4 | HexDigit(s[p + 2 * i + 1]));
  // The digits are the GUID's bytes in memory order, so on a little-endian machine a Data1 of
  // 0x12345678 is written 78563412.
  memcpy(&h.Guid, g, 16);
  p += 32;
  *badAt = p;
  if (!At(s, p, end, u"&NAME=")) return false;
  p += 6;
  size_t nameEnd = HexRun(s, p, end);
  // Each name character takes four digits, so "0041" is "A". An empty NAME passes, while an empty
  // PATH is refused below.
  if ((nameEnd - p) % 4) return false;
  for (; p < nameEnd; p += 4) {
    unsigned c = 0;
    for (int i = 0; i < 4; ++i) c = c << 4 | (unsigned)HexDigit(s[p + i]);
    h.Name.push_back((char16_t)c);
  }
  *badAt = p;
  if (!At(s, p, end, u"&PATH=")) return false;
  p += 6;
  size_t pathEnd = HexRun(s, p, end);
  if ((pathEnd - p) % 2 || pathEnd == p) return false;
  for (; p < pathEnd; p += 2) h.Path.push_back((uint8_t)(HexDigit(s[p]) << 4 | HexDigit(s[p + 1])));
  // The hex run can stop at a stray character. Only '&' or the end may follow, so End marks either
  // the body or the end of the range.
  if (p < end && s[p] != u'&') {
    *badAt = p;
    return false;
  }
  h.End = p;
  *out = std::move(h);
  return true;
}

std::u16string ConfigHdrText(const EFI_GUID& guid, const std::u16string& name, const std::vector<uint8_t>& path) {
  std::u16string s = u"GUID=";
  const uint8_t* g = (const uint8_t*)&guid;
  for (int i = 0; i < 16; ++i) {
    s.push_back(Digit(g[i] >> 4));
    s.push_back(Digit(g[i] & 15));
  }
  s += u"&NAME=";
  for (char16_t c : name)
    for (int shift = 12; shift >= 0; shift -= 4) s.push_back(Digit((c >> shift) & 15));
  s += u"&PATH=";
  for (uint8_t b : path) {
    s.push_back(Digit(b >> 4));
    s.push_back(Digit(b & 15));
  }
  return s;
}

std::vector<std::pair<size_t, size_t>> SplitConfigs(const std::u16string& s) {
  std::vector<std::pair<size_t, size_t>> out;
  if (s.compare(0, 5, u"GUID=") != 0) return out;
  size_t begin = 0;
  while (true) {
    // Starting past this configuration's own "GUID=" finds the next one. The '&' between them
    // belongs to neither range.
    size_t next = s.find(u"&GUID=", begin + 5);
    if (next == std::u16string::npos) {
      out.push_back({begin, s.size()});
      return out;
    }
    out.push_back({begin, next});
    begin = next + 1;
  }
}

bool ParseNameRequest(const std::u16string& s, size_t begin, size_t end, std::vector<std::u16string>* names,
                      size_t* badAt) {
  std::vector<std::u16string> found;
  size_t p = begin;
  // An empty range succeeds with no names, which ExtractNames takes as a request for every value.
  while (p < end) {
    *badAt = p;
    if (s[p] != u'&') return false;
    size_t next = s.find(u'&', p + 1);
    // The search runs over the whole string, so a '&' beyond this range is cut back to end.
    if (next == std::u16string::npos || next > end) next = end;
    std::u16string name = s.substr(p + 1, next - p - 1);
    if (name.empty() || name.find(u'=') != std::u16string::npos) return false;
    found.push_back(name);
    p = next;
  }
  *names = std::move(found);
  return true;
}

bool ParseNameValues(const std::u16string& s, size_t begin, size_t end, std::vector<NameValue>* out, size_t* badAt) {
  std::vector<NameValue> found;
  size_t p = begin;
  while (p < end) {
    *badAt = p;
    if (s[p] != u'&') return false;
    if (p + 1 == end) break;  // a closing "&", as the setup engine ends each write
    size_t next = s.find(u'&', p + 1);
    if (next == std::u16string::npos || next > end) next = end;
    size_t eq = s.find(u'=', p + 1);
    // A '=' at or after next belongs to a later pair, and one right after the '&' means an empty
    // name.
    if (eq == std::u16string::npos || eq >= next || eq == p + 1) return false;
    NameValue nv;
    nv.At = p;
    nv.Name = s.substr(p + 1, eq - p - 1);
    nv.Hex = s.substr(eq + 1, next - eq - 1);
    if (nv.Hex.empty() || HexRun(nv.Hex, 0, nv.Hex.size()) != nv.Hex.size()) return false;
    found.push_back(std::move(nv));
    p = next;
  }
  *out = std::move(found);
  return true;
}

std::u16string ValueHex(const uint8_t* bytes, size_t size) {
  std::u16string s;
  for (size_t i = size; i-- > 0;) {
    s.push_back(Digit(bytes[i] >> 4));
    s.push_back(Digit(bytes[i] & 15));
  }
  return s;
}

bool HexValue(const std::u16string& hex, size_t size, std::vector<uint8_t>* out) {
  if (hex.empty() || hex.size() > 2 * size) return false;
  std::vector<uint8_t> v(size, 0);
  size_t digit = 0;
  // Digits are taken from the last one back, low half of each byte first. "123" into 2 bytes gives
  // 23 01, and missing high digits stay zero.
  for (size_t i = hex.size(); i-- > 0; ++digit) {
    int d = HexDigit(hex[i]);
    if (d < 0) return false;
    v[digit / 2] |= (uint8_t)(digit % 2 ? d << 4 : d);
  }
  *out = std::move(v);
  return true;
}

}  // namespace emu::forms
