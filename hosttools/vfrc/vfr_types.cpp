// The base types every VFR source knows, and the table of declared ones.
#include "hosttools/vfrc/vfr_types.h"

namespace vfrc {

namespace {

std::unique_ptr<VfrType> Base(const char* name, TypeKind kind, uint32_t size) {
  auto t = std::make_unique<VfrType>();
  t->Name = name;
  t->Kind = kind;
  t->Size = size;
  return t;
}

// Lays the fields end to end, so a field's offset is the size reached so far: the widths 2, 2, 16,
// 2 of EFI_HII_REF give offsets 0, 2, 4, 20 and size 22. Field types stay null here; the table's
// constructor sets them once the number types can be looked up.
std::unique_ptr<VfrType> Record(const char* name, TypeKind kind,
                                std::initializer_list<std::pair<const char*, uint32_t>> fields) {
  auto t = Base(name, kind, 0);
  for (auto& f : fields) {
    VfrField v;
    v.Name = f.first;
    v.Offset = t->Size;
    t->Size += f.second;
    t->Fields.push_back(v);
  }
  return t;
}

}  // namespace

VfrTypeTable::VfrTypeTable() {
  Add(Base("UINT8", TypeKind::Number, 1));
  Add(Base("UINT16", TypeKind::Number, 2));
  Add(Base("UINT32", TypeKind::Number, 4));
  Add(Base("UINT64", TypeKind::Number, 8));
  Add(Base("BOOLEAN", TypeKind::Boolean, 1));
  Add(Base("CHAR16", TypeKind::Number, 2));
  Add(Base("EFI_STRING_ID", TypeKind::String, 2));
  Add(Record("EFI_HII_DATE", TypeKind::Date, {{"Year", 2}, {"Month", 1}, {"Day", 1}}));
  Add(Record("EFI_HII_TIME", TypeKind::Time, {{"Hour", 1}, {"Minute", 1}, {"Second", 1}}));
  Add(Record("EFI_HII_REF", TypeKind::Ref, {{"QuestionId", 2}, {"FormId", 2}, {"FormSetGuid", 16}, {"DevicePath", 2}}));
  // The fields of the records are plain numbers (the GUID an opaque 16 bytes).
  const VfrType* u8 = Find("UINT8");
  const VfrType* u16 = Find("UINT16");
  for (const char* rec : {"EFI_HII_DATE", "EFI_HII_TIME", "EFI_HII_REF"}) {
    VfrType* t = Types_[rec].get();
    for (VfrField& f : t->Fields) {
      // The width given to Record() is not kept, so it is worked back from the next field's
      // offset, or from the record size for the last field: EFI_HII_DATE has offsets 0, 2, 3 and
      // size 4, which gives 2, 1, 1.
      uint32_t size = (&f == &t->Fields.back() ? t->Size : (&f + 1)->Offset) - f.Offset;
      f.Type = size == 1 ? u8 : u16;
      if (size == 16) {
        f.Type = u8;
        f.ArrayLength = 16;
      }
    }
  }
}

const VfrType* VfrTypeTable::Find(const std::string& name) const {
  auto it = Types_.find(name);
  return it == Types_.end() ? nullptr : it->second.get();
}

// A taken name leaves the table as it was, and the refused type is destroyed. Entries are not
// replaced or removed, so pointers from Find() hold as long as the table lives.
bool VfrTypeTable::Add(std::unique_ptr<VfrType> type) {
  if (Types_.count(type->Name)) return false;
  std::string name = type->Name;
  Types_[name] = std::move(type);
  return true;
}

}  // namespace vfrc
