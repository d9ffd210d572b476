// The VFR lexer: tokens, comments, #include, #define and #pragma.
#include "hosttools/vfrc/vfr_lexer.h"

#include <cctype>

namespace vfrc {

namespace {

// Turns VFR text into one flat list of tokens in a single pass, with no separate preprocessing
// step. Scan reads the characters, hands a # line to Directive and a finished token to Emit, which
// puts a macro's body in place of its name. Directive calls back into Scan, for the body of a
// #define and for the text of an included file, whose tokens go into the same list. Macros_
// carries definitions across these calls, so a macro works only from its #define onwards.
constexpr int kMaxDepth = 16;
// The depth limit alone does not bound the size: a macro that names another one twice doubles it,
// and twenty such steps give 2^20 tokens.
constexpr size_t kMaxTokens = 1u << 20;

// The cast matters for bytes above 127, which may be negative as char and are then outside what
// isalpha accepts.
bool IdentStart(char c) { return std::isalpha((unsigned char)c) || c == '_'; }
bool IdentChar(char c) { return std::isalnum((unsigned char)c) || c == '_'; }

std::string DirName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

Token VfrLexer::EndToken(const SourcePos& pos) {
  Token t;
  t.Kind = TokenKind::End;
  t.Text = "end of input";
  t.Pos = pos;
  return t;
}

void VfrLexer::Tokenize(const std::string& text, const std::string& file, std::vector<Token>* out) {
  Scan(text, file, 0, out);
}

void VfrLexer::Emit(const Token& t, std::vector<Token>* out, int depth) {
  if (t.Kind == TokenKind::Ident) {
    auto m = Macros_.find(t.Text);
    if (m != Macros_.end()) {
      if (depth >= kMaxDepth) throw VfrError(t.Pos, "#define " + t.Text + " expands too deeply (does it name itself?)");
      for (Token e : m->second) {
        // Errors then point to where the macro is used, not to its #define.
        e.Pos = t.Pos;
        Emit(e, out, depth + 1);
      }
      return;
    }
  }
  if (out->size() >= kMaxTokens) throw VfrError(t.Pos, "the source expands to more than 1M tokens");
  out->push_back(t);
}

void VfrLexer::Scan(const std::string& text, const std::string& file, int depth, std::vector<Token>* out, int firstLine) {
  size_t i = 0, n = text.size();
  int line = firstLine;
  bool lineStart = true;
  if (n >= 3 && (uint8_t)text[0] == 0xEF && (uint8_t)text[1] == 0xBB && (uint8_t)text[2] == 0xBF) i = 3;
  while (i < n) {
    char c = text[i];
    SourcePos pos{file, line};
    if (c == '\n') {
      ++line;
      ++i;
      lineStart = true;
      continue;
    }
    // Blanks leave lineStart as it is, so an indented # still opens a directive.
    if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
      ++i;
      continue;
    }
    if (c == '/' && i + 1 < n && text[i + 1] == '/') {
      while (i < n && text[i] != '\n') ++i;
      continue;
    }
    if (c == '/' && i + 1 < n && text[i + 1] == '*') {
      size_t end = text.find("*/", i + 2);
      if (end == std::string::npos) throw VfrError(pos, "comment /* is never closed");
      // Newlines inside the comment bypass the counter above, and later positions would be too low
      // without this.
      for (size_t k = i; k < end; ++k)
        if (text[k] == '\n') ++line;
      i = end + 2;
      continue;
    }
    if (c == '#' && lineStart) {
      std::string directive;
      int startLine = line;
      while (i < n && text[i] != '\n') {
        if (text[i] == '\\' && i + 1 < n && text[i + 1] == '\n') {
          directive.push_back(' ');
          i += 2;
          ++line;
          continue;
        }
        directive.push_back(text[i++]);
      }
      Directive(directive, SourcePos{file, startLine}, file, depth, out);
      continue;
    }
    lineStart = false;
    Token t;
    t.Pos = pos;
    if (IdentStart(c)) {
      size_t s = i;
      while (i < n && IdentChar(text[i])) ++i;
      t.Kind = TokenKind::Ident;
      t.Text = text.substr(s, i - s);
    } else if (std::isdigit((unsigned char)c)) {
      size_t s = i;
      uint64_t v = 0;
      bool hex = c == '0' && i + 1 < n && (text[i + 1] == 'x' || text[i + 1] == 'X');
      if (hex) {
        i += 2;
        if (i >= n || !std::isxdigit((unsigned char)text[i])) throw VfrError(pos, "0x must be followed by hex digits");
        while (i < n && std::isxdigit((unsigned char)text[i])) {
          // If one of the top four bits is set, multiplying by 16 would push it out. Sixteen F
          // digits pass and a seventeenth fails, while leading zeros do not count.
          if (v >> 60) throw VfrError(pos, "number " + text.substr(s, i + 1 - s) + "... does not fit in 64 bits");
          char d = (char)std::tolower((unsigned char)text[i++]);
          v = v * 16 + (uint64_t)(d <= '9' ? d - '0' : d - 'a' + 10);
        }
      } else {
        while (i < n && std::isdigit((unsigned char)text[i])) {
          uint64_t d = (uint64_t)(text[i++] - '0');
          // Tests before multiplying, while nothing has wrapped yet: at v = 1844674407370955161 a
          // next digit of 5 still fits and 6 does not.
          if (v > (UINT64_MAX - d) / 10) throw VfrError(pos, "number does not fit in 64 bits");
          v = v * 10 + d;
        }
      }
      if (i < n && IdentChar(text[i])) throw VfrError(pos, "bad number " + text.substr(s, i + 1 - s));
      t.Kind = TokenKind::Number;
      t.Value = v;
      t.Text = text.substr(s, i - s);
    } else if (c == '"') {
      ++i;
      t.Kind = TokenKind::String;
      while (true) {
        if (i >= n || text[i] == '\n') throw VfrError(pos, "string is not closed on its line");
        char d = text[i++];
        if (d == '"') break;
        if (d == '\\' && i < n && (text[i] == '"' || text[i] == '\\')) d = text[i++];
        t.Text.push_back(d);
      }
    } else {
      // Tried before single characters, so that <= does not come out as < and =.
      static const char* kTwo[] = {"==", "!=", "<=", ">=", "<<", ">>"};
      t.Kind = TokenKind::Punct;
      for (const char* two : kTwo)
        if (i + 1 < n && text[i] == two[0] && text[i + 1] == two[1]) t.Text = two;
      if (t.Text.empty()) {
        if (std::string("{}(),;=<>+-*/%&|~?:.[]!").find(c) == std::string::npos)
          throw VfrError(pos, std::string("unexpected character '") + (std::isprint((unsigned char)c) ? std::string(1, c) : "\\x" + std::to_string((uint8_t)c)) + "'");
        t.Text = std::string(1, c);
      }
      i += t.Text.size();
    }
    Emit(t, out, 0);
  }
}

void VfrLexer::Directive(const std::string& line, const SourcePos& pos, const std::string& file, int depth,
                         std::vector<Token>* out) {
  size_t i = 1;
  while (i < line.size() && std::isspace((unsigned char)line[i])) ++i;
  size_t s = i;
  while (i < line.size() && IdentChar(line[i])) ++i;
  std::string word = line.substr(s, i - s);
  std::string rest = line.substr(i);
  if (word == "pragma") return;  // packing and the like: structures are always byte-packed
  if (word == "define") {
    std::vector<Token> body;
    // The name is simply the first token of the scanned line, so a ( after it is plain body text
    // and macros take no parameters.
    Scan(rest, file, depth, &body, pos.Line);
    for (Token& t : body) t.Pos = pos;
    if (body.empty() || body[0].Kind != TokenKind::Ident) throw VfrError(pos, "#define needs a name");
    std::string name = body[0].Text;
    body.erase(body.begin());
    if (Macros_.count(name)) throw VfrError(pos, "#define " + name + " is defined twice");
    // The body was scanned with the macros known so far already expanded.
    Macros_[name] = body;
    return;
  }
  if (word == "include") {
    size_t q1 = rest.find('"'), q2 = q1 == std::string::npos ? q1 : rest.find('"', q1 + 1);
    if (q2 == std::string::npos) throw VfrError(pos, "#include needs a \"file\"");
    std::string name = rest.substr(q1 + 1, q2 - q1 - 1);
    if (depth >= kMaxDepth) throw VfrError(pos, "#include nests too deeply");
    std::vector<std::string> candidates;
    if (!name.empty() && name[0] == '/') candidates.push_back(name);
    else {
      // The directory of the including file is tried first, then the include directories in list
      // order; the first path the reader accepts wins.
      candidates.push_back(DirName(file) + name);
      for (const std::string& d : IncludeDirs_) candidates.push_back(d + "/" + name);
    }
    for (const std::string& c : candidates) {
      std::string text;
      if (Reader_ && Reader_(c, &text)) {
        // Going one level deeper each time makes files that include each other stop at the depth
        // limit.
        Scan(text, c, depth + 1, out);
        return;
      }
    }
    throw VfrError(pos, "cannot find #include \"" + name + "\"");
  }
  throw VfrError(pos, "unknown directive #" + word);
}

}  // namespace vfrc
