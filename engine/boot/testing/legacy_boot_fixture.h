// A fixture for the tests of legacy options: the boot fixture with the
// engine's strings, a compatibility BIOS of named hard disks (and other
// devices), legacy options enumerated from variables, and readers of the
// stored legacy device order and its counts.
#pragma once

#include <string>
#include <vector>

#include "emu/devices/legacy_bios_device.h"
#include "engine/boot/testing/boot_test_fixture.h"
#include "engine/core/legacy_dev_order.h"
#include "engine/forms/current_legacy_group.h"

namespace boottest {

inline constexpr UINT32 kOrderAttr = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;

// One group of a LegacyDevOrder image.
inline Bytes Group(uint32_t type, std::vector<uint16_t> entries) {
  Bytes b;
  Put32(&b, type);
  Put16(&b, (uint16_t)(2 + 2 * entries.size()));
  for (uint16_t e : entries) Put16(&b, e);
  return b;
}

class LegacyBootTest : public boottest::BootTest {
 protected:
  void SetUp() override {
    BootTest::SetUp();
    gCurrentLegacyGroup = nullptr;
    boottest::RegisterEngineStrings(*Platform_, &Strings_);
  }
  void TearDown() override {
    gCurrentLegacyGroup = nullptr;
    BootTest::TearDown();
  }
  // The compatibility BIOS with Count hard disks "Disk A", "Disk B"... at
  // BBS indexes 9 on, plus Extra devices.
  void MakeBios(unsigned Count, std::vector<emu::LegacyBbsDeviceConfig> Extra = {}) {
    emu::LegacyBiosConfig config;
    for (unsigned i = 0; i < Count; i++) {
      emu::LegacyBbsDeviceConfig d;
      d.Type = BBS_HARDDISK;
      d.Description = std::string("Disk ") + (char)('A' + i);
      config.Devices.push_back(d);
    }
    for (const auto& d : Extra) config.Devices.push_back(d);
    Bios_ = &InstallLegacyBios(config);
  }
  // Legacy options 0..N-1 of type 2 and BootOrder 0..N-1.
  void LegacyOptions(unsigned N, uint16_t type = BBS_HARDDISK) {
    std::vector<uint16_t> order;
    for (unsigned i = 0; i < N; i++) {
      SetBoot((uint16_t)i, boottest::LoadOption(LOAD_OPTION_ACTIVE, u"Legacy group", boottest::BbsPath(type)));
      order.push_back((uint16_t)i);
    }
    Bytes raw;
    for (uint16_t o : order) Put16(&raw, o);
    SetVar(u"BootOrder", gEfiGlobalVariableGuid, raw);
  }
  void SetOrderImage(const Bytes& image) { SetVar(u"LegacyDevOrder", gLegacyDevOrderVariableGuid, image, kOrderAttr); }
  Bytes OrderImage() {
    Bytes b;
    GetVar(u"LegacyDevOrder", gLegacyDevOrderVariableGuid, &b);
    return b;
  }
  uint16_t Word(const std::u16string& name) {
    Bytes b;
    if (!GetVar(name, gLegacyDevOrderVariableGuid, &b) || b.size() != 2) return 0xDEAD;
    return (uint16_t)(b[0] | b[1] << 8);
  }
  uint16_t Priority(uint16_t index) { return Bios_->Table()[index].BootPriority; }
  std::vector<uint16_t> Priorities(uint16_t first, uint16_t count) {
    std::vector<uint16_t> out;
    for (uint16_t i = first; i < first + count; i++) out.push_back(Priority(i));
    return out;
  }
  std::u16string MemberName(const BOOT_OPTION_RECORD* r, size_t m) { return boottest::ToU16(r->LegacyMembers[m].Name); }

  emu::LegacyBiosDevice* Bios_ = nullptr;
  std::vector<char> Strings_;
};

}  // namespace boottest
