// A fixture for the boot option tests: a fresh platform with memory-only
// variables, builders of load options, device paths and order images, and
// a variable cache holding just the boot entries the boot layer reads.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "emu/devices/legacy_bios_device.h"
#include "emu/testing/driver_test_platform.h"
#include "engine/boot/boot_options.h"
#include "engine/boot/key_options.h"
#include "engine/boot/legacy_bios.h"
#include "engine/core/hii_languages.h"
#include "engine/core/hii_utilities.h"
#include "engine/core/pool_memory.h"
#include "engine/forms/variable_cache.h"

namespace boottest {

using Bytes = std::vector<uint8_t>;

inline constexpr EFI_GUID kOtherGuid = {0x3C1F5A20, 0x7B44, 0x4D0E, {0x9A, 0x61, 0x2E, 0x88, 0x10, 0x47, 0xC5, 0x3B}};
inline constexpr UINT32 kNvAttr =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

inline void Put16(Bytes* b, uint16_t v) {
  b->push_back((uint8_t)v);
  b->push_back((uint8_t)(v >> 8));
}
inline void Put32(Bytes* b, uint32_t v) {
  Put16(b, (uint16_t)v);
  Put16(b, (uint16_t)(v >> 16));
}
inline Bytes U16s(std::initializer_list<uint16_t> values) {
  Bytes b;
  for (uint16_t v : values) Put16(&b, v);
  return b;
}
inline Bytes Wide(const std::u16string& s, bool terminate = true) {
  Bytes b;
  for (char16_t c : s) Put16(&b, (uint16_t)c);
  if (terminate) Put16(&b, 0);
  return b;
}
inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Device path nodes.
inline Bytes Node(uint8_t type, uint8_t subtype, const Bytes& body) {
  Bytes n = {type, subtype};
  Put16(&n, (uint16_t)(4 + body.size()));
  n.insert(n.end(), body.begin(), body.end());
  return n;
}
inline Bytes EndNode() { return {0x7F, 0xFF, 4, 0}; }
inline Bytes FilePath(const std::u16string& file) { return Cat({Node(4, 4, Wide(file)), EndNode()}); }
inline Bytes BbsPath(uint16_t deviceType) {
  Bytes body;
  Put16(&body, deviceType);
  Put16(&body, 0);  // status flag
  body.push_back(0);  // empty description
  return Cat({Node(5, 1, body), EndNode()});
}

// A load option: attributes, FilePathListLength, description, path, data.
inline Bytes LoadOption(uint32_t attributes, const std::u16string& description, const Bytes& path,
                        const Bytes& optional = {}) {
  Bytes b;
  Put32(&b, attributes);
  Put16(&b, (uint16_t)path.size());
  return Cat({b, Wide(description), path, optional});
}

inline std::u16string OptionName(const char16_t* prefix, uint16_t number) {
  static const char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string name = prefix;
  for (int shift = 12; shift >= 0; shift -= 4) name += kHex[(number >> shift) & 0xF];
  return name;
}

inline std::u16string ToU16(const CHAR16* s) {
  std::u16string out;
  while (s != nullptr && *s != 0) out += (char16_t)*s++;
  return out;
}

// Registers the driver's own strings (kept in *Packages) as the engine's
// package and makes "en-US" the platform language.
inline void RegisterEngineStrings(emu::DriverTestPlatform& Platform, std::vector<char>* Packages) {
  std::ifstream f(std::string(VELK_BINARY_DIR) + "/resources/velk_driver_code_strings.hii", std::ios::binary);
  Packages->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  ASSERT_FALSE(Packages->empty());
  EFI_HII_DATABASE_PROTOCOL* db = &Platform.hii().DatabaseProtocol;
  ASSERT_EQ(db->NewPackageList(db, (EFI_HII_PACKAGE_LIST_HEADER*)Packages->data(), nullptr, &EngineHiiHandle),
            EFI_SUCCESS);
  const char lang[] = "en-US";
  ASSERT_EQ(Platform.SetVariable(u"PlatformLang", gEfiGlobalVariableGuid, 6, std::vector<uint8_t>(lang, lang + 6)),
            EFI_SUCCESS);
  RefreshPlatformLangCache();
}

class BootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Platform_ = std::make_unique<emu::DriverTestPlatform>();
    VariableCacheCapacity(nullptr);  // forget the caches of an earlier platform
    gBootOptions = gDriverOptions = nullptr;
    gBootOptionCount = gDriverOptionCount = 0;
    gNextFreeBootOptionNumber = gNextFreeDriverOptionNumber = 0xFFFF;
    gHotKeyOptions = nullptr;
    gHotKeyOptionCount = 0;
    ClearKeyOptions();
    ForgetLegacyBios();
  }
  void TearDown() override {
    // Records a test placed itself are not pool memory.
    if (!Records_.empty() && gBootOptions == Records_.data()) {
      gBootOptions = nullptr;
      gBootOptionCount = 0;
    }
    FreeLoadOptions();
    ClearKeyOptions();
    FreeVariableCaches();
    ForgetLegacyBios();
    LegacyBios_.reset();
    Platform_.reset();
  }

  void SetVar(const std::u16string& name, const EFI_GUID& guid, const Bytes& data, UINT32 attr = kNvAttr) {
    ASSERT_EQ(Platform_->SetVariable(name, guid, attr, data), EFI_SUCCESS);
  }
  void SetBoot(uint16_t number, const Bytes& data) { SetVar(OptionName(u"Boot", number), gEfiGlobalVariableGuid, data); }
  void SetDriver(uint16_t number, const Bytes& data) {
    SetVar(OptionName(u"Driver", number), gEfiGlobalVariableGuid, data);
  }
  bool GetVar(const std::u16string& name, const EFI_GUID& guid, Bytes* data, UINT32* attr = nullptr) {
    return Platform_->GetVariable(name, guid, data, attr);
  }
  std::vector<uint16_t> GetOrder(const std::u16string& name) {
    Bytes raw;
    std::vector<uint16_t> order;
    if (!GetVar(name, gEfiGlobalVariableGuid, &raw)) return order;
    for (size_t i = 0; i + 1 < raw.size(); i += 2) order.push_back((uint16_t)(raw[i] | (raw[i + 1] << 8)));
    return order;
  }

  // Puts Image into the variable cache at Index (the cache is created with
  // the fixed indices of the engine when absent).
  void SetCached(UINTN Index, const Bytes& Image) {
    if (gCurrentValues == nullptr) {
      gCurrentValueCount = kVarDriverOrder + 1;
      gCurrentValues = (VARIABLE_CACHE_ENTRY*)PoolAllocZeroed(gCurrentValueCount * sizeof(VARIABLE_CACHE_ENTRY));
      ASSERT_NE(gCurrentValues, nullptr);
    }
    PoolFree(gCurrentValues[Index].Image);
    gCurrentValues[Index].Image = PoolAlloc(Image.empty() ? 1 : Image.size());
    ASSERT_NE(gCurrentValues[Index].Image, nullptr);
    if (!Image.empty()) memcpy(gCurrentValues[Index].Image, Image.data(), Image.size());
    gCurrentValues[Index].Size = Image.size();
  }

  // Makes Records the boot option array (owned by the test).
  void UseBootRecords(std::vector<BOOT_OPTION_RECORD> Records) {
    Records_ = std::move(Records);
    gBootOptions = Records_.data();
    gBootOptionCount = Records_.size();
  }

  // Gives the platform a compatibility BIOS whose LegacyBoot records the
  // boot and returns EFI_DEVICE_ERROR (the test goes on).
  emu::LegacyBiosDevice& InstallLegacyBios(const emu::LegacyBiosConfig& Config) {
    LegacyBios_ = std::make_unique<emu::LegacyBiosDevice>(Platform_->core(), &Platform_->board(), Config);
    LegacyBios_->ReturnFromBoot(EFI_DEVICE_ERROR);
    return *LegacyBios_;
  }

  std::unique_ptr<emu::DriverTestPlatform> Platform_;
  std::unique_ptr<emu::LegacyBiosDevice> LegacyBios_;
  std::vector<BOOT_OPTION_RECORD> Records_;
};

}  // namespace boottest
