// Manifest tokenizing, variable substitution and parsing into a VolumeSpec.
#include "hosttools/fvbuild/manifest_parser.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "hosttools/fvbuild/guid_text.h"

namespace fvbuild {
namespace {

// Turns manifest text into a VolumeSpec by recursive descent. The whole text is first split into
// tokens, with variables expanded, and the reader then walks them by index: volume items, files,
// sections, and blocks of child sections. Errors are thrown as this exception and become a false
// return with a message in ParseText. A nested manifest goes back through ParseFile with a fresh
// reader but the same owner, so definitions, recorded inputs and nesting depth are shared across
// all levels.
struct ParseError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Quoted is kept so that a string such as "}" or "file" is not taken for syntax. Line serves error
// messages.
struct Token {
  std::string Text;
  bool Quoted = false;
  unsigned Line = 0;
};

constexpr unsigned kMaxManifestNesting = 8;
// Caps one fill at 1 GiB, so a mistyped count is reported rather than allocated.
constexpr uint64_t kMaxFill = 1ull << 30;

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return false;
  out->swap(data);
  return true;
}

// "a/b.manifest" gives "a", "/b.manifest" gives "/", and a bare name gives ".".
std::string DirOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

const std::map<std::string, EFI_FV_FILETYPE>& FileTypes() {
  static const std::map<std::string, EFI_FV_FILETYPE> kTypes = {
      {"RAW", EFI_FV_FILETYPE_RAW},
      {"FREEFORM", EFI_FV_FILETYPE_FREEFORM},
      {"SECURITY_CORE", EFI_FV_FILETYPE_SECURITY_CORE},
      {"PEI_CORE", EFI_FV_FILETYPE_PEI_CORE},
      {"DXE_CORE", EFI_FV_FILETYPE_DXE_CORE},
      {"PEIM", EFI_FV_FILETYPE_PEIM},
      {"DRIVER", EFI_FV_FILETYPE_DRIVER},
      {"COMBINED_PEIM_DRIVER", EFI_FV_FILETYPE_COMBINED_PEIM_DRIVER},
      {"APPLICATION", EFI_FV_FILETYPE_APPLICATION},
      {"MM", EFI_FV_FILETYPE_MM},
      {"FV_IMAGE", EFI_FV_FILETYPE_FIRMWARE_VOLUME_IMAGE},
      {"COMBINED_MM_DXE", EFI_FV_FILETYPE_COMBINED_MM_DXE},
      {"MM_CORE", EFI_FV_FILETYPE_MM_CORE},
      {"MM_STANDALONE", EFI_FV_FILETYPE_MM_STANDALONE},
      {"MM_CORE_STANDALONE", EFI_FV_FILETYPE_MM_CORE_STANDALONE},
  };
  return kTypes;
}

// The sections whose body is exactly what Data() yields. Those with their own syntax are handled
// in Section().
const std::map<std::string, EFI_SECTION_TYPE>& LeafSections() {
  static const std::map<std::string, EFI_SECTION_TYPE> kLeaves = {
      {"PE32", EFI_SECTION_PE32}, {"TE", EFI_SECTION_TE},   {"PIC", EFI_SECTION_PIC},
      {"RAW", EFI_SECTION_RAW},   {"COMPAT16", EFI_SECTION_COMPATIBILITY16},
  };
  return kLeaves;
}

// UTF-8 to null-terminated UCS-2, little-endian.
std::vector<uint8_t> Ucs2(const std::string& s) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < s.size();) {
    uint8_t c = (uint8_t)s[i];
    uint32_t cp = 0;
    // The lead byte gives the sequence length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3.
    // Four-byte leads and stray continuation bytes give 0 and are refused, as UCS-2 has no room
    // for characters beyond 16 bits.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 0;
    if (n == 0 || i + n > s.size()) throw ParseError("text is not UTF-8 of the basic multilingual plane");
    // Keeps the lead byte's payload, and each continuation byte then adds six bits. C3 A9 gives 3,
    // then (3 << 6) | 0x29 = 0xE9, stored as E9 00.
    cp = n == 1 ? c : n == 2 ? (c & 0x1F) : (c & 0x0F);
    for (size_t k = 1; k < n; k++) {
      uint8_t cc = (uint8_t)s[i + k];
      if ((cc & 0xC0) != 0x80) throw ParseError("text is not valid UTF-8");
      cp = (cp << 6) | (cc & 0x3F);
    }
    out.push_back((uint8_t)cp);
    out.push_back((uint8_t)(cp >> 8));
    i += n;
  }
  out.push_back(0);
  out.push_back(0);
  return out;
}

}  // namespace

