// The VFR parser: turns the tokens of VFR sources into the IFR bytes of
// their form sets. The language it reads (README.md beside this file has
// the same text and the opcode -> syntax table):
//
// Top level, in any order; declarations are shared by the files that follow:
//   #include "file"  #define NAME tokens...  #pragma ... (ignored)
//   typedef struct { TYPE Field; TYPE Array[N]; ... } NAME;   struct NAME { ... };
//     TYPE: UINT8 UINT16 UINT32 UINT64 BOOLEAN CHAR16 EFI_STRING_ID
//           EFI_HII_DATE EFI_HII_TIME EFI_HII_REF or an earlier structure.
//     Structures are byte-packed.
//   formset guid = GUID, title = STR, help = STR [, classguid = GUID [| GUID]...]
//           [, class = N] [, subclass = N]  items...  endformset;
//     No classguid: the platform setup class GUID. class / subclass are GUID
//     records of the Velk extension GUID (ifr_extension.h).
// Values:
//   GUID  {0x12345678, 0x1234, 0x1234, {0x12, 0x34, ... 8 bytes}} (inner braces
//         optional) or "12345678-1234-1234-1234-123456789ABC"
//   STR   STRING_TOKEN(STR_NAME) (id from the UNI sources) | STRING_TOKEN(N) | N
//   N     decimal or 0x hex, a leading '-' where signed values are allowed
// Form-set items:
//   varstore TYPE, [varid = N,] [name = NAME,] guid = GUID [, size = N];
//   efivarstore TYPE, [varid = N,] attribute = ATTR, [name = NAME,] guid = GUID [, size = N];
//     TYPE a structure or base type, or any new name when size = N is given
//     (fields then are byte offsets: NAME[offset]); NAME defaults to TYPE.
//     ATTR: numbers and NON_VOLATILE | BOOTSERVICE_ACCESS | RUNTIME_ACCESS.
//     varid omitted: the lowest store id still free.
//   namevaluevarstore NAME, [varid = N,] name = STR, name = STR ..., guid = GUID;
//   defaultstore NAME, prompt = STR [, attribute = N];   (STANDARD = 0 and
//     MANUFACTURING = 1 are known without one)
//   form formid = N, title = STR;  form items...  endform;
//   formmap formid = N, maptitle = STR; mapguid = GUID; [maptitle...; mapguid...;]
//     form items...  endform;
//   disableif / suppressif EXPR;  form-set items...  endif;
//   guidop, opcode, raw, endscope as in forms
// Form items:
//   subtitle text = STR [, help = STR] [, flags = HORIZONTAL];
//   text help = STR, text = STR [, text = STR];           (EFI_IFR_TEXT)
//   text help = STR, text = STR, flags = F [, key = N];   (an action question)
//   label N;                    (Velk extension GUID record, label)
//   locked;  modal;  image = N;  animation = N;
//   rule NAME, EXPR endrule;
//   suppressif / grayoutif / disableif EXPR; form items... endif;
//   questions (below)
//   guidop guid = GUID [, data = {B, ...}];   guidop guid = GUID [, data = {...}], scope items... endguidop;
//   opcode 0xNN [scope] [length = N] [{B, ...}];  endscope;   raw {B, ...};
// Questions: header fields in any order, separated by commas, then body
// items, then the closing keyword:
//   [name = NAME,] [questionid = N | key = N,] [varid = REF,] prompt = STR, help = STR,
//   [flags = F | F ...,]
//   REF: Store.Field[.Field][[N]] (buffer / EFI stores), Store[N] (N-th name of
//   a name/value store, or byte offset of a store sized by size = N).
//   Question flags: READ_ONLY INTERACTIVE CALLBACK RESET_REQUIRED REST_STYLE
//   RECONNECT_REQUIRED OPTIONS_ONLY, or a number (question header flags).
//   oneof  [minimum =, maximum =, step =] flags NUMERIC_SIZE_1/2/4/8 DISPLAY_INT_DEC
//          DISPLAY_UINT_DEC DISPLAY_UINT_HEX;  options...  endoneof;
//   orderedlist [maxcontainers = N,] flags UNIQUE NOEMPTY; options... endlist;
//   checkbox flags CHECKBOX_DEFAULT CHECKBOX_DEFAULT_MFG; endcheckbox;
//   numeric minimum = N, maximum = N [, step = N], flags as oneof; endnumeric;
//   string minsize = N, maxsize = N, flags MULTI_LINE; endstring;
//   password minsize = N, maxsize = N; endpassword;
//   date varid = Store.DateField | year varid = R, [minimum, maximum, step,
//        default,] month varid = R ..., day varid = R ...  flags YEAR_SUPPRESS
//        MONTH_SUPPRESS DAY_SUPPRESS STORAGE_NORMAL STORAGE_TIME STORAGE_WAKEUP; enddate;
//        (R naming no store, as Date.Year: the real-time clock, STORAGE_TIME)
//   time as date with hour / minute / second and HOUR_SUPPRESS MINUTE_SUPPRESS
//        SECOND_SUPPRESS; endtime;
//   action [config = STR]; endaction;
//   resetbutton defaultstore = NAME, prompt = STR, help = STR; endresetbutton;
//   goto N, ... ;                                         (REF)
//   goto formid = N, question = Q, ... ;                  (REF2)
//   goto formsetguid = GUID, formid = N, question = Q ... ;  (REF3)
//   goto devicepath = STR, formsetguid = ..., formid = ..., question = ... ; (REF4)
//   goto ... ;  with none of these                        (REF5)
//   goto with body items ends with endgoto;
// Body items:
//   option text = STR, value = V [, flags = DEFAULT | MANUFACTURING | N];
//   default = V | EXPR [, defaultstore = NAME]      V constant: immediate value
//   default value = EXPR [, defaultstore = NAME]    always the expression form
//     (DEFAULT of type OTHER holding a VALUE that holds the expression)
//     V: N, TRUE/FALSE, STR, YYYY/MM/DD, HH:MM:SS, {N, N, ...} (ordered lists)
//   value = EXPR;  read EXPR;  write EXPR;
//   inconsistentif prompt = STR, EXPR endif;   nosubmitif prompt = STR, EXPR endif;
//   warningif prompt = STR [, timeout = N], EXPR endif;
//   suppressif / grayoutif / disableif EXPR; body items... endif;
//   refresh interval = N;  refreshguid = GUID;  varstoredevice = STR;
//   locked; image = N; animation = N; guidop; opcode; raw; endscope
// Expressions (lowest to highest precedence; operands are written in IFR
// before their operator, left to right):
//   OR, AND, |, &, == !=, < <= > >=, << >>, + -, * / %, then unary
//   NOT, ~, (BOOLEAN) x, (UINT8|UINT16|UINT32|UINT64) x, ( EXPR )
//   Terms: N (the narrowest UINTn record), uint8(N) uint16(N) uint32(N) uint64(N),
//   TRUE FALSE ONE ONES ZERO UNDEFINED VERSION,
//   ideqval Q == N (other comparisons: questionref, uint16, compare),
//   ideqid Q == Q, ideqvallist Q == N N ..., questionref(Q), questionref2(EXPR),
//   questionref3(EXPR [, path = STR [, guid = GUID]]), ruleref(NAME),
//   stringref(STR) | stringref(EXPR), pushthis | thisref, security(GUID),
//   get(REF [, size = N]), set(REF [, size = N], EXPR), dup, cond(E ? E : E), map(E : E, E; E, E; ...),
//   match(E, E), match2(E, E, GUID), catenate(E, E), mid(E, E, E), tok(E, E, E),
//   span([flags = FIRST_MATCHING | FIRST_NON_MATCHING,] E, E, E),
//   find([format = CASE_SENSITIVE | CASE_INSENSITIVE,] E, E, E),
//   tostring([format = N,] E), toupper(E), tolower(E), tointeger(E),
//   toboolean(E), length(E).
//   Q: a question name, a store reference REF, or a number (a question id).
// A question record opens a scope only when something is written inside it.
// Question ids: given ones kept, the others take the lowest free ids from 1
// in source order; rules are numbered from 0 in source order.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "hosttools/vfrc/ifr_writer.h"
#include "hosttools/vfrc/vfr_lexer.h"
#include "hosttools/vfrc/vfr_types.h"

