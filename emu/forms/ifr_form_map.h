// What the form drivers (and their tests) need to know of a compiled
// package list: per form set its GUID, class GUIDs, form ids, variable
// stores and the questions with storage (store, offset or name, width,
// flags, standard default). Read from the bytes with every length checked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "uefi/uefi_base.h"

namespace emu::forms {

enum class StoreKind { Buffer, Efi, NameValue };

struct IfrStore {
  uint16_t Id = 0;
  StoreKind Kind = StoreKind::Buffer;
  EFI_GUID Guid = {};
  std::string Name;         // ASCII name of buffer and EFI stores
  uint32_t Size = 0;        // buffer and EFI stores
  uint32_t Attributes = 0;  // EFI stores
};

struct IfrQuestion {
  uint8_t OpCode = 0;
  uint16_t QuestionId = 0;
  uint16_t FormId = 0;
  uint16_t VarStoreId = 0;   // 0: no storage
  uint16_t Info = 0;         // byte offset, or the name's string id (name/value)
  uint16_t Width = 0;        // bytes of storage
  uint8_t Flags = 0;         // question header flags
  bool HasDefault = false;   // a standard default was found
  std::vector<uint8_t> Default;  // Width bytes, little-endian
};

struct IfrFormset {
  EFI_GUID Guid = {};
  std::vector<EFI_GUID> ClassGuids;
  std::vector<uint16_t> FormIds;
  std::vector<IfrStore> Stores;
  std::vector<IfrQuestion> Questions;

  const IfrStore* FindStore(uint16_t id) const;
};

// Reads every forms package of a package list (header included).
// False with a reason in *error when a package or record is malformed;
// *out is then left as it was.
bool ReadFormsets(const uint8_t* list, size_t size, std::vector<IfrFormset>* out, std::string* error);

}  // namespace emu::forms