// One manifest being read: its tokens and the parser state.
class ManifestReader {
 public:
  ManifestReader(ManifestParser& owner, const std::string& name, const std::string& baseDir)
      : Owner_(owner), Name_(name), BaseDir_(baseDir) {}

  void Run(const std::string& text, VolumeSpec* out) {
    Tokenize(text);
    Expect("volume");
    out->Name = Guid(Next());
    Expect("{");
    while (!PeekBrace("}")) VolumeItem(out);
    Next();
    // A manifest holds exactly one volume.
    if (Pos_ < Tokens_.size()) Fail("text after the volume's closing brace");
  }

 private:
  // Blames the token at Pos_, or the last line once the tokens have run out. Callers that have
  // already consumed the bad token step Pos_ back first, so that its line is the one reported.
  [[noreturn]] void Fail(const std::string& what) {
    unsigned line = Pos_ < Tokens_.size() ? Tokens_[Pos_].Line : LastLine_;
    throw ParseError(Name_ + ":" + std::to_string(line) + ": " + what);
  }

  void Tokenize(const std::string& text) {
    unsigned line = 1;
    for (size_t i = 0; i < text.size();) {
      char c = text[i];
      // Newlines are counted only here. The comment and word loops stop in front of them, and
      // strings may not contain them.
      if (c == '\n') line++;
      if (isspace((unsigned char)c)) {
        i++;
      } else if (c == '#') {
        while (i < text.size() && text[i] != '\n') i++;
      } else if (c == '"') {
        Token t{"", true, line};
        for (i++;; i++) {
          if (i >= text.size() || text[i] == '\n') {
            LastLine_ = line;
            throw ParseError(Name_ + ":" + std::to_string(line) + ": unterminated string");
          }
          if (text[i] == '"') break;
          if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\')) i++;
          t.Text += text[i];
        }
        i++;
        // Variables are expanded after splitting, so a value with spaces remains part of one
        // token.
        t.Text = Substitute(t.Text, line);
        Tokens_.push_back(t);
      } else {
        Token t{"", false, line};
        // Braces do not end a word, because ${VAR} needs them inside it. A structural brace must
        // therefore be set apart by whitespace: "RAW {" is two tokens, "RAW{" is one.
        while (i < text.size() && !isspace((unsigned char)text[i]) && text[i] != '"' && text[i] != '#') {
          t.Text += text[i++];
        }
        t.Text = Substitute(t.Text, line);
        Tokens_.push_back(t);
      }
    }
    LastLine_ = line;
  }

