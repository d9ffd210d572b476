// The NVRAM seed format: see variable_seed.h.
#include "emu/runtime/variable_seed.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "emu/core/crc32.h"
#include "emu/core/recorder.h"

namespace emu {

namespace {

// A cursor over one line; every Parse* leaves *error set on failure.
class LineParser {
 public:
  explicit LineParser(const std::string& line) : S_(line) {}

  // '\r' counts as white space, so a line from a CRLF file, which getline leaves ending in '\r',
  // parses like any other.
  void SkipSpace() {
    while (P_ < S_.size() && (S_[P_] == ' ' || S_[P_] == '\t' || S_[P_] == '\r')) ++P_;
  }
  bool AtEnd() {
    SkipSpace();
    return P_ >= S_.size() || S_[P_] == '#';
  }
  bool Take(char c) {
    if (P_ < S_.size() && S_[P_] == c) {
      ++P_;
      return true;
    }
    return false;
  }
  // A run of characters up to white space (or one of `stops`).
  std::string Word(const char* stops = "") {
    SkipSpace();
    // strchr also matches the terminator of stops, so a NUL in the line ends the word too. With
    // the default empty stops, '#' does not end a word: it starts a comment only where AtEnd()
    // looks for it.
    size_t start = P_;
    while (P_ < S_.size() && S_[P_] != ' ' && S_[P_] != '\t' && S_[P_] != '\r' && !strchr(stops, S_[P_])) ++P_;
    return S_.substr(start, P_ - start);
  }
  // "text" with escapes, as bytes; wide: \xHH gives one UTF-16 unit.
  bool Quoted(std::string* out, std::string* error) {
    // White space is not skipped here, so the cursor must already stand on the quote. ParseLine
    // gets there through PeekQuote(), while in a value the quote has to follow the ':' directly.
    if (!Take('"')) {
      *error = "expected a quoted string";
      return false;
    }
    std::string s;
    while (P_ < S_.size() && S_[P_] != '"') {
      char c = S_[P_++];
      if (c != '\\') {
        s += c;
        continue;
      }
      // A backslash as the last character leaves the loop, and the check for the closing quote
      // below then reports the string as unterminated.
      if (P_ >= S_.size()) break;
      char e = S_[P_++];
      switch (e) {
        case '"': s += '"'; break;
        case '\\': s += '\\'; break;
        case 'n': s += '\n'; break;
        case 't': s += '\t'; break;
        // Only the single digit is taken, so \012 gives a NUL followed by the characters 1 and 2.
        case '0': s += '\0'; break;
        case 'x': {
          int hi = P_ < S_.size() ? HexDigit(S_[P_]) : -1;
          int lo = P_ + 1 < S_.size() ? HexDigit(S_[P_ + 1]) : -1;
          if (hi < 0 || lo < 0) {
            *error = "\\x needs two hex digits";
            return false;
          }
          s += (char)(hi * 16 + lo);
          P_ += 2;
          break;
        }
        default:
          *error = std::string("unknown escape \\") + e;
          return false;
      }
    }
    if (!Take('"')) {
      *error = "unterminated quoted string";
      return false;
    }
    *out = s;
    return true;
  }
  bool PeekQuote() {
    SkipSpace();
    return P_ < S_.size() && S_[P_] == '"';
  }

  static int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

