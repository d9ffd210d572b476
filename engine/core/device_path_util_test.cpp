// Tests of the device-path routines: lengths of good and broken paths,
// copies, appending nodes and paths, and file-path nodes with and without a
// handle's path in front.
#include "engine/core/device_path_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emu/testing/driver_test_platform.h"
#include "engine/core/pool_memory.h"

namespace {

using Bytes = std::vector<UINT8>;

// Builds one raw node with its length stored low byte first. Type 1, subtype 1 and the body {0,
// 0x1F} give {1, 1, 6, 0, 0, 0x1F}.
Bytes Node(UINT8 Type, UINT8 SubType, Bytes Body) {
  Bytes Out{Type, SubType, (UINT8)(Body.size() + 4), (UINT8)((Body.size() + 4) >> 8)};
  Out.insert(Out.end(), Body.begin(), Body.end());
  return Out;
}
const Bytes kEnd = {0x7F, 0xFF, 4, 0};
Bytes Cat(std::initializer_list<Bytes> Parts) {
  Bytes Out;
  for (const Bytes& P : Parts) Out.insert(Out.end(), P.begin(), P.end());
  return Out;
}
// This is only a view of the vector's bytes. A temporary such as Dp(Cat(...)) lives until the end
// of the full expression, long enough for the call that uses it.
const EFI_DEVICE_PATH_PROTOCOL* Dp(const Bytes& B) { return reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(B.data()); }
// Takes over a returned path: copies its bytes for comparison, then frees it, so the checks below
// need no cleanup. The size comes from DevPathLength, so its errors would show here too. A null
// path is reported and gives an empty vector.
Bytes Take(EFI_DEVICE_PATH_PROTOCOL* Path) {
  EXPECT_NE(Path, nullptr);
  Bytes Out;
  if (Path != nullptr) {
    const UINT8* P = reinterpret_cast<const UINT8*>(Path);
    Out.assign(P, P + DevPathLength(Path));
  }
  FreePoolAndClear(&Path);
  return Out;
}

class DevicePathTest : public ::testing::Test {
 protected:
  emu::DriverTestPlatform Platform;
  // These nodes are 6 and 10 bytes long and carry no end node; each test adds one where a full
  // path is needed.
  const Bytes Pci = Node(1, 1, {0, 0x1F});
  const Bytes Sata = Node(3, 0x12, {1, 0, 0xFF, 0xFF, 0, 0});
};

TEST_F(DevicePathTest, LengthStopsAtTheEndOrAtABrokenNode) {
  EXPECT_EQ(DevPathLength(nullptr), 0u);
  EXPECT_EQ(DevPathLength(Dp(kEnd)), 4u);
  EXPECT_EQ(DevPathLength(Dp(Cat({Pci, Sata, kEnd}))), Pci.size() + Sata.size() + 4);
  // The broken node has a valid length of 8, so only its type can stop the walk.
  EXPECT_EQ(DevPathLength(Dp(Cat({Pci, Bytes{0, 1, 8, 0, 0, 0, 0, 0}, kEnd}))), Pci.size()) << "type 0 stops";
  EXPECT_EQ(DevPathLength(Dp(Cat({Pci, Bytes{1, 1, 0, 0}, kEnd}))), Pci.size()) << "length 0 stops";
  // A length of 2 would still move the walk forward, so this shows that the limit is the header
  // size and not just zero.
  EXPECT_EQ(DevPathLength(Dp(Cat({Pci, Bytes{1, 1, 2, 0}, kEnd}))), Pci.size()) << "length below a header stops";
}

TEST_F(DevicePathTest, CopyAndAppend) {
  Bytes Path = Cat({Pci, kEnd});
  EXPECT_EQ(Take(DevPathCopy(Dp(Path))), Path);
  EXPECT_EQ(DevPathCopy(nullptr), nullptr);
  // Sata has no end node behind it, which shows that the node's own length bounds the copy.
  EXPECT_EQ(Take(DevPathAppendNode(Dp(Path), Dp(Sata))), Cat({Pci, Sata, kEnd}));
  EXPECT_EQ(Take(DevPathAppendNode(nullptr, Dp(Sata))), Cat({Sata, kEnd}));
  EXPECT_EQ(Take(DevPathAppendNode(Dp(Path), nullptr)), Path);
  EXPECT_EQ(Take(DevPathAppendNode(nullptr, nullptr)), kEnd);
  // The expected bytes hold a single end node, so the one between the two paths must be gone.
  EXPECT_EQ(Take(AppendDevicePath(Dp(Path), Dp(Cat({Sata, Pci, kEnd})))), Cat({Pci, Sata, Pci, kEnd}));
  EXPECT_EQ(Take(AppendDevicePath(nullptr, Dp(Path))), Path);
  EXPECT_EQ(Take(AppendDevicePath(Dp(Path), nullptr)), Path);
  EXPECT_EQ(Take(AppendDevicePath(nullptr, nullptr)), kEnd);
}

TEST_F(DevicePathTest, FileDevicePathWithAndWithoutAHandle) {
  // The two characters and the terminator take 6 bytes in UTF-16, which with the 4-byte header
  // gives the length 10 in the node below.
  Bytes Name = {'\\', 0, 'A', 0, 0, 0};
  Bytes FileNode = Cat({Bytes{4, 4, 10, 0}, Name});
  EXPECT_EQ(Take(FileDevicePath(nullptr, u"\\A")), Cat({FileNode, kEnd}));
  // A handle with a device path: the path goes in front.
  Bytes HandlePath = Cat({Pci, Sata, kEnd});
  EFI_HANDLE Handle = nullptr;
  // A null handle makes the firmware interface create a new one. The installed interface is the
  // vector's own storage, so HandlePath must stay alive and unchanged until it is uninstalled at
  // the end of the test.
  ASSERT_EQ(Platform.bs()->InstallProtocolInterface(&Handle, GuidPtr(gEfiDevicePathProtocolGuid),
                                                    EFI_NATIVE_INTERFACE, HandlePath.data()),
            EFI_SUCCESS);
  EXPECT_EQ(Take(FileDevicePath(Handle, u"\\A")), Cat({Pci, Sata, FileNode, kEnd}));
  EXPECT_EQ(FileDevicePath(nullptr, nullptr), nullptr);
  std::u16string Long(40000, u'x');
  EXPECT_EQ(FileDevicePath(nullptr, Long.c_str()), nullptr) << "too long for one node";
  Platform.bs()->UninstallProtocolInterface(Handle, GuidPtr(gEfiDevicePathProtocolGuid), HandlePath.data());
}

}  // namespace
