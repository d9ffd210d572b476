// Reads a board's setup-database description (grammar in the header).
#include "hosttools/setupdb/description_parser.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

namespace setupdb {
namespace {

// Turns description text into a Description, line by line. A line is split into a Statement,
// Fields looks up and converts its key=value pairs, and the handler for the keyword stores the
// result. Cross references wait until all lines are read, so a line may name a record listed
// further down. These steps share one ParseError that keeps the first message, so a handler can
// carry on after a bad field: the whole result is dropped at the end. GUID text conversion in both
// directions closes the file.
struct Statement {
  int Line = 0;
  std::string Keyword;
  std::vector<std::string> Positional;
  std::vector<std::pair<std::string, std::string>> Pairs;
};

// Holds the first error only. An empty Message means no failure, and later calls to Set are
// ignored, so follow-on errors can't hide the cause.
class ParseError {
 public:
  bool Failed() const { return !Message.empty(); }
  void Set(int line, const std::string& text) {
    if (Message.empty()) Message = "line " + std::to_string(line) + ": " + text;
  }
  std::string Message;
};

// Splits in two passes: characters into words, then words into keyword, positional words and
// pairs. A blank or comment-only line succeeds with an empty Keyword, which the caller skips.
bool SplitLine(const std::string& raw, int line, Statement* st, ParseError* err) {
  std::vector<std::string> words;
  std::string word;
  // any records that a word has begun even if it has no characters yet, so a quoted empty text
  // still counts as a word.
  bool inQuote = false, any = false;
  for (size_t i = 0; i < raw.size(); i++) {
    char c = raw[i];
    // Inside quotes blanks and '#' are plain text, and there is no escape for a quote. Quotes may
    // open in mid-word: files="a b" becomes the single word files=a b.
    if (inQuote) {
      if (c == '"') inQuote = false;
      else word += c;
      continue;
    }
    if (c == '#') break;
    if (c == '"') {
      inQuote = true;
      // '\r' counts as a blank, so lines ending in CR LF leave no stray character in the last
      // word.
      any = true;
    } else if (c == ' ' || c == '\t' || c == '\r') {
      if (any) words.push_back(word);
      word.clear();
      any = false;
    } else {
      word += c;
      any = true;
    }
  }
  if (inQuote) {
    err->Set(line, "unterminated quoted text");
    return false;
  }
  if (any) words.push_back(word);
  st->Line = line;
  if (words.empty()) return true;
  st->Keyword = words[0];
  for (size_t i = 1; i < words.size(); i++) {
    // Splits at the first '=', so a value may itself contain '='. Once a pair has been seen, a
    // word without '=' is refused, which keeps positional words in front.
    size_t eq = words[i].find('=');
    if (eq == std::string::npos) {
      if (!st->Pairs.empty()) {
        err->Set(line, "'" + words[i] + "' is not key=value");
        return false;
      }
      st->Positional.push_back(words[i]);
    } else {
      st->Pairs.emplace_back(words[i].substr(0, eq), words[i].substr(eq + 1));
    }
  }
  return true;
}

// Accepts decimal or 0x digits and nothing else: no sign, blanks or empty text. A leading zero
// doesn't mean octal, so 010 is ten. *out is written only on success.
bool ParseNumber(const std::string& text, uint64_t max, uint64_t* out) {
  if (text.empty()) return false;
  int base = 10;
  size_t at = 0;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    at = 2;
  }
  uint64_t value = 0;
  for (; at < text.size(); at++) {
    char c = text[at];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    // Tests before multiplying, since unsigned overflow would wrap silently and could slip under
    // max. The step is allowed exactly when value * base + d still fits in 64 bits.
    if (value > (UINT64_MAX - d) / base) return false;
    value = value * base + d;
  }
  if (value > max) return false;
  *out = value;
  return true;
}

// Reads the key=value words of one statement, each at most once.
class Fields {
 public:
  // Keeps references to the statement and the error, so both must outlive this object. Repeated
  // keys are reported here, before a handler runs; default is exempt because a control may have
  // several.
  Fields(const Statement& st, ParseError* err) : St_(st), Err_(err) {
    for (const auto& p : st.Pairs) {
      if (p.first == "default") continue;
      if (!Seen_.insert(p.first).second) err->Set(st.Line, "key '" + p.first + "' given twice");
    }
  }
  // Marks the key as known even when it is absent; CheckAllUsed relies on this, so a handler must
  // look up each key it supports. The pointer leads into the statement's own pairs, and null means
  // the key wasn't given.
  const std::string* Find(const char* key) {
    Used_.insert(key);
    for (const auto& p : St_.Pairs) {
      if (p.first == key) return &p.second;
    }
    return nullptr;
  }
  // Leaves *out at its present value when the key is absent, so the record's defaults survive.
  template <typename T>
  void Number(const char* key, T* out, bool required = false) {
    const std::string* v = Find(key);
    if (!v) {
      if (required) Err_->Set(St_.Line, std::string("'") + key + "=' is required");
      return;
    }
    uint64_t n;
    // The limit is T with all bits set, which is its largest value only for unsigned types. For
    // uint16_t that is 0xFFFF, so 0x10000 is refused rather than cut to 0.
    if (!ParseNumber(*v, static_cast<uint64_t>(static_cast<T>(~static_cast<T>(0))), &n)) {
      Err_->Set(St_.Line, std::string("'") + key + "=" + *v + "' is not a number that fits");
      return;
    }
    *out = static_cast<T>(n);
  }
  void Guid(const char* key, EFI_GUID* out, bool required) {
    const std::string* v = Find(key);
    if (!v) {
      if (required) Err_->Set(St_.Line, std::string("'") + key + "=' is required");
      return;
    }
    if (!ParseGuidText(*v, out)) Err_->Set(St_.Line, std::string("'") + key + "=" + *v + "' is not a GUID");
  }
  // Every key must be one the statement knows.
  void CheckAllUsed() {
    for (const auto& p : St_.Pairs) {
      if (!Used_.count(p.first)) Err_->Set(St_.Line, "unknown key '" + p.first + "' for " + St_.Keyword);
    }
  }
  ParseError* Err() { return Err_; }
  const Statement& St() const { return St_; }

