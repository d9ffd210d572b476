// Configuration string parsing and the block conversions.
#include "emu/hii/config_string.h"

#include <cstring>

namespace emu::hii {

namespace {

// Parses and builds configuration strings, and converts between them and raw store bytes. Small
// helpers match keywords and hex runs by index; ParseConfigHeader and ParseElements are built on
// them. BlockToConfig and ConfigToBlock first find where the elements begin, then parse all of
// them, and produce output only once the whole string has proved well formed. GetAltConfig cuts
// the string with SplitConfigs and filters the pieces by header. HexBytes and the digit folding in
// the header parser rely on HexRun having checked the characters first.
int HexDigit(char16_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

const char16_t kHex[] = u"0123456789abcdef";

bool At(const std::u16string& s, size_t pos, const char16_t* word) {
  size_t n = std::char_traits<char16_t>::length(word);
  // pos is tested first because s.size() - pos is unsigned and would wrap for a pos past the end.
  return pos <= s.size() && s.size() - pos >= n && s.compare(pos, n, word) == 0;
}

// A run of hex digits from pos to the next '&' or the end.
size_t HexRun(const std::u16string& s, size_t pos) {
  // A character that is neither hex nor '&' fails the whole run instead of ending it, so "1g"
  // gives npos. An empty run returns pos itself, which callers check where digits are required.
  size_t e = pos;
  while (e < s.size() && s[e] != '&') {
    if (HexDigit(s[e]) < 0) return std::u16string::npos;
    ++e;
  }
  return e;
}

// A hex number (1..16 digits) at pos; *end past it.
bool HexNumber(const std::u16string& s, size_t pos, uint64_t* v, size_t* end) {
  size_t e = HexRun(s, pos);
  // Sixteen digits fill 64 bits exactly, so the shift below cannot lose any. Leading zeros count
  // towards the limit.
  if (e == std::u16string::npos || e == pos || e - pos > 16) return false;
  uint64_t x = 0;
  for (size_t i = pos; i < e; ++i) x = (x << 4) | (uint64_t)HexDigit(s[i]);
  *v = x;
  *end = e;
  return true;
}

// Requires [pos, end) to hold only hex digits: HexDigit's -1 is not checked here and would be
// folded into a byte.
bool HexBytes(const std::u16string& s, size_t pos, size_t end, std::vector<uint8_t>* out) {
  if ((end - pos) % 2) return false;
  out->clear();
  for (size_t i = pos; i < end; i += 2) out->push_back((uint8_t)(HexDigit(s[i]) << 4 | HexDigit(s[i + 1])));
  return true;
}

void PutHexByte(std::u16string& s, uint8_t b) {
  s.push_back(kHex[b >> 4]);
  s.push_back(kHex[b & 15]);
}

// Holds indices into the parsed string instead of copies, so that the pair can be echoed as
// written and errors can point at Amp.
struct Element {
  size_t Start;  // index of "OFFSET"
  size_t Amp;    // index of the '&' before it (or Start when none)
  size_t PairEnd;  // past the WIDTH value
  uint64_t Offset, Width;
  size_t ValueStart = 0, ValueEnd = 0;
};

// Parses (&)OFFSET=..&WIDTH=..[&VALUE=..] elements from pos to the end.
EFI_STATUS ParseElements(const std::u16string& s, size_t pos, bool withValue, std::vector<Element>* out,
                         size_t* progress) {
  while (pos < s.size()) {
    Element e;
    e.Amp = pos;
    if (s[pos] == '&') ++pos;
    e.Start = pos;
    size_t p = pos;
    // Each HexNumber moves p past its digits, so the next keyword must follow directly. The last
    // test refuses sums that wrap, such as ffffffffffffffff + 2 = 1; later code adds Offset and
    // Width on the strength of it.
    bool ok = At(s, p, u"OFFSET=") && HexNumber(s, p + 7, &e.Offset, &p) && At(s, p, u"&WIDTH=") &&
              HexNumber(s, p + 7, &e.Width, &p) && e.Width > 0 && e.Offset + e.Width > e.Offset;
    e.PairEnd = p;
    if (ok && withValue) {
      ok = At(s, p, u"&VALUE=");
      if (ok) {
        e.ValueStart = p + 7;
        e.ValueEnd = HexRun(s, e.ValueStart);
        // Digits are rounded up to bytes: "123" needs (3 + 1) / 2 = 2 bytes and is refused for a
        // WIDTH of 1.
        ok = e.ValueEnd != std::u16string::npos && e.ValueEnd > e.ValueStart &&
             (e.ValueEnd - e.ValueStart + 1) / 2 <= e.Width;
        p = ok ? e.ValueEnd : p;
      }
    }
    // Anything after an element must start with '&' and is then parsed as another element. So a
    // trailing '&', or a VALUE where none is expected, fails on the next pass with progress at
    // that '&'.
    if (!ok || (p < s.size() && s[p] != '&')) {
      *progress = e.Amp;
      return EFI_INVALID_PARAMETER;
    }
    out->push_back(e);
    pos = p;
  }
  return EFI_SUCCESS;
}

// Where the elements begin: after the ConfigHdr when there is one.
bool ElementsStart(const std::u16string& s, size_t* pos) {
  if (!At(s, 0, u"GUID=")) {
    *pos = 0;
    return true;
  }
  ConfigHeader h;
  if (!ParseConfigHeader(s, 0, &h)) return false;
  *pos = h.End;
  return true;
}

}  // namespace

bool ReadConfigString(const CHAR16* s, std::u16string* out) {
  if (!s) return false;
  for (size_t i = 0; i < kMaxConfigChars; ++i) {
    if (s[i] == 0) {
      out->assign(s, s + i);
      return true;
    }
  }
  return false;
}

size_t DevicePathSize(const uint8_t* path, size_t max) {
  size_t at = 0;
  while (max - at >= 4) {
    size_t len = path[at + 2] | (path[at + 3] << 8);
    // A minimum of 4 makes every pass advance, and the upper bound keeps at within max so that max
    // - at cannot wrap. Both hold before the END test trusts the length.
    if (len < 4 || len > max - at) return 0;
    if (path[at] == 0x7F && path[at + 1] == 0xFF) return at + len;
    at += len;
  }
  return 0;
}

bool ParseConfigHeader(const std::u16string& s, size_t pos, ConfigHeader* out) {
  // Filled locally and moved out at the end, so a malformed header leaves *out as it was.
  ConfigHeader h;
  if (!At(s, pos, u"GUID=")) return false;
  size_t p = pos + 5, e = HexRun(s, p);
  std::vector<uint8_t> bytes;
  if (e == std::u16string::npos || e - p != 32 || !HexBytes(s, p, e, &bytes)) return false;
  std::memcpy(&h.Guid, bytes.data(), 16);
  if (!At(s, e, u"&NAME=")) return false;
  p = e + 6;
  e = HexRun(s, p);
  // Zero digits pass this test, so an empty NAME is accepted, unlike an empty PATH.
  if (e == std::u16string::npos || (e - p) % 4) return false;
  for (size_t i = p; i < e; i += 4) {
    h.Name.push_back(
        (char16_t)(HexDigit(s[i]) << 12 | HexDigit(s[i + 1]) << 8 | HexDigit(s[i + 2]) << 4 | HexDigit(s[i + 3])));
  }
  if (!At(s, e, u"&PATH=")) return false;
  p = e + 6;
  e = HexRun(s, p);
  if (e == std::u16string::npos || e == p || !HexBytes(s, p, e, &h.Path)) return false;
  h.End = e;
  *out = std::move(h);
  return true;
}

std::u16string BuildConfigHeader(const EFI_GUID& guid, const std::u16string& name, const std::vector<uint8_t>& path) {
  std::u16string s = u"GUID=";
  const uint8_t* g = (const uint8_t*)&guid;
  for (int i = 0; i < 16; ++i) PutHexByte(s, g[i]);
  s += u"&NAME=";
  for (char16_t c : name) {
    // NAME prints the value of each character, high byte first ('A' is 0041), whereas GUID and
    // PATH print bytes as they lie in memory.
    PutHexByte(s, (uint8_t)(c >> 8));
    PutHexByte(s, (uint8_t)c);
  }
  s += u"&PATH=";
  for (uint8_t b : path) PutHexByte(s, b);
  return s;
}

std::vector<std::pair<size_t, size_t>> SplitConfigs(const std::u16string& s) {
  std::vector<std::pair<size_t, size_t>> out;
  if (!At(s, 0, u"GUID=")) return out;
  size_t start = 0;
  for (;;) {
    // Searching for the '&' together with "GUID=" finds the separator, which belongs to neither
    // range; the next one starts at its 'G'.
    size_t next = s.find(u"&GUID=", start + 1);
    if (next == std::u16string::npos) {
      out.push_back({start, s.size()});
      return out;
    }
    out.push_back({start, next});
    start = next + 1;
  }
}

EFI_STATUS BlockToConfig(const std::u16string& request, const uint8_t* block, size_t blockSize,
                         std::u16string* config, size_t* progress) {
  size_t pos = 0;
  if (!ElementsStart(request, &pos)) {
    *progress = 0;
    return EFI_INVALID_PARAMETER;
  }
  std::vector<Element> elements;
  EFI_STATUS s = ParseElements(request, pos, false, &elements, progress);
  if (EFI_ERROR(s)) return s;
  // Without a header pos is 0 and this is empty, which is why the first element then gets no
  // leading '&'.
  std::u16string out = request.substr(0, pos);
  for (const Element& e : elements) {
    if (e.Offset + e.Width > blockSize) {
      *progress = e.Amp;
      return EFI_DEVICE_ERROR;
    }
    if (!out.empty()) out += u"&";
    out += request.substr(e.Start, e.PairEnd - e.Start);
    out += u"&VALUE=";
    // Counts i down so that the unsigned index never goes below zero; bytes 11 22 33 44 come out
    // as 44332211.
    for (uint64_t i = e.Width; i > 0; --i) PutHexByte(out, block[e.Offset + i - 1]);
  }
  *config = std::move(out);
  *progress = request.size();
  return EFI_SUCCESS;
}

EFI_STATUS ConfigToBlock(const std::u16string& resp, uint8_t* block, size_t* blockSize, size_t* progress) {
  size_t pos = 0;
  if (!ElementsStart(resp, &pos)) {
    *progress = 0;
    return EFI_INVALID_PARAMETER;
  }
  std::vector<Element> elements;
  EFI_STATUS s = ParseElements(resp, pos, true, &elements, progress);
  if (EFI_ERROR(s)) return s;
  // The furthest end over all elements is found before the first write, so a block that is too
  // small stays untouched. OFFSET=6 with WIDTH=4 needs 10 bytes.
  uint64_t need = 0;
  for (const Element& e : elements)
    if (e.Offset + e.Width > need) need = e.Offset + e.Width;
  if (need > *blockSize) {
    *blockSize = (size_t)need;
    *progress = 0;
    return EFI_BUFFER_TOO_SMALL;
  }
  for (const Element& e : elements) {
    // The value as big-endian bytes (an odd digit count gets a leading 0),
    // stored from its last byte: the little-endian value.
    std::u16string digits = resp.substr(e.ValueStart, e.ValueEnd - e.ValueStart);
    if (digits.size() % 2) digits.insert(digits.begin(), u'0');
    std::vector<uint8_t> be;
    HexBytes(digits, 0, digits.size(), &be);
    // A VALUE shorter than WIDTH clears the remaining high bytes: VALUE=1 with WIDTH=4 stores 01
    // 00 00 00. Where elements overlap, the later one wins.
    for (uint64_t i = 0; i < e.Width; ++i) block[e.Offset + i] = i < be.size() ? be[be.size() - 1 - i] : 0;
  }
  *blockSize = need > 0 ? (size_t)need - 1 : 0;
  *progress = resp.size();
  return EFI_SUCCESS;
}

EFI_STATUS GetAltConfig(const std::u16string& resp, const EFI_GUID* guid, const std::u16string* name,
                        const std::vector<uint8_t>* path, const uint16_t* altId, std::u16string* out) {
  for (const auto& range : SplitConfigs(resp)) {
    std::u16string part = resp.substr(range.first, range.second - range.first);
    ConfigHeader h;
    if (!ParseConfigHeader(part, 0, &h)) continue;
    if (guid && h.Guid != *guid) continue;
    if (name && h.Name != *name) continue;
    if (path) {
      size_t a = DevicePathSize(h.Path.data(), h.Path.size()), b = DevicePathSize(path->data(), path->size());
      // Paths are compared up to and including END, and one without a valid END matches nothing.
      // Equal sizes also keep memcmp inside both buffers.
      if (a == 0 || a != b || std::memcmp(h.Path.data(), path->data(), a) != 0) continue;
    }
    size_t rest = h.End;
    bool hasAlt = At(part, rest, u"&ALTCFG=");
    if (hasAlt) {
      uint64_t id = 0;
      size_t e = 0;
      // An ALTCFG that is not exactly four hex digits makes this configuration a non-match, not an
      // error for the whole string.
      if (!HexNumber(part, rest + 8, &id, &e) || e - (rest + 8) != 4) continue;
      if (!altId || id != *altId) continue;
      // Moving rest past the ALTCFG value leaves it out of the returned string, which then reads
      // as a plain <ConfigResp>.
      rest = e;
    } else if (altId) {
      continue;
    }
    *out = part.substr(0, h.End) + part.substr(rest);
    return EFI_SUCCESS;
  }
  return EFI_NOT_FOUND;
}

}  // namespace emu::hii
