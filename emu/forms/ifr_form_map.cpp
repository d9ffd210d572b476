// Reading form sets out of a package list: see ifr_form_map.h. The walk
// keeps a stack of open scopes so that options and defaults are given to
// the question whose scope holds them.
#include "emu/forms/ifr_form_map.h"

#include <cstring>

#include "uefi/hii/hii_package.h"
#include "uefi/hii/ifr.h"

namespace emu::forms {

// Turns the forms packages of a compiled HII package list into form sets with their stores,
// questions and standard defaults. ReadFormsets checks the list and package lengths and hands the
// forms packages to one Walker, which steps through the records and picks a handler by opcode.
// Stores and questions are added to the newest form set; later option and default records find
// their question through the stack of open scopes. Results gather in a local vector and reach the
// caller only after the whole list was read without error.
const IfrStore* IfrFormset::FindStore(uint16_t id) const {
  for (const IfrStore& s : Stores)
    if (s.Id == id) return &s;
  return nullptr;
}

namespace {

constexpr uint8_t kOptionDefault = 0x10;  // EFI_IFR_OPTION_DEFAULT
constexpr uint8_t kTypeBuffer = 0x0B;     // EFI_IFR_TYPE_BUFFER

// Put together byte by byte, because fields in the records can lie at odd addresses and are
// little-endian.
uint16_t U16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) { return U16(p) | (uint32_t)U16(p + 2) << 16; }
EFI_GUID Guid(const uint8_t* p) {
  EFI_GUID g;
  memcpy(&g, p, sizeof g);
  return g;
}

// The fixed size of a value of an IFR value type; 0 for the others.
size_t TypeSize(uint8_t type) {
  switch (type) {
    case 0x00: return 1;  // UINT8
    case 0x01: return 2;  // UINT16
    case 0x02: return 4;  // UINT32
    case 0x03: return 8;  // UINT64
    case 0x04: return 1;  // BOOLEAN
    case 0x05: return 3;  // TIME
    case 0x06: return 4;  // DATE
    case 0x07: return 2;  // STRING
  }
  return 0;
}

// Both Record and Owner rely on this list: an opcode named here is stored as a question and can
// also own the options and defaults inside its scope.
bool IsQuestion(uint8_t op) {
  switch (op) {
    case EFI_IFR_ONE_OF_OP: case EFI_IFR_CHECKBOX_OP: case EFI_IFR_NUMERIC_OP: case EFI_IFR_PASSWORD_OP:
    case EFI_IFR_ACTION_OP: case EFI_IFR_REF_OP: case EFI_IFR_DATE_OP: case EFI_IFR_TIME_OP:
    case EFI_IFR_STRING_OP: case EFI_IFR_ORDERED_LIST_OP:
      return true;
  }
  return false;
}

// The smallest record length a question of `op` needs for what is read here.
size_t MinQuestionLength(uint8_t op) {
  // Each length reaches just past the last byte needed. The common header ends with the flags at
  // byte 12, hence 13 as the base; a password's 16-bit maximum at bytes 15 and 16 needs 17.
  switch (op) {
    case EFI_IFR_ONE_OF_OP: case EFI_IFR_NUMERIC_OP: case EFI_IFR_CHECKBOX_OP: case EFI_IFR_DATE_OP:
    case EFI_IFR_TIME_OP: case EFI_IFR_ORDERED_LIST_OP: return 14;
    case EFI_IFR_STRING_OP: return 16;
    case EFI_IFR_PASSWORD_OP: return 17;
  }
  return 13;
}

// For numerics and one-of questions the low two bits of the flags are a power of two: flags 0x12
// give 1 << 2, so 4 bytes. Strings and passwords count UCS-2 characters, so a maximum of 20 takes
// 40 bytes. Opcodes without a value of their own, such as actions, get 0.
uint16_t QuestionWidth(uint8_t op, const uint8_t* r) {
  switch (op) {
    case EFI_IFR_ONE_OF_OP: case EFI_IFR_NUMERIC_OP: return (uint16_t)(1u << (r[13] & 0x03));
    case EFI_IFR_CHECKBOX_OP: return 1;
    case EFI_IFR_ORDERED_LIST_OP: return r[13];
    case EFI_IFR_STRING_OP: return (uint16_t)(r[14] * 2);
    case EFI_IFR_PASSWORD_OP: return (uint16_t)(U16(r + 15) * 2);
    case EFI_IFR_DATE_OP: return 4;
    case EFI_IFR_TIME_OP: return 3;
  }
  return 0;
}

class Walker {
 public:
  Walker(std::vector<IfrFormset>* sets, std::string* error) : Sets_(sets), Error_(error) {}

