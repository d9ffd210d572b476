// The VFR parser's expressions: infix operators by precedence, written as
// IFR in postfix order (operands left to right, then the operator), and the
// built-in terms and functions of the expression opcodes.
#include "hosttools/vfrc/vfr_parser.h"
#include "uefi/hii/ifr.h"

namespace vfrc {

namespace {

// Expressions are parsed by recursive descent and appended to W_ as postfix records while they are
// read, with no syntax tree in between. ParseExpression enters at the loosest operator, each level
// asks the next tighter one for its operands, and ExprTerm handles the leaves, whose parentheses
// and function arguments lead back to ParseExpression. Ids of named questions and rules go out as
// zero, with their byte position kept in Fixups_. So nothing may be written between taking such a
// position and writing its record, and code that moves written bytes must move the fixups too.
constexpr int kMaxExpressionDepth = 128;

// Exactly two spellings match: a mixed-case word such as "Or" is not taken as an operator.
bool IsWord(const Token& t, const char* upper, const char* lower) { return t.Is(upper) || t.Is(lower); }

}  // namespace

// Writes a record with no payload that opens no scope. Operators call it after their operands have
// been written, which is what makes the output postfix.
void VfrParser::Op0(uint8_t opcode, const SourcePos& pos, const char* what) { W_.Op(opcode, IfrPayload(), false, pos, what); }

// Reads a question operand without writing anything. A number is taken as the id itself; a name or
// store field is returned with what a fixup needs, so it need not be resolved at this point.
VfrParser::QRef VfrParser::ParseQRef() {
  QRef q;
  q.Pos = Peek().Pos;
  if (Peek().Kind == TokenKind::Number) {
    q.Literal = true;
    q.Id = (uint16_t)ExpectNumberMax("question id", 0xFFFF);
    return q;
  }
  if (Peek().Kind != TokenKind::Ident) Fail("expected a question (name, store field or id) but found '" + Peek().Text + "'");
  const VarStore* s = FindStore(Peek().Text);
  // A store name counts as a store reference only when "." or "[" follows. On its own the same
  // word is taken as a question name.
  if (s && (Peek(1).Is(".") || Peek(1).Is("["))) {
    size_t from = At_;
    StorageRef r = ParseStorageRef(false);
    q.Kind = FixKind::QuestionStore;
    q.StoreId = r.StoreId;
    q.Info = r.Info;
    // Rejoins the consumed tokens into one name, so Setup . Mode becomes "Setup.Mode".
    for (size_t i = from; i < At_; ++i) q.Name += Tokens_[i].Text;
    return q;
  }
  q.Kind = FixKind::QuestionName;
  q.Name = Next().Text;
  return q;
}

// Must be called just before the record holding p is written, with no other record in between,
// because the fixup position is predicted from the current stream size.
void VfrParser::PutQRef(IfrPayload& p, const QRef& q) {
  if (q.Literal) {
    p.U16(q.Id);
    return;
  }
  // The 2 is the record header (opcode, then length and scope). With 100 bytes written, the first
  // id of an ideqid lands at 102 and the second, after two payload bytes, at 104.
  Fixup f{q.Kind, W_.Size() + 2 + p.Bytes.size(), 0, q.Name, q.StoreId, q.Info, q.Pos};
  Fixups_.push_back(f);
  p.U16(0);
}

// ExprDepth_ rises here and again in ExprUnary, so each pair of parentheses costs two. A number
// inside 63 pairs reaches 128 and passes; a 64th pair fails. Long chains such as a + b + c do not
// add up, since each operand gives its count back.
void VfrParser::ParseExpression() {
  if (++ExprDepth_ > kMaxExpressionDepth) Fail("expression nests too deeply");
  ExprOr();
  --ExprDepth_;
}

// The binary levels down to ExprMul share this shape: one operand, then a loop that writes the
// operator after each further operand. The loop makes them left-associative: a OR b OR c becomes
// a, b, OR, c, OR. The operator's position is saved first because parsing the operand moves on.
void VfrParser::ExprOr() {
  ExprAnd();
  while (IsWord(Peek(), "OR", "or")) {
    SourcePos pos = Next().Pos;
    ExprAnd();
    Op0(EFI_IFR_OR_OP, pos, "OR");
  }
}

void VfrParser::ExprAnd() {
  ExprBitOr();
  while (IsWord(Peek(), "AND", "and")) {
    SourcePos pos = Next().Pos;
    ExprBitOr();
    Op0(EFI_IFR_AND_OP, pos, "AND");
  }
}

void VfrParser::ExprBitOr() {
  ExprBitAnd();
  while (Peek().Is("|")) {
    SourcePos pos = Next().Pos;
    ExprBitAnd();
    Op0(EFI_IFR_BITWISE_OR_OP, pos, "|");
  }
}

// Comparisons bind tighter than &, as in C: x & 1 == 1 writes x, 1, 1, EQUAL, BITWISE_AND. Masks
// that are to be compared need parentheses in the source.
void VfrParser::ExprBitAnd() {
  ExprEquality();
  while (Peek().Is("&")) {
    SourcePos pos = Next().Pos;
    ExprEquality();
    Op0(EFI_IFR_BITWISE_AND_OP, pos, "&");
  }
}

void VfrParser::ExprEquality() {
  ExprCompare();
  while (Peek().Is("==") || Peek().Is("!=")) {
    bool eq = Peek().Is("==");
    SourcePos pos = Next().Pos;
    ExprCompare();
    Op0(eq ? EFI_IFR_EQUAL_OP : EFI_IFR_NOT_EQUAL_OP, pos, "comparison");
  }
}

void VfrParser::ExprCompare() {
  ExprShift();
  while (Peek().Is("<") || Peek().Is("<=") || Peek().Is(">") || Peek().Is(">=")) {
    std::string op = Peek().Text;
    SourcePos pos = Next().Pos;
    ExprShift();
    uint8_t code = op == "<" ? EFI_IFR_LESS_THAN_OP : op == "<=" ? EFI_IFR_LESS_EQUAL_OP : op == ">" ? EFI_IFR_GREATER_THAN_OP : EFI_IFR_GREATER_EQUAL_OP;
    Op0(code, pos, "comparison");
  }
}

void VfrParser::ExprShift() {
  ExprAdd();
  while (Peek().Is("<<") || Peek().Is(">>")) {
    bool left = Peek().Is("<<");
    SourcePos pos = Next().Pos;
    ExprAdd();
    Op0(left ? EFI_IFR_SHIFT_LEFT_OP : EFI_IFR_SHIFT_RIGHT_OP, pos, "shift");
  }
}

// Left association matters for the result here: 10 - 3 - 2 becomes 10, 3, SUBTRACT, 2, SUBTRACT,
// giving 5 and not 9.
void VfrParser::ExprAdd() {
  ExprMul();
  while (Peek().Is("+") || Peek().Is("-")) {
    bool add = Peek().Is("+");
    SourcePos pos = Next().Pos;
    ExprMul();
    Op0(add ? EFI_IFR_ADD_OP : EFI_IFR_SUBTRACT_OP, pos, "arithmetic");
  }
}

void VfrParser::ExprMul() {
  ExprUnary();
  while (Peek().Is("*") || Peek().Is("/") || Peek().Is("%")) {
    char op = Peek().Text[0];
    SourcePos pos = Next().Pos;
    ExprUnary();
    Op0(op == '*' ? EFI_IFR_MULTIPLY_OP : op == '/' ? EFI_IFR_DIVIDE_OP : EFI_IFR_MODULO_OP, pos, "arithmetic");
  }
}

// Prefix operators recurse into this method, not into a looser level, so NOT a == b means (NOT a)
// == b. The operator record still follows its operand.
void VfrParser::ExprUnary() {
  const Token& t = Peek();
  SourcePos pos = t.Pos;
  // Needed besides the check in ParseExpression, because a run such as NOT NOT NOT x recurses here
  // without passing through that method.
  if (++ExprDepth_ > kMaxExpressionDepth) Fail("expression nests too deeply");
  if (IsWord(t, "NOT", "not")) {
    Next();
    ExprUnary();
    Op0(EFI_IFR_NOT_OP, pos, "NOT");
  } else if (t.Is("~")) {
    Next();
    ExprUnary();
    Op0(EFI_IFR_BITWISE_NOT_OP, pos, "~");
  } else if (t.Is("(") && Peek(2).Is(")") &&
             (Peek(1).Is("BOOLEAN") || Peek(1).Is("UINT8") || Peek(1).Is("UINT16") || Peek(1).Is("UINT32") ||
              Peek(1).Is("UINT64"))) {
    // The three tokens of the cast are consumed one by one; the middle one chooses the opcode. A
    // parenthesis that does not enclose exactly one of these type names goes to ExprTerm as a
    // grouped expression.
    Next();
    bool boolean = Next().Is("BOOLEAN");
    Next();
    ExprUnary();
    Op0(boolean ? EFI_IFR_TO_BOOLEAN_OP : EFI_IFR_TO_UINT_OP, pos, "cast");
  } else {
    ExprTerm();
  }
  --ExprDepth_;
}

// Picks the smallest record that holds the value: 255 goes out as UINT8, 256 as UINT16, 65536 as
// UINT32.
void VfrParser::EmitConstant(uint64_t v, const SourcePos& pos) {
  if (v <= 0xFF) W_.Op(EFI_IFR_UINT8_OP, IfrPayload().U8(v), false, pos, "uint8");
  else if (v <= 0xFFFF) W_.Op(EFI_IFR_UINT16_OP, IfrPayload().U16(v), false, pos, "uint16");
  else if (v <= 0xFFFFFFFF) W_.Op(EFI_IFR_UINT32_OP, IfrPayload().U32(v), false, pos, "uint32");
  else W_.Op(EFI_IFR_UINT64_OP, IfrPayload().U64(v), false, pos, "uint64");
}

// n expressions separated by commas.
void VfrParser::Args(int count) {
  // Leaves the closing parenthesis to the caller. Too few arguments fail at the comma expected
  // here, too many at the caller's check for ")".
  for (int i = 0; i < count; ++i) {
    if (i) Expect(",");
    ParseExpression();
  }
}

void VfrParser::ExprTerm() {
  const Token& t = Peek();
  SourcePos pos = t.Pos;
  if (t.Is("(")) {
    Next();
    ParseExpression();
    Expect(")");
    return;
  }
  if (t.Kind == TokenKind::Number) {
    EmitConstant(Next().Value, pos);
    return;
  }
  if (t.Kind != TokenKind::Ident) Fail("expected an expression but found " + (t.Kind == TokenKind::End ? std::string("the end of the input") : "'" + t.Text + "'"));
  struct Constant {
    const char* Upper;
    const char* Lower;
    uint8_t Op;
  };
  static const Constant kConstants[] = {
      {"TRUE", "true", EFI_IFR_TRUE_OP},      {"FALSE", "false", EFI_IFR_FALSE_OP},
      {"ONE", "one", EFI_IFR_ONE_OP},         {"ONES", "ones", EFI_IFR_ONES_OP},
      {"ZERO", "zero", EFI_IFR_ZERO_OP},      {"UNDEFINED", "undefined", EFI_IFR_UNDEFINED_OP},
      {"VERSION", "version", EFI_IFR_VERSION_OP}, {"pushthis", "thisref", EFI_IFR_THIS_OP},
      {"dup", "DUP", EFI_IFR_DUP_OP}};
  // Constants are matched before function names and take no parentheses.
  for (const Constant& c : kConstants) {
    if (IsWord(t, c.Upper, c.Lower)) {
      Next();
      Op0(c.Op, pos, c.Lower);
      return;
    }
  }
  std::string name = t.Text;
  if (name == "ideqval" || name == "ideqid" || name == "ideqvallist") {
    Next();
    ExprIdEq(name, pos);
    return;
  }
  if (Peek(1).Is("(")) {
    // Consumes the name and the "(", so ExprFunction starts at the first argument; the ")" is
    // checked here once it has succeeded.
    Next();
    Next();
    if (ExprFunction(name, pos)) {
      Expect(")");
      return;
    }
    FailAt(pos, "unknown function " + name + " in an expression");
  }
  // A bare question name ends up here too: reading a question's value takes questionref(...) or
  // one of the ideq forms.
  Fail("unknown name '" + name + "' in an expression");
}

// The ideq opcodes test for equality only. Other comparisons of ideqval and ideqid are spelled out
// as two pushed values and a comparison: ideqval Q < 5 becomes QUESTION_REF1 Q, UINT16 5,
// LESS_THAN.
void VfrParser::ExprIdEq(const std::string& kind, const SourcePos& pos) {
  QRef q = ParseQRef();
  const Token& opTok = Peek();
  // kOps and kCodes are parallel and must keep the same order. "==" has to stay at index 0, since
  // the code below tests op == 0 for the compact equality records.
  static const char* kOps[] = {"==", "!=", "<", "<=", ">", ">="};
  static const uint8_t kCodes[] = {EFI_IFR_EQUAL_OP,     EFI_IFR_NOT_EQUAL_OP,     EFI_IFR_LESS_THAN_OP,
                                   EFI_IFR_LESS_EQUAL_OP, EFI_IFR_GREATER_THAN_OP, EFI_IFR_GREATER_EQUAL_OP};
  int op = -1;
  for (int i = 0; i < 6; ++i)
    if (opTok.Is(kOps[i])) op = i;
  if (op < 0) Fail("expected a comparison after " + kind + " but found '" + opTok.Text + "'");
  Next();
  if (kind == "ideqvallist") {
    if (op != 0) Fail("ideqvallist compares with == only");
    IfrPayload p;
    PutQRef(p, q);
    std::vector<uint16_t> values;
    while (Peek().Kind == TokenKind::Number) values.push_back((uint16_t)ExpectNumberMax("ideqvallist value", 0xFFFF));
    if (values.empty()) Fail("ideqvallist needs at least one value");
    p.U16(values.size());
    for (uint16_t v : values) p.U16(v);
    W_.Op(EFI_IFR_EQ_ID_VAL_LIST_OP, p, false, pos, "ideqvallist");
    return;
  }
  if (kind == "ideqid") {
    QRef q2 = ParseQRef();
    if (op == 0) {
      IfrPayload p;
      PutQRef(p, q);
      PutQRef(p, q2);
      W_.Op(EFI_IFR_EQ_ID_ID_OP, p, false, pos, "ideqid");
      return;
    }
    IfrPayload p1;
    PutQRef(p1, q);
    W_.Op(EFI_IFR_QUESTION_REF1_OP, p1, false, pos, "questionref");
    // The second id is put only after the first record is written; its fixup position would
    // otherwise point into the first record.
    IfrPayload p2;
    PutQRef(p2, q2);
    W_.Op(EFI_IFR_QUESTION_REF1_OP, p2, false, pos, "questionref");
    Op0(kCodes[op], pos, "comparison");
    return;
  }
  uint16_t v = (uint16_t)ExpectNumberMax("ideqval value", 0xFFFF);
  IfrPayload p;
  PutQRef(p, q);
  if (op == 0) {
    p.U16(v);
    W_.Op(EFI_IFR_EQ_ID_VAL_OP, p, false, pos, "ideqval");
    return;
  }
  W_.Op(EFI_IFR_QUESTION_REF1_OP, p, false, pos, "questionref");
  W_.Op(EFI_IFR_UINT16_OP, IfrPayload().U16(v), false, pos, "uint16");
  Op0(kCodes[op], pos, "comparison");
}

// Reads the store reference, an optional size and, for set, the value, then writes a single
// record. The value type comes from the field's layout, or from size when the store has none.
void VfrParser::ExprGetSet(bool set, const SourcePos& pos) {
  StorageRef r = ParseStorageRef(false);
  std::optional<unsigned> size;
  // Looks past the comma because in a set it may also introduce the value. Unless "size" follows,
  // the comma is left for the Expect further down.
  if (Peek().Is(",") && Peek(1).Is("size")) {
    Next(), Next();
    Expect("=");
    SourcePos spos = Peek().Pos;
    uint64_t n = ExpectNumber("size");
    if (n != 1 && n != 2 && n != 4 && n != 8) FailAt(spos, "size must be 1, 2, 4 or 8");
    size = (unsigned)n;
  }
  uint8_t type;
  // Arrays are tested first, since their element type would otherwise match a later branch and an
  // array of UINT8 would be written as a single 8-bit number.
  if (r.Type && r.ArrayLength) type = EFI_IFR_TYPE_BUFFER;
  else if (r.Type && r.Type->Kind == TypeKind::Boolean) type = EFI_IFR_TYPE_BOOLEAN;
  else if (r.Type && r.Type->Kind == TypeKind::Date) type = EFI_IFR_TYPE_DATE;
  else if (r.Type && r.Type->Kind == TypeKind::Time) type = EFI_IFR_TYPE_TIME;
  else if (r.Type && r.Type->Kind == TypeKind::String) type = EFI_IFR_TYPE_STRING;
  else if (r.Type && r.Type->Kind == TypeKind::Number) {
    unsigned s = r.Type->Size;
    type = s == 1 ? EFI_IFR_TYPE_NUM_SIZE_8 : s == 2 ? EFI_IFR_TYPE_NUM_SIZE_16 : s == 4 ? EFI_IFR_TYPE_NUM_SIZE_32 : EFI_IFR_TYPE_NUM_SIZE_64;
  } else if (r.Type) {
    FailAt(r.Pos, std::string(set ? "set" : "get") + " cannot read or write a whole " + r.Type->Name);
  } else if (size) {
    type = *size == 1 ? EFI_IFR_TYPE_NUM_SIZE_8 : *size == 2 ? EFI_IFR_TYPE_NUM_SIZE_16 : *size == 4 ? EFI_IFR_TYPE_NUM_SIZE_32 : EFI_IFR_TYPE_NUM_SIZE_64;
  } else {
    FailAt(r.Pos, std::string(set ? "set" : "get") + " of a store without a layout needs size = N");
  }
  // On a field with a layout, size is merely a cross-check: it must equal the field's size, and
  // arrays reject any size.
  if (size && r.Type && (r.ArrayLength || r.Type->Size != *size)) FailAt(r.Pos, "size = " + std::to_string(*size) + " does not match the field");
  // The value expression is written before the SET record, which takes it from the stack.
  if (set) {
    Expect(",");
    ParseExpression();
  }
  IfrPayload p;
  p.U16(r.StoreId).U16(r.Info).U8(type);
  W_.Op(set ? EFI_IFR_SET_OP : EFI_IFR_GET_OP, p, false, pos, set ? "set" : "get");
}

// Called with the name and "(" already consumed. Returns true with the ")" still unread, or false
// for an unknown name before any argument has been read or written.
bool VfrParser::ExprFunction(const std::string& name, const SourcePos& pos) {
  struct Simple {
    const char* Name;
    int Args;
    uint8_t Op;
  };
  static const Simple kSimple[] = {
      {"questionref2", 1, EFI_IFR_QUESTION_REF2_OP}, {"catenate", 2, EFI_IFR_CATENATE_OP},
      {"match", 2, EFI_IFR_MATCH_OP},                {"mid", 3, EFI_IFR_MID_OP},
      {"tok", 3, EFI_IFR_TOKEN_OP},                  {"token", 3, EFI_IFR_TOKEN_OP},
      {"toupper", 1, EFI_IFR_TO_UPPER_OP},           {"tolower", 1, EFI_IFR_TO_LOWER_OP},
      {"tointeger", 1, EFI_IFR_TO_UINT_OP},          {"toboolean", 1, EFI_IFR_TO_BOOLEAN_OP},
      {"length", 1, EFI_IFR_LENGTH_OP}};
  // These functions take all their operands from the expression stack and need no payload. Whole
  // names are compared, so "match" does not catch match2.
  for (const Simple& s : kSimple) {
    if (name == s.Name) {
      Args(s.Args);
      Op0(s.Op, pos, s.Name);
      return true;
    }
  }
  static const struct {
    const char* Name;
    unsigned Bytes;
  } kWidths[] = {{"uint8", 1}, {"uint16", 2}, {"uint32", 4}, {"uint64", 8}};
  for (const auto& w : kWidths) {
    if (name != w.Name) continue;
    // Eight bytes are treated apart because shifting a 64-bit value by 64 is undefined. For two
    // bytes the limit is (1 << 16) - 1 = 65535.
    uint64_t max = w.Bytes == 8 ? UINT64_MAX : (1ull << (8 * w.Bytes)) - 1;
    uint64_t v = ExpectNumberMax(w.Name, max);
    // Indexed by width minus one, so only entries 0, 1, 3 and 7 are used; the zeros are fillers.
    // The width is kept as written: uint32(5) still takes a four-byte payload, unlike a plain 5.
    static const uint8_t kOps[] = {EFI_IFR_UINT8_OP, EFI_IFR_UINT16_OP, 0, EFI_IFR_UINT32_OP, 0, 0, 0, EFI_IFR_UINT64_OP};
    W_.Op(kOps[w.Bytes - 1], IfrPayload().Sized(v, w.Bytes), false, pos, w.Name);
    return true;
  }
  if (name == "questionref") {
    IfrPayload p;
    PutQRef(p, ParseQRef());
    W_.Op(EFI_IFR_QUESTION_REF1_OP, p, false, pos, "questionref");
  } else if (name == "questionref3") {
    ParseExpression();
    std::optional<uint16_t> path;
    std::optional<EFI_GUID> guid;
    // The two fields may come in either order; the payload below always puts the path first.
    while (Accept(",")) {
      if (AtField("path")) {
        Next(), Next();
        path = ParseStringRef();
      } else if (AtField("guid")) {
        Next(), Next();
        guid = ParseGuid();
      } else {
        Fail("expected path = or guid = in questionref3");
      }
    }
    // The record has no form with a GUID alone: the GUID stands behind the path id, and the record
    // length tells which of them are present.
    if (guid && !path) FailAt(pos, "questionref3 with guid = needs path = too");
    IfrPayload p;
    if (path) p.U16(*path);
    if (guid) p.Guid(*guid);
    W_.Op(EFI_IFR_QUESTION_REF3_OP, p, false, pos, "questionref3");
  } else if (name == "ruleref") {
    SourcePos rpos = Peek().Pos;
    std::string rule = ExpectIdent("a rule name");
    // The rule number is a single byte right after the two-byte header. The position has to be
    // taken before the record is written, as the write changes Size().
    Fixups_.push_back(Fixup{FixKind::Rule, W_.Size() + 2, 0, rule, 0, 0, rpos});
    W_.Op(EFI_IFR_RULE_REF_OP, IfrPayload().U8(0), false, pos, "ruleref");
  } else if (name == "stringref") {
    // Only STRING_TOKEN selects the form with an immediate id. A plain number is an expression
    // here: stringref(5) writes UINT8 5 and then STRING_REF2.
    if (Peek().Is("STRING_TOKEN")) {
      W_.Op(EFI_IFR_STRING_REF1_OP, IfrPayload().U16(ParseStringRef()), false, pos, "stringref");
    } else {
      ParseExpression();
      Op0(EFI_IFR_STRING_REF2_OP, pos, "stringref");
    }
  } else if (name == "security") {
    W_.Op(EFI_IFR_SECURITY_OP, IfrPayload().Guid(ParseGuid()), false, pos, "security");
  } else if (name == "get" || name == "set") {
    ExprGetSet(name == "set", pos);
  } else if (name == "cond") {
    // CONDITIONAL pops the value for true last: the operands go condition,
    // value for false, value for true, so the two branches swap places.
    ParseExpression();
    Expect("?");
    // These offsets mark where each branch begins, so that the bytes can be exchanged once both
    // are written.
    size_t whenTrue = W_.Size();
    ParseExpression();
    Expect(":");
    size_t whenFalse = W_.Size();
    ParseExpression();
    size_t end = W_.Size();
    W_.SwapTail(whenTrue, whenFalse);
    // Fixups inside the branches must follow their bytes. With branches at 10 to 14 and 14 to 20,
    // one at 12 moves by 6 to 18 and one at 16 moves back by 4 to 12. Those in the condition lie
    // before whenTrue and stay. A nested cond has already adjusted its own, and they are shifted
    // again here.
    for (Fixup& f : Fixups_) {
      if (f.At < whenTrue || f.At >= end) continue;
      f.At = f.At >= whenFalse ? f.At - (whenFalse - whenTrue) : f.At + (end - whenFalse);
    }
    Op0(EFI_IFR_CONDITIONAL_OP, pos, "cond");
  } else if (name == "map") {
    ParseExpression();
    Expect(":");
    // The value to look up is written before this record; the pairs go inside the scope it opens,
    // which End closes.
    W_.Op(EFI_IFR_MAP_OP, IfrPayload(), true, pos, "map");
    // Testing for ")" first allows an empty list and a ";" after the last pair.
    while (!Peek().Is(")")) {
      ParseExpression();
      Expect(",");
      ParseExpression();
      if (!Accept(";")) break;
    }
    W_.End(Peek().Pos, "map");
  } else if (name == "match2") {
    // The two operands are pushed as expressions, while the GUID is part of the record itself.
    Args(2);
    Expect(",");
    W_.Op(EFI_IFR_MATCH2_OP, IfrPayload().Guid(ParseGuid()), false, pos, "match2");
  } else if (name == "span" || name == "find" || name == "tostring") {
    const char* field = name == "span" ? "flags" : "format";
    // Stays zero when the optional field is left out.
    uint64_t value = 0;
    if (AtField(field)) {
      Next(), Next();
      if (name == "span")
        value = ParseFlagsOf({{"FIRST_MATCHING", EFI_IFR_FLAGS_FIRST_MATCHING}, {"FIRST_NON_MATCHING", EFI_IFR_FLAGS_FIRST_NON_MATCHING}}, "span");
      else if (name == "find")
        value = ParseFlagsOf({{"CASE_SENSITIVE", EFI_IFR_FF_CASE_SENSITIVE}, {"CASE_INSENSITIVE", EFI_IFR_FF_CASE_INSENSITIVE}}, "find");
      else
        value = ParseFlagsOf({{"UNSIGNED_DEC", EFI_IFR_STRING_UNSIGNED_DEC}, {"SIGNED_DEC", EFI_IFR_STRING_SIGNED_DEC},
                              {"LOWERCASE_HEX", EFI_IFR_STRING_LOWERCASE_HEX}, {"UPPERCASE_HEX", EFI_IFR_STRING_UPPERCASE_HEX},
                              {"ASCII", EFI_IFR_STRING_ASCII}, {"UNICODE", EFI_IFR_STRING_UNICODE}},
                             "tostring");
      // Checked before the value is narrowed to the record's single byte, where higher bits would
      // be lost.
      if (value > 0xFF) Fail(std::string(field) + " does not fit a byte");
      Expect(",");
    }
    if (name == "tostring") {
      Args(1);
      W_.Op(EFI_IFR_TO_STRING_OP, IfrPayload().U8(value), false, pos, "tostring");
    } else {
      Args(3);
      W_.Op(name == "span" ? EFI_IFR_SPAN_OP : EFI_IFR_FIND_OP, IfrPayload().U8(value), false, pos, name);
    }
  } else {
    return false;
  }
  return true;
}

}  // namespace vfrc