 private:
  const Statement& St_;
  ParseError* Err_;
  std::set<std::string> Seen_;
  std::set<std::string> Used_;
};

// Maps one byte to one UTF-16 unit, which is right only for ASCII; bytes outside 0x20 to 0x7E,
// including those of multi-byte UTF-8, are refused. *out is untouched on failure.
bool ToUtf16(const std::string& text, size_t maxChars, std::u16string* out) {
  if (text.size() > maxChars) return false;
  std::u16string s;
  for (unsigned char c : text) {
    if (c < 0x20 || c > 0x7E) return false;
    s.push_back(static_cast<char16_t>(c));
  }
  *out = s;
  return true;
}

// Tries the whole text as a number first, then as names joined by '|' whose bits are ORed:
// nv|bs|rt gives 1|2|4 = 7. The two forms don't mix, so nv|4 fails because 4 is not a name.
bool ParseNamedBits(const std::string& text, const std::map<std::string, uint32_t>& names, uint32_t* out) {
  uint64_t n;
  if (ParseNumber(text, 0xFFFFFFFFu, &n)) {
    *out = static_cast<uint32_t>(n);
    return true;
  }
  uint32_t bits = 0;
  std::stringstream ss(text);
  std::string part;
  while (std::getline(ss, part, '|')) {
    auto it = names.find(part);
    if (it == names.end()) return false;
    bits |= it->second;
  }
  *out = bits;
  return true;
}

// Built once, on first use. Not every number has a name; ParseControl takes such types as plain
// numbers.
const std::map<std::string, uint16_t>& ControlTypeNames() {
  static const std::map<std::string, uint16_t> names = {
      {"none", 0},         {"goto", 1},           {"label", 2},         {"text", 3},
      {"date", 4},         {"time", 5},           {"one-of", 6},        {"subtitle", 8},
      {"inconsistent-if", 9}, {"checkbox", 10},   {"numeric", 11},      {"password", 13},
      {"menu", 14},        {"ordered-list", 15},  {"string", 19},       {"no-submit-if", 22},
      {"action", 27},      {"reset-button", 28},  {"rule", 29},         {"goto-formset", 30},
      {"marked-checkbox", 31}};
  return names;
}

// Yields exactly width bytes or fails, leaving *out alone. With width 2, 0x0102 becomes 02 01,
// while bytes:0102 stays 01 02.
bool ParseValue(const std::string& text, uint16_t width, std::vector<uint8_t>* out) {
  std::vector<uint8_t> bytes;
  if (text.rfind("bytes:", 0) == 0) {
    std::string hex = text.substr(6);
    if (hex.size() % 2) return false;
    for (size_t i = 0; i < hex.size(); i += 2) {
      uint64_t b;
      // The added 0x makes ParseNumber read the two characters as hexadecimal, and refuse anything
      // that isn't a hex digit.
      if (!ParseNumber("0x" + hex.substr(i, 2), 0xFF, &b)) return false;
      bytes.push_back(static_cast<uint8_t>(b));
    }
    if (bytes.size() != width) return false;
  } else {
    uint64_t n;
    // Width 8 needs its own limit, as shifting a 64-bit value by 64 is undefined. Below that the
    // limit is the largest value of width bytes, such as 0xFFFF for 2.
    if (width > 8 || !ParseNumber(text, width >= 8 ? UINT64_MAX : ((1ull << (8 * width)) - 1), &n)) return false;
    for (uint16_t i = 0; i < width; i++) bytes.push_back(static_cast<uint8_t>(n >> (8 * i)));
  }
  *out = bytes;
  return true;
}

// The index of an indexed statement, which must be the list's next one.
bool ListIndex(const Statement& st, size_t next, ParseError* err) {
  uint64_t index;
  if (st.Positional.size() != 1 || !ParseNumber(st.Positional[0], 0xFFFFFFFFu, &index)) {
    err->Set(st.Line, st.Keyword + " needs its index before the key=value words");
    return false;
  }
  if (index != next) {
    err->Set(st.Line, st.Keyword + " " + st.Positional[0] + " out of order: expected " + st.Keyword + " " +
                          std::to_string(next) + " (indices are positions, listed from 0 without gaps)");
    return false;
  }
  return true;
}

void ParseDatabase(Fields& f, Description* d) {
  if (d->HaveRoot) f.Err()->Set(f.St().Line, "database given twice");
  f.Guid("root-formset", &d->RootFormset, true);
  d->HaveRoot = true;
}

void ParseScreen(Fields& f, Description* d) {
  f.Number("title", &d->TitleString);
  f.Number("subtitle", &d->SubtitleString);
  f.Number("third-line", &d->ThirdLineString);
}

// A wrong index returns at once, but a bad field doesn't: the record is still appended, which is
// harmless because the recorded error discards the whole description.
void ParseClass(Fields& f, Description* d) {
  if (!ListIndex(f.St(), d->Classes.size(), f.Err())) return;
  ClassSpec c;
  c.Line = f.St().Line;
  f.Guid("guid", &c.Guid, true);
  f.Number("class", &c.Class);
  f.Number("subclass", &c.Subclass);
  f.Number("package-length", &c.PackageLength);
  d->Classes.push_back(c);
}

void ParseVariable(Fields& f, Description* d) {
  if (!ListIndex(f.St(), d->Variables.size(), f.Err())) return;
  VariableSpec v;
  v.Line = f.St().Line;
  const std::string* name = f.Find("name");
  if (!name) f.Err()->Set(v.Line, "'name=' is required");
  else if (name->empty() || !ToUtf16(*name, 39, &v.Name))
    f.Err()->Set(v.Line, "variable name '" + *name + "' must be 1 to 39 printable ASCII characters");
  f.Guid("guid", &v.Guid, true);
  f.Number("size", &v.Size, true);
  f.Number("varstore", &v.VarStoreId);
  if (const std::string* a = f.Find("attributes")) {
    if (!ParseNamedBits(*a, {{"nv", 1}, {"bs", 2}, {"rt", 4}}, &v.Attributes))
      f.Err()->Set(v.Line, "attributes '" + *a + "' are not a number or nv|bs|rt");
  }
  if (const std::string* fl = f.Find("flags")) {
    if (!ParseNamedBits(*fl, {{"not-stored", 0x2}, {"memory-only", 0x4}, {"efi", 0x1000}, {"name-value", 0x2000}},
                        &v.Flags))
      f.Err()->Set(v.Line, "flags '" + *fl + "' are not a number or efi|name-value|not-stored|memory-only");
  }
  d->Variables.push_back(v);
}

// The class and parent indices are only stored here; CheckReferences tests them once both lists
// are complete.
void ParsePage(Fields& f, Description* d) {
  if (!ListIndex(f.St(), d->Pages.size(), f.Err())) return;
  PageSpec p;
  p.Line = f.St().Line;
  f.Number("class", &p.ClassIndex, true);
  f.Number("form", &p.FormId);
  f.Number("title", &p.Title);
  f.Number("parent", &p.Parent);
  f.Number("flags", &p.Flags);
  d->Pages.push_back(p);
}

// Controls carry no index. They go into one list in file order, and CheckReferences later hands
// each page the positions of its own.
void ParseControl(Fields& f, Description* d) {
  ControlSpec c;
  c.Line = f.St().Line;
  if (!f.St().Positional.empty()) f.Err()->Set(c.Line, "control takes key=value words only");
  f.Number("page", &c.Page, true);
  if (const std::string* t = f.Find("type")) {
    auto it = ControlTypeNames().find(*t);
    uint64_t n;
    // Names are tried before numbers; a number may be at most 0xFFF.
    if (it != ControlTypeNames().end()) c.Type = it->second;
    else if (ParseNumber(*t, 0xFFF, &n)) c.Type = static_cast<uint16_t>(n);
    else f.Err()->Set(c.Line, "control type '" + *t + "' is unknown");
  } else {
    f.Err()->Set(c.Line, "'type=' is required");
  }
  f.Number("var", &c.Variable);
  f.Number("question", &c.QuestionId);
  f.Number("prompt", &c.Prompt);
  f.Number("help", &c.Help);
  f.Number("dest", &c.Destination);
  f.Number("target-question", &c.TargetQuestion);
  f.Number("device-path-string", &c.DevicePathString);
  f.Number("flags", &c.Flags);
  f.Number("opcode", &c.Opcode);
  f.Number("condition", &c.Condition);
  f.Number("skipped-scopes", &c.SkippedScopes);
  f.Number("width", &c.Width);
  // Width has to be read before this point, because it sizes the zero-filled defaults and sets how
  // mfg, std and default values are converted.
  c.MfgDefault.assign(c.Width, 0);
  c.StdDefault.assign(c.Width, 0);
  if (const std::string* m = f.Find("mfg"); m && !ParseValue(*m, c.Width, &c.MfgDefault))
    f.Err()->Set(c.Line, "mfg=" + *m + " is not a value of " + std::to_string(c.Width) + " bytes");
  if (const std::string* s = f.Find("std"); s && !ParseValue(*s, c.Width, &c.StdDefault))
    f.Err()->Set(c.Line, "std=" + *s + " is not a value of " + std::to_string(c.Width) + " bytes");
  // The result is dropped on purpose: the call only marks the key as known. Find returns just the
  // first match, so the loop below walks the pairs itself to collect each default.
  f.Find("default");
  for (const auto& p : f.St().Pairs) {
    if (p.first != "default") continue;
    // Only the first colon separates the store, so the value may use the bytes: form: 1:bytes:0304
    // is store 1 with bytes 03 04.
    size_t colon = p.second.find(':');
    uint64_t store;
    std::vector<uint8_t> value;
    if (colon == std::string::npos || !ParseNumber(p.second.substr(0, colon), 0xFFFF, &store) ||
        !ParseValue(p.second.substr(colon + 1), c.Width, &value)) {
      f.Err()->Set(c.Line, "default=" + p.second + " is not <store>:<value of the width>");
      continue;
    }
    c.ExtraDefaults.emplace_back(static_cast<uint16_t>(store), value);
  }
  if (c.ExtraDefaults.size() > 255) f.Err()->Set(c.Line, "more than 255 additional defaults");
  d->Controls.push_back(c);
}

// files is kept as one string, '|' included, and unlike a variable name it may be empty.
void ParseSpecial(Fields& f, Description* d) {
  if (!ListIndex(f.St(), d->Specials.size(), f.Err())) return;
  SpecialSpec s;
  s.Line = f.St().Line;
  f.Guid("guid", &s.Guid, true);
  if (const std::string* files = f.Find("files"); files && !ToUtf16(*files, 39, &s.Files))
    f.Err()->Set(s.Line, "files '" + *files + "' must be at most 39 printable ASCII characters");
  f.Number("flags", &s.Flags);
  f.Number("kind", &s.Kind);
  d->Specials.push_back(s);
}

void CheckReferences(Description* d, ParseError* err) {
  if (!d->HaveRoot) err->Set(0, "no 'database root-formset=...' line");
  if (d->Pages.empty()) err->Set(0, "no page 0 (the root page)");
  if (d->Classes.empty()) err->Set(0, "no class 0 (the root formset's class)");
  for (size_t i = 0; i < d->Pages.size(); i++) {
    const PageSpec& p = d->Pages[i];
    if (p.ClassIndex >= d->Classes.size())
      err->Set(p.Line, "page " + std::to_string(i) + " names class " + std::to_string(p.ClassIndex) +
                           ", which is not listed");
    if (p.Parent >= d->Pages.size())
      err->Set(p.Line, "page " + std::to_string(i) + " has parent " + std::to_string(p.Parent) + ", not listed");
  }
  for (size_t i = 0; i < d->Controls.size(); i++) {
    ControlSpec& c = d->Controls[i];
    if (c.Page >= d->Pages.size()) {
      err->Set(c.Line, "control on page " + std::to_string(c.Page) + ", which is not listed");
      // Must skip the rest, as the page index is used below to reach into Pages.
      continue;
    }
    // Index 0 passes even when no variable is listed, so a description without variables can still
    // have controls.
    if (c.Variable >= d->Variables.size() && c.Variable != 0)
      err->Set(c.Line, "control uses variable " + std::to_string(c.Variable) + ", which is not listed");
    // 0xFFFF stands for no destination and is exempt from the check.
    if (c.Destination != 0xFFFF && c.Destination >= d->Pages.size())
      err->Set(c.Line, "control goes to page " + std::to_string(c.Destination) + ", which is not listed");
    // Stores the position in d->Controls, not a copy. Walking in file order keeps each page's
    // controls in form order.
    d->Pages[c.Page].Controls.push_back(i);
  }
}

}  // namespace

