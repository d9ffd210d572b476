// The UNI parser: decoding, tokens, directives.
#include "hosttools/unic/uni_source.h"

#include <cstdlib>

namespace unic {

namespace {

// Decodes the bytes of a UNI source and parses them in one forward pass. DecodeSource picks the
// UTF-8 or UTF-16 decoder by the byte order mark, and ParseUni runs a Parser over the resulting
// text. The Parser's methods share one position and line counter: Run reads a directive and hands
// over to LangDef or String, which take their operands through Word and Quoted. The first error
// ends the parse, and since the Parser works on a copy of the document, the caller's document
// changes only on success.
bool DecodeUtf8(const std::vector<uint8_t>& b, size_t start, std::u16string* out, std::string* error) {
  size_t line = 1;
  for (size_t i = start; i < b.size();) {
    uint32_t c = b[i];
    // The lead byte gives the sequence length: 0xC3 is 110xxxxx, so 2. A stray continuation byte
    // matches no pattern and gives 0.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > b.size()) {
      *error = "line " + std::to_string(line) + ": invalid UTF-8";
      return false;
    }
    // Keeps the payload bits of the lead byte: the mask is 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes.
    // C3 A7 leaves 3, and the loop makes it (3 << 6) | 0x27 = 0xE7.
    if (n > 1) c &= (0xFF >> (n + 1));
    for (size_t k = 1; k < n; ++k) {
      if ((b[i + k] & 0xC0) != 0x80) {
        *error = "line " + std::to_string(line) + ": invalid UTF-8";
        return false;
      }
      c = (c << 6) | (b[i + k] & 0x3F);
    }
    // Refuses values written with more bytes than they need, such as C0 AF for 0x2F, and surrogate
    // values, which UTF-8 may not encode.
    bool overlong = (n == 2 && c < 0x80) || (n == 3 && c < 0x800) || (n == 4 && c < 0x10000);
    if (overlong || (c >= 0xD800 && c < 0xE000)) {
      *error = "line " + std::to_string(line) + ": invalid UTF-8";
      return false;
    }
    if (c > 0xFFFF) {
      *error = "line " + std::to_string(line) + ": character beyond U+FFFF (HII strings are UCS-2)";
      return false;
    }
    if (c == '\n') ++line;
    out->push_back((char16_t)c);
    i += n;
  }
  return true;
}

bool DecodeUtf16(const std::vector<uint8_t>& b, bool bigEndian, std::u16string* out, std::string* error) {
  if (b.size() % 2) {
    *error = "UTF-16 source of odd length";
    return false;
  }
  // Starts behind the two-byte mark that the caller has already recognized.
  for (size_t i = 2; i < b.size(); i += 2) {
    char16_t c = bigEndian ? (char16_t)((b[i] << 8) | b[i + 1]) : (char16_t)(b[i] | (b[i + 1] << 8));
    // UTF-16 writes characters beyond U+FFFF as surrogate pairs, so finding either half is enough
    // to refuse the text.
    if (c >= 0xD800 && c < 0xE000) {
      *error = "character beyond U+FFFF (HII strings are UCS-2)";
      return false;
    }
    out->push_back(c);
  }
  return true;
}

// Holds a reference to the text, which must outlive the parser. An instance serves one run, as the
// position is not reset.
class Parser {
 public:
  Parser(const std::u16string& text, const std::string& file, UniDocument* doc)
      : S_(text), File_(file), Doc_(doc) {}

  bool Run(std::string* error) {
    // Blanks are skipped before the end test, so trailing space or a closing comment does not
    // count as a missing directive.
    while (SkipSpace(), Pos_ < S_.size()) {
      std::string word;
      if (!Directive(&word)) return Fail(error, "expected a directive (#langdef, #string)");
      if (word == "langdef") {
        if (!LangDef(error)) return false;
      } else if (word == "string") {
        if (!String(error)) return false;
      } else {
        return Fail(error, "unknown directive #" + word);
      }
    }
    return true;
  }