  std::string Substitute(const std::string& s, unsigned line) {
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
      // A '$' without a following '{' is ordinary text.
      if (s[i] != '$' || i + 1 >= s.size() || s[i + 1] != '{') {
        out += s[i];
        continue;
      }
      size_t close = s.find('}', i + 2);
      if (close == std::string::npos)
        throw ParseError(Name_ + ":" + std::to_string(line) + ": unterminated ${ in \"" + s + "\"");
      std::string var = s.substr(i + 2, close - i - 2);
      auto it = Owner_.Defines_.find(var);
      if (it == Owner_.Defines_.end())
        throw ParseError(Name_ + ":" + std::to_string(line) + ": variable " + var + " is not defined (-D " + var +
                         "=...)");
      out += it->second;
      // Resumes after the closing brace. The inserted value is not scanned again, so a variable
      // cannot refer to another one.
      i = close;
    }
    return out;
  }

  // The returned reference stays valid while parsing goes on, because Tokens_ does not change
  // after Tokenize.
  const Token& Next() {
    if (Pos_ >= Tokens_.size()) Fail("unexpected end of the manifest");
    return Tokens_[Pos_++];
  }
  bool Peek(const char* word) const {
    return Pos_ < Tokens_.size() && !Tokens_[Pos_].Quoted && Tokens_[Pos_].Text == word;
  }
  // Used as the loop condition for blocks, so a manifest that ends too early is reported as a
  // missing brace.
  bool PeekBrace(const char* brace) {
    if (Pos_ >= Tokens_.size()) Fail(std::string("missing ") + brace);
    return Peek(brace);
  }
  void Expect(const char* word) {
    if (!Peek(word)) Fail(std::string("expected ") + word);
    Pos_++;
  }

  // The token must be the one just consumed, as the error path steps back by one. Number and Hex
  // rely on the same rule.
  EFI_GUID Guid(const Token& t) {
    EFI_GUID g;
    if (!ParseGuid(t.Text, &g)) {
      Pos_--;
      Fail("\"" + t.Text + "\" is not a GUID");
    }
    return g;
  }

  uint64_t Number(const Token& t, uint64_t max) {
    std::string s = t.Text;
    uint64_t scale = 1;
    if (!s.empty() && (s.back() == 'K' || s.back() == 'M')) {
      scale = s.back() == 'K' ? 1024 : 1024 * 1024;
      s.pop_back();
    }
    size_t used = 0;
    uint64_t v = 0;
    try {
      // Base 0 accepts decimal, 0x hex and octal with a leading 0, so "010" is 8.
      v = std::stoull(s, &used, 0);
    } catch (const std::exception&) {
      // No digits or an out-of-range value ends up here; zero characters used makes the check
      // below refuse it.
      used = 0;
    }
    // Comparing with max / scale keeps the multiplication from overflowing: for a limit of 16 MiB,
    // "17M" fails as 17 > 16. The sign is tested because stoull accepts "-1" and wraps it around.
    if (s.empty() || used != s.size() || s[0] == '-' || v > max / scale) {
      Pos_--;
      Fail("\"" + t.Text + "\" is not a number up to " + std::to_string(max));
    }
    return v * scale;
  }

  // Relative paths start at the manifest's own directory, not at the working directory.
  std::string Path(const std::string& p) const { return p.size() && p[0] == '/' ? p : BaseDir_ + "/" + p; }

  void VolumeItem(VolumeSpec* v) {
    const Token& t = Next();
    if (t.Text == "block-size") {
      // The limit is the largest power of two that fits in 32 bits. Whether the value is a power
      // of two is left to the builder.
      v->BlockSize = (uint32_t)Number(Next(), 0x80000000u);
    } else if (t.Text == "erase-polarity") {
      v->ErasePolarity = Number(Next(), 1) == 1;
    } else if (t.Text == "size") {
      v->Size = Number(Next(), 1ull << 40);
    } else if (t.Text == "file-system") {
      const Token& fs = Next();
      if (fs.Text == "ffs2") {
        v->FileSystem = FileSystemChoice::Ffs2;
      } else if (fs.Text == "ffs3") {
        v->FileSystem = FileSystemChoice::Ffs3;
      } else {
        Pos_--;
        Fail("file-system is ffs2 or ffs3");
      }
    } else if (t.Text == "file" && !t.Quoted) {
      v->Files.push_back(File());
    } else {
      Pos_--;
      Fail("unknown volume item \"" + t.Text + "\"");
    }
  }

  FileSpec File() {
    FileSpec f;
    f.Name = Guid(Next());
    const Token& type = Next();
    auto it = FileTypes().find(type.Text);
    if (it != FileTypes().end()) {
      f.Type = it->second;
    } else if (!type.Text.empty() && isdigit((unsigned char)type.Text[0])) {
      // A type may also be given as a number up to 0xFF, for types without a name in the table.
      f.Type = (EFI_FV_FILETYPE)Number(type, 0xFF);
    } else {
      Pos_--;
      Fail("unknown file type \"" + type.Text + "\"");
    }
    // Options may come in any order before the brace, and a repeated align overrides the earlier
    // one.
    while (!PeekBrace("{")) {
      const Token& opt = Next();
      if (opt.Text == "align") {
        f.Alignment = (uint32_t)Number(Next(), 16u << 20);
      } else if (opt.Text == "fixed") {
        f.Fixed = true;
      } else if (opt.Text == "no-checksum") {
        f.Checksum = false;
      } else {
        Pos_--;
        Fail("unknown file option \"" + opt.Text + "\"");
      }
    }
    Next();
    while (!PeekBrace("}")) {
      if (Peek("DATA")) {
        Next();
        std::vector<uint8_t> d = Data();
        // Several DATA items are joined in order, so "raw " and the hex for "bytes" make one body.
        f.Data.insert(f.Data.end(), d.begin(), d.end());
        // Set even when the data is empty, so that an empty DATA still rules out sections.
        f.RawContent = true;
      } else {
        f.Sections.push_back(Section());
      }
      if (f.RawContent && !f.Sections.empty()) Fail("a file holds either DATA or sections, not both");
    }
    Next();
    return f;
  }

  // Reads inline text, hex or fill, or else takes the token as a file path. The keywords count
  // only unquoted, so a file that is really called hex can be named as "hex" in quotes.
  std::vector<uint8_t> Data() {
    const Token& t = Next();
    if (!t.Quoted && t.Text == "text") {
      const std::string& text = Next().Text;
      return std::vector<uint8_t>(text.begin(), text.end());
    }
    if (!t.Quoted && t.Text == "hex") return Hex(Next());
    if (!t.Quoted && t.Text == "fill") {
      uint64_t count = Number(Next(), kMaxFill);
      uint64_t byte = Number(Next(), 0xFF);
      return std::vector<uint8_t>((size_t)count, (uint8_t)byte);
    }
    std::string path = Path(t.Text);
    std::vector<uint8_t> d;
    if (!ReadWholeFile(path, &d)) {
      Pos_--;
      Fail("cannot read " + path);
    }
    // Recorded so that the depfile lists the files the manifest pulls in, not just the manifest.
    Owner_.Inputs_.push_back(path);
    return d;
  }

  std::vector<uint8_t> Hex(const Token& t) {
    std::vector<uint8_t> out;
    const std::string& s = t.Text;
    auto digit = [](char c) {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    // Checked first, since the loop below reads digits in pairs.
    if (s.size() % 2) {
      Pos_--;
      Fail("hex data has an odd number of digits");
    }
    for (size_t i = 0; i < s.size(); i += 2) {
      int hi = digit(s[i]), lo = digit(s[i + 1]);
      if (hi < 0 || lo < 0) {
        Pos_--;
        Fail("\"" + s + "\" is not hex data");
      }
      out.push_back((uint8_t)(hi * 16 + lo));
    }
    return out;
  }

  std::vector<SectionSpec> Block() {
    Expect("{");
    std::vector<SectionSpec> children;
    while (!PeekBrace("}")) children.push_back(Section());
    Next();
    return children;
  }

  SectionSpec Leaf(EFI_SECTION_TYPE type, std::vector<uint8_t> body) {
    SectionSpec s;
    s.Type = type;
    s.Body = std::move(body);
    return s;
  }

  // Writes the condition in postfix form. GUIDs a, b and c become PUSH a, PUSH b, AND, PUSH c,
  // AND, END, so all of them must be present for it to hold.
  SectionSpec Depex(EFI_SECTION_TYPE type) {
    std::vector<uint8_t> body;
    if (Peek("TRUE")) {
      Next();
      body = {EFI_DEP_TRUE, EFI_DEP_END};
      return Leaf(type, body);
    }
    size_t count = 0;
    // The list has no end mark. It stops at the first token that is not a GUID, normally the next
    // section's keyword or the closing brace.
    while (Pos_ < Tokens_.size() && !Tokens_[Pos_].Quoted) {
      EFI_GUID g;
      if (!ParseGuid(Tokens_[Pos_].Text, &g)) break;
      Pos_++;
      body.push_back(EFI_DEP_PUSH);
      const uint8_t* p = reinterpret_cast<const uint8_t*>(&g);
      body.insert(body.end(), p, p + sizeof g);
      // From the second GUID on, AND folds the new operand into the result so far, leaving one
      // value on the stack.
      if (++count > 1) body.push_back(EFI_DEP_AND);
    }
    if (count == 0) Fail("DEPEX takes TRUE or protocol GUIDs");
    body.push_back(EFI_DEP_END);
    return Leaf(type, body);
  }

  SectionSpec Section() {
    const Token& t = Next();
    if (t.Quoted) {
      Pos_--;
      Fail("expected a section, found a string");
    }
    auto leaf = LeafSections().find(t.Text);
    if (leaf != LeafSections().end()) return Leaf(leaf->second, Data());
    if (t.Text == "UI") return Leaf(EFI_SECTION_USER_INTERFACE, Ucs2(Next().Text));
    if (t.Text == "VERSION") {
      uint64_t build = Number(Next(), 0xFFFF);
      // The build number is stored low byte first, ahead of the text.
      std::vector<uint8_t> body = {(uint8_t)build, (uint8_t)(build >> 8)};
      std::vector<uint8_t> text = Ucs2(Next().Text);
      body.insert(body.end(), text.begin(), text.end());
      return Leaf(EFI_SECTION_VERSION, body);
    }
    if (t.Text == "FREEFORM") {
      EFI_GUID g = Guid(Next());
      const uint8_t* p = reinterpret_cast<const uint8_t*>(&g);
      // The body begins with the subtype GUID in its memory layout, and the payload follows
      // directly.
      std::vector<uint8_t> body(p, p + sizeof g), data = Data();
      body.insert(body.end(), data.begin(), data.end());
      return Leaf(EFI_SECTION_FREEFORM_SUBTYPE_GUID, body);
    }
    if (t.Text == "DEPEX") return Depex(EFI_SECTION_DXE_DEPEX);
    if (t.Text == "PEI_DEPEX") return Depex(EFI_SECTION_PEI_DEPEX);
    if (t.Text == "MM_DEPEX") return Depex(EFI_SECTION_MM_DEPEX);
    if (t.Text == "SECTION") {
      EFI_SECTION_TYPE type = (EFI_SECTION_TYPE)Number(Next(), 0xFF);
      return Leaf(type, Data());
    }
    // The remaining kinds wrap other content. Their children come from Block(), which calls back
    // into this method, so they nest freely.
    SectionSpec s;
    if (t.Text == "LZMA" || t.Text == "COMPRESS" || t.Text == "DISPOSABLE") {
      s.Kind = t.Text == "LZMA" ? SectionKind::Lzma : t.Text == "COMPRESS" ? SectionKind::Compress
                                                                            : SectionKind::Disposable;
      s.Children = Block();
      return s;
    }
    if (t.Text == "GUIDED") {
      s.Kind = SectionKind::Guided;
      s.Guid = Guid(Next());
      if (Peek("required")) {
        Next();
        s.ProcessingRequired = true;
      }
      s.Children = Block();
      return s;
    }
    if (t.Text == "FV_IMAGE") {
      s.Kind = SectionKind::FvImage;
      s.Volume = std::make_shared<VolumeSpec>();
      std::string path = Path(Next().Text), error;
      // Depth is counted in the owner because each nested manifest gets its own reader. A manifest
      // that includes itself ends in this error instead of endless recursion.
      if (Owner_.Depth_ >= kMaxManifestNesting) Fail("manifests nested deeper than 8");
      Owner_.Depth_++;
      // Parse errors in the nested manifest come back as false rather than as an exception, so the
      // depth is restored before the failure is passed on.
      bool ok = Owner_.ParseFile(path, s.Volume.get(), &error);
      Owner_.Depth_--;
      // The inner message already carries its own file and line, and Fail puts this manifest's in
      // front.
      if (!ok) Fail("in nested manifest: " + error);
      return s;
    }
    Pos_--;
    Fail("unknown section \"" + t.Text + "\"");
  }

  ManifestParser& Owner_;
  std::string Name_;
  std::string BaseDir_;
  std::vector<Token> Tokens_;
  // Index of the next token to read.
  size_t Pos_ = 0;
  unsigned LastLine_ = 1;
};

bool ManifestParser::ParseFile(const std::string& path, VolumeSpec* out, std::string* error) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, &bytes)) {
    *error = "cannot read manifest " + path;
    return false;
  }
  // Added before parsing, and for nested manifests too, since those also arrive through this
  // method.
  Inputs_.push_back(path);
  return ParseText(std::string(bytes.begin(), bytes.end()), DirOf(path), path, out, error);
}

bool ManifestParser::ParseText(const std::string& text, const std::string& baseDir, const std::string& name,
                               VolumeSpec* out, std::string* error) {
  try {
    // Parsed into a local first, so *out keeps its old value when parsing fails partway.
    VolumeSpec spec;
    ManifestReader(*this, name, baseDir).Run(text, &spec);
    *out = std::move(spec);
    return true;
  } catch (const std::exception& e) {
    *error = e.what();
    return false;
  }
}

}  // namespace fvbuild
