// The data types VFR storage is described with: the base types, the HII
// date, time and reference records, and structures declared in the source
// (byte-packed, fields may be arrays or other structures).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vfrc {

enum class TypeKind { Number, Boolean, Date, Time, Ref, String, Struct };

struct VfrType;

struct VfrField {
  std::string Name;
  const VfrType* Type = nullptr;
  uint32_t Offset = 0;
  uint32_t ArrayLength = 0;  // 0: not an array
};

struct VfrType {
  std::string Name;
  TypeKind Kind = TypeKind::Number;
  uint32_t Size = 0;
  std::vector<VfrField> Fields;  // structures

  const VfrField* Field(const std::string& name) const {
    for (const VfrField& f : Fields)
      if (f.Name == name) return &f;
    return nullptr;
  }
};

class VfrTypeTable {
 public:
  VfrTypeTable();
  const VfrType* Find(const std::string& name) const;
  // Adds a structure; false when the name is taken.
  bool Add(std::unique_ptr<VfrType> type);

 private:
  std::map<std::string, std::unique_ptr<VfrType>> Types_;
};

}  // namespace vfrc