  bool Package(const uint8_t* p, size_t size) {
    // Records start after the 4-byte package header, so reported offsets count from the package's
    // start, not from the first record.
    size_t at = 4;
    while (at < size) {
      if (size - at < 2) return Fail("a record header runs past the package", at);
      const uint8_t* r = p + at;
      // The low seven bits are the length and the top bit opens a scope: 0x8E is a 14-byte record
      // with a scope. A length below 2 is refused, since a zero would keep the loop in place for
      // ever.
      size_t len = r[1] & 0x7F;
      if (len < 2 || len > size - at) return Fail("a record length is out of bounds", at);
      if (!Record(r, len)) return Fail(Why_, at);
      // The scope is pushed only after Record has run, so Current_ already holds the index of the
      // question just added, or -1 for other records.
      if (r[1] & 0x80) Scopes_.push_back({r[0], Current_});
      at += len;
    }
    // The same walker reads the next forms package, so the stack has to be empty here or old
    // scopes would claim its options.
    if (!Scopes_.empty()) return Fail("scopes left open at the end of the package", at);
    return true;
  }

 private:
  struct Scope {
    uint8_t Op;
    long Question;  // index in the form set's questions, -1 for none
  };

  bool Fail(const std::string& why, size_t at) {
    *Error_ = why + " (package offset " + std::to_string(at) + ")";
    return false;
  }
  // Handlers leave their reason in Why_ and return false; Package then adds the offset, which they
  // don't know.
  bool Bad(const char* why) {
    Why_ = why;
    return false;
  }
  // The pointer is good only until the next FORM_SET, because adding to the vector may move its
  // elements.
  IfrFormset* Set() { return Sets_->empty() ? nullptr : &Sets_->back(); }
  long Owner() const {
    // The search runs from the innermost scope outwards and passes over scopes that aren't
    // questions, so an option inside a condition inside a one-of still reaches the one-of.
    for (auto it = Scopes_.rbegin(); it != Scopes_.rend(); ++it)
      if (IsQuestion(it->Op)) return it->Question;
    return -1;
  }

  bool Record(const uint8_t* r, size_t len) {
    uint8_t op = r[0];
    Current_ = -1;
    if (op == EFI_IFR_END_OP) {
      if (Scopes_.empty()) return Bad("END without an open scope");
      Scopes_.pop_back();
      return true;
    }
    if (op == EFI_IFR_FORM_SET_OP) return FormSet(r, len);
    IfrFormset* set = Set();
    if (!set) return Bad("a record before the FORM_SET");
    switch (op) {
      case EFI_IFR_FORM_OP:
        if (len < 6) return Bad("short FORM");
        FormId_ = U16(r + 2);
        set->FormIds.push_back(FormId_);
        return true;
      case EFI_IFR_VARSTORE_OP: return Store(r, len, StoreKind::Buffer);
      case EFI_IFR_VARSTORE_EFI_OP: return Store(r, len, StoreKind::Efi);
      case EFI_IFR_VARSTORE_NAME_VALUE_OP: return Store(r, len, StoreKind::NameValue);
      case EFI_IFR_ONE_OF_OPTION_OP: return Option(r, len);
      case EFI_IFR_DEFAULT_OP: return Default(r, len);
    }
    if (IsQuestion(op)) return Question(r, len);
    // Other opcodes are accepted unread. Their length has been checked, and Package still tracks
    // their scope, so the END that closes it matches.
    return true;
  }

  bool FormSet(const uint8_t* r, size_t len) {
    if (len < 23) return Bad("short FORM_SET");
    // The low two bits give the number of class GUIDs, 0 to 3, which follow the fixed 23 bytes:
    // with two of them the record needs 55 bytes.
    size_t classes = r[22] & 0x03;
    if (len < 23 + 16 * classes) return Bad("FORM_SET shorter than its class GUIDs");
    IfrFormset set;
    set.Guid = Guid(r + 2);
    for (size_t i = 0; i < classes; ++i) set.ClassGuids.push_back(Guid(r + 23 + 16 * i));
    Sets_->push_back(set);
    return true;
  }

  bool Store(const uint8_t* r, size_t len, StoreKind kind) {
    IfrStore s;
    s.Kind = kind;
    // The layouts differ: a buffer store has its GUID before the id, the other two have the id
    // first. The minimum lengths of the named kinds include one byte for the name's terminator.
    if (kind == StoreKind::Buffer) {
      if (len < 23) return Bad("short VARSTORE");
      s.Guid = Guid(r + 2);
      s.Id = U16(r + 18);
      s.Size = U16(r + 20);
      if (!AsciiName(r + 22, len - 22, &s.Name)) return false;
    } else if (kind == StoreKind::Efi) {
      if (len < 27) return Bad("short VARSTORE_EFI");
      s.Id = U16(r + 2);
      s.Guid = Guid(r + 4);
      s.Attributes = U32(r + 20);
      s.Size = U16(r + 24);
      if (!AsciiName(r + 26, len - 26, &s.Name)) return false;
    } else {
      if (len < 20) return Bad("short VARSTORE_NAME_VALUE");
      s.Id = U16(r + 2);
      s.Guid = Guid(r + 4);
    }
    // Id 0 is how a question says that it has no storage, and FindStore returns the first match,
    // so neither 0 nor a repeated id can be let in.
    if (s.Id == 0 || Set()->FindStore(s.Id)) return Bad("a store id is 0 or used twice");
    Set()->Stores.push_back(s);
    return true;
  }