namespace vfrc {

struct FormSetOutput {
  EFI_GUID Guid = {};
  std::vector<uint8_t> Ifr;  // FORM_SET record to its END
  SourcePos Pos;
};

struct NamedId {
  std::string Name;
  uint16_t Id = 0;
};

// What a form set declares by name, for the header of ids.
struct FormSetNames {
  std::vector<NamedId> Questions, VarStores, DefaultStores;
};

class VfrParser {
 public:
  VfrParser(std::vector<Token> tokens, VfrTypeTable* types, const std::map<std::string, uint16_t>* strings)
      : Tokens_(std::move(tokens)), Types_(types), Strings_(strings) {}

  // Parses everything; throws VfrError at the first bad construct.
  void Parse();

  const std::vector<FormSetOutput>& FormSets() const { return FormSets_; }
  const std::vector<FormSetNames>& Names() const { return Names_; }

 private:
  enum class StoreKind { Buffer, Efi, NameValue };
  struct VarStore {
    std::string Name;
    uint16_t Id = 0;
    StoreKind Kind = StoreKind::Buffer;
    const VfrType* Type = nullptr;  // null: sized by size = N
    uint32_t Size = 0;
    std::vector<uint16_t> Names;
    SourcePos Pos;
  };
  // A storage reference: the store, the offset or name, the field's type.
  struct StorageRef {
    bool Present = false;
    bool Pseudo = false;  // Date.Year and the like: no store
    std::string PseudoField;
    const VarStore* Store = nullptr;
    uint16_t StoreId = 0;
    uint16_t Info = 0;
    const VfrType* Type = nullptr;  // null when the store has no layout
    uint32_t ArrayLength = 0;
    SourcePos Pos;
  };
  struct Question {
    std::string Name;
    uint16_t Id = 0;
    bool Explicit = false;
    StorageRef Var;
    SourcePos Pos;
    size_t IdAt = 0;  // where the id stands in the stream
  };
  enum class FixKind { Question, QuestionName, QuestionStore, Rule };
  struct Fixup {
    FixKind Kind;
    size_t At;
    size_t Index = 0;
    std::string Name;
    uint16_t StoreId = 0, Info = 0;
    SourcePos Pos;
  };
  struct Rule {
    std::string Name;
    uint8_t Id;
    SourcePos Pos;
  };
  struct QuestionDraft;