 private:
  // Reports the current line. Callers that may already have moved past the faulty item use FailAt
  // with a saved line instead.
  bool Fail(std::string* error, const std::string& why) { return FailAt(Line_, error, why); }
  bool FailAt(size_t line, std::string* error, const std::string& why) {
    *error = File_ + ":" + std::to_string(line) + ": " + why;
    return false;
  }

  // The only place that advances Line_; newlines must be consumed here or error lines drift. A
  // comment stops before its newline so that the newline branch counts it.
  void SkipSpace() {
    while (Pos_ < S_.size()) {
      char16_t c = S_[Pos_];
      if (c == '\n') {
        ++Line_;
        ++Pos_;
      } else if (c == ' ' || c == '\t' || c == '\r' || c == 0xFEFF) {
        ++Pos_;
      } else if (c == '/' && Pos_ + 1 < S_.size() && S_[Pos_ + 1] == '/') {
        while (Pos_ < S_.size() && S_[Pos_] != '\n') ++Pos_;
      } else {
        break;
      }
    }
  }

  // Takes ASCII only, so the cast to char loses nothing. Hyphens are accepted for language tags;
  // String rejects them in names.
  bool Word(std::string* out) {
    out->clear();
    while (Pos_ < S_.size()) {
      char16_t c = S_[Pos_];
      bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
      if (!ok) break;
      out->push_back((char)c);
      ++Pos_;
    }
    return !out->empty();
  }

  bool Directive(std::string* word) {
    if (Pos_ >= S_.size() || S_[Pos_] != '#') return false;
    ++Pos_;
    return Word(word);
  }

  // Peeks for "#word" without consuming it.
  bool AtDirective(const char* word) {
    // Skipped blanks stay consumed, as only the position behind them is restored. Line_ needs no
    // restoring because Directive cannot cross a newline.
    SkipSpace();
    size_t save = Pos_;
    std::string w;
    bool hit = Directive(&w) && w == word;
    Pos_ = save;
    return hit;
  }

  // Expects the position just behind the backslash.
  bool Escape(std::u16string* out, std::string* error) {
    static const struct {
      const char* Name;
      char16_t Value;
    } kNamed[] = {{"wide", 0xFFF1}, {"narrow", 0xFFF0}, {"nbr", 0xFFF2}, {"n", 0x000A}, {"r", 0x000D}, {"t", 0x0009}};
    if (Pos_ >= S_.size()) return Fail(error, "unterminated string");
    char16_t c = S_[Pos_];
    if (c == '\\' || c == '"' || c == '\'') {
      out->push_back(c);
      ++Pos_;
      return true;
    }
    // The first name that matches wins, so "narrow" and "nbr" must stand before "n" in the table.
    // \nbrX gives U+FFF2 and X, while \nb gives a newline and b.
    for (const auto& e : kNamed) {
      size_t n = std::char_traits<char>::length(e.Name);
      bool match = Pos_ + n <= S_.size();
      for (size_t k = 0; match && k < n; ++k) match = S_[Pos_ + k] == (char16_t)e.Name[k];
      if (match) {
        out->push_back(e.Value);
        Pos_ += n;
        return true;
      }
    }
    return Fail(error, "unknown escape \\" + std::string(1, c < 0x80 ? (char)c : '?'));
  }

  // One or more quoted pieces, joined.
  bool Quoted(std::u16string* out, std::string* error) {
    SkipSpace();
    if (Pos_ >= S_.size() || S_[Pos_] != '"') return Fail(error, "expected a quoted string");
    out->clear();
    while (Pos_ < S_.size() && S_[Pos_] == '"') {
      ++Pos_;
      for (;;) {
        // A raw newline ends the string as an error before it is consumed, so the message names
        // the line where the quote was left open.
        if (Pos_ >= S_.size() || S_[Pos_] == '\n') return Fail(error, "unterminated string");
        char16_t c = S_[Pos_++];
        if (c == '"') break;
        if (c == '\\') {
          if (!Escape(out, error)) return false;
        } else {
          out->push_back(c);
        }
      }
      // Looks past blanks, newlines and comments for another piece, so the position may end up on
      // a later line.
      SkipSpace();
    }
    return true;
  }

