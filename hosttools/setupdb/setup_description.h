// A board's setup database as its description file states it: the root
// formset, the text screen's defaults, the formset classes, variables,
// pages with their controls and the special-control records, each list in
// index order.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "uefi/uefi_base.h"

namespace setupdb {

struct ControlSpec {
  uint32_t Page = 0;
  uint16_t Type = 0;
  uint32_t Variable = 0;
  uint16_t QuestionId = 0;
  uint16_t DevicePathString = 0;
  uint16_t TargetQuestion = 0;
  uint16_t Destination = 0xFFFF;
  uint32_t Flags = 0;
  uint16_t Help = 0;
  uint16_t Prompt = 0;
  uint16_t SkippedScopes = 0;
  uint64_t Opcode = 0;
  uint64_t Condition = 0;
  uint16_t Width = 0;
  std::vector<uint8_t> MfgDefault;  // Width bytes (or empty: zeros)
  std::vector<uint8_t> StdDefault;
  std::vector<std::pair<uint16_t, std::vector<uint8_t>>> ExtraDefaults;
  int Line = 0;
};

// A page's entry for the block's first record (the spacer at offset 0 that
// the root page's links are separated by).
constexpr size_t kSpacerControl = static_cast<size_t>(-1);

struct PageSpec {
  uint16_t ClassIndex = 0;
  uint16_t FormId = 0;
  uint16_t Title = 0;
  uint16_t Parent = 0;
  uint32_t Flags = 0;
  std::vector<size_t> Controls;  // indices into Description::Controls (or kSpacerControl), in form order
  int Line = 0;
};

struct VariableSpec {
  std::u16string Name;
  EFI_GUID Guid = {};
  uint32_t Attributes = 0;
  uint32_t VarStoreId = 0;
  uint32_t Flags = 0;
  uint16_t VarStoreInfo = 0;  // of the last question bound to it (parsed stores)
  uint16_t Size = 0;
  int Line = 0;
};

struct ClassSpec {
  EFI_GUID Guid = {};
  uint16_t Class = 0;
  uint16_t Subclass = 0;
  uint32_t PackageLength = 0;
  int Line = 0;
};

struct SpecialSpec {
  EFI_GUID Guid = {};
  std::u16string Files;
  uint8_t Flags = 0;
  uint32_t Kind = 0;
  int Line = 0;
};

struct Description {
  EFI_GUID RootFormset = {};
  bool HaveRoot = false;
  uint16_t TitleString = 3;
  uint16_t SubtitleString = 4;
  uint16_t ThirdLineString = 22;
  std::vector<ClassSpec> Classes;
  std::vector<VariableSpec> Variables;
  std::vector<PageSpec> Pages;
  std::vector<ControlSpec> Controls;
  std::vector<SpecialSpec> Specials;
};

// GUIDs in registry form (8-4-4-4-12 hex digits, braces allowed).
bool ParseGuidText(const std::string& text, EFI_GUID* out);
std::string GuidToText(const EFI_GUID& g);

}  // namespace setupdb
