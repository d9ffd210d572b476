// The VFR lexer: tokens of a VFR source with their file and line, after
// comments are dropped, `#include "file"` is read in place and `#define`
// names are replaced by the tokens they stand for.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "hosttools/vfrc/vfr_error.h"

namespace vfrc {

enum class TokenKind { Ident, Number, String, Punct, End };

struct Token {
  TokenKind Kind = TokenKind::End;
  std::string Text;    // identifier, punctuation, or the string's contents
  uint64_t Value = 0;  // numbers
  SourcePos Pos;

  bool Is(const char* text) const { return (Kind == TokenKind::Ident || Kind == TokenKind::Punct) && Text == text; }
};

// Reads a file by path; false when it cannot be read.
using FileReader = std::function<bool(const std::string& path, std::string* text)>;

class VfrLexer {
 public:
  explicit VfrLexer(FileReader reader) : Reader_(std::move(reader)) {}

  // Appends the tokens of one source (named `file` in diagnostics) to *out,
  // without the final End token. Throws VfrError on bad input.
  void Tokenize(const std::string& text, const std::string& file, std::vector<Token>* out);
  // The End token that closes a token list.
  static Token EndToken(const SourcePos& pos);
  // Directories searched for `#include` after the including file's own.
  void AddIncludeDir(const std::string& dir) { IncludeDirs_.push_back(dir); }

 private:
  void Scan(const std::string& text, const std::string& file, int depth, std::vector<Token>* out, int firstLine = 1);
  void Directive(const std::string& line, const SourcePos& pos, const std::string& file, int depth,
                 std::vector<Token>* out);
  void Emit(const Token& t, std::vector<Token>* out, int depth);

  FileReader Reader_;
  std::vector<std::string> IncludeDirs_;
  std::map<std::string, std::vector<Token>> Macros_;
};

}  // namespace vfrc
