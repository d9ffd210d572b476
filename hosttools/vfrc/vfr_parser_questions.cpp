// The VFR parser's questions: header fields, flags, storage references and
// their checks, the records of every question kind, options, defaults and
// the items of a question's scope.
#include <algorithm>
#include <set>

#include "hosttools/vfrc/vfr_parser.h"
#include "uefi/hii/ifr.h"

namespace vfrc {

using Int = __int128;

namespace {

// Builds decimal text for the 128-bit values used in error messages. Digits come off the low end
// and are inserted at the front, and the do-while runs at least once, so 0 gives "0" and not an
// empty string. The sign is taken off first and put back at the end: -42 yields '2', then '4',
// then "-42".
std::string IntText(Int v) {
  bool neg = v < 0;
  unsigned __int128 m = neg ? (unsigned __int128)(-v) : (unsigned __int128)v;
  std::string s;
  do {
    s.insert(s.begin(), (char)('0' + (int)(m % 10)));
    m /= 10;
  } while (m);
  return neg ? "-" + s : s;
}

// Maps a value width in bytes to the IFR type code written in option and default records. Any
// width other than 1, 2 or 4 counts as 8, so callers must have settled the width first. SizeFlag
// follows the same pattern for the size bits of a numeric or one-of record.
uint8_t SizeType(unsigned size) {
  switch (size) {
    case 1: return EFI_IFR_TYPE_NUM_SIZE_8;
    case 2: return EFI_IFR_TYPE_NUM_SIZE_16;
    case 4: return EFI_IFR_TYPE_NUM_SIZE_32;
    default: return EFI_IFR_TYPE_NUM_SIZE_64;
  }
}

uint8_t SizeFlag(unsigned size) {
  switch (size) {
    case 1: return EFI_IFR_NUMERIC_SIZE_1;
    case 2: return EFI_IFR_NUMERIC_SIZE_2;
    case 4: return EFI_IFR_NUMERIC_SIZE_4;
    default: return EFI_IFR_NUMERIC_SIZE_8;
  }
}

// These names set bits of the flags byte in the question header and are accepted for every
// question kind, whereas kOpFlags holds names tied to one kind. INTERACTIVE and CALLBACK are two
// spellings of the same bit.
const std::map<std::string, uint64_t> kQuestionFlags = {
    {"READ_ONLY", EFI_IFR_FLAG_READ_ONLY},         {"INTERACTIVE", EFI_IFR_FLAG_CALLBACK},
    {"CALLBACK", EFI_IFR_FLAG_CALLBACK},           {"RESET_REQUIRED", EFI_IFR_FLAG_RESET_REQUIRED},
    {"REST_STYLE", EFI_IFR_FLAG_REST_STYLE},       {"RECONNECT_REQUIRED", EFI_IFR_FLAG_RECONNECT_REQUIRED},
    {"OPTIONS_ONLY", EFI_IFR_FLAG_OPTIONS_ONLY}};

// Record flags by question kind. Sizes, displays and storages are fields of
// several bits: the category tells which names exclude one another.
struct OpFlag {
  uint8_t Value;
  // The category is needed because some choices, such as NUMERIC_SIZE_1 and DISPLAY_INT_DEC, have
  // the value zero. The OR-ed flags byte alone can't show whether such a name was given.
  char Category;  // 0: a plain bit, 's' size, 'd' display, 't' storage
};
// QuestionField looks up flags here by question kind. A oneof uses the "numeric" entry, and a kind
// with no entry accepts only the general question flags and plain numbers.
const std::map<std::string, std::map<std::string, OpFlag>> kOpFlags = {
    {"numeric",
     {{"NUMERIC_SIZE_1", {EFI_IFR_NUMERIC_SIZE_1, 's'}},
      {"NUMERIC_SIZE_2", {EFI_IFR_NUMERIC_SIZE_2, 's'}},
      {"NUMERIC_SIZE_4", {EFI_IFR_NUMERIC_SIZE_4, 's'}},
      {"NUMERIC_SIZE_8", {EFI_IFR_NUMERIC_SIZE_8, 's'}},
      {"DISPLAY_INT_DEC", {EFI_IFR_DISPLAY_INT_DEC, 'd'}},
      {"DISPLAY_UINT_DEC", {EFI_IFR_DISPLAY_UINT_DEC, 'd'}},
      {"DISPLAY_UINT_HEX", {EFI_IFR_DISPLAY_UINT_HEX, 'd'}}}},
    {"checkbox", {{"CHECKBOX_DEFAULT", {EFI_IFR_CHECKBOX_DEFAULT, 0}}, {"CHECKBOX_DEFAULT_MFG", {EFI_IFR_CHECKBOX_DEFAULT_MFG, 0}}}},
    {"string", {{"MULTI_LINE", {EFI_IFR_STRING_MULTI_LINE, 0}}}},
    {"orderedlist", {{"UNIQUE", {EFI_IFR_UNIQUE_SET, 0}}, {"NOEMPTY", {EFI_IFR_NO_EMPTY_SET, 0}}}},
    {"date",
     {{"YEAR_SUPPRESS", {EFI_QF_DATE_YEAR_SUPPRESS, 0}},
      {"MONTH_SUPPRESS", {EFI_QF_DATE_MONTH_SUPPRESS, 0}},
      {"DAY_SUPPRESS", {EFI_QF_DATE_DAY_SUPPRESS, 0}},
      {"STORAGE_NORMAL", {QF_DATE_STORAGE_NORMAL, 't'}},
      {"STORAGE_TIME", {QF_DATE_STORAGE_TIME, 't'}},
      {"STORAGE_WAKEUP", {QF_DATE_STORAGE_WAKEUP, 't'}}}},
    {"time",
     {{"HOUR_SUPPRESS", {QF_TIME_HOUR_SUPPRESS, 0}},
      {"MINUTE_SUPPRESS", {QF_TIME_MINUTE_SUPPRESS, 0}},
      {"SECOND_SUPPRESS", {QF_TIME_SECOND_SUPPRESS, 0}},
      {"STORAGE_NORMAL", {QF_TIME_STORAGE_NORMAL, 't'}},
      {"STORAGE_TIME", {QF_TIME_STORAGE_TIME, 't'}},
      {"STORAGE_WAKEUP", {QF_TIME_STORAGE_WAKEUP, 't'}}}},
};

// ParseQuestion reads this with at(), which throws for a missing key, so a new question kind needs
// an entry here before it can be parsed.
const std::map<std::string, std::string> kEndKeyword = {
    {"oneof", "endoneof"},       {"orderedlist", "endlist"},  {"checkbox", "endcheckbox"},
    {"numeric", "endnumeric"},   {"string", "endstring"},     {"password", "endpassword"},
    {"date", "enddate"},         {"time", "endtime"},         {"action", "endaction"},
    {"resetbutton", "endresetbutton"}, {"goto", "endgoto"},   {"text", "endtext"}};

}  // namespace

// Collects everything known about one question while it is parsed. The header fields fill it,
// EmitQuestionRecord checks it and adds the derived values, and the body items then read those
// values to encode options and defaults. It lives on the stack of ParseQuestion.
struct VfrParser::QuestionDraft {
  // One component of a date or time, in record order: year, month, day or hour, minute, second.
  // Min, Max and Default matter only when a default for the whole value is built.
  struct Part {
    bool Given = false;
    StorageRef Var;
    std::optional<Int> Min, Max, Step, Default;
    SourcePos Pos;
  };