  bool LangDef(std::string* error) {
    SkipSpace();
    // Saved because Quoted moves on to the next token, often on a later line, before the
    // definitions are compared.
    size_t line = Line_;
    UniLanguage l;
    if (!Word(&l.Tag)) return Fail(error, "#langdef needs a language tag");
    if (!Quoted(&l.Name, error)) return false;
    for (const UniLanguage& o : Doc_->Languages) {
      if (o.Tag != l.Tag) continue;
      if (o.Name != l.Name) return FailAt(line, error, "language " + l.Tag + " defined again with another name");
      // An identical repeat is accepted and dropped, so several files can each declare the same
      // language.
      return true;
    }
    Doc_->Languages.push_back(std::move(l));
    return true;
  }

  bool String(std::string* error) {
    SkipSpace();
    size_t line = Line_;
    UniString s;
    s.Where = File_ + ":" + std::to_string(Line_);
    if (!Word(&s.Name)) return Fail(error, "#string needs a name");
    if (!(s.Name[0] < '0' || s.Name[0] > '9') || s.Name.find('-') != std::string::npos)
      return Fail(error, "string name " + s.Name + " is not an identifier");
    // Doc_ also holds the strings of files parsed earlier, so names must be unique across all
    // sources.
    for (const UniString& o : Doc_->Strings)
      if (o.Name == s.Name) return Fail(error, "string " + s.Name + " defined again (first at " + o.Where + ")");
    std::string w;
    // #id is looked for once, before the texts. Placed after a #language, it is left to Run, which
    // refuses it as unknown.
    if (AtDirective("id")) {
      Directive(&w);
      SkipSpace();
      std::string num;
      if (!Word(&num)) return Fail(error, "#id needs a number");
      char* end = nullptr;
      unsigned long v = std::strtoul(num.c_str(), &end, 0);
      // *end catches trailing characters, as in 22x. 0 is refused because FixedId uses it for "not
      // fixed", and numbers too large for strtoul come back as its maximum, above the range.
      if (*end || v == 0 || v > 0xFFFF) return Fail(error, "#id " + num + " is not a string id (1..0xFFFF)");
      s.FixedId = (uint32_t)v;
    }
    while (AtDirective("language")) {
      Directive(&w);
      SkipSpace();
      UniText t;
      if (!Word(&t.Language)) return Fail(error, "#language needs a language tag");
      for (const UniText& o : s.Texts)
        if (o.Language == t.Language) return FailAt(line, error, "string " + s.Name + " has two " + t.Language + " texts");
      if (!Quoted(&t.Text, error)) return false;
      s.Texts.push_back(std::move(t));
    }
    Doc_->Strings.push_back(std::move(s));
    return true;
  }

  const std::u16string& S_;
  std::string File_;
  UniDocument* Doc_;
  size_t Pos_ = 0;
  size_t Line_ = 1;
};

}  // namespace

bool DecodeSource(const std::vector<uint8_t>& b, std::u16string* text, std::string* error) {
  text->clear();
  // Without a mark the bytes are taken as UTF-8.
  if (b.size() >= 2 && b[0] == 0xFF && b[1] == 0xFE) return DecodeUtf16(b, false, text, error);
  if (b.size() >= 2 && b[0] == 0xFE && b[1] == 0xFF) return DecodeUtf16(b, true, text, error);
  size_t start = (b.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) ? 3 : 0;
  return DecodeUtf8(b, start, text, error);
}

bool ParseUni(const std::vector<uint8_t>& bytes, const std::string& fileName, UniDocument* doc, std::string* error) {
  std::u16string text;
  std::string why;
  if (!DecodeSource(bytes, &text, &why)) {
    *error = fileName + ": " + why;
    return false;
  }
  // The copy includes earlier files' definitions, so duplicates are found across files while a
  // refused file leaves doc untouched.
  UniDocument work = *doc;
  Parser p(text, fileName, &work);
  if (!p.Run(error)) return false;
  *doc = std::move(work);
  return true;
}

}  // namespace unic