  // Tokens.
  const Token& Peek(size_t ahead = 0) const;
  const Token& Next();
  bool Accept(const char* text);
  const Token& Expect(const char* text);
  std::string ExpectIdent(const char* what);
  uint64_t ExpectNumber(const char* what);
  int64_t ExpectSigned(const char* what);
  uint64_t ExpectNumberMax(const char* what, uint64_t max);
  [[noreturn]] void Fail(const std::string& message) const;
  [[noreturn]] void FailAt(const SourcePos& pos, const std::string& message) const;
  bool AtField(const char* name) const { return Peek().Is(name) && Peek(1).Is("="); }

  // Values.
  uint16_t ParseStringRef();
  EFI_GUID ParseGuid();
  std::vector<uint8_t> ParseByteList();
  uint64_t ParseFlagsOf(const std::map<std::string, uint64_t>& names, const char* what);

  // Declarations and form sets.
  void ParseStruct(bool typedefForm);
  void ParseFormSet();
  void FormSetItem();
  void ParseVarStore(StoreKind kind);
  void ParseNameValueStore();
  uint16_t ParseStoreIdField();
  uint16_t ClaimStoreId(const std::string& name, std::optional<uint16_t> id, const SourcePos& pos) const;
  void ParseDefaultStore();
  void ParseForm(bool map);
  void FormItem();
  void ParseCondition(const std::string& keyword, bool formSetLevel, bool questionBody);
  void ParseRule();
  void ParseLabel();
  void ParseGuidOp(bool formSetLevel);
  void ParseOpcodeEscape();
  void ParseRawBytes();
  void ParseEndScope();
  void ParseSubtitle();
  void ParseText();
  void ParseSimpleOp(uint8_t opcode, const char* what);
  void ParseNumberOp(uint8_t opcode, const char* what);
  void Resolve();