// Builds into a local Description and moves it to *out only at the end, so a failure leaves the
// caller's object as it was. error may be null.
bool ParseDescription(const std::string& text, Description* out, std::string* error) {
  Description d;
  ParseError err;
  std::stringstream in(text);
  std::string raw;
  int line = 0;
  while (std::getline(in, raw) && !err.Failed()) {
    line++;
    Statement st;
    if (!SplitLine(raw, line, &st, &err)) break;
    if (st.Keyword.empty()) continue;
    Fields f(st, &err);
    if (st.Keyword == "database") ParseDatabase(f, &d);
    else if (st.Keyword == "screen") ParseScreen(f, &d);
    else if (st.Keyword == "class") ParseClass(f, &d);
    else if (st.Keyword == "variable") ParseVariable(f, &d);
    else if (st.Keyword == "page") ParsePage(f, &d);
    else if (st.Keyword == "control") ParseControl(f, &d);
    else if (st.Keyword == "special") ParseSpecial(f, &d);
    else err.Set(line, "unknown statement '" + st.Keyword + "'");
    // Has to follow the handler, whose lookups decide which keys are known. A handler that stopped
    // early hasn't looked up its keys, so the check is skipped after an error.
    if (!err.Failed()) f.CheckAllUsed();
  }
  if (!err.Failed()) CheckReferences(&d, &err);
  if (err.Failed()) {
    if (error) *error = err.Message;
    return false;
  }
  *out = std::move(d);
  return true;
}

