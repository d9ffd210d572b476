// Lays out a setup database from its description (see database_writer.h).
#include "hosttools/setupdb/database_writer.h"

#include <cstring>

namespace setupdb {
namespace {

// Turns a Description into one byte buffer with little-endian fields. WriteDatabase reserves the
// header, appends the tables one after another to a single Blob, and fills in the header's offsets
// once the tables have their places. Space must be reserved before it is written, and bytes nobody
// writes stay zero. Offsets have different bases: pages count from the start of the blob, controls
// from the control block, and variables, classes and specials from their own list. The control
// block has to come before the pages, which store its offsets.
class Blob {
 public:
  size_t Size() const { return Bytes.size(); }
  // Rounds the size up to a multiple of n, which must not be zero: 68 with n = 8 becomes 72, and
  // 72 stays 72.
  void Align(size_t n) { Bytes.resize((Bytes.size() + n - 1) / n * n, 0); }
  // Returns an offset and not a pointer, because a later Reserve or Align may move the vector's
  // storage.
  size_t Reserve(size_t n) {
    size_t at = Bytes.size();
    Bytes.resize(at + n, 0);
    return at;
  }
  // Stores the low n bytes of value, lowest first, whatever the host's byte order; n is at most 8.
  // Higher bytes are dropped, so 0x12345 with n = 2 is stored as 45 23.
  void Put(size_t at, uint64_t value, int n) {
    for (int i = 0; i < n; i++) Bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
  }
  void PutBytes(size_t at, const void* data, size_t n) {
    // With n = 0 the position may be the end of the buffer and data may be null, so neither is
    // touched.
    if (n) memcpy(&Bytes[at], data, n);
  }
  // Writes no terminator; the zero fill of the record supplies it as long as the name is shorter
  // than its field.
  void PutName(size_t at, const std::u16string& name) {
    for (size_t i = 0; i < name.size(); i++) Put(at + 2 * i, name[i], 2);
  }
  std::vector<uint8_t> Bytes;
};

// A list at the blob's end: count, then count offsets filled later.
size_t ReserveList(Blob& b, size_t count) {
  b.Align(8);
  size_t at = b.Reserve(4 + 4 * count);
  b.Put(at, count, 4);
  return at;
}

// 64 fixed bytes, two defaults of Width bytes, then a 2-byte id and a value for each extra
// default. Width 1 with one extra gives 64 + 2 + 3 = 69. This must match what WriteControl writes.
size_t ControlSize(const ControlSpec& c) {
  return 64 + 2 * c.Width + c.ExtraDefaults.size() * (c.Width + 2);
}

// The caller has reserved ControlSize(c) bytes at this position, and each default value must hold
// at least Width bytes, since that many are copied from it.
void WriteControl(Blob& b, size_t at, const ControlSpec& c) {
  b.Put(at + 0, 0, 8);  // HII handle: the loader binds it
  b.Put(at + 8, c.Variable, 4);
  b.Put(at + 12, c.QuestionId, 2);
  b.Put(at + 14, c.DevicePathString, 2);
  b.Put(at + 16, c.ExtraDefaults.size(), 1);
  b.Put(at + 18, c.TargetQuestion, 2);
  // Only the low 12 bits of the type go into the record.
  b.Put(at + 20, c.Type & 0x0FFF, 2);
  b.Put(at + 22, c.Page, 2);
  b.Put(at + 24, c.Destination, 2);
  b.Put(at + 28, c.Flags, 4);
  b.Put(at + 32, c.Help, 2);
  b.Put(at + 36, c.SkippedScopes, 2);
  b.Put(at + 40, c.Opcode, 8);
  b.Put(at + 48, c.Condition, 8);
  b.Put(at + 56, c.Width, 2);
  b.Put(at + 58, c.Width, 2);
  b.Put(at + 60, c.Prompt, 2);
  size_t v = at + 64;
  b.PutBytes(v, c.MfgDefault.data(), c.Width);
  b.PutBytes(v + c.Width, c.StdDefault.data(), c.Width);
  v += 2 * c.Width;
  for (const auto& extra : c.ExtraDefaults) {
    b.Put(v, extra.first, 2);
    b.PutBytes(v + 2, extra.second.data(), c.Width);
    v += 2 + c.Width;
  }
}

// The control block: a spacer record of type 0 at offset 0 (pages without
// controls and the root page's spacing entries copy it), then the controls
// in description order, each at 8-byte alignment. *offsets gets each
// control's offset from the block.
size_t WriteControlBlock(Blob& b, const Description& d, std::vector<uint64_t>* offsets) {
  b.Align(8);
  size_t block = b.Size();
  ControlSpec spacer;
  // A default ControlSpec has no width and no extra defaults, so the spacer takes exactly 64
  // bytes.
  b.Reserve(ControlSize(spacer));
  WriteControl(b, block, spacer);
  for (const ControlSpec& c : d.Controls) {
    b.Align(8);
    size_t at = b.Reserve(ControlSize(c));
    WriteControl(b, at, c);
    // Pushed in description order, so a control's index in the description is also its index here,
    // which WritePages relies on.
    offsets->push_back(at - block);
  }
  return block;
}

// Each page is a 32-byte head followed by one 4-byte offset per control. Page entries index
// d.Controls and must be in range unless they are kSpacerControl.
size_t WritePages(Blob& b, const Description& d, const std::vector<uint64_t>& controlOffsets) {
  size_t list = ReserveList(b, d.Pages.size());
  for (size_t i = 0; i < d.Pages.size(); i++) {
    const PageSpec& p = d.Pages[i];
    b.Align(8);
    size_t at = b.Reserve(32 + 4 * p.Controls.size());
    b.Put(list + 4 + 4 * i, at, 4);  // from the database base
    b.Put(at + 8, p.ClassIndex, 2);
    b.Put(at + 10, p.FormId, 2);
    b.Put(at + 14, p.Title, 2);
    b.Put(at + 16, i, 2);
    b.Put(at + 18, p.Parent, 2);
    b.Put(at + 20, p.Flags, 4);
    b.Put(at + 28, p.Controls.size(), 4);
    for (size_t k = 0; k < p.Controls.size(); k++) {
      size_t c = p.Controls[k];
      // Offset 0 is the spacer at the start of the block. No real control can have it, as the
      // spacer's 64 bytes come first.
      b.Put(at + 32 + 4 * k, c == kSpacerControl ? 0 : controlOffsets[c], 4);
    }
  }
  return list;
}

// Records are 128 bytes each. The name lies between offsets 16 and 96, room for 39 units and a
// terminating zero.
size_t WriteVariables(Blob& b, const Description& d) {
  size_t list = ReserveList(b, d.Variables.size());
  for (size_t i = 0; i < d.Variables.size(); i++) {
    const VariableSpec& v = d.Variables[i];
    b.Align(8);
    size_t at = b.Reserve(128);
    b.Put(list + 4 + 4 * i, at - list, 4);  // from the list
    b.PutBytes(at, &v.Guid, 16);
    b.PutName(at + 16, v.Name);
    b.Put(at + 96, v.Attributes, 4);
    b.Put(at + 100, v.VarStoreId, 4);
    b.Put(at + 104, v.Flags, 4);
    b.Put(at + 108, v.VarStoreInfo, 2);
    b.Put(at + 120, v.Size, 2);
  }
  return list;
}

size_t WriteClasses(Blob& b, const Description& d) {
  size_t list = ReserveList(b, d.Classes.size());
  for (size_t i = 0; i < d.Classes.size(); i++) {
    const ClassSpec& c = d.Classes[i];
    // Class records are packed without alignment between them: with two classes the list takes 12
    // bytes and the records start at 12 and 32 from it.
    size_t at = b.Reserve(20);
    b.Put(list + 4 + 4 * i, at - list, 4);
    b.PutBytes(at, &c.Guid, 16);
    b.Put(at + 16, c.Class, 2);
    b.Put(at + 18, c.Subclass, 2);
  }
  return list;
}

size_t WriteAuxBlock(Blob& b, const Description& d) {
  b.Align(8);
  size_t at = b.Size();
  // Class 0 gets no entry, so class i is found at 8 * (i - 1). No count is stored, and with fewer
  // than two classes the block is empty.
  for (size_t i = 1; i < d.Classes.size(); i++) {
    size_t e = b.Reserve(8);
    b.Put(e, d.Classes[i].PackageLength, 4);
  }
  return at;
}

size_t WriteSpecials(Blob& b, const Description& d) {
  size_t list = ReserveList(b, d.Specials.size());
  for (size_t i = 0; i < d.Specials.size(); i++) {
    const SpecialSpec& s = d.Specials[i];
    b.Align(8);
    size_t at = b.Reserve(104);
    b.Put(list + 4 + 4 * i, at - list, 4);
    b.PutBytes(at, &s.Guid, 16);
    b.PutName(at + 16, s.Files);
    b.Put(at + 96, s.Flags, 1);
    b.Put(at + 100, s.Kind, 4);
  }
  return list;
}

}  // namespace

bool WriteDatabase(const Description& d, const WriteOptions& opt, std::vector<uint8_t>* out, std::string* error) {
  Blob b;
  // The last header field is the 4-byte class list offset at 64, which makes 68 bytes.
  b.Reserve(68);
  // Seven letters and the literal's terminating zero fill the 8 bytes.
  b.PutBytes(0, "VELKSDB", 8);
  b.Put(8, 1, 4);  // format version
  b.PutBytes(20, &d.RootFormset, 16);
  b.Align(8);
  size_t screen = b.Reserve(16);
  b.Put(screen + 8, d.TitleString, 2);
  b.Put(screen + 10, d.SubtitleString, 2);
  b.Put(screen + 12, d.ThirdLineString, 2);
  std::vector<uint64_t> controlOffsets;
  size_t controls = WriteControlBlock(b, d, &controlOffsets);
  size_t pages = WritePages(b, d, controlOffsets);
  size_t variables = WriteVariables(b, d);
  size_t classes = WriteClasses(b, d);
  size_t aux = WriteAuxBlock(b, d);
  size_t specials = WriteSpecials(b, d);
  b.Align(8);
  // Every stored offset is at most the total size, so this one check covers them all. It comes
  // before *out is touched.
  if (b.Size() > 0xFFFFFFFFu) {
    if (error) *error = "the database is larger than 4 GiB";
    return false;
  }
  b.Put(12, b.Size(), 4);
  b.Put(40, screen, 4);
  b.Put(44, pages, 4);
  b.Put(48, controls, 4);
  b.Put(52, variables, 4);
  b.Put(56, aux, 4);
  b.Put(60, specials, 4);
  b.Put(64, classes, 4);
  std::vector<uint8_t> result;
  // The GUID goes in front of the finished blob, so the size and the offsets count from the byte
  // after it and are the same with or without it.
  if (opt.WithSubtypeGuid) {
    const uint8_t* g = reinterpret_cast<const uint8_t*>(&kDatabaseSubtypeGuid);
    result.assign(g, g + 16);
  }
  result.insert(result.end(), b.Bytes.begin(), b.Bytes.end());
  *out = std::move(result);
  return true;
}

bool CheckEngineVariables(const Description& d, std::string* error) {
  struct Fixed {
    size_t Index;
    const char16_t* Name;
    EFI_GUID Guid;
    uint16_t Size;  // 0: any
  };
  const EFI_GUID global = {0x8BE4DF61, 0x93CA, 0x11D2, {0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C}};
  const Fixed fixed[] = {
      {5, u"VIRERIDivev", {0xC811FA38, 0x42C8, 0x4579, {0xA9, 0xBB, 0x60, 0xE9, 0x4E, 0xDD, 0xFB, 0x34}}, 81},
      {7, u"BootOrder", global, 0},
      {8, u"LegacyDevOrder", {0xA56074DB, 0x65FE, 0x45F7, {0xBD, 0x21, 0x2D, 0x2B, 0xDD, 0x8E, 0x96, 0x52}}, 0},
      {18, u"DynamicPageCount", {0xB63BF800, 0xF267, 0x4F55, {0x92, 0x17, 0xE9, 0x7F, 0xB3, 0xB6, 0x98, 0x46}}, 8},
      {23, u"DriverOrder", global, 0},
  };
  // Must come before the loop, which indexes the list up to 23 without a check of its own.
  if (d.Variables.size() < 26) {
    if (error) *error = "the engine addresses variables 0 to 25 by index; only " + std::to_string(d.Variables.size()) +
                        " are listed";
    return false;
  }
  for (const Fixed& f : fixed) {
    const VariableSpec& v = d.Variables[f.Index];
    // Name and all 16 GUID bytes must match; the size counts only where the table gives one, as
    // with 81 for variable 5.
    bool ok = v.Name == f.Name && memcmp(&v.Guid, &f.Guid, 16) == 0 && (f.Size == 0 || v.Size == f.Size);
    if (!ok) {
      // Narrowed to char for the message only; the comparison above uses the UTF-16 name.
      std::string name(v.Name.begin(), v.Name.end());
      if (error)
        *error = "line " + std::to_string(v.Line) + ": variable " + std::to_string(f.Index) + " (" + name +
                 ") is not the one the engine expects at that index";
      return false;
    }
  }
  return true;
}

}  // namespace setupdb