 private:
  // A reference, not a copy: the line must outlive the parser.
  const std::string& S_;
  size_t P_ = 0;
};

// Signs are refused up front because strtoull accepts "-1" and wraps it to a huge value. Base 0
// reads 0x10 as 16, and a leading zero means octal, so 010 is 8.
bool ParseNumber(const std::string& s, uint64_t max, uint64_t* out) {
  if (s.empty() || s[0] == '-' || s[0] == '+') return false;
  errno = 0;
  char* end = nullptr;
  unsigned long long v = strtoull(s.c_str(), &end, 0);
  // errno catches values beyond 64 bits, *end catches trailing characters as in "12z", and max
  // catches a number too wide for its field, such as 256 for a u8.
  if (errno != 0 || *end != '\0' || v > max) return false;
  *out = v;
  return true;
}

bool ParseGuid(const std::string& s, EFI_GUID* out) {
  if (s == "global") {
    *out = gEfiGlobalVariableGuid;
    return true;
  }
  static const int kGroups[5] = {8, 4, 4, 4, 12};
  // 32 digits and 4 dashes make 36 characters. With the length fixed here, the indexing below
  // needs no bounds checks.
  if (s.size() != 36) return false;
  uint8_t bytes[16];
  size_t at = 0, b = 0;
  for (int g = 0; g < 5; ++g) {
    if (g > 0 && s[at++] != '-') return false;
    for (int i = 0; i < kGroups[g]; i += 2) {
      int hi = LineParser::HexDigit(s[at]), lo = LineParser::HexDigit(s[at + 1]);
      if (hi < 0 || lo < 0) return false;
      bytes[b++] = (uint8_t)(hi * 16 + lo);
      at += 2;
    }
  }
  // The text writes the first three fields with the most significant byte first, so they are
  // assembled by shifts whatever the host's byte order: 8BE4DF61 gives the bytes 8B E4 DF 61 and
  // Data1 0x8BE4DF61. The last eight bytes are copied in text order.
  out->Data1 = (UINT32)bytes[0] << 24 | (UINT32)bytes[1] << 16 | (UINT32)bytes[2] << 8 | bytes[3];
  out->Data2 = (UINT16)(bytes[4] << 8 | bytes[5]);
  out->Data3 = (UINT16)(bytes[6] << 8 | bytes[7]);
  for (int i = 0; i < 8; ++i) out->Data4[i] = bytes[8 + i];
  return true;
}

bool ParseAttributes(const std::string& s, UINT32* out) {
  uint64_t n = 0;
  // A leading digit selects the numeric form, whose bits are taken as they are, without a check
  // that they are known ones.
  if (!s.empty() && isdigit((unsigned char)s[0])) {
    if (!ParseNumber(s, UINT32_MAX, &n)) return false;
    *out = (UINT32)n;
    return true;
  }
  UINT32 attrs = 0;
  std::stringstream parts(s);
  for (std::string p; std::getline(parts, p, '|');) {
    if (p == "NV") attrs |= EFI_VARIABLE_NON_VOLATILE;
    else if (p == "BS") attrs |= EFI_VARIABLE_BOOTSERVICE_ACCESS;
    else if (p == "RT") attrs |= EFI_VARIABLE_RUNTIME_ACCESS;
    else return false;
  }
  // getline yields no last item for an empty string or after a trailing '|', so "NV|" would
  // otherwise pass as "NV".
  if (s.empty() || s.back() == '|') return false;
  *out = attrs;
  return true;
}

void PutLittleEndian(uint64_t v, unsigned width, std::vector<uint8_t>* out) {
  for (unsigned i = 0; i < width; ++i) out->push_back((uint8_t)(v >> (8 * i)));
}

// One VALUE part: kind:payload, appended to *data.
bool ParsePart(LineParser& p, const std::vector<SeedVariable>& earlier, std::vector<uint8_t>* data,
               std::string* error) {
  std::string kind = p.Word(":+#");
  if (!p.Take(':')) {
    *error = "value part \"" + kind + "\" needs a kind (hex:, utf16:, ascii:, u8: .. u64:, crc32:)";
    return false;
  }
  if (kind == "utf16" || kind == "ascii") {
    // Quoted text is read by Quoted() rather than Word(), so a '+', '#' or space inside the quotes
    // belongs to the text.
    std::string text;
    if (!p.Quoted(&text, error)) return false;
    if (kind == "ascii") {
      data->insert(data->end(), text.begin(), text.end());
      return true;
    }
    std::u16string wide = Utf8ToUtf16(text);
    for (char16_t c : wide) PutLittleEndian(c, 2, data);
    PutLittleEndian(0, 2, data);
    return true;
  }
  // The payload ends at white space, so a number list cannot contain any: "u8:1, 2" yields the
  // payload "1," and fails on the trailing comma.
  std::string payload = p.Word("+#");
  if (kind == "crc32") {
    // The CRC-32 of the last earlier variable of that name under the global
    // GUID (a Key#### option names its boot option's CRC this way).
    std::u16string name = Utf8ToUtf16(payload);
    // Searching backwards finds the latest definition first. Lines that failed to parse are not in
    // the list, so they cannot be named.
    for (auto it = earlier.rbegin(); it != earlier.rend(); ++it) {
      if (it->Name != name || std::memcmp(&it->Guid, &gEfiGlobalVariableGuid, sizeof(EFI_GUID)) != 0) continue;
      PutLittleEndian(Crc32(it->Data.data(), it->Data.size()), 4, data);
      return true;
    }
    *error = "crc32: \"" + payload + "\" is no earlier global variable of the seed";
    return false;
  }
  if (kind == "hex") {
    if (payload.empty() || payload.size() % 2 != 0) {
      *error = "hex: needs an even, non-zero count of hex digits";
      return false;
    }
    for (size_t i = 0; i < payload.size(); i += 2) {
      int hi = LineParser::HexDigit(payload[i]), lo = LineParser::HexDigit(payload[i + 1]);
      if (hi < 0 || lo < 0) {
        *error = "hex: has a character that is not a hex digit";
        return false;
      }
      data->push_back((uint8_t)(hi * 16 + lo));
    }
    return true;
  }
  unsigned width = kind == "u8" ? 1 : kind == "u16" ? 2 : kind == "u32" ? 4 : kind == "u64" ? 8 : 0;
  if (width == 0) {
    *error = "unknown value kind \"" + kind + "\"";
    return false;
  }
  // The 64-bit case is separate because shifting a 64-bit value by 64 is undefined. For width 2
  // the result is 65535.
  uint64_t max = width == 8 ? UINT64_MAX : (1ULL << (8 * width)) - 1;
  std::stringstream items(payload);
  std::string item;
  bool any = false;
  while (std::getline(items, item, ',')) {
    uint64_t v = 0;
    if (!ParseNumber(item, max, &v)) {
      *error = kind + ": \"" + item + "\" is not a number that fits";
      return false;
    }
    PutLittleEndian(v, width, data);
    any = true;
  }
  // An empty payload yields no items, and testing any first keeps back() from being called on an
  // empty string. An empty item in the middle, as in "1,,2", has already failed in ParseNumber.
  if (!any || payload.back() == ',') {
    *error = kind + ": needs a comma-separated list of numbers";
    return false;
  }
  return true;
}

bool ParseLine(const std::string& line, const std::vector<SeedVariable>& earlier, SeedVariable* v,
               std::string* error) {
  LineParser p(line);
  std::string name;
  if (p.PeekQuote()) {
    if (!p.Quoted(&name, error)) return false;
  } else {
    name = p.Word();
  }
  // A quoted name can bring in a NUL through \0 or \x00.
  if (name.empty() || name.find('\0') != std::string::npos) {
    *error = "the variable name is empty or holds a NUL";
    return false;
  }
  std::string guid = p.Word();
  if (!ParseGuid(guid, &v->Guid)) {
    *error = "\"" + guid + "\" is not a GUID";
    return false;
  }
  std::string attrs = p.Word();
  if (!ParseAttributes(attrs, &v->Attributes)) {
    *error = "\"" + attrs + "\" are not attributes";
    return false;
  }
  // Checked before the first part so that a missing value, or only a comment, is reported as such
  // and not as a part without a kind.
  if (p.AtEnd()) {
    *error = "no value";
    return false;
  }
  do {
    p.SkipSpace();
    if (!ParsePart(p, earlier, &v->Data, error)) return false;
    // Allows white space before the '+'; the SkipSpace at the top of the loop allows it after.
    p.SkipSpace();
  } while (p.Take('+'));
  if (!p.AtEnd()) {
    *error = "unexpected text after the value";
    return false;
  }
  v->Name = Utf8ToUtf16(name);
  return true;
}

}  // namespace

bool ParseVariableSeed(const std::string& text, std::vector<SeedVariable>* variables,
                       std::vector<std::string>* errors) {
  std::istringstream lines(text);
  std::string line;
  bool ok = true;
  // Blank, comment and bad lines all reach ++n through continue, so n stays the line's number in
  // the text.
  for (unsigned n = 1; std::getline(lines, line); ++n) {
    LineParser blank(line);
    if (blank.AtEnd()) continue;
    // A new variable for each line: ParseLine may fail after filling some fields or data bytes,
    // and those are dropped with it.
    SeedVariable v;
    std::string error;
    // The variables accepted so far double as the list that crc32: looks in.
    if (!ParseLine(line, *variables, &v, &error)) {
      errors->push_back("line " + std::to_string(n) + ": " + error);
      ok = false;
      continue;
    }
    v.Line = n;
    variables->push_back(std::move(v));
  }
  return ok;
}

}  // namespace emu
