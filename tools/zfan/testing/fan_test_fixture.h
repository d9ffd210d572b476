// Test fixture of the fan tuning: an in-process platform with the board's
// fan hardware, the fan globals put back to a fresh driver's, and the
// accesses to the fan registers as short texts ("b0[0x60]=0x80" a bank
// write, "f7[0x27]?" a configuration read, "m5[0x4a]=0x1e" a hardware
// monitor write, "mmio[0xfec30000]=0x2", "io[0x2a2]=0x4").
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "emu/board/fan_hardware.h"
#include "emu/testing/driver_test_platform.h"
#include "gtest/gtest.h"
#include "tools/zfan/fan_registers.h"
#include "tools/zfan/zfan_fan_records.h"
#include "tools/zfan/zfan_templates.h"

inline void ResetZfanGlobals() {
  gZfanFanController = nullptr;
  gZfanHardwareMonitor = nullptr;
  ZfanResetTemplates();
  for (ZFAN_FAN_RECORD& r : ZfanFanRecords) r = ZFAN_FAN_RECORD{};
  gZfanRecordsInstallCount = 0;
}

inline std::string FanAccessText(const emu::FanAccess& a) {
  char text[64];
  const char* prefix = a.Unit == emu::FanUnit::Monitor ? "m" : a.Space == "config" ? "f" : "b";
  if (a.Space == "mmio" || a.Space == "io") {
    snprintf(text, sizeof text, "%s[0x%llx]", a.Space.c_str(), (unsigned long long)a.Address);
  } else {
    snprintf(text, sizeof text, "%s%u[0x%llx]", prefix, a.Group, (unsigned long long)a.Address);
  }
  std::string s = text;
  if (a.Write) {
    snprintf(text, sizeof text, "=0x%llx", (unsigned long long)a.Value);
    s += text;
  } else {
    s += "?";
  }
  return s;
}

class FanTest : public testing::Test {
 protected:
  FanTest() : Fans(P.core(), P.board()) {}
  void SetUp() override {
    ResetZfanGlobals();
    Fans.Registers().ClearAccesses();
  }
  void TearDown() override { ResetZfanGlobals(); }

  void UseFanController() { gZfanFanController = Fans.Controller(); }

  // Every access since the last clear, or only the writes.
  std::vector<std::string> Accesses() const {
    std::vector<std::string> out;
    for (const emu::FanAccess& a : Fans.Registers().Accesses()) out.push_back(FanAccessText(a));
    return out;
  }
  std::vector<std::string> Writes() const {
    std::vector<std::string> out;
    for (const emu::FanAccess& a : Fans.Registers().Accesses())
      if (a.Write) out.push_back(FanAccessText(a));
    return out;
  }

  emu::DriverTestPlatform P;
  emu::FanHardware Fans;
};