  bool AsciiName(const uint8_t* p, size_t max, std::string* out) {
    // The search for the terminator stops at the end of the record, so a name can't run on into
    // the next one.
    const void* nul = memchr(p, 0, max);
    if (!nul) return Bad("a store name has no terminator");
    out->assign((const char*)p, (const uint8_t*)nul - p);
    return true;
  }

  bool Question(const uint8_t* r, size_t len) {
    uint8_t op = r[0];
    if (len < MinQuestionLength(op)) return Bad("a question record is too short");
    IfrQuestion q;
    q.OpCode = op;
    q.FormId = FormId_;
    q.QuestionId = U16(r + 6);
    q.VarStoreId = U16(r + 8);
    q.Info = U16(r + 10);
    q.Flags = r[12];
    // Without a store the width stays 0, which later makes Option and Default pass the question
    // by.
    q.Width = q.VarStoreId ? QuestionWidth(op, r) : 0;
    // A checkbox gets a default from its own flags in either case, set or clear; a DEFAULT record
    // in its scope can still replace it when the question has storage.
    if (op == EFI_IFR_CHECKBOX_OP && (r[13] & 0x01)) {
      q.HasDefault = true;
      q.Default = {1};
    } else if (op == EFI_IFR_CHECKBOX_OP) {
      q.HasDefault = true;
      q.Default = {0};
    }
    Set()->Questions.push_back(q);
    Current_ = (long)Set()->Questions.size() - 1;
    return true;
  }

  // The value of a record at `at` of type `type` into q's default.
  bool TakeDefault(IfrQuestion& q, const uint8_t* value, size_t avail, uint8_t type) {
    size_t n = type == kTypeBuffer ? avail : TypeSize(type);
    if (n == 0 || n > avail) return Bad("a default value runs past its record");
    // The value is fitted to the question's width. A one-byte 5 for a 4-byte question becomes 05
    // 00 00 00, and a value that is too long keeps its low bytes, since the data is little-endian.
    q.Default.assign(q.Width, 0);
    memcpy(q.Default.data(), value, n < q.Width ? n : q.Width);
    q.HasDefault = true;
    return true;
  }

  bool Option(const uint8_t* r, size_t len) {
    if (len < 7) return Bad("short ONE_OF_OPTION");
    long owner = Owner();
    if (owner < 0) return true;
    IfrQuestion& q = Set()->Questions[owner];
    // An option of an ordered list stands for one entry, so it can't supply the default for the
    // whole list.
    if (q.OpCode == EFI_IFR_ORDERED_LIST_OP || !(r[4] & kOptionDefault) || q.Width == 0) return true;
    return TakeDefault(q, r + 6, len - 6, r[5]);
  }

  bool Default(const uint8_t* r, size_t len) {
    if (len < 5) return Bad("short DEFAULT");
    long owner = Owner();
    if (owner < 0 || U16(r + 2) != 0) return true;  // only the standard default store
    IfrQuestion& q = Set()->Questions[owner];
    // Value types without a known size are skipped rather than treated as errors, so the form set
    // still loads and the question keeps the default it had.
    if (q.Width == 0 || (TypeSize(r[4]) == 0 && r[4] != kTypeBuffer)) return true;
    return TakeDefault(q, r + 5, len - 5, r[4]);
  }

  std::vector<IfrFormset>* Sets_;
  std::string* Error_;
  std::string Why_;
  std::vector<Scope> Scopes_;
  long Current_ = -1;
  uint16_t FormId_ = 0;
};

}  // namespace

bool ReadFormsets(const uint8_t* list, size_t size, std::vector<IfrFormset>* out, std::string* error) {
  if (!list || size < sizeof(EFI_HII_PACKAGE_LIST_HEADER)) {
    *error = "the package list is shorter than its header";
    return false;
  }
  // The total length follows the 16-byte GUID. It may be smaller than size, and bytes beyond it
  // are not read.
  uint32_t total = U32(list + 16);
  if (total < sizeof(EFI_HII_PACKAGE_LIST_HEADER) || total > size) {
    *error = "the package list length is out of bounds";
    return false;
  }
  std::vector<IfrFormset> sets;
  Walker walker(&sets, error);
  size_t at = sizeof(EFI_HII_PACKAGE_LIST_HEADER);
  while (at < total) {
    if (total - at < 4) {
      *error = "a package header runs past the list";
      return false;
    }
    uint32_t word = U32(list + at);
    // The package header packs a 24-bit length below an 8-bit type: 0x02000050 is a package of
    // type 2 that is 80 bytes long, header included.
    uint32_t length = word & 0xFFFFFF;
    uint8_t type = (uint8_t)(word >> 24);
    if (length < 4 || length > total - at) {
      *error = "a package length is out of bounds";
      return false;
    }
    // The end package stops the walk even if bytes remain, but a list that fills its total without
    // one is accepted too.
    if (type == EFI_HII_PACKAGE_END) break;
    if (type == EFI_HII_PACKAGE_FORMS && !walker.Package(list + at, length)) return false;
    at += length;
  }
  // New form sets are added after those already in *out, so several lists can be read into one
  // vector.
  out->insert(out->end(), sets.begin(), sets.end());
  return true;
}

}  // namespace emu::forms