bool ParseGuidText(const std::string& text, EFI_GUID* out) {
  std::string t = text;
  // Braces are removed only as a pair around 36 characters; a lone brace leaves a wrong length and
  // fails next.
  if (t.size() == 38 && t.front() == '{' && t.back() == '}') t = t.substr(1, 36);
  // The length test comes first, so the dash positions are known to exist.
  if (t.size() != 36 || t[8] != '-' || t[13] != '-' || t[18] != '-' || t[23] != '-') return false;
  auto hex = [&](size_t at, size_t n, uint64_t* v) { return ParseNumber("0x" + t.substr(at, n), UINT64_MAX, v) ; };
  uint64_t a, b, c, d, e;
  if (!hex(0, 8, &a) || !hex(9, 4, &b) || !hex(14, 4, &c) || !hex(19, 4, &d) || !hex(24, 12, &e)) return false;
  for (size_t i = 0; i < 36; i++) {
    if (i == 8 || i == 13 || i == 18 || i == 23) continue;
    if (!isxdigit(static_cast<unsigned char>(t[i]))) return false;
  }
  EFI_GUID g;
  g.Data1 = static_cast<uint32_t>(a);
  g.Data2 = static_cast<uint16_t>(b);
  g.Data3 = static_cast<uint16_t>(c);
  // The last two groups are stored in the order they are written, high byte first: 8560 gives 85
  // then 60, and the 12-digit group starts with its top byte, shifted down by 40.
  g.Data4[0] = static_cast<uint8_t>(d >> 8);
  g.Data4[1] = static_cast<uint8_t>(d);
  for (int i = 0; i < 6; i++) g.Data4[2 + i] = static_cast<uint8_t>(e >> (8 * (5 - i)));
  *out = g;
  return true;
}

// Writes upper case without braces, whatever form was parsed. The text is 36 characters plus the
// terminator, which fits the buffer.
std::string GuidToText(const EFI_GUID& g) {
  char buf[40];
  snprintf(buf, sizeof buf, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", g.Data1, g.Data2, g.Data3, g.Data4[0],
           g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return buf;
}

}  // namespace setupdb
