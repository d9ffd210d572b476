// Shared pieces of the core's tests: a fixture with a Core on the virtual
// clock, and builders for device paths and test GUIDs.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "emu/core/core.h"
#include "uefi/protocol/device_path.h"

namespace emu {
namespace testing_support {

// A GUID that differs from its siblings in the last byte.
inline EFI_GUID TestGuid(uint8_t n) {
  return EFI_GUID{0x7E570000u + n, 0x1234, 0x5678, {0x9A, 0xBC, 0xDE, 0xF0, 0x11, 0x22, 0x33, n}};
}

// Device paths built node by node; End() closes the path.
class PathBuilder {
 public:
  PathBuilder& Node(UINT8 type, UINT8 subType, const void* data, size_t size) {
    size_t length = 4 + size;
    Bytes_.push_back(type);
    Bytes_.push_back(subType);
    Bytes_.push_back((uint8_t)(length & 0xFF));
    Bytes_.push_back((uint8_t)(length >> 8));
    const uint8_t* p = static_cast<const uint8_t*>(data);
    Bytes_.insert(Bytes_.end(), p, p + size);
    return *this;
  }
  PathBuilder& Pci(UINT8 device, UINT8 function) {
    UINT8 d[2] = {function, device};
    return Node(HARDWARE_DEVICE_PATH, HW_PCI_DP, d, 2);
  }
  PathBuilder& PciRoot(UINT32 uid) {
    UINT32 d[2] = {EISA_PNP_ID(0x0A03), uid};
    return Node(ACPI_DEVICE_PATH, ACPI_DP, d, 8);
  }
  PathBuilder& File(const std::u16string& name) {
    std::vector<uint8_t> d((name.size() + 1) * 2, 0);
    memcpy(d.data(), name.data(), name.size() * 2);
    return Node(MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP, d.data(), d.size());
  }
  PathBuilder& Fv(const EFI_GUID& g) { return Node(MEDIA_DEVICE_PATH, MEDIA_PIWG_FW_VOL_DP, &g, sizeof g); }
  PathBuilder& FvFile(const EFI_GUID& g) { return Node(MEDIA_DEVICE_PATH, MEDIA_PIWG_FW_FILE_DP, &g, sizeof g); }
  PathBuilder& EndInstance() { return Node(END_DEVICE_PATH_TYPE, END_INSTANCE_DEVICE_PATH_SUBTYPE, nullptr, 0); }
  std::vector<uint8_t> End() {
    std::vector<uint8_t> out = Bytes_;
    out.insert(out.end(), {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4, 0});
    return out;
  }

 private:
  std::vector<uint8_t> Bytes_;
};

inline EFI_DEVICE_PATH_PROTOCOL* AsPath(std::vector<uint8_t>& bytes) {
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(bytes.data());
}

// A Core on the virtual clock with its recorder.
class CoreTest : public ::testing::Test {
 protected:
  CoreTest() : Clk(ClockMode::Virtual), Platform(Clk, Rec) {}

  EFI_BOOT_SERVICES* Bs() { return Platform.BootServices(); }
  EFI_SYSTEM_TABLE* St() { return Platform.SystemTable(); }
  // A handle carrying one protocol of the given test GUID.
  EFI_HANDLE NewHandle(uint8_t guid, VOID* interface = nullptr) {
    EFI_HANDLE h = nullptr;
    EFI_GUID g = TestGuid(guid);
    EXPECT_EQ(Bs()->InstallProtocolInterface(&h, &g, EFI_NATIVE_INTERFACE, interface), EFI_SUCCESS);
    return h;
  }
  size_t CountLines(const char* event) const { return Rec.LinesOf(event).size(); }

  Clock Clk;
  Recorder Rec;
  Core Platform;
};

}  // namespace testing_support
}  // namespace emu