  // Questions (vfr_parser_questions.cpp).
  void ParseQuestion(const std::string& kind);
  bool QuestionField(QuestionDraft& d);
  void DateTimeComponent(QuestionDraft& d);
  void QuestionBodyItem(QuestionDraft& d);
  bool AtBodyItem() const;
  void EmitQuestionRecord(QuestionDraft& d);
  void WriteQuestionHeader(IfrPayload& p, QuestionDraft& d);
  void ParseOption(QuestionDraft& d);
  void ParseDefault(QuestionDraft& d);
  void WriteValue(IfrPayload& p, QuestionDraft& d, uint8_t type, const char* what);
  uint8_t ValueType(const QuestionDraft& d) const;
  void CheckNumber(const QuestionDraft& d, __int128 v, bool negative, const char* what) const;
  StorageRef ParseStorageRef(bool allowPseudo);
  const VarStore* FindStore(const std::string& name) const;

  // Expressions (vfr_parser_expression.cpp).
  void ParseExpression();
  void ExprOr();
  void ExprAnd();
  void ExprBitOr();
  void ExprBitAnd();
  void ExprEquality();
  void ExprCompare();
  void ExprShift();
  void ExprAdd();
  void ExprMul();
  void ExprUnary();
  void ExprTerm();
  bool ExprFunction(const std::string& name, const SourcePos& pos);
  void ExprIdEq(const std::string& kind, const SourcePos& pos);
  // A question named in an expression or a goto: its id now or a fixup.
  struct QRef {
    bool Literal = false;
    uint16_t Id = 0;
    FixKind Kind = FixKind::QuestionName;
    std::string Name;
    uint16_t StoreId = 0, Info = 0;
    SourcePos Pos;
  };
  QRef ParseQRef();
  // Writes the id of q into p, the payload of the record written next.
  void PutQRef(IfrPayload& p, const QRef& q);
  void EmitConstant(uint64_t v, const SourcePos& pos);
  void Op0(uint8_t opcode, const SourcePos& pos, const char* what);
  void Args(int count);
  void ExprGetSet(bool set, const SourcePos& pos);

  std::vector<Token> Tokens_;
  size_t At_ = 0;
  VfrTypeTable* Types_;
  const std::map<std::string, uint16_t>* Strings_;
  std::vector<FormSetOutput> FormSets_;
  std::vector<FormSetNames> Names_;

  // The form set being parsed.
  IfrWriter W_;
  std::vector<VarStore> Stores_;
  std::map<std::string, uint16_t> DefaultStores_;
  std::vector<NamedId> DeclaredDefaultStores_;
  std::vector<Question> Questions_;
  std::vector<Fixup> Fixups_;
  std::vector<Rule> Rules_;
  std::map<uint16_t, SourcePos> Forms_;
  std::vector<std::pair<uint16_t, SourcePos>> FormRefs_;
  bool InForm_ = false;
  QuestionDraft* Draft_ = nullptr;  // the question whose body is being parsed
  int ExprDepth_ = 0;
};

}  // namespace vfrc