  std::string Kind, EndKeyword;
  SourcePos Pos;
  bool SemicolonEnds = false;
  std::optional<uint16_t> Prompt, Help;
  uint8_t QFlags = 0;
  uint8_t OpFlags = 0;
  // Holds the category letters from kOpFlags seen so far. It serves both to reject a second flag
  // of the same field and to tell an explicit zero-valued flag from none at all.
  std::set<char> Categories;  // flag fields given
  unsigned FlagSize = 0;      // from NUMERIC_SIZE_n
  std::optional<uint16_t> Id;
  std::string Name;
  StorageRef Var;
  // Numeric header fields by name, stored before any range check because the value width may not
  // be known yet. EmitQuestionRecord also puts the effective minimum, maximum, minsize and
  // maxcontainers back here, and the default and value checks rely on them.
  std::map<std::string, Int> Num;
  // Has entries only for numbers that were written in the source, so a filled-in value has no
  // position of its own.
  std::map<std::string, SourcePos> NumPos;
  // goto
  std::optional<uint16_t> FormId, DevicePath;
  std::optional<QRef> Target;
  std::optional<EFI_GUID> FormSetGuid;
  // action, resetbutton, text
  std::optional<uint16_t> Config, DefaultId, TextTwo;
  // Set when a text item has a key or a flags field, even flags = 0. That turns it from a plain
  // text statement into an action question.
  bool TextKeyOrFlags = false;
  // date and time
  Part Parts[3];
  // Index in Parts of the component named last, or -1 before the first one. While it is set,
  // varid, minimum, maximum, step and default go to that part and not to the question.
  int CurrentPart = -1;
  // derived when the record is written
  unsigned Size = 1;      // numeric and one-of value bytes, ordered-list element bytes
  bool Signed = false;
  size_t RecordAt = 0;
  bool Emitted = false;
  // Position of the question's entry in Questions_. It keeps SIZE_MAX for statements, which get no
  // entry.
  size_t Index = SIZE_MAX;
};

// ---- Storage references -----------------------------------------------------------

VfrParser::StorageRef VfrParser::ParseStorageRef(bool allowPseudo) {
  StorageRef r;
  r.Pos = Peek().Pos;
  std::string name = ExpectIdent("a variable store");
  const VarStore* s = FindStore(name);
  if (!s) {
    // Only date and time components pass allowPseudo, since they may name the clock and not a
    // declared store. Such a reference keeps just the text "name.field" and has no store, type or
    // offset.
    if (!allowPseudo) FailAt(r.Pos, "unknown variable store " + name);
    Expect(".");
    r.Present = r.Pseudo = true;
    r.PseudoField = name + "." + ExpectIdent("a field");
    return r;
  }
  r.Present = true;
  r.Store = s;
  r.StoreId = s->Id;
  std::string path = name;
  // The index means different things here: for a name/value store it picks the n-th name, whose
  // entry becomes Info, and for an untyped store it is a byte offset.
  if (s->Kind == StoreKind::NameValue || !s->Type) {
    Expect("[");
    SourcePos ipos = Peek().Pos;
    uint64_t i = ExpectNumber("an index");
    Expect("]");
    if (s->Kind == StoreKind::NameValue) {
      if (i >= s->Names.size())
        FailAt(ipos, name + " has " + std::to_string(s->Names.size()) + " names; [" + std::to_string(i) + "] is past them");
      r.Info = s->Names[i];
    } else {
      // Only the first byte is checked at this point, because the width of the value isn't known
      // yet. EmitQuestionRecord checks that the last byte also lies in the store.
      if (i >= s->Size) FailAt(ipos, "offset " + std::to_string(i) + " is past the " + std::to_string(s->Size) + " bytes of " + name);
      r.Info = (uint16_t)i;
    }
    return r;
  }
  const VfrType* t = s->Type;
  uint32_t offset = 0, arrayLength = 0;
  // Each step adds to offset and narrows t to the type reached. A nonzero arrayLength means the
  // path currently names a whole array. If Arr is a UINT16 array at offset 4, Store.Arr[2] gives 4
  // and then 4 + 2 * 2 = 8. A path of the store name alone gives offset 0 and the whole type.
  while (true) {
    if (Accept(".")) {
      SourcePos fpos = Peek().Pos;
      std::string field = ExpectIdent("a field name");
      if (arrayLength) FailAt(fpos, path + " is an array; index it before naming a field");
      // Number and boolean types have no members, so the lookup is skipped for them and the path
      // gets the same "no field" error as a misspelt name.
      const VfrField* f = t->Kind == TypeKind::Number || t->Kind == TypeKind::Boolean ? nullptr : t->Field(field);
      if (!f) FailAt(fpos, t->Name + " has no field " + field);
      path += "." + field;
      offset += f->Offset;
      t = f->Type;
      arrayLength = f->ArrayLength;
    } else if (Peek().Is("[")) {
      SourcePos ipos = Next().Pos;
      uint64_t i = ExpectNumber("an index");
      Expect("]");
      if (!arrayLength) FailAt(ipos, path + " is not an array");
      if (i >= arrayLength)
        FailAt(ipos, "index " + std::to_string(i) + " is past the end of " + path + "[" + std::to_string(arrayLength) + "]");
      offset += (uint32_t)i * t->Size;
      path += "[" + std::to_string(i) + "]";
      // The path now names one element, so a second index is refused and a field of the element
      // may follow.
      arrayLength = 0;
    } else {
      break;
    }
  }
  r.Info = (uint16_t)offset;
  r.Type = t;
  // Nonzero when the path stops at an unindexed array. An orderedlist requires that, strings and
  // passwords accept it, and the numeric, checkbox, date and time checks reject it.
  r.ArrayLength = arrayLength;
  return r;
}

// ---- Questions --------------------------------------------------------------------

void VfrParser::ParseQuestion(const std::string& kind) {
  QuestionDraft d;
  d.Kind = kind;
  d.Pos = Next().Pos;
  d.EndKeyword = kEndKeyword.at(kind);
  d.SemicolonEnds = kind == "goto" || kind == "text";
  // The short form "goto 5, prompt = ..." gives the form id before any named field. The comma
  // after it is optional.
  if (kind == "goto" && Peek().Kind == TokenKind::Number) {
    SourcePos fpos = Peek().Pos;
    d.FormId = (uint16_t)ExpectNumberMax("formid", 0xFFFF);
    if (!*d.FormId) FailAt(fpos, "form id 0 is reserved");
    Accept(",");
  }
  while (true) {
    static const std::set<std::string> dateParts = {"year", "month", "day"}, timeParts = {"hour", "minute", "second"};
    const std::set<std::string>& parts = kind == "date" ? dateParts : timeParts;
    // A component name stands without "=", as in "year varid = ...". The lookahead keeps an
    // ordinary "name =" out of this path. No comma is expected after the name, so the loop goes
    // straight on to the component's fields.
    if ((kind == "date" || kind == "time") && Peek().Kind == TokenKind::Ident && parts.count(Peek().Text) &&
        !Peek(1).Is("=")) {
      DateTimeComponent(d);
      continue;
    }
    // QuestionField consumes nothing when it returns false, so the token that stopped the header
    // is still there for the body loop.
    if (!QuestionField(d)) break;
    if (!Accept(",")) break;
  }
  // A goto or text may end with a semicolon and have no body. Otherwise it runs to its own end
  // keyword like the other kinds.
  if (d.SemicolonEnds && Accept(";")) {
    EmitQuestionRecord(d);
    W_.EndOrUnscope(d.RecordAt, d.Pos, kind);
    return;
  }
  EmitQuestionRecord(d);
  // ParseCondition finds the enclosing question through this pointer when a suppressif, grayoutif
  // or disableif appears in the body. It points at a local, so it must be cleared before this
  // method returns.
  Draft_ = &d;
  while (!Peek().Is(d.EndKeyword.c_str())) {
    const Token& t = Peek();
    // Stopping at the end of the form or of the input reports a missing end keyword at the
    // question's start, and not as a confusing error at whatever follows.
    if (t.Kind == TokenKind::End || t.Is("endform") || t.Is("endformset") || (t.Is(";") && d.SemicolonEnds)) {
      Draft_ = nullptr;
      FailAt(d.Pos, kind + " has no " + d.EndKeyword);
    }
    QuestionBodyItem(d);
  }
  Draft_ = nullptr;
  SourcePos endPos = Next().Pos;
  Accept(";");
  W_.EndOrUnscope(d.RecordAt, endPos, kind);
}

// Switches the header to one component of a date or time. Its order in the name table is also its
// index in Parts, so "day" gives 2. ParseQuestion has already matched the name against the right
// set, so the search always finds it.
void VfrParser::DateTimeComponent(QuestionDraft& d) {
  static const char* kNames[2][3] = {{"year", "month", "day"}, {"hour", "minute", "second"}};
  const char* const* names = kNames[d.Kind == "date" ? 0 : 1];
  SourcePos pos = Peek().Pos;
  std::string name = Next().Text;
  int i = (int)(std::find_if(names, names + 3, [&](const char* n) { return name == n; }) - names);
  if (d.Parts[i].Given) FailAt(pos, name + " is given twice");
  // A varid for the whole value and separate components exclude each other. The opposite order
  // needs no check, because once a component is current a varid belongs to that component.
  if (d.Var.Present) FailAt(pos, d.Kind + " has a varid already; use either varid or " + names[0] + "/" + names[1] + "/" + names[2]);
  d.Parts[i].Given = true;
  d.Parts[i].Pos = pos;
  d.CurrentPart = i;
}

// Parses one "name = value" pair of the header into the draft. It returns false with no token
// consumed if the next tokens aren't such a pair or this kind doesn't take the field, which is how
// body items like "value =" or "refreshguid =" end the header.
bool VfrParser::QuestionField(QuestionDraft& d) {
  if (Peek().Kind != TokenKind::Ident || !Peek(1).Is("=")) return false;
  // The name is copied because the token is passed before the name is used again as a key.
  const std::string field = Peek().Text;
  SourcePos pos = Peek().Pos;
  // Stores the number unchecked, since varid or a size flag may come later in the header. The two
  // Next calls step over the field name and "=". A minus sign is consumed only where signedOk
  // permits it; elsewhere it reaches ExpectNumber.
  auto number = [&](const char* what, bool signedOk) {
    Next(), Next();
    bool negative = signedOk && Accept("-");
    SourcePos npos = Peek().Pos;
    Int v = (Int)ExpectNumber(what);
    if (negative) v = -v;
    d.Num[field] = v;
    d.NumPos[field] = npos;
  };
  bool component = d.CurrentPart >= 0;
  QuestionDraft::Part* part = component ? &d.Parts[d.CurrentPart] : nullptr;
  // In a text item the first "text =" serves as the prompt, unless a prompt was already given; the
  // next one becomes the second text. So "text = A, text = B" gives Prompt A and TextTwo B, and
  // "prompt = A, text = B" gives the same.
  if (field == "prompt" || (field == "text" && d.Kind == "text" && !d.Prompt)) {
    Next(), Next();
    uint16_t s = ParseStringRef();
    // A repeated prompt is parsed but the first one is kept. Help works the same way.
    if (!d.Prompt) d.Prompt = s;
  } else if (field == "text" && d.Kind == "text") {
    Next(), Next();
    if (d.TextTwo) FailAt(pos, "text has at most two texts");
    d.TextTwo = ParseStringRef();
  } else if (field == "help") {
    Next(), Next();
    uint16_t s = ParseStringRef();
    if (!d.Help) d.Help = s;
  } else if (field == "name") {
    Next(), Next();
    d.Name = ExpectIdent("a question name");
  } else if (field == "questionid" || field == "key") {
    Next(), Next();
    if (d.Id) FailAt(pos, "the question id is given twice");
    SourcePos ipos = Peek().Pos;
    d.Id = (uint16_t)ExpectNumberMax("question id", 0xFFFF);
    if (!*d.Id) FailAt(ipos, "question id 0 is reserved");
    if (d.Kind == "text") d.TextKeyOrFlags = true;
  } else if (field == "varid") {
    Next(), Next();
    if (part) {
      if (part->Var.Present) FailAt(pos, "varid is given twice");
      part->Var = ParseStorageRef(true);
    } else {
      if (d.Var.Present) FailAt(pos, "varid is given twice");
      if (d.Kind == "resetbutton" || d.Kind == "text") FailAt(pos, d.Kind + " has no storage");
      d.Var = ParseStorageRef(false);
    }
  } else if (field == "flags") {
    Next(), Next();
    // Names are tried first as general question flags and then in the table of this kind. A plain
    // number goes whole into the question flags, not the record flags.
    auto table = kOpFlags.find(d.Kind == "oneof" ? "numeric" : d.Kind);
    do {
      SourcePos fpos = Peek().Pos;
      if (Peek().Kind == TokenKind::Number) {
        d.QFlags |= (uint8_t)ExpectNumberMax("flags", 0xFF);
        // In a do-while, continue jumps to the condition, so the "|" that joins the next flag is
        // still tested.
        continue;
      }
      std::string n = ExpectIdent("a flag");
      auto q = kQuestionFlags.find(n);
      if (q != kQuestionFlags.end()) {
        d.QFlags |= (uint8_t)q->second;
        continue;
      }
      const OpFlag* f = nullptr;
      if (table != kOpFlags.end()) {
        auto it = table->second.find(n);
        if (it != table->second.end()) f = &it->second;
      }
      if (!f) FailAt(fpos, "unknown flag " + n + " for " + d.Kind);
      if (f->Category) {
        // Fields of several bits can't be combined by OR: sizes 2 and 4 have the values 1 and 2,
        // which together would read as 3, the code for 8 bytes. Even repeating the same name is
        // refused.
        if (d.Categories.count(f->Category)) FailAt(fpos, "flag " + n + " conflicts with an earlier flag of its kind");
        d.Categories.insert(f->Category);
        // The size codes are powers of two, so NUMERIC_SIZE_4 with value 2 gives 1 << 2 = 4 bytes.
        if (f->Category == 's') d.FlagSize = 1u << f->Value;
      }
      d.OpFlags |= f->Value;
    } while (Accept("|"));
    if (d.Kind == "text") d.TextKeyOrFlags = true;
  } else if (part && (field == "minimum" || field == "maximum" || field == "step" || field == "default")) {
    Next(), Next();
    SourcePos npos = Peek().Pos;
    Int v = (Int)ExpectNumber(field.c_str());
    // Components share this 16-bit bound. The tighter limits, such as 1..12 for a month, are
    // applied when the default is written.
    if (v > 0xFFFF) FailAt(npos, field + " " + IntText(v) + " is out of range");
    (field == "minimum" ? part->Min : field == "maximum" ? part->Max : field == "step" ? part->Step : part->Default) = v;
  } else if ((d.Kind == "numeric" || d.Kind == "oneof") && (field == "minimum" || field == "maximum" || field == "step")) {
    // Minimum and maximum may be negative, but a step may not. Whether a negative limit suits the
    // question is decided in EmitQuestionRecord once the sign is known.
    number(field.c_str(), field != "step");
  } else if ((d.Kind == "string" || d.Kind == "password") && (field == "minsize" || field == "maxsize")) {
    number(field.c_str(), false);
  } else if (d.Kind == "orderedlist" && field == "maxcontainers") {
    number("maxcontainers", false);
  } else if (d.Kind == "action" && field == "config") {
    Next(), Next();
    d.Config = ParseStringRef();
  } else if (d.Kind == "resetbutton" && field == "defaultstore") {
    Next(), Next();
    SourcePos npos = Peek().Pos;
    std::string n = ExpectIdent("a default store");
    auto it = DefaultStores_.find(n);
    if (it == DefaultStores_.end()) FailAt(npos, "unknown default store " + n);
    d.DefaultId = it->second;
  } else if (d.Kind == "goto" && field == "formid") {
    Next(), Next();
    SourcePos fpos = Peek().Pos;
    d.FormId = (uint16_t)ExpectNumberMax("formid", 0xFFFF);
    if (!*d.FormId) FailAt(fpos, "form id 0 is reserved");
  } else if (d.Kind == "goto" && field == "question") {
    Next(), Next();
    d.Target = ParseQRef();
  } else if (d.Kind == "goto" && field == "formsetguid") {
    Next(), Next();
    d.FormSetGuid = ParseGuid();
  } else if (d.Kind == "goto" && field == "devicepath") {
    Next(), Next();
    d.DevicePath = ParseStringRef();
  } else {
    return false;
  }
  return true;
}

// Checks that a value fits the question's width and sign, so d.Size and d.Signed must already be
// settled. Two signed bytes allow -32768..32767 and two unsigned bytes allow 0..65535. The 128-bit
// type is needed because the 8-byte unsigned limit is computed from 1 << 64. The error position is
// the token after the number, which has already been consumed.
void VfrParser::CheckNumber(const QuestionDraft& d, Int v, bool, const char* what) const {
  unsigned bits = 8 * d.Size;
  Int lo = d.Signed ? -((Int)1 << (bits - 1)) : 0;
  Int hi = d.Signed ? ((Int)1 << (bits - 1)) - 1 : ((Int)1 << bits) - 1;
  if (v < lo || v > hi)
    throw VfrError(Peek().Pos, std::string(what) + " " + IntText(v) + " does not fit a " + std::to_string(d.Size) + "-byte " +
                                   (d.Signed ? "signed" : "unsigned") + " value");
}

// Gives the type code that a default of this question carries. Numeric and oneof depend on d.Size,
// so this is valid only after EmitQuestionRecord. ParseDefault refuses the goto and undefined
// types.
uint8_t VfrParser::ValueType(const QuestionDraft& d) const {
  const std::string& k = d.Kind;
  if (k == "numeric" || k == "oneof") return SizeType(d.Size);
  if (k == "checkbox") return EFI_IFR_TYPE_BOOLEAN;
  if (k == "string" || k == "password" || k == "action" || k == "text") return EFI_IFR_TYPE_STRING;
  if (k == "date") return EFI_IFR_TYPE_DATE;
  if (k == "time") return EFI_IFR_TYPE_TIME;
  if (k == "orderedlist") return EFI_IFR_TYPE_BUFFER;
  if (k == "goto") return EFI_IFR_TYPE_REF;
  return EFI_IFR_TYPE_UNDEFINED;
}

// Appends the header shared by all question records: prompt, help, question id, store id, position
// in the store and flags. It must be the first thing put in the payload, and the question must
// already be in Questions_ so that d.Index is valid.
void VfrParser::WriteQuestionHeader(IfrPayload& p, QuestionDraft& d) {
  p.U16(d.Prompt.value_or(0)).U16(d.Help.value_or(0));
  // Records where the question id will lie in the output, before the record itself is written. The
  // 2 covers the opcode and length bytes, and p then holds prompt and help, so the id is at byte 2
  // + 4 = 6 of the record. Nothing may be written to W_ between this call and the W_.Op that takes
  // p.
  Fixups_.push_back(Fixup{FixKind::Question, W_.Size() + 2 + p.Bytes.size(), d.Index, "", 0, 0, d.Pos});
  p.U16(0);
  // A date or time bound to the clock has no store, so its store id and position are written as 0,
  // as for a question without a varid.
  bool real = d.Var.Present && !d.Var.Pseudo;
  p.U16(real ? d.Var.StoreId : 0).U16(real ? d.Var.Info : 0).U8(d.QFlags);
}

// Checks the finished header, registers the question and writes its record. The order matters: the
// storage checks fix the width and sign, the entry in Questions_ gives the index the header needs,
// and only then is the payload built. Date and time component defaults follow as a record inside
// the new scope.
void VfrParser::EmitQuestionRecord(QuestionDraft& d) {
  const std::string& k = d.Kind;
  if (!d.Prompt && k != "text") FailAt(d.Pos, k + " needs prompt = STRING_TOKEN(...)");
  if (!d.Prompt) FailAt(d.Pos, "text needs text = STRING_TOKEN(...)");
  // Statements have a prompt and help but no question header, id or storage. A text item is one
  // only while it has neither key nor flags.
  bool statement = k == "resetbutton" || (k == "text" && !d.TextKeyOrFlags);
  if (k == "text" && d.TextKeyOrFlags && d.TextTwo)
    FailAt(d.Pos, "text with flags or key is an action question and has no second text");
  if (statement && (d.Id || !d.Name.empty() || d.QFlags)) FailAt(d.Pos, k + " is a statement: it takes no questionid, name or flags");
  // Null means there is no declared field type to check against: no varid, or a store addressed by
  // index.
  const VfrType* t = d.Var.Present && !d.Var.Pseudo ? d.Var.Type : nullptr;
  unsigned valueBytes = 0;  // bytes the question keeps in a store
  // Storage and size checks per kind.
  if (k == "numeric" || k == "oneof") {
    if (t) {
      if (d.Var.ArrayLength || (t->Kind != TypeKind::Number && t->Kind != TypeKind::Boolean) ||
          (t->Size != 1 && t->Size != 2 && t->Size != 4 && t->Size != 8))
        FailAt(d.Var.Pos, k + " needs a UINT8, UINT16, UINT32 or UINT64 field; varid names " +
                              (d.Var.ArrayLength ? "an array" : t->Name));
      // The field at varid decides the width. A size flag may repeat it but not change it.
      if (d.FlagSize && d.FlagSize != t->Size)
        FailAt(d.Pos, "NUMERIC_SIZE_" + std::to_string(d.FlagSize) + " does not match the " + std::to_string(t->Size) +
                          "-byte field at varid");
      d.Size = t->Size;
    } else {
      d.Size = d.FlagSize ? d.FlagSize : 1;
    }
    // The display bits of DISPLAY_INT_DEC are zero, so they count as signed only if a display flag
    // was really given. Without one the question is unsigned.
    d.Signed = d.Categories.count('d') && (d.OpFlags & EFI_IFR_DISPLAY) == EFI_IFR_DISPLAY_INT_DEC;
    valueBytes = d.Size;
  } else if (k == "checkbox") {
    if (t && (d.Var.ArrayLength || t->Size != 1)) FailAt(d.Var.Pos, "checkbox needs a 1-byte field (BOOLEAN or UINT8)");
    valueBytes = 1;
  } else if (k == "string" || k == "password") {
    if (!d.Num.count("minsize")) d.Num["minsize"] = 0;
    if (!d.Num.count("maxsize")) FailAt(d.Pos, k + " needs maxsize = N");
    // The limits follow the record layout: a string keeps its sizes in one byte each, a password
    // in two.
    Int limit = k == "string" ? 0xFF : 0xFFFF;
    for (const char* f : {"minsize", "maxsize"})
      if (d.Num[f] > limit) FailAt(d.NumPos.count(f) ? d.NumPos[f] : d.Pos, std::string(f) + " " + IntText(d.Num[f]) + " is out of range (at most " + IntText(limit) + ")");
    if (d.Num["minsize"] > d.Num["maxsize"]) FailAt(d.Pos, "minsize is larger than maxsize");
    // Each character takes two bytes, so maxsize = 20 needs 40 bytes, which a UINT16 array of 20
    // elements just provides.
    valueBytes = (unsigned)d.Num["maxsize"] * 2;
    if (t) {
      uint64_t bytes = (uint64_t)t->Size * (d.Var.ArrayLength ? d.Var.ArrayLength : 1);
      if (bytes < valueBytes)
        FailAt(d.Pos, "maxsize " + IntText(d.Num["maxsize"]) + " needs " + std::to_string(valueBytes) + " bytes; the field at varid has " +
                          std::to_string(bytes));
    }
  } else if (k == "orderedlist") {
    if (t) {
      if (!d.Var.ArrayLength) FailAt(d.Var.Pos, "orderedlist needs an array field");
      if (t->Size != 1 && t->Size != 2 && t->Size != 4 && t->Size != 8)
        FailAt(d.Var.Pos, "orderedlist elements must be UINT8, UINT16, UINT32 or UINT64");
      d.Size = t->Size;
      // Without maxcontainers the list holds as many entries as the array at varid. An explicit
      // number may be smaller but not larger.
      if (!d.Num.count("maxcontainers")) d.Num["maxcontainers"] = d.Var.ArrayLength;
      if (d.Num["maxcontainers"] > d.Var.ArrayLength)
        FailAt(d.Pos, "maxcontainers " + IntText(d.Num["maxcontainers"]) + " exceeds the " + std::to_string(d.Var.ArrayLength) +
                          " elements at varid");
    } else if (!d.Num.count("maxcontainers")) {
      FailAt(d.Pos, "orderedlist needs maxcontainers = N when its storage has no array type");
    }
    // The record keeps this count in a single byte.
    if (d.Num["maxcontainers"] > 0xFF) FailAt(d.Pos, "maxcontainers is out of range (at most 255)");
    valueBytes = (unsigned)d.Num["maxcontainers"] * d.Size;
  } else if (k == "date" || k == "time") {
    bool date = k == "date";
    TypeKind want = date ? TypeKind::Date : TypeKind::Time;
    bool parts = d.Parts[0].Given || d.Parts[1].Given || d.Parts[2].Given;
    if (parts) {
      // Once one component is used, all three must be given with a varid, because the record
      // stores a single position for the whole value.
      for (int i = 0; i < 3; ++i)
        if (!d.Parts[i].Given || !d.Parts[i].Var.Present)
          FailAt(d.Pos, k + " needs varid for each of its " + (date ? "year, month and day" : "hour, minute and second"));
      // Components are either all pseudo references or all real ones; a mix has no single storage
      // to write.
      bool pseudo = d.Parts[0].Var.Pseudo;
      for (int i = 1; i < 3; ++i)
        if (d.Parts[i].Var.Pseudo != pseudo) FailAt(d.Parts[i].Pos, k + " parts must all name the clock or all one store");
      if (pseudo) {
        // Clock components select the time storage unless a storage flag was given. The category
        // is tested because STORAGE_NORMAL is zero and leaves no mark in the flags.
        if (!d.Categories.count('t')) d.OpFlags |= date ? QF_DATE_STORAGE_TIME : QF_TIME_STORAGE_TIME;
      } else {
        const StorageRef& y = d.Parts[0].Var;
        if (y.Store->Kind == StoreKind::NameValue) FailAt(y.Pos, k + " parts cannot live in a name/value store");
        // Byte offsets of the components in EFI_HII_DATE and EFI_HII_TIME; the date has a two-byte
        // year. With the year at offset 10, the month must be at 12 and the day at 13, all in the
        // same store.
        const unsigned offs[2][3] = {{0, 2, 3}, {0, 1, 2}};
        for (int i = 1; i < 3; ++i)
          if (d.Parts[i].Var.StoreId != y.StoreId || d.Parts[i].Var.Info != y.Info + offs[date ? 0 : 1][i])
            FailAt(d.Parts[i].Pos, k + " parts must lie together as in " + (date ? "EFI_HII_DATE" : "EFI_HII_TIME"));
        // The first component's reference stands for the whole value, since the other two are
        // known to follow it directly.
        d.Var = y;
        t = nullptr;
      }
    } else if (t && (t->Kind != want || d.Var.ArrayLength)) {
      FailAt(d.Var.Pos, std::string(k) + " needs an " + (date ? "EFI_HII_DATE" : "EFI_HII_TIME") + " field");
    }
    valueBytes = date ? 4 : 3;
  } else if (k == "goto") {
    valueBytes = t ? t->Size : 0;
  }
  // Completes the bounds check for stores without a type, where only the starting offset was
  // checked before. A 4-byte numeric at offset 6 of an 8-byte store ends at 10 and is refused.
  // Typed paths stay inside a declared field, and name/value stores have no offsets.
  if (d.Var.Present && !d.Var.Pseudo && !d.Var.Type && d.Var.Store->Kind != StoreKind::NameValue &&
      (uint32_t)d.Var.Info + valueBytes > d.Var.Store->Size)
    FailAt(d.Var.Pos, "the " + std::to_string(valueBytes) + " bytes at offset " + std::to_string(d.Var.Info) + " run past the " +
                          std::to_string(d.Var.Store->Size) + " bytes of " + d.Var.Store->Name);
  // This must come before WriteQuestionHeader, which passes d.Index on. When the source gives no
  // id, the entry keeps 0 and Explicit is false.
  if (!statement) {
    Question q;
    q.Name = d.Name;
    q.Explicit = d.Id.has_value();
    q.Id = d.Id.value_or(0);
    q.Var = d.Var;
    q.Pos = d.Pos;
    d.Index = Questions_.size();
    Questions_.push_back(q);
  }
  IfrPayload p;
  uint8_t opcode = 0;
  if (k == "numeric" || k == "oneof") {
    opcode = k == "numeric" ? EFI_IFR_NUMERIC_OP : EFI_IFR_ONE_OF_OP;
    if (!d.Categories.count('d')) d.OpFlags |= EFI_IFR_DISPLAY_UINT_DEC;
    // The size bits are replaced with the settled width, so a UINT32 field with no size flag still
    // gets the 4-byte code that matches the limits written below.
    d.OpFlags = (uint8_t)((d.OpFlags & ~EFI_IFR_NUMERIC_SIZE) | SizeFlag(d.Size));
    unsigned bits = 8 * d.Size;
    Int lo = d.Signed ? -((Int)1 << (bits - 1)) : 0, hi = d.Signed ? ((Int)1 << (bits - 1)) - 1 : ((Int)1 << bits) - 1;
    bool numeric = k == "numeric";
    // A numeric without limits gets the full range of its width, such as 0..255 for one unsigned
    // byte. A oneof gets zeros, since its options define the choices.
    Int mn = d.Num.count("minimum") ? d.Num["minimum"] : (numeric ? lo : 0);
    Int mx = d.Num.count("maximum") ? d.Num["maximum"] : (numeric ? hi : 0);
    Int st = d.Num.count("step") ? d.Num["step"] : 0;
    for (const char* f : {"minimum", "maximum", "step"}) {
      // Only values from the source are tested; the filled-in ones fit by construction.
      if (!d.Num.count(f)) continue;
      Int v = d.Num[f];
      if (v < lo || v > hi)
        FailAt(d.NumPos[f], std::string(f) + " " + IntText(v) + " does not fit a " + std::to_string(d.Size) + "-byte " +
                                (d.Signed ? "signed" : "unsigned") + " value");
    }
    // A oneof with only a minimum has a filled-in maximum of 0, so the comparison is skipped for
    // it.
    if (mn > mx && (numeric || d.Num.count("maximum"))) FailAt(d.Pos, "minimum " + IntText(mn) + " is larger than maximum " + IntText(mx));
    // ParseDefault compares numeric defaults with these, so the filled-in limits must be stored
    // too.
    d.Num["minimum"] = mn;
    d.Num["maximum"] = mx;
    WriteQuestionHeader(p, d);
    // Limits and step are written in the settled width, so the record's length depends on it.
    // Negative values go in as two's complement: -1 in one byte is 0xFF.
    p.U8(d.OpFlags).Sized((uint64_t)mn, d.Size).Sized((uint64_t)mx, d.Size).Sized((uint64_t)st, d.Size);
  } else if (k == "checkbox" || k == "date" || k == "time") {
    opcode = k == "checkbox" ? EFI_IFR_CHECKBOX_OP : k == "date" ? EFI_IFR_DATE_OP : EFI_IFR_TIME_OP;
    WriteQuestionHeader(p, d);
    p.U8(d.OpFlags);
  } else if (k == "string") {
    opcode = EFI_IFR_STRING_OP;
    WriteQuestionHeader(p, d);
    p.U8((uint64_t)d.Num["minsize"]).U8((uint64_t)d.Num["maxsize"]).U8(d.OpFlags);
  } else if (k == "password") {
    opcode = EFI_IFR_PASSWORD_OP;
    WriteQuestionHeader(p, d);
    p.U16((uint64_t)d.Num["minsize"]).U16((uint64_t)d.Num["maxsize"]);
  } else if (k == "orderedlist") {
    opcode = EFI_IFR_ORDERED_LIST_OP;
    WriteQuestionHeader(p, d);
    p.U8((uint64_t)d.Num["maxcontainers"]).U8(d.OpFlags);
  } else if (k == "action" || k == "text") {
    opcode = EFI_IFR_ACTION_OP;
    // A plain text becomes a text record with its optional second text. With a key or flags it
    // becomes an action question, whose config string is written only if given.
    if (statement) {
      opcode = EFI_IFR_TEXT_OP;
      p.U16(*d.Prompt).U16(d.Help.value_or(0)).U16(d.TextTwo.value_or(0));
    } else {
      WriteQuestionHeader(p, d);
      if (d.Config) p.U16(*d.Config);
    }
  } else if (k == "resetbutton") {
    opcode = EFI_IFR_RESET_BUTTON_OP;
    if (!d.DefaultId) FailAt(d.Pos, "resetbutton needs defaultstore = NAME");
    p.U16(*d.Prompt).U16(d.Help.value_or(0)).U16(*d.DefaultId);
  } else if (k == "goto") {
    opcode = EFI_IFR_REF_OP;
    WriteQuestionHeader(p, d);
    // The goto record grows with the target: form id, then question id, then form set GUID, then
    // device path. A later field needs all earlier ones in place, so absent ones are filled with
    // zero. A goto with none of them carries only the header.
    bool any = d.FormId || d.Target || d.FormSetGuid || d.DevicePath;
    if (any) {
      if (!d.FormId && !d.FormSetGuid && !d.DevicePath) FailAt(d.Pos, "goto with question = needs formid = N");
      p.U16(d.FormId.value_or(0));
      // Only a target in this form set is noted in FormRefs_. With a GUID or device path the form
      // id belongs elsewhere.
      if (!d.FormSetGuid && !d.DevicePath && d.FormId) FormRefs_.push_back({*d.FormId, d.Pos});
    }
    if (d.Target || d.FormSetGuid || d.DevicePath) {
      if (d.Target) PutQRef(p, *d.Target);
      else p.U16(0);
    }
    if (d.FormSetGuid || d.DevicePath) p.Guid(d.FormSetGuid.value_or(EFI_GUID{}));
    if (d.DevicePath) p.U16(*d.DevicePath);
  }
  // The record opens a scope, which ParseQuestion closes through RecordAt after the body.
  d.RecordAt = W_.Op(opcode, p, true, d.Pos, k);
  d.Emitted = true;
  // Date and time parts with defaults make one default of the whole value.
  if ((k == "date" || k == "time") && (d.Parts[0].Default || d.Parts[1].Default || d.Parts[2].Default)) {
    // Limits for components that give no minimum or maximum: year, month, day, then hour, minute,
    // second.
    static const Int kLimits[2][3][2] = {{{0, 0xFFFF}, {1, 12}, {1, 31}}, {{0, 23}, {0, 59}, {0, 59}}};
    bool date = k == "date";
    Int v[3];
    for (int i = 0; i < 3; ++i) {
      const QuestionDraft::Part& part = d.Parts[i];
      Int lo = part.Min.value_or(kLimits[date ? 0 : 1][i][0]), hi = part.Max.value_or(kLimits[date ? 0 : 1][i][1]);
      // A component without its own default takes its lower limit, so a year default of 2024 alone
      // gives 2024/1/1. With no component default at all, no default record is written here.
      v[i] = part.Default.value_or(lo);
      if (v[i] < lo || v[i] > hi) FailAt(part.Pos, "default " + IntText(v[i]) + " is outside " + IntText(lo) + ".." + IntText(hi));
    }
    IfrPayload dp;
    dp.U16(EFI_HII_DEFAULT_CLASS_STANDARD).U8(date ? EFI_IFR_TYPE_DATE : EFI_IFR_TYPE_TIME);
    if (date) dp.U16((uint64_t)v[0]).U8((uint64_t)v[1]).U8((uint64_t)v[2]);
    else dp.U8((uint64_t)v[0]).U8((uint64_t)v[1]).U8((uint64_t)v[2]);
    W_.Op(EFI_IFR_DEFAULT_OP, dp, false, d.Pos, "default");
  }
}

// ---- Body items -------------------------------------------------------------------

bool VfrParser::AtBodyItem() const {
  static const std::set<std::string> kItems = {
      "option", "default", "value", "read", "write", "inconsistentif", "nosubmitif", "warningif", "suppressif",
      "grayoutif", "disableif", "refresh", "refreshguid", "varstoredevice", "locked", "image", "animation", "guidop",
      "opcode", "raw", "endscope"};
  return Peek().Kind == TokenKind::Ident && kItems.count(Peek().Text);
}

// Parses one item in a question's scope and writes its records. ParseQuestion calls it in a loop,
// and ParseCondition calls it for items nested in a condition, so the same items are accepted at
// any depth.
void VfrParser::QuestionBodyItem(QuestionDraft& d) {
  const Token& t = Peek();
  SourcePos pos = t.Pos;
  if (!AtBodyItem()) {
    // A "name =" here is usually a header field in the wrong place, since header fields must come
    // before the first body item; the message says so.
    if (Peek(1).Is("=")) Fail("unexpected " + t.Text + " = in " + d.Kind + " (a field it does not take, or one after its options and defaults)");
    Fail("unexpected " + std::string(t.Kind == TokenKind::End ? "end of input" : "'" + t.Text + "'") + " in " + d.Kind);
  }
  if (t.Is("option")) {
    ParseOption(d);
  } else if (t.Is("default")) {
    ParseDefault(d);
  } else if (t.Is("value") || t.Is("read") || t.Is("write")) {
    uint8_t op = t.Is("value") ? EFI_IFR_VALUE_OP : t.Is("read") ? EFI_IFR_READ_OP : EFI_IFR_WRITE_OP;
    std::string what = t.Text;
    Next();
    if (what == "value") Expect("=");
    // The expression's records belong to this one, so it opens a scope that is closed right after
    // the expression.
    W_.Op(op, IfrPayload(), true, pos, what);
    ParseExpression();
    W_.End(Peek().Pos, what);
    if (!Accept(";")) Accept(",");
  } else if (t.Is("inconsistentif") || t.Is("nosubmitif") || t.Is("warningif")) {
    std::string what = Next().Text;
    std::optional<uint16_t> prompt;
    uint8_t timeout = 0;
    // The fields may come in any order, but each must be followed by a comma, which separates it
    // from the expression. The loop ends at the first token that isn't one of them.
    while (true) {
      if (AtField("prompt")) {
        Next(), Next();
        prompt = ParseStringRef();
      } else if (what == "warningif" && AtField("timeout")) {
        Next(), Next();
        timeout = (uint8_t)ExpectNumberMax("timeout", 0xFF);
      } else if (AtField("flags")) {
        Next(), Next();
        // The flags field is accepted only with the value 0, and nothing is written for it.
        ExpectNumberMax("flags", 0);
      } else {
        break;
      }
      Expect(",");
    }
    if (!prompt) FailAt(pos, what + " needs prompt = STRING_TOKEN(...)");
    IfrPayload p;
    p.U16(*prompt);
    if (what == "warningif") p.U8(timeout);
    uint8_t op = what == "inconsistentif" ? EFI_IFR_INCONSISTENT_IF_OP : what == "nosubmitif" ? EFI_IFR_NO_SUBMIT_IF_OP : EFI_IFR_WARNING_IF_OP;
    W_.Op(op, p, true, pos, what);
    ParseExpression();
    if (!Peek().Is("endif")) FailAt(pos, what + " has no endif");
    SourcePos endPos = Next().Pos;
    Accept(";");
    W_.End(endPos, what);
  } else if (t.Is("suppressif") || t.Is("grayoutif") || t.Is("disableif")) {
    // The last argument tells ParseCondition that the enclosed items belong to the current
    // question.
    ParseCondition(t.Text, false, true);
  } else if (t.Is("refresh")) {
    Next();
    if (!AtField("interval")) Fail("expected interval = N after refresh");
    Next(), Next();
    uint8_t n = (uint8_t)ExpectNumberMax("refresh interval", 0xFF);
    W_.Op(EFI_IFR_REFRESH_OP, IfrPayload().U8(n), false, pos, "refresh");
    if (!Accept(";")) Accept(",");
  } else if (t.Is("refreshguid")) {
    Next();
    Expect("=");
    W_.Op(EFI_IFR_REFRESH_ID_OP, IfrPayload().Guid(ParseGuid()), false, pos, "refreshguid");
    if (!Accept(";")) Accept(",");
  } else if (t.Is("varstoredevice")) {
    Next();
    Expect("=");
    W_.Op(EFI_IFR_VARSTORE_DEVICE_OP, IfrPayload().U16(ParseStringRef()), false, pos, "varstoredevice");
    if (!Accept(";")) Accept(",");
  } else if (t.Is("locked")) {
    ParseSimpleOp(EFI_IFR_LOCKED_OP, "locked");
  } else if (t.Is("image")) {
    ParseNumberOp(EFI_IFR_IMAGE_OP, "image");
  } else if (t.Is("animation")) {
    ParseNumberOp(EFI_IFR_ANIMATION_OP, "animation");
  } else if (t.Is("guidop")) {
    ParseGuidOp(false);
  } else if (t.Is("opcode")) {
    ParseOpcodeEscape();
  } else if (t.Is("raw")) {
    ParseRawBytes();
  } else if (t.Is("endscope")) {
    ParseEndScope();
  }
}

// Writes a condition record, its expression and the items up to endif, all in one scope. The two
// flags choose what the items are: parts of the current question, form set items or form items.
// Conditions nest because those item parsers can come back here.
void VfrParser::ParseCondition(const std::string& keyword, bool formSetLevel, bool questionBody) {
  SourcePos pos = Next().Pos;
  uint8_t op = keyword == "suppressif" ? EFI_IFR_SUPPRESS_IF_OP : keyword == "grayoutif" ? EFI_IFR_GRAY_OUT_IF_OP : EFI_IFR_DISABLE_IF_OP;
  W_.Op(op, IfrPayload(), true, pos, keyword);
  ParseExpression();
  Expect(";");
  // Taken from Draft_ because the callers outside a question have no draft to pass.
  QuestionDraft* d = questionBody ? Draft_ : nullptr;
  while (!Peek().Is("endif")) {
    const Token& t = Peek();
    // Reaching the end of the enclosing form or question first means the endif is missing; the
    // error points at the condition's keyword.
    if (t.Kind == TokenKind::End || t.Is("endform") || t.Is("endformset") || (d && t.Is(d->EndKeyword.c_str())))
      FailAt(pos, keyword + " has no endif");
    if (d) QuestionBodyItem(*d);
    else if (formSetLevel) FormSetItem();
    else FormItem();
  }
  SourcePos endPos = Next().Pos;
  Accept(";");
  W_.End(endPos, keyword);
}

// Parses one choice of a oneof or orderedlist. The fields may come in any order up to the
// semicolon, with commas optional, while the record needs text, flags, type and value in that
// order. The value is therefore collected in a payload of its own.
void VfrParser::ParseOption(QuestionDraft& d) {
  SourcePos pos = Next().Pos;
  if (d.Kind != "oneof" && d.Kind != "orderedlist") FailAt(pos, "option belongs in a oneof or orderedlist, not in " + d.Kind);
  std::optional<uint16_t> text;
  uint8_t flags = 0;
  bool haveValue = false;
  IfrPayload value;
  while (!Accept(";")) {
    if (AtField("text")) {
      Next(), Next();
      text = ParseStringRef();
    } else if (AtField("value")) {
      Next(), Next();
      // For an orderedlist this is the type of one element, not the buffer type that ValueType
      // returns, because each option stands for a single entry.
      WriteValue(value, d, SizeType(d.Size), "option value");
      haveValue = true;
    } else if (AtField("flags")) {
      Next(), Next();
      flags = (uint8_t)ParseFlagsOf({{"DEFAULT", EFI_IFR_OPTION_DEFAULT},
                                     {"MANUFACTURING", EFI_IFR_OPTION_DEFAULT_MFG},
                                     {"MFG", EFI_IFR_OPTION_DEFAULT_MFG}},
                                    "option");
    } else {
      Fail("unexpected " + std::string(Peek().Kind == TokenKind::End ? "end of input" : "'" + Peek().Text + "'") +
           " in option (expected text =, value =, flags = or ;)");
    }
    Accept(",");
  }
  if (!text) FailAt(pos, "option needs text = STRING_TOKEN(...)");
  if (!haveValue) FailAt(pos, "option needs value = N");
  IfrPayload p;
  p.U16(*text).U8(flags).U8(SizeType(d.Size)).Raw(value.Bytes);
  W_.Op(EFI_IFR_ONE_OF_OPTION_OP, p, false, pos, "option");
}

// Parses a constant of the given type and appends its bytes to p without a type code, which the
// callers write themselves. Numbers and list elements use d.Size, so the question's record must
// already have been emitted.
void VfrParser::WriteValue(IfrPayload& p, QuestionDraft& d, uint8_t type, const char* what) {
  SourcePos pos = Peek().Pos;
  switch (type) {
    case EFI_IFR_TYPE_NUM_SIZE_8:
    case EFI_IFR_TYPE_NUM_SIZE_16:
    case EFI_IFR_TYPE_NUM_SIZE_32:
    case EFI_IFR_TYPE_NUM_SIZE_64: {
      bool negative = Accept("-");
      Int v = (Int)ExpectNumber(what);
      if (negative) v = -v;
      // The sign is applied before the check, so -1 is refused for an unsigned question and
      // accepted for a signed one.
      CheckNumber(d, v, negative, what);
      p.Sized((uint64_t)v, d.Size);
      break;
    }
    case EFI_IFR_TYPE_BOOLEAN:
      if (Accept("TRUE")) p.U8(1);
      else if (Accept("FALSE")) p.U8(0);
      else p.U8(ExpectNumberMax(what, 1));
      break;
    case EFI_IFR_TYPE_DATE: {
      uint64_t y = ExpectNumberMax("year", 0xFFFF);
      Expect("/");
      uint64_t m = ExpectNumber("month");
      Expect("/");
      uint64_t dd = ExpectNumber("day");
      if (m < 1 || m > 12 || dd < 1 || dd > 31) FailAt(pos, "date " + std::to_string(y) + "/" + std::to_string(m) + "/" + std::to_string(dd) + " is not a date");
      p.U16(y).U8(m).U8(dd);
      break;
    }
    case EFI_IFR_TYPE_TIME: {
      uint64_t h = ExpectNumber("hour");
      Expect(":");
      uint64_t m = ExpectNumber("minute");
      Expect(":");
      uint64_t s = ExpectNumber("second");
      if (h > 23 || m > 59 || s > 59) FailAt(pos, "time " + std::to_string(h) + ":" + std::to_string(m) + ":" + std::to_string(s) + " is not a time");
      p.U8(h).U8(m).U8(s);
      break;
    }
    case EFI_IFR_TYPE_STRING:
      p.U16(ParseStringRef());
      break;
    case EFI_IFR_TYPE_BUFFER: {
      Expect("{");
      Int count = 0;
      // An empty list "{}" is valid and writes no bytes.
      if (!Accept("}")) {
        do {
          Int v = (Int)ExpectNumber(what);
          CheckNumber(d, v, false, what);
          p.Sized((uint64_t)v, d.Size);
          ++count;
        } while (Accept(","));
        Expect("}");
      }
      // The limit is present even if the source omitted it, because EmitQuestionRecord fills it
      // from the array length or fails.
      if (count > d.Num["maxcontainers"])
        FailAt(pos, std::to_string((int)count) + " values exceed maxcontainers " + IntText(d.Num["maxcontainers"]));
      break;
    }
    default:
      FailAt(pos, d.Kind + " takes no " + what);
  }
}

// Parses a default as either a constant or an expression. A constant goes directly into the
// default record. An expression needs a default record of type "other" with a value record nested
// in it. "default value = ..." always takes the expression form; for "default = ..." the tokens
// ahead decide.
void VfrParser::ParseDefault(QuestionDraft& d) {
  SourcePos pos = Next().Pos;
  bool exprForm = Accept("value");
  Expect("=");
  uint8_t type = ValueType(d);
  if (type == EFI_IFR_TYPE_UNDEFINED || type == EFI_IFR_TYPE_REF) FailAt(pos, d.Kind + " takes no default");
  bool constant = false;
  if (!exprForm) {
    // A constant of the question's type followed by the end of the item.
    size_t i = 0;
    // Only looks ahead and consumes nothing, so either path below can start again at the first
    // token of the value.
    auto tok = [&](size_t k) -> const Token& { return Peek(k); };
    switch (type) {
      case EFI_IFR_TYPE_DATE:
        constant = tok(0).Kind == TokenKind::Number && tok(1).Is("/") && tok(2).Kind == TokenKind::Number && tok(3).Is("/") &&
                   tok(4).Kind == TokenKind::Number;
        i = 5;
        break;
      case EFI_IFR_TYPE_TIME:
        constant = tok(0).Kind == TokenKind::Number && tok(1).Is(":") && tok(2).Kind == TokenKind::Number && tok(3).Is(":") &&
                   tok(4).Kind == TokenKind::Number;
        i = 5;
        break;
      case EFI_IFR_TYPE_STRING:
        constant = tok(0).Is("STRING_TOKEN") && tok(1).Is("(") && tok(3).Is(")");
        i = 4;
        // A bare number is also accepted as a string reference.
        if (!constant && tok(0).Kind == TokenKind::Number) constant = true, i = 1;
        break;
      case EFI_IFR_TYPE_BUFFER:
        constant = tok(0).Is("{");
        while (constant && !tok(i).Is("}") && tok(i).Kind != TokenKind::End) ++i;
        ++i;
        break;
      default:
        if (tok(0).Is("-")) ++i;
        constant = tok(i).Kind == TokenKind::Number || (type == EFI_IFR_TYPE_BOOLEAN && (tok(i).Is("TRUE") || tok(i).Is("FALSE")));
        ++i;
    }
    // A constant counts only if the item ends after it. In "default = 5 + 1" the token after 5 is
    // "+", so the whole is parsed as an expression. An identifier normally starts the next item,
    // but AND and OR continue an expression.
    const Token& after = tok(i);
    bool ends = after.Is(",") || after.Is(";") || after.Kind == TokenKind::End ||
                (after.Kind == TokenKind::Ident && !after.Is("AND") && !after.Is("OR") && !after.Is("and") && !after.Is("or"));
    constant = constant && ends;
  }
  if (constant) {
    IfrPayload value;
    SourcePos vpos = Peek().Pos;
    WriteValue(value, d, type, "default");
    if (d.Kind == "numeric") {
      Int v = 0;
      // Rebuilds the number from the bytes just written, lowest byte first, so that it can be
      // compared with the limits.
      for (size_t b = 0; b < value.Bytes.size(); ++b) v |= (Int)value.Bytes[b] << (8 * b);
      // Restores the sign when the top bit of the value is set: for one signed byte, 0xFE reads as
      // 254 and becomes 254 - 256 = -2.
      if (d.Signed && d.Size < 16 && (v >> (8 * d.Size - 1)) & 1) v -= (Int)1 << (8 * d.Size);
      if (v < d.Num["minimum"] || v > d.Num["maximum"])
        FailAt(vpos, "default " + IntText(v) + " is outside minimum..maximum (" + IntText(d.Num["minimum"]) + ".." + IntText(d.Num["maximum"]) + ")");
    }
    uint16_t storeId = EFI_HII_DEFAULT_CLASS_STANDARD;
    // Both tokens are checked before the comma is taken, since a comma may also just separate this
    // default from the next item.
    if (Peek().Is(",") && Peek(1).Is("defaultstore")) {
      Next(), Next();
      Expect("=");
      SourcePos npos = Peek().Pos;
      std::string n = ExpectIdent("a default store");
      auto it = DefaultStores_.find(n);
      if (it == DefaultStores_.end()) FailAt(npos, "unknown default store " + n);
      storeId = it->second;
    }
    IfrPayload p;
    p.U16(storeId).U8(type).Raw(value.Bytes);
    W_.Op(EFI_IFR_DEFAULT_OP, p, false, pos, "default");
  } else {
    // The store name comes after the expression, so the default id is written as 0, the standard
    // class, and replaced later if a name follows.
    size_t at = W_.Op(EFI_IFR_DEFAULT_OP, IfrPayload().U16(0).U8(EFI_IFR_TYPE_OTHER), true, pos, "default");
    W_.Op(EFI_IFR_VALUE_OP, IfrPayload(), true, pos, "value");
    ParseExpression();
    W_.End(Peek().Pos, "value");
    if (Peek().Is(",") && Peek(1).Is("defaultstore")) {
      Next(), Next();
      Expect("=");
      SourcePos npos = Peek().Pos;
      std::string n = ExpectIdent("a default store");
      auto it = DefaultStores_.find(n);
      if (it == DefaultStores_.end()) FailAt(npos, "unknown default store " + n);
      // The default id is the first payload field, right after the two bytes of opcode and length,
      // hence at + 2.
      W_.Patch16(at + 2, it->second);
    }
    // The value scope is closed before this one, so the default record encloses exactly its value
    // expression.
    W_.End(Peek().Pos, "default");
  }
  if (!Accept(",")) Accept(";");
}

}  // namespace vfrc
