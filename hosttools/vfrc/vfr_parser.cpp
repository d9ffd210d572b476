// The VFR parser: tokens and values, structure declarations, form sets,
// variable and default stores, forms, statements, conditions, rules, GUID
// records, escapes, and resolving ids at the end of each form set.
#include "hosttools/vfrc/vfr_parser.h"

#include <algorithm>
#include <set>

#include "hosttools/unic/string_package_builder.h"
#include "hosttools/vfrc/ifr_extension.h"
#include "uefi/hii/ifr.h"

namespace vfrc {

namespace {

// Parses the token list by recursive descent and writes the IFR bytes in the same pass. One
// cursor, At_, moves through Tokens_, and each statement method reads its tokens and then emits
// its opcode through W_. Types outlive a form set, while stores, questions, rules, forms and
// fixups are cleared when the next one starts. References to things that may be declared later are
// noted as fixups or form references and settled by Resolve once endformset is read. The first
// error throws, so there is no recovery.
std::string Describe(const Token& t) {
  switch (t.Kind) {
    case TokenKind::End: return "the end of the input";
    case TokenKind::String: return "\"" + t.Text + "\"";
    default: return "'" + t.Text + "'";
  }
}

// Two characters of prefix, at most 16 digits and the terminator need 19 bytes, which fits the
// buffer.
std::string Hex(uint64_t v) {
  char b[24];
  std::snprintf(b, sizeof b, "0x%llX", (unsigned long long)v);
  return b;
}

}  // namespace

// ---- Tokens -----------------------------------------------------------------

const Token& VfrParser::Peek(size_t ahead) const {
  // Looking past the end gives the last token, which Parse makes sure is End. Callers can look
  // ahead without checking bounds, but the list must not be empty.
  size_t i = At_ + ahead;
  return i < Tokens_.size() ? Tokens_[i] : Tokens_.back();
}

// Returns the token that was just consumed. The cursor stops on the last token, so repeated calls
// at the end keep returning End. The reference points into Tokens_ and holds only as long as that
// list does not grow.
const Token& VfrParser::Next() {
  const Token& t = Peek();
  if (At_ < Tokens_.size() - 1) ++At_;
  return t;
}

// Consumes the token only on a match. Token::Is looks at identifiers and punctuation, so a quoted
// string with the same text does not count as a keyword.
bool VfrParser::Accept(const char* text) {
  if (!Peek().Is(text)) return false;
  Next();
  return true;
}

const Token& VfrParser::Expect(const char* text) {
  if (!Peek().Is(text)) Fail(std::string("expected '") + text + "' but found " + Describe(Peek()));
  return Next();
}

// Reports at the token that has not been consumed yet. Once the offending token is behind the
// cursor, use FailAt with a position saved earlier.
void VfrParser::Fail(const std::string& message) const { throw VfrError(Peek().Pos, message); }
void VfrParser::FailAt(const SourcePos& pos, const std::string& message) const { throw VfrError(pos, message); }

std::string VfrParser::ExpectIdent(const char* what) {
  if (Peek().Kind != TokenKind::Ident) Fail(std::string("expected ") + what + " but found " + Describe(Peek()));
  return Next().Text;
}

uint64_t VfrParser::ExpectNumber(const char* what) {
  if (Peek().Kind != TokenKind::Number) Fail(std::string("expected a number for ") + what + " but found " + Describe(Peek()));
  return Next().Value;
}

uint64_t VfrParser::ExpectNumberMax(const char* what, uint64_t max) {
  // Saved before the number is consumed; otherwise the range error would point at the token after
  // it.
  SourcePos pos = Peek().Pos;
  uint64_t v = ExpectNumber(what);
  if (v > max) FailAt(pos, std::string(what) + " " + Hex(v) + " is out of range (at most " + Hex(max) + ")");
  return v;
}

int64_t VfrParser::ExpectSigned(const char* what) {
  bool negative = Accept("-");
  SourcePos pos = Peek().Pos;
  uint64_t v = ExpectNumber(what);
  if (negative) {
    // The negative side reaches one further than the positive: 9223372036854775808 is accepted
    // after a minus. Subtracting from 0 in unsigned arithmetic gives the right bits without
    // overflowing a signed value.
    if (v > (uint64_t)INT64_MAX + 1) FailAt(pos, std::string(what) + " -" + std::to_string(v) + " is out of range");
    return (int64_t)(0 - v);
  }
  // Without a minus the 64 bits are kept as they are, so 0xFFFFFFFFFFFFFFFF comes back as -1.
  return (int64_t)v;
}

// ---- Values -------------------------------------------------------------------

uint16_t VfrParser::ParseStringRef() {
  // Unknown names are reported here, at STRING_TOKEN, because the name itself is already consumed
  // by then.
  SourcePos pos = Peek().Pos;
  // A bare number stands for the string id directly, so a source can do without UNI strings. It is
  // not looked up in Strings_.
  if (Peek().Kind == TokenKind::Number) return (uint16_t)ExpectNumberMax("string id", 0xFFFF);
  if (!Accept("STRING_TOKEN")) Fail("expected STRING_TOKEN(...) but found " + Describe(Peek()));
  Expect("(");
  uint16_t id;
  if (Peek().Kind == TokenKind::Number) {
    id = (uint16_t)ExpectNumberMax("string id", 0xFFFF);
  } else {
    std::string name = ExpectIdent("a string name");
    auto it = Strings_->find(name);
    if (it == Strings_->end()) FailAt(pos, "unknown string " + name + " (no UNI source given defines it)");
    id = it->second;
  }
  Expect(")");
  return id;
}

EFI_GUID VfrParser::ParseGuid() {
  EFI_GUID g = {};
  // A GUID may also be quoted text, which the UNI compiler's parser converts. The position is
  // taken first since Next moves past the string.
  if (Peek().Kind == TokenKind::String) {
    SourcePos pos = Peek().Pos;
    if (!unic::ParseGuid(Next().Text, &g)) FailAt(pos, "bad GUID text (XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX)");
    return g;
  }
  // Tested apart from the Expect below so that the message can show the whole expected shape
  // instead of a lone brace.
  if (!Peek().Is("{")) Fail("expected a GUID {0x..., 0x..., 0x..., {8 bytes}} but found " + Describe(Peek()));
  Expect("{");
  g.Data1 = (uint32_t)ExpectNumberMax("GUID Data1", 0xFFFFFFFF);
  Expect(",");
  g.Data2 = (uint16_t)ExpectNumberMax("GUID Data2", 0xFFFF);
  Expect(",");
  g.Data3 = (uint16_t)ExpectNumberMax("GUID Data3", 0xFFFF);
  Expect(",");
  // The braces around the last eight bytes are optional, but a closing one is required exactly
  // when the opening one was there.
  bool inner = Accept("{");
  for (int i = 0; i < 8; ++i) {
    if (i) Expect(",");
    g.Data4[i] = (uint8_t)ExpectNumberMax("GUID byte", 0xFF);
  }
  if (inner) Expect("}");
  Expect("}");
  return g;
}

std::vector<uint8_t> VfrParser::ParseByteList() {
  std::vector<uint8_t> bytes;
  Expect("{");
  // An empty list {} is valid and gives no bytes. After a comma another number must follow, so {1,
  // 2,} is rejected.
  if (!Accept("}")) {
    do {
      bytes.push_back((uint8_t)ExpectNumberMax("byte", 0xFF));
    } while (Accept(","));
    Expect("}");
  }
  return bytes;
}

// Combines names and plain numbers joined by |, so with NON_VOLATILE as 1, "NON_VOLATILE | 4"
// gives 5. Numbers are taken at their full 64 bits; range checks and narrowing are the caller's
// part.
uint64_t VfrParser::ParseFlagsOf(const std::map<std::string, uint64_t>& names, const char* what) {
  uint64_t flags = 0;
  do {
    if (Peek().Kind == TokenKind::Number) {
      flags |= Next().Value;
      // In a do-while loop this jumps to the condition, so a | after a number is still consumed.
      continue;
    }
    std::string n = ExpectIdent("a flag");
    auto it = names.find(n);
    if (it == names.end()) Fail(std::string("unknown flag ") + n + " for " + what);
    flags |= it->second;
  } while (Accept("|"));
  return flags;
}

// ---- Top level ----------------------------------------------------------------

void VfrParser::Parse() {
  // Peek and Next both rely on a closing End token, so one is added when the list is empty or
  // lacks it.
  if (Tokens_.empty() || Tokens_.back().Kind != TokenKind::End) Tokens_.push_back(VfrLexer::EndToken(SourcePos{}));
  while (Peek().Kind != TokenKind::End) {
    // Both struct forms arrive in ParseStruct with their first keyword consumed. The formset
    // keyword is only looked at, because ParseFormSet takes its own position from it.
    if (Accept("typedef")) ParseStruct(true);
    else if (Accept("struct")) ParseStruct(false);
    else if (Peek().Is("formset")) ParseFormSet();
    else Fail("expected formset or a structure declaration but found " + Describe(Peek()));
  }
}

// Lays the fields out packed, each starting where the previous one ended: a one-byte field
// followed by a two-byte one gets offsets 0 and 1 and a total size of 3. The type is registered
// only after its closing semicolon, so a structure cannot have itself as a field type.
void VfrParser::ParseStruct(bool typedefForm) {
  SourcePos pos = Peek().Pos;
  auto type = std::make_unique<VfrType>();
  type->Kind = TypeKind::Struct;
  if (typedefForm) {
    Expect("struct");
    if (Peek().Kind == TokenKind::Ident) Next();  // tag name, unused
  } else {
    type->Name = ExpectIdent("a structure name");
  }
  Expect("{");
  while (!Accept("}")) {
    SourcePos fpos = Peek().Pos;
    std::string typeName = ExpectIdent("a field type");
    const VfrType* ft = Types_->Find(typeName);
    if (!ft) FailAt(fpos, "unknown type " + typeName);
    VfrField f;
    f.Name = ExpectIdent("a field name");
    f.Type = ft;
    if (type->Field(f.Name)) FailAt(fpos, "field " + f.Name + " is declared twice");
    if (Accept("[")) {
      f.ArrayLength = (uint32_t)ExpectNumberMax("array length", 0xFFFF);
      // ArrayLength 0 is how a field says it is not an array, so a written length of 0 cannot be
      // stored.
      if (!f.ArrayLength) FailAt(fpos, "array " + f.Name + " has no elements");
      Expect("]");
    }
    f.Offset = type->Size;
    uint64_t size = (uint64_t)ft->Size * (f.ArrayLength ? f.ArrayLength : 1);
    // Checked before Size changes. The limit keeps a structure's size within the 16-bit size field
    // of the store opcodes.
    if (type->Size + size > 0xFFFF) FailAt(fpos, "structure grows past 65535 bytes");
    type->Size += (uint32_t)size;
    type->Fields.push_back(f);
    Expect(";");
  }
  // The typedef form has its name after the closing brace, so only here is the type named.
  if (typedefForm) type->Name = ExpectIdent("the structure's type name");
  Expect(";");
  // Copied because the move below takes the type away and the error message still needs the name.
  std::string name = type->Name;
  if (!Types_->Add(std::move(type))) FailAt(pos, "type " + name + " is declared twice");
}

// ---- Form sets ----------------------------------------------------------------

void VfrParser::ParseFormSet() {
  SourcePos pos = Expect("formset").Pos;
  // Each form set is written and numbered on its own, so ids, names and rules may repeat in the
  // next one. Any new per-set state must be cleared here too.
  W_ = IfrWriter();
  Stores_.clear();
  // The two standard names can be used without a declaration. They are kept out of
  // DeclaredDefaultStores_, so declaring one of them in the source does not count as a duplicate.
  DefaultStores_ = {{"STANDARD", EFI_HII_DEFAULT_CLASS_STANDARD}, {"MANUFACTURING", EFI_HII_DEFAULT_CLASS_MANUFACTURING}};
  DeclaredDefaultStores_.clear();
  Questions_.clear();
  Fixups_.clear();
  Rules_.clear();
  Forms_.clear();
  FormRefs_.clear();
  bool haveGuid = false, haveTitle = false;
  EFI_GUID guid = {};
  uint16_t title = 0, help = 0;
  std::vector<EFI_GUID> classes;
  std::optional<uint16_t> cls, subclass;
  // Fields come in any order, and the comma after each is optional. A repeated field replaces the
  // earlier value, except classguid, which adds to the list.
  while (true) {
    if (AtField("guid")) {
      // Skips the field name and its equals sign. The same pair follows each AtField test in this
      // parser.
      Next(), Next();
      guid = ParseGuid();
      haveGuid = true;
    } else if (AtField("title")) {
      Next(), Next();
      title = ParseStringRef();
      haveTitle = true;
    } else if (AtField("help")) {
      Next(), Next();
      help = ParseStringRef();
    } else if (AtField("classguid")) {
      Next(), Next();
      do {
        // Tested before the push, so the third GUID is accepted and the fourth fails.
        if (classes.size() == 3) Fail("a form set has at most 3 class GUIDs");
        classes.push_back(ParseGuid());
      } while (Accept("|"));
    } else if (AtField("class")) {
      Next(), Next();
      cls = (uint16_t)ExpectNumberMax("class", 0xFFFF);
    } else if (AtField("subclass")) {
      Next(), Next();
      subclass = (uint16_t)ExpectNumberMax("subclass", 0xFFFF);
    } else {
      break;
    }
    Accept(",");
  }
  if (!haveGuid) FailAt(pos, "formset needs guid = ...");
  if (!haveTitle) FailAt(pos, "formset needs title = STRING_TOKEN(...)");
  // With no classguid the set counts as platform setup, so the opcode written below holds from one
  // to three class GUIDs.
  if (classes.empty()) classes.push_back(gEfiHiiPlatformSetupFormsetGuid);
  IfrPayload p;
  p.Guid(guid).U16(title).U16(help).U8(classes.size());
  for (const EFI_GUID& c : classes) p.Guid(c);
  // The scope opened here is closed by the End call after the loop; everything the items write in
  // between is nested in it.
  W_.Op(EFI_IFR_FORM_SET_OP, p, true, pos, "formset");
  // The class has no field in the form set opcode, so it travels as a GUID opcode under the
  // extension GUID, directly after the opcode it belongs to. It is written only when the source
  // gives it.
  if (cls) W_.Op(EFI_IFR_GUID_OP, IfrPayload().Guid(gVelkIfrExtensionGuid).U8(VELK_IFR_EXTEND_OP_CLASS).U16(*cls), false, pos, "class");
  if (subclass)
    W_.Op(EFI_IFR_GUID_OP, IfrPayload().Guid(gVelkIfrExtensionGuid).U8(VELK_IFR_EXTEND_OP_SUBCLASS).U16(*subclass), false,
          pos, "subclass");
  while (!Peek().Is("endformset")) {
    // Reported at the formset keyword, since the end of the input would say little about which set
    // was left open.
    if (Peek().Kind == TokenKind::End) FailAt(pos, "formset has no endformset");
    FormSetItem();
  }
  SourcePos endPos = Next().Pos;
  Accept(";");
  W_.End(endPos, "formset");
  // Must come before the bytes are copied, because it patches the ids inside W_. It also adds the
  // set's entry to Names_, which therefore has the same index as the FormSets_ entry pushed below.
  Resolve();
  FormSetOutput out;
  out.Guid = guid;
  out.Ifr = W_.Bytes();
  out.Pos = pos;
  FormSets_.push_back(std::move(out));
}

// Dispatches on the keyword without consuming it, since the statement methods take their position
// from it. Structure declarations are the exception, as ParseStruct expects to start after the
// first keyword.
void VfrParser::FormSetItem() {
  const Token& t = Peek();
  if (t.Is("typedef") || t.Is("struct")) {
    bool typedefForm = Next().Is("typedef");
    ParseStruct(typedefForm);
  } else if (t.Is("varstore")) ParseVarStore(StoreKind::Buffer);
  else if (t.Is("efivarstore")) ParseVarStore(StoreKind::Efi);
  else if (t.Is("namevaluevarstore")) ParseNameValueStore();
  else if (t.Is("defaultstore")) ParseDefaultStore();
  else if (t.Is("form")) ParseForm(false);
  else if (t.Is("formmap")) ParseForm(true);
  else if (t.Is("disableif") || t.Is("suppressif")) ParseCondition(t.Text, true, false);
  else if (t.Is("guidop")) ParseGuidOp(true);
  else if (t.Is("opcode")) ParseOpcodeEscape();
  else if (t.Is("raw")) ParseRawBytes();
  else if (t.Is("endscope")) ParseEndScope();
  else if (t.Is("endform")) Fail("endform without a form");
  else Fail("unexpected " + Describe(t) + " in a formset (expected a varstore, defaultstore, form or endformset)");
}

// Returns null when there is no such store. The pointer leads into Stores_, so use it before
// another store is added.
const VfrParser::VarStore* VfrParser::FindStore(const std::string& name) const {
  for (const VarStore& s : Stores_)
    if (s.Name == name) return &s;
  return nullptr;
}

// The value of a "varid = N" field (not 0, which means no store).
uint16_t VfrParser::ParseStoreIdField() {
  Next(), Next();
  SourcePos vpos = Peek().Pos;
  uint16_t id = (uint16_t)ExpectNumberMax("varid", 0xFFFF);
  if (!id) FailAt(vpos, "varstore id 0 is reserved (no store)");
  return id;
}

// The id of a new store called Name declared at Pos: Id when given (and
// free), else the smallest free one; a name or id already taken fails.
uint16_t VfrParser::ClaimStoreId(const std::string& name, std::optional<uint16_t> id, const SourcePos& pos) const {
  if (FindStore(name)) FailAt(pos, "variable store " + name + " is declared twice");
  std::set<uint16_t> used;
  for (const VarStore& o : Stores_) used.insert(o.Id);
  // Ids are handed out in source order, so a store without varid may already have taken 1 when a
  // later one asks for it, and the later one fails. Question ids work differently: Resolve sets
  // the explicit ones aside first.
  if (id && used.count(*id)) FailAt(pos, "varstore id " + Hex(*id) + " is taken");
  if (id) return *id;
  // With ids 1 and 3 in use, the search stops at 2. It starts at 1 because 0 means no store.
  uint16_t n = 1;
  while (used.count(n)) ++n;
  return n;
}

void VfrParser::ParseVarStore(StoreKind kind) {
  SourcePos pos = Next().Pos;
  const char* what = kind == StoreKind::Efi ? "efivarstore" : "varstore";
  VarStore s;
  s.Kind = kind;
  s.Pos = pos;
  std::string typeName = ExpectIdent("a type name");
  // May be null. That is accepted further down if the source gives a size, and the store is then
  // just a run of bytes.
  s.Type = Types_->Find(typeName);
  // The type name doubles as the store name until a name field replaces it.
  s.Name = typeName;
  Accept(",");
  std::optional<uint16_t> id;
  std::optional<uint32_t> size, attributes;
  bool haveGuid = false;
  EFI_GUID guid = {};
  while (!Accept(";")) {
    if (AtField("varid")) {
      id = ParseStoreIdField();
    } else if (AtField("name")) {
      Next(), Next();
      s.Name = ExpectIdent("a store name");
    } else if (AtField("guid")) {
      Next(), Next();
      guid = ParseGuid();
      haveGuid = true;
    } else if (AtField("size")) {
      Next(), Next();
      size = (uint32_t)ExpectNumberMax("size", 0xFFFF);
    } else if (kind == StoreKind::Efi && AtField("attribute")) {
      Next(), Next();
      uint64_t a = ParseFlagsOf(
          {{"NON_VOLATILE", 1}, {"BOOTSERVICE_ACCESS", 2}, {"RUNTIME_ACCESS", 4}, {"EFI_VARIABLE_NON_VOLATILE", 1},
           {"EFI_VARIABLE_BOOTSERVICE_ACCESS", 2}, {"EFI_VARIABLE_RUNTIME_ACCESS", 4}},
          "attribute");
      // A plain number can be wider than the opcode's 32-bit field, so it is checked before the
      // cast.
      if (a > 0xFFFFFFFFull) Fail("attribute does not fit 32 bits");
      attributes = (uint32_t)a;
    } else {
      Fail(std::string("unexpected ") + Describe(Peek()) + " in " + what);
    }
    Accept(",");
  }
  if (!haveGuid) FailAt(pos, std::string(what) + " " + s.Name + " needs guid = ...");
  if (kind == StoreKind::Efi && !attributes) FailAt(pos, "efivarstore " + s.Name + " needs attribute = ...");
  // For a structure, size can only confirm what the fields add up to.
  if (s.Type && s.Type->Kind == TypeKind::Struct && size && *size != s.Type->Size)
    FailAt(pos, "size " + std::to_string(*size) + " differs from the " + std::to_string(s.Type->Size) + " bytes of " +
                    typeName);
  if (!s.Type && !size) FailAt(pos, "unknown type " + typeName + " (declare the structure or give size = N)");
  s.Size = size ? *size : s.Type->Size;
  // A basic type with a different size, such as a one-byte type with size = 16, is dropped, and
  // the store is treated as 16 plain bytes.
  if (size && s.Type && s.Type->Kind != TypeKind::Struct && *size != s.Type->Size) s.Type = nullptr;
  // Waits until all fields are read, because name and varid may come in either order.
  s.Id = ClaimStoreId(s.Name, id, pos);
  IfrPayload p;
  // The two opcodes order their fields differently: the EFI one puts the id before the GUID and
  // has attributes, the buffer one puts the GUID first.
  if (kind == StoreKind::Efi) p.U16(s.Id).Guid(guid).U32(*attributes).U16(s.Size);
  else p.Guid(guid).U16(s.Id).U16(s.Size);
  // The name goes in as single bytes with a closing zero, and the opcode's length grows with it.
  for (char c : s.Name) p.U8((uint8_t)c);
  p.U8(0);
  W_.Op(kind == StoreKind::Efi ? EFI_IFR_VARSTORE_EFI_OP : EFI_IFR_VARSTORE_OP, p, false, pos, what);
  Stores_.push_back(s);
}

void VfrParser::ParseNameValueStore() {
  SourcePos pos = Next().Pos;
  VarStore s;
  s.Kind = StoreKind::NameValue;
  s.Pos = pos;
  s.Name = ExpectIdent("a store name");
  Accept(",");
  std::optional<uint16_t> id;
  bool haveGuid = false;
  EFI_GUID guid = {};
  while (!Accept(";")) {
    if (AtField("varid")) {
      id = ParseStoreIdField();
    } else if (AtField("name")) {
      Next(), Next();
      // Each name field adds one more entry, while a repeated varid or guid replaces the earlier
      // one.
      s.Names.push_back(ParseStringRef());
    } else if (AtField("guid")) {
      Next(), Next();
      guid = ParseGuid();
      haveGuid = true;
    } else {
      Fail("unexpected " + Describe(Peek()) + " in namevaluevarstore");
    }
    Accept(",");
  }
  if (!haveGuid) FailAt(pos, "namevaluevarstore " + s.Name + " needs guid = ...");
  if (s.Names.empty()) FailAt(pos, "namevaluevarstore " + s.Name + " needs at least one name = STRING_TOKEN(...)");
  s.Id = ClaimStoreId(s.Name, id, pos);
  // Only the id and GUID are written. The names stay in Stores_ for the rest of the parse.
  W_.Op(EFI_IFR_VARSTORE_NAME_VALUE_OP, IfrPayload().U16(s.Id).Guid(guid), false, pos, "namevaluevarstore");
  Stores_.push_back(s);
}

void VfrParser::ParseDefaultStore() {
  SourcePos pos = Next().Pos;
  std::string name = ExpectIdent("a default store name");
  Accept(",");
  std::optional<uint16_t> prompt;
  // The id used when there is no attribute field. Two stores with other names and no attribute
  // both get 0, so the second is rejected as taken.
  uint16_t id = name == "MANUFACTURING" ? 1 : 0;
  while (!Accept(";")) {
    if (AtField("prompt")) {
      Next(), Next();
      prompt = ParseStringRef();
    } else if (AtField("attribute")) {
      Next(), Next();
      id = (uint16_t)ExpectNumberMax("default store id", 0xFFFF);
    } else {
      Fail("unexpected " + Describe(Peek()) + " in defaultstore");
    }
    Accept(",");
  }
  if (!prompt) FailAt(pos, "defaultstore " + name + " needs prompt = STRING_TOKEN(...)");
  // Compares only with stores the source declared, not with the two preset names.
  for (const NamedId& d : DeclaredDefaultStores_) {
    if (d.Name == name) FailAt(pos, "default store " + name + " is declared twice");
    if (d.Id == id) FailAt(pos, "default store id " + Hex(id) + " is taken by " + d.Name);
  }
  // Replaces a preset of the same name, so "defaultstore STANDARD" with attribute = 5 makes
  // STANDARD mean 5 from here on.
  DefaultStores_[name] = id;
  DeclaredDefaultStores_.push_back(NamedId{name, id});
  W_.Op(EFI_IFR_DEFAULTSTORE_OP, IfrPayload().U16(*prompt).U16(id), false, pos, "defaultstore");
}

// ---- Forms ----------------------------------------------------------------------

void VfrParser::ParseForm(bool map) {
  SourcePos pos = Next().Pos;
  if (!AtField("formid")) Fail("expected formid = N after form");
  Next(), Next();
  SourcePos idPos = Peek().Pos;
  uint16_t id = (uint16_t)ExpectNumberMax("formid", 0xFFFF);
  if (!id) FailAt(idPos, "form id 0 is reserved");
  auto prior = Forms_.find(id);
  if (prior != Forms_.end()) FailAt(idPos, "form id " + Hex(id) + " is taken by the form at line " + std::to_string(prior->second.Line));
  // Records where the form starts, both for the duplicate message and for the check of goto
  // targets in Resolve.
  Forms_[id] = pos;
  IfrPayload p;
  p.U16(id);
  Accept(",");
  // A formmap has pairs of title and GUID in place of a single title. Each pair adds 18 bytes to
  // the opcode, and at least one is required.
  if (map) {
    int methods = 0;
    while (AtField("maptitle")) {
      Next(), Next();
      uint16_t title = ParseStringRef();
      Expect(";");
      if (!AtField("mapguid")) Fail("expected mapguid = GUID after maptitle");
      Next(), Next();
      EFI_GUID g = ParseGuid();
      Expect(";");
      p.U16(title).Guid(g);
      ++methods;
    }
    if (!methods) FailAt(pos, "formmap needs maptitle = ...; mapguid = ...;");
    W_.Op(EFI_IFR_FORM_MAP_OP, p, true, pos, "form");
  } else {
    if (!AtField("title")) Fail("expected title = STRING_TOKEN(...) in form");
    Next(), Next();
    p.U16(ParseStringRef());
    Expect(";");
    W_.Op(EFI_IFR_FORM_OP, p, true, pos, "form");
  }
  InForm_ = true;
  while (!Peek().Is("endform")) {
    // Forms do not nest, so the start of another form also means that this one was not closed. The
    // error points at the unclosed form.
    if (Peek().Kind == TokenKind::End || Peek().Is("endformset") || Peek().Is("form") || Peek().Is("formmap"))
      FailAt(pos, "form " + Hex(id) + " has no endform");
    FormItem();
  }
  SourcePos endPos = Next().Pos;
  Accept(";");
  InForm_ = false;
  // Closes the scope of either opcode above; both were opened under the label "form".
  W_.End(endPos, "form");
}

void VfrParser::FormItem() {
  const Token& t = Peek();
  static const std::set<std::string> kQuestions = {"oneof", "orderedlist", "checkbox", "numeric", "string", "password",
                                                   "date",  "time",        "action",   "resetbutton", "goto", "text"};
  // The kind test matters because a quoted string has its contents in Text, and "numeric" in
  // quotes must not start a question.
  if (t.Kind == TokenKind::Ident && kQuestions.count(t.Text)) ParseQuestion(t.Text);
  else if (t.Is("subtitle")) ParseSubtitle();
  else if (t.Is("label")) ParseLabel();
  else if (t.Is("locked")) ParseSimpleOp(EFI_IFR_LOCKED_OP, "locked");
  else if (t.Is("modal")) ParseSimpleOp(EFI_IFR_MODAL_TAG_OP, "modal");
  else if (t.Is("image")) ParseNumberOp(EFI_IFR_IMAGE_OP, "image");
  else if (t.Is("animation")) ParseNumberOp(EFI_IFR_ANIMATION_OP, "animation");
  else if (t.Is("rule")) ParseRule();
  else if (t.Is("suppressif") || t.Is("grayoutif") || t.Is("disableif")) ParseCondition(t.Text, false, false);
  else if (t.Is("guidop")) ParseGuidOp(false);
  else if (t.Is("opcode")) ParseOpcodeEscape();
  else if (t.Is("raw")) ParseRawBytes();
  else if (t.Is("endscope")) ParseEndScope();
  else if (t.Is("inconsistentif") || t.Is("nosubmitif") || t.Is("warningif"))
    Fail(t.Text + " belongs inside a question");
  else if (t.Is("endif")) Fail("endif without suppressif, grayoutif or disableif");
  else Fail("unexpected " + Describe(t) + " in a form");
}

void VfrParser::ParseSubtitle() {
  SourcePos pos = Next().Pos;
  if (!AtField("text")) Fail("expected text = STRING_TOKEN(...) after subtitle");
  Next(), Next();
  uint16_t text = ParseStringRef();
  uint8_t flags = 0;
  uint16_t help = 0;
  // Optional fields follow the text in any order. A comma directly before the semicolon is
  // tolerated: the loop then finds no further comma and ends.
  while (Accept(",")) {
    if (AtField("flags")) {
      Next(), Next();
      flags = (uint8_t)ParseFlagsOf({{"HORIZONTAL", EFI_IFR_FLAGS_HORIZONTAL}}, "subtitle");
    } else if (AtField("help")) {
      Next(), Next();
      help = ParseStringRef();
    } else if (!Peek().Is(";")) {
      Fail("unexpected " + Describe(Peek()) + " in subtitle");
    }
  }
  Expect(";");
  W_.Op(EFI_IFR_SUBTITLE_OP, IfrPayload().U16(text).U16(help).U8(flags), false, pos, "subtitle");
}

void VfrParser::ParseLabel() {
  SourcePos pos = Next().Pos;
  uint16_t n = (uint16_t)ExpectNumberMax("label number", 0xFFFF);
  Expect(";");
  // A label is a GUID opcode under the extension GUID, with a subtype byte and the 16-bit number
  // as its data.
  W_.Op(EFI_IFR_GUID_OP, IfrPayload().Guid(gVelkIfrExtensionGuid).U8(VELK_IFR_EXTEND_OP_LABEL).U16(n), false, pos, "label");
}

void VfrParser::ParseSimpleOp(uint8_t opcode, const char* what) {
  SourcePos pos = Next().Pos;
  Expect(";");
  W_.Op(opcode, IfrPayload(), false, pos, what);
}

void VfrParser::ParseNumberOp(uint8_t opcode, const char* what) {
  SourcePos pos = Next().Pos;
  Expect("=");
  // The number may be wrapped in a token word or stand alone: "image = IMAGE_TOKEN(5);" and "image
  // = 5;" write the same opcode.
  if (Accept("IMAGE_TOKEN") || Accept("ANIMATION_TOKEN")) {
    Expect("(");
    uint16_t id = (uint16_t)ExpectNumberMax(what, 0xFFFF);
    Expect(")");
    Expect(";");
    W_.Op(opcode, IfrPayload().U16(id), false, pos, what);
    return;
  }
  uint16_t id = (uint16_t)ExpectNumberMax(what, 0xFFFF);
  Expect(";");
  W_.Op(opcode, IfrPayload().U16(id), false, pos, what);
}

void VfrParser::ParseRule() {
  SourcePos pos = Next().Pos;
  std::string name = ExpectIdent("a rule name");
  for (const Rule& r : Rules_)
    if (r.Name == name) FailAt(pos, "rule " + name + " is declared twice (first at line " + std::to_string(r.Pos.Line) + ")");
  // The id is one byte, so 256 rules use 0 to 255 and another would wrap round to 0.
  if (Rules_.size() == 256) FailAt(pos, "a form set has at most 256 rules");
  // The id is the count before the push, so the first rule gets 0. Numbering runs through the
  // whole form set, not per form.
  Rules_.push_back(Rule{name, (uint8_t)Rules_.size(), pos});
  Expect(",");
  W_.Op(EFI_IFR_RULE_OP, IfrPayload().U8(Rules_.back().Id), true, pos, "rule");
  // The expression's opcodes land inside the rule's scope, which is closed after endrule.
  ParseExpression();
  SourcePos endPos = Expect("endrule").Pos;
  Accept(";");
  W_.End(endPos, "rule");
}

void VfrParser::ParseGuidOp(bool formSetLevel) {
  SourcePos pos = Next().Pos;
  if (!AtField("guid")) Fail("expected guid = GUID after guidop");
  Next(), Next();
  IfrPayload p;
  p.Guid(ParseGuid());
  bool scope = false;
  while (Accept(",")) {
    if (AtField("data")) {
      Next(), Next();
      // Several data fields are allowed; their bytes follow one another after the GUID.
      p.Raw(ParseByteList());
    } else if (Accept("scope")) {
      scope = true;
    } else {
      Fail("unexpected " + Describe(Peek()) + " in guidop");
    }
  }
  // Without scope the statement ends at its semicolon. With scope there is none, and the nested
  // items follow directly until endguidop.
  if (!scope) {
    Expect(";");
    W_.Op(EFI_IFR_GUID_OP, p, false, pos, "guidop");
    return;
  }
  size_t at = W_.Op(EFI_IFR_GUID_OP, p, true, pos, "guidop");
  while (!Peek().Is("endguidop")) {
    if (Peek().Kind == TokenKind::End || Peek().Is("endform") || Peek().Is("endformset"))
      FailAt(pos, "guidop has no endguidop");
    // Nested items obey the rules of the surrounding level, so a form is accepted inside a form
    // set's guidop but not inside a form's.
    if (formSetLevel) FormSetItem();
    else FormItem();
  }
  SourcePos endPos = Next().Pos;
  Accept(";");
  (void)at;
  W_.End(endPos, "guidop");
}

void VfrParser::ParseOpcodeEscape() {
  SourcePos pos = Next().Pos;
  uint8_t opcode = (uint8_t)ExpectNumberMax("opcode", 0xFF);
  bool scope = false;
  std::optional<uint8_t> length;
  IfrPayload p;
  while (!Accept(";")) {
    if (Accept("scope")) scope = true;
    else if (AtField("length")) {
      Next(), Next();
      // The length shares its byte with the scope bit, which leaves 7 bits.
      length = (uint8_t)ExpectNumberMax("length", 0x7F);
    } else if (Peek().Is("{")) {
      // Byte lists may be repeated and mixed with the other fields; they are joined in source
      // order.
      p.Raw(ParseByteList());
    } else {
      Fail("unexpected " + Describe(Peek()) + " in opcode (expected scope, length = N, {bytes} or ;)");
    }
    Accept(",");
  }
  // A length from the source is passed on in place of one derived from the data. If scope was
  // given, the scope is still open when this method returns, and a later endscope statement must
  // close it.
  if (length) W_.OpWithLength(opcode, *length, p, scope, pos, "opcode scope");
  else W_.Op(opcode, p, scope, pos, "opcode scope");
}

void VfrParser::ParseRawBytes() {
  Next();
  // The bytes enter the stream as written, with no opcode header added.
  W_.Raw(ParseByteList());
  Expect(";");
}

// "endscope;" closes the scope an opcode escape opened.
void VfrParser::ParseEndScope() {
  SourcePos pos = Next().Pos;
  Accept(";");
  W_.End(pos, "opcode scope");
}

// ---- Resolving ids --------------------------------------------------------------

void VfrParser::Resolve() {
  // Ids written in the source are collected first, so that automatic numbering avoids even those
  // that come later. Three questions of which only the second has an id, 1, end up as 2, 1 and 3.
  std::map<uint16_t, const Question*> explicitIds;
  for (const Question& q : Questions_) {
    if (!q.Explicit) continue;
    auto it = explicitIds.find(q.Id);
    if (it != explicitIds.end())
      FailAt(q.Pos, "question id " + Hex(q.Id) + " is taken by the question at line " + std::to_string(it->second->Pos.Line));
    explicitIds[q.Id] = &q;
  }
  // Wider than an id on purpose: after 0xFFFF it becomes 0x10000 and the test below sees it, where
  // 16 bits would wrap to 0.
  uint32_t next = 1;
  for (Question& q : Questions_) {
    if (q.Explicit) continue;
    while (next <= 0xFFFF && explicitIds.count((uint16_t)next)) ++next;
    if (next > 0xFFFF) FailAt(q.Pos, "no question id is left for this question");
    q.Id = (uint16_t)next++;
  }
  // Holds pointers into Questions_, which does not grow any more at this point. Unnamed questions
  // are skipped and so do not clash.
  std::map<std::string, const Question*> names;
  for (const Question& q : Questions_) {
    if (q.Name.empty()) continue;
    if (names.count(q.Name)) FailAt(q.Pos, "question name " + q.Name + " is taken by the question at line " + std::to_string(names[q.Name]->Pos.Line));
    names[q.Name] = &q;
  }
  // Each fixup holds the offset of an id in the written bytes. Patching overwrites it in place, so
  // the offsets of the others stay right.
  for (const Fixup& f : Fixups_) {
    switch (f.Kind) {
      case FixKind::Question:
        W_.Patch16(f.At, Questions_[f.Index].Id);
        break;
      case FixKind::QuestionName: {
        auto it = names.find(f.Name);
        if (it == names.end()) FailAt(f.Pos, "unknown question " + f.Name);
        W_.Patch16(f.At, it->second->Id);
        break;
      }
      case FixKind::QuestionStore: {
        const Question* found = nullptr;
        // The first question in source order with the same store and the same place in it wins
        // when several share a variable.
        for (const Question& q : Questions_)
          if (q.Var.Present && !q.Var.Pseudo && q.Var.StoreId == f.StoreId && q.Var.Info == f.Info) {
            found = &q;
            break;
          }
        if (!found) FailAt(f.Pos, "no question is stored at " + f.Name);
        W_.Patch16(f.At, found->Id);
        break;
      }
      case FixKind::Rule: {
        auto it = std::find_if(Rules_.begin(), Rules_.end(), [&](const Rule& r) { return r.Name == f.Name; });
        if (it == Rules_.end()) FailAt(f.Pos, "unknown rule " + f.Name);
        // Rule ids are one byte, so this must not use the 16-bit patch.
        W_.Patch8(f.At, it->Id);
        break;
      }
    }
  }
  // Form ids are known only now, so a goto may name a form further down. Forms of other form sets
  // do not count.
  for (const auto& ref : FormRefs_)
    if (!Forms_.count(ref.first)) FailAt(ref.second, "goto names form " + Hex(ref.first) + ", which this formset does not have");
  FormSetNames n;
  for (const Question& q : Questions_)
    if (!q.Name.empty()) n.Questions.push_back(NamedId{q.Name, q.Id});
  for (const VarStore& s : Stores_) n.VarStores.push_back(NamedId{s.Name, s.Id});
  // Only stores written in the source are listed; the preset STANDARD and MANUFACTURING are left
  // out unless declared.
  n.DefaultStores = DeclaredDefaultStores_;
  Names_.push_back(n);
}

}  // namespace vfrc
