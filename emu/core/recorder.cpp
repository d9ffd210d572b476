// The record of platform events: see recorder.h.
#include "emu/core/recorder.h"

#include <cstring>

namespace emu {

std::string RecordField::Quote(const std::string& s) {
  std::string out = "\"";
  // The unsigned type matters: as signed values, UTF-8 bytes from 0x80 up would count as below
  // 0x20 and be escaped.
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += (char)c;
        }
    }
  }
  out += "\"";
  return out;
}

Recorder::~Recorder() {
  if (File_) fclose(File_);
}

// Closes any earlier file first. When opening fails, events are still kept in memory.
bool Recorder::Open(const std::string& path) {
  if (File_) fclose(File_);
  File_ = fopen(path.c_str(), "a");
  return File_ != nullptr;
}

void Recorder::Event(const char* type, std::initializer_list<RecordField> fields) {
  std::string line = "{\"event\":" + RecordField::Quote(type);
  // Without a time source the time is 0. Milliseconds are rounded down, so 1999999 ns is written
  // as 1.
  uint64_t ns = NowNs_ ? NowNs_(NowCtx_) : 0;
  line += ",\"t_ms\":" + std::to_string(ns / 1000000ULL);
  line += ",\"boot\":" + std::to_string(Boot_);
  for (const RecordField& f : fields) line += "," + RecordField::Quote(f.Key) + ":" + f.Json;
  line += "}";
  Lines_.push_back(line);
  if (File_) {
    fputs(line.c_str(), File_);
    fputc('\n', File_);
    // Flushed after each event, so that the lines so far reach the file even if the process then
    // dies.
    fflush(File_);
  }
}

std::vector<std::string> Recorder::LinesOf(const char* type) const {
  // Matches the exact start that Event writes, so the event name has to stay the first field
  // there. The closing quote keeps a type from matching a longer one that begins with it.
  std::string needle = "{\"event\":" + RecordField::Quote(type) + ",";
  std::vector<std::string> out;
  for (const std::string& l : Lines_)
    if (l.compare(0, needle.size(), needle) == 0) out.push_back(l);
  return out;
}

std::string GuidToString(const EFI_GUID& g) {
  char buf[40];
  snprintf(buf, sizeof buf, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", g.Data1, g.Data2, g.Data3,
           g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return buf;
}

std::string Utf16ToUtf8(const char16_t* s, size_t maxChars) {
  std::string out;
  if (!s) return out;
  for (size_t i = 0; i < maxChars && s[i]; ++i) {
    uint32_t c = s[i];
    // Joins a surrogate pair into one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
    // 0x1F600. The length test comes before each look at the second unit, so nothing past maxChars
    // is read.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < maxChars && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    if (c < 0x80) {
      out += (char)c;
    } else if (c < 0x800) {
      out += (char)(0xC0 | (c >> 6));
      out += (char)(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += (char)(0xE0 | (c >> 12));
      out += (char)(0x80 | ((c >> 6) & 0x3F));
      out += (char)(0x80 | (c & 0x3F));
    } else {
      out += (char)(0xF0 | (c >> 18));
      out += (char)(0x80 | ((c >> 12) & 0x3F));
      out += (char)(0x80 | ((c >> 6) & 0x3F));
      out += (char)(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::u16string Utf8ToUtf16(const std::string& s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = (unsigned char)s[i];
    uint32_t cp;
    size_t n;
    if (c < 0x80) { cp = c; n = 1; }
    else if ((c >> 5) == 6 && i + 1 < s.size()) { cp = ((c & 0x1F) << 6) | (s[i + 1] & 0x3F); n = 2; }
    else if ((c >> 4) == 14 && i + 2 < s.size()) { cp = ((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F); n = 3; }
    else if ((c >> 3) == 30 && i + 3 < s.size()) {
      cp = ((c & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F);
      // A byte that starts no sequence, or one cut off by the end of the string, becomes U+FFFD
      // and uses up one byte, so the loop moves on.
      n = 4;
    } else { cp = 0xFFFD; n = 1; }
    i += n;
    if (cp >= 0x10000) {
      // Splits the code point back into a pair: 0x1F600 leaves 0xF600, whose upper bits give D83D
      // and lower ten DE00.
      cp -= 0x10000;
      out += (char16_t)(0xD800 + (cp >> 10));
      out += (char16_t)(0xDC00 + (cp & 0x3FF));
    } else {
      out += (char16_t)cp;
    }
  }
  return out;
}

}  // namespace emu
