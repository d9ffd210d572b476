// The platform's firmware volumes through the boot services and the FV2
// protocol: publication of volumes and nested volumes with their device
// paths, driver order, ReadFile/ReadSection buffer semantics, section search
// through encapsulations, the GetNextFile walk, refusals and clean-up.
#include "emu/fv/firmware_volumes.h"

#include <gtest/gtest.h>

#include "emu/fv/image/fv_test_fixture.h"
#include "uefi/protocol/device_path.h"

namespace emu {
namespace {

using namespace testfv;

// File names in this test are MakeGuid(1) to MakeGuid(8) and section subtypes MakeGuid(0x51) to
// MakeGuid(0x53), so no volume, file or subtype shares a GUID and a mixed-up lookup shows as a
// wrong name.
const EFI_GUID kVolumeA = MakeGuid(0xA0), kVolumeB = MakeGuid(0xB0), kNested = MakeGuid(0xC0);

File MakeFile(uint32_t n, uint8_t type, const Bytes& data) {
  File f;
  f.Name = MakeGuid(n);
  f.Type = type;
  f.Data = data;
  return f;
}

// The section body is plain text, not a real PE image. The tests only compare the bytes that come
// back and never load them.
Bytes Pe32(const char* text) { return Stream({Section(EFI_SECTION_PE32, Text(text))}); }

// Volume A: driver 1, a forms file 2 (sections in encapsulations), a raw
// file 3, the volume image file 4 (nested volume in LZMA), driver 5.
// The nested volume: driver 6. Volume B: driver 7, application 8.
Bytes MakeImage() {
  // The nested volume is described first because its built bytes become the body of a section in
  // file 4 of volume A.
  Volume nested;
  nested.Name = kNested;
  nested.Files.push_back(MakeFile(6, EFI_FV_FILETYPE_DRIVER, Pe32("nested driver")));
  Volume a;
  a.Name = kVolumeA;
  a.Files.push_back(MakeFile(1, EFI_FV_FILETYPE_DRIVER, Pe32("driver one")));
  // The section order fixes the instance numbers the ReadSection tests expect: subtype 0x51 is
  // freeform instance 0, 0x52 is 1, and 0x53, two encapsulations deep, is 2.
  a.Files.push_back(MakeFile(
      2, EFI_FV_FILETYPE_FREEFORM,
      Stream({Section(EFI_SECTION_USER_INTERFACE, Bytes{'f', 0, 0, 0}), Freeform(MakeGuid(0x51), Text("first")),
              Freeform(MakeGuid(0x52), Text("second")),
              GuidDefined(MakeGuid(0x99), 0,
                          Stream({Lzma(Stream({Section(EFI_SECTION_RAW, Text("deep raw")),
                                               Freeform(MakeGuid(0x53), Text("third"))}))}))})));
  a.Files.push_back(MakeFile(3, EFI_FV_FILETYPE_RAW, Text("raw file data")));
  a.Files.push_back(MakeFile(4, EFI_FV_FILETYPE_FIRMWARE_VOLUME_IMAGE,
                             Stream({Lzma(Stream({Section(EFI_SECTION_FIRMWARE_VOLUME_IMAGE, Build(nested))}))})));
  a.Files.push_back(MakeFile(5, EFI_FV_FILETYPE_DRIVER, Pe32("driver five")));
  Volume b;
  b.Name = kVolumeB;
  b.Polarity = false;
  b.Files.push_back(MakeFile(7, EFI_FV_FILETYPE_DRIVER, Pe32("driver seven")));
  b.Files.push_back(MakeFile(8, EFI_FV_FILETYPE_APPLICATION, Pe32("application")));
  // The order of the volumes in the image decides publication order, so swapping A and B would
  // break each test that indexes Volumes().
  Bytes fd = Build(a);
  Append(fd, Build(b));
  return fd;
}

class FirmwareVolumesTest : public ::testing::Test {
 protected:
  FirmwareVolumesTest() : Clock_(ClockMode::Virtual), Core_(Clock_, Rec_), Fv_(Core_) {}

  // Returns void because a failing ASSERT macro returns from the function it stands in. First_ and
  // Protocol_ are set only here, so tests that use them call this first.
  void PublishImage() {
    ASSERT_EQ(Fv_.Publish(MakeImage(), &First_), EFI_SUCCESS);
    // Three volumes come from two top-level ones: A, the volume nested in A's file 4, and B.
    ASSERT_EQ(Fv_.Volumes().size(), 3u);
    Protocol_ = ProtocolOn(First_);
    ASSERT_NE(Protocol_, nullptr);
  }

  // Turns a failed lookup into nullptr, which lets PublishImage assert on the result.
  EFI_FIRMWARE_VOLUME2_PROTOCOL* ProtocolOn(EFI_HANDLE h) {
    VOID* iface = nullptr;
    if (Bs()->HandleProtocol(h, GuidPtr(gEfiFirmwareVolume2ProtocolGuid), &iface) != EFI_SUCCESS) return nullptr;
    return static_cast<EFI_FIRMWARE_VOLUME2_PROTOCOL*>(iface);
  }

  EFI_BOOT_SERVICES* Bs() { return Core_.BootServices(); }

  // Declaration order matters: Core_ is built on Clock_ and Rec_, and Fv_ on Core_. Members are
  // destroyed in reverse, so Fv_ uninstalls its protocols while Core_ still exists.
  Clock Clock_;
  Recorder Rec_;
  Core Core_;
  FirmwareVolumes Fv_;
  EFI_HANDLE First_ = nullptr;
  EFI_FIRMWARE_VOLUME2_PROTOCOL* Protocol_ = nullptr;
};

TEST_F(FirmwareVolumesTest, PublishesVolumesAndNestedVolumesWithDevicePaths) {
  PublishImage();
  std::vector<EFI_HANDLE> handles = Fv_.Volumes();
  EXPECT_EQ(handles[0], First_);
  const EFI_GUID names[] = {kVolumeA, kNested, kVolumeB};  // a nested volume right after its parent
  for (size_t i = 0; i < 3; i++) {
    SCOPED_TRACE(i);
    ASSERT_NE(Fv_.Image(handles[i]), nullptr);
    EXPECT_EQ(Fv_.Image(handles[i])->Name(), names[i]);
    VOID* dp = nullptr;
    ASSERT_EQ(Bs()->HandleProtocol(handles[i], GuidPtr(gEfiDevicePathProtocolGuid), &dp), EFI_SUCCESS);
    Bytes expected = FvVolumeDevicePath(names[i]);
    // 24 bytes are one volume node of 20 (a 4-byte node header and a 16-byte GUID) plus the 4-byte
    // end node.
    ASSERT_EQ(expected.size(), 24u);
    // The installed path is a bare pointer without a length, so the expected size decides how many
    // bytes are compared.
    EXPECT_EQ(Bytes((uint8_t*)dp, (uint8_t*)dp + expected.size()), expected);
    EXPECT_EQ(((EFI_DEVICE_PATH_PROTOCOL*)dp)->SubType, MEDIA_PIWG_FW_VOL_DP);
  }
  EXPECT_EQ(ProtocolOn(handles[0])->ParentHandle, nullptr);
  // Only a nested volume has a parent handle, here that of volume A, whose file 4 contains it.
  EXPECT_EQ(ProtocolOn(handles[1])->ParentHandle, handles[0]);
  // The walk key of GetNextFile is one uint64_t file index, hence 8 bytes.
  EXPECT_EQ(ProtocolOn(handles[0])->KeySize, 8u);
  EXPECT_EQ(Rec_.LinesOf("fv_published").size(), 3u);
  EXPECT_TRUE(Fv_.Problems().empty());

  std::vector<FvFileInfo> files = Fv_.Files(handles[0]);
  ASSERT_EQ(files.size(), 5u);
  EXPECT_EQ(files[2].Name, MakeGuid(3));
  EXPECT_EQ(files[2].Type, EFI_FV_FILETYPE_RAW);
  // The size counts the data only: "raw file data" is 13 characters, with neither file header nor
  // terminator.
  EXPECT_EQ(files[2].Size, 13u);
  EXPECT_TRUE(Fv_.Files(nullptr).empty());
}

TEST_F(FirmwareVolumesTest, ListsDriversInDispatchOrderWithTheirDevicePaths) {
  PublishImage();
  std::vector<FvDriverFile> drivers = Fv_.DriverFiles();
  std::vector<EFI_GUID> names;
  for (const FvDriverFile& d : drivers) names.push_back(d.Name);
  // Volume order comes before file order. Driver 5 precedes driver 6 although 6 sits inside file
  // 4, because all of volume A's drivers are listed before those of the nested volume.
  EXPECT_EQ(names, (std::vector<EFI_GUID>{MakeGuid(1), MakeGuid(5), MakeGuid(6), MakeGuid(7)}));
  EXPECT_EQ(drivers[2].VolumeName, kNested);
  EXPECT_EQ(drivers[2].Volume, Fv_.Volumes()[1]);

  Bytes path = Fv_.FileDevicePath(drivers[3]);
  ASSERT_EQ(path.size(), 20u + 20u + 4u);
  EXPECT_EQ(path, FvFileDevicePath(kVolumeB, MakeGuid(7)));
  const auto* node = (const EFI_DEVICE_PATH_PROTOCOL*)path.data();
  EXPECT_EQ(node->SubType, MEDIA_PIWG_FW_VOL_DP);
  node = NextDevicePathNode(node);
  EXPECT_EQ(node->SubType, MEDIA_PIWG_FW_FILE_DP);
  EFI_GUID file;
  // The GUID follows the 4-byte node header. It is copied out because a device path node gives no
  // guarantee of alignment.
  memcpy(&file, (const uint8_t*)node + 4, 16);
  EXPECT_EQ(file, MakeGuid(7));
  EXPECT_TRUE(IsDevicePathEnd(NextDevicePathNode(node)));

  // The path leads LocateDevicePath to the volume's handle.
  EFI_DEVICE_PATH_PROTOCOL* rest = (EFI_DEVICE_PATH_PROTOCOL*)path.data();
  EFI_HANDLE device = nullptr;
  // LocateDevicePath moves rest past the part of the path that matched a handle. The volume node
  // matches, so rest ends up on the file node, which is what the last check looks at.
  ASSERT_EQ(Bs()->LocateDevicePath(GuidPtr(gEfiFirmwareVolume2ProtocolGuid), &rest, &device), EFI_SUCCESS);
  EXPECT_EQ(device, drivers[3].Volume);
  EXPECT_EQ(rest->SubType, MEDIA_PIWG_FW_FILE_DP);
}

TEST_F(FirmwareVolumesTest, ReadFileBufferSemantics) {
  PublishImage();
  EFI_GUID name = MakeGuid(3);
  EFI_FV_FILETYPE type = 0;
  EFI_FV_FILE_ATTRIBUTES attributes = 0;
  // A non-zero start value proves that ReadFile itself writes the 0 checked below.
  UINT32 auth = 7;
  UINTN size = 0;
  // Baseline for the pool checks: a size query must allocate nothing, a read into a NULL *Buffer
  // exactly one block, and the count must be back here at the end.
  size_t pools = Core_.LivePoolAllocations();

  // Buffer NULL: only the size, type and attributes.
  ASSERT_EQ(Protocol_->ReadFile(Protocol_, &name, nullptr, &size, &type, &attributes, &auth), EFI_SUCCESS);
  EXPECT_EQ(size, 13u);
  EXPECT_EQ(type, EFI_FV_FILETYPE_RAW);
  EXPECT_EQ(auth, 0u);
  EXPECT_TRUE(attributes & EFI_FV_FILE_ATTRIB_MEMORY_MAPPED);
  EXPECT_EQ(Core_.LivePoolAllocations(), pools);

  // *Buffer NULL: a pool block the caller frees.
  VOID* buffer = nullptr;
  // A size of 0 is no limit here: when *Buffer is NULL the incoming size is ignored and then
  // overwritten with the file's size.
  size = 0;
  ASSERT_EQ(Protocol_->ReadFile(Protocol_, &name, &buffer, &size, &type, &attributes, &auth), EFI_SUCCESS);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(std::string((char*)buffer, size), "raw file data");
  EXPECT_EQ(Core_.LivePoolAllocations(), pools + 1);
  EXPECT_EQ(Bs()->FreePool(buffer), EFI_SUCCESS);

  // A caller's buffer too small: filled, cut, the full size reported.
  char small[4] = {'x', 'x', 'x', 'x'};
  buffer = small;
  // The size passed is one less than the array, so the fourth 'x' shows any write past the limit.
  // Three bytes of "raw file data" fit, which leaves "rawx".
  size = 3;
  EXPECT_EQ(Protocol_->ReadFile(Protocol_, &name, &buffer, &size, &type, &attributes, &auth),
            EFI_WARN_BUFFER_TOO_SMALL);
  EXPECT_EQ(std::string(small, 4), "rawx");
  EXPECT_EQ(size, 13u);
  EXPECT_EQ(buffer, (VOID*)small);

  // Large enough: the whole file.
  char big[32] = {};
  buffer = big;
  // On return size drops from 32 to the 13 bytes of the file, so the string below is built from
  // the data alone.
  size = sizeof big;
  EXPECT_EQ(Protocol_->ReadFile(Protocol_, &name, &buffer, &size, &type, &attributes, &auth), EFI_SUCCESS);
  EXPECT_EQ(std::string(big, size), "raw file data");

  EFI_GUID missing = MakeGuid(0x404);
  size = 0;
  buffer = nullptr;
  // The name lookup fails before any buffer is handed out, so buffer stays NULL and there is
  // nothing to free.
  EXPECT_EQ(Protocol_->ReadFile(Protocol_, &missing, &buffer, &size, &type, &attributes, &auth), EFI_NOT_FOUND);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(Protocol_->ReadFile(Protocol_, nullptr, &buffer, &size, &type, &attributes, &auth),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(Protocol_->ReadFile(Protocol_, &name, &buffer, nullptr, &type, &attributes, &auth),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(Protocol_->ReadFile(Protocol_, &name, &buffer, &size, &type, &attributes, nullptr),
            EFI_INVALID_PARAMETER);
  // The copy holds the same function pointers, but volumes are recognised by the address of their
  // protocol structure. The copy's address is not registered, so the call is refused.
  EFI_FIRMWARE_VOLUME2_PROTOCOL foreign = *Protocol_;
  EXPECT_EQ(Protocol_->ReadFile(&foreign, &name, &buffer, &size, &type, &attributes, &auth), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Core_.LivePoolAllocations(), pools);
}

// Reads a section through the protocol into a pool block, frees the block and returns its bytes as
// a string. The status goes out through the pointer, so a case can check both, and an error gives
// an empty string.
std::string ReadSectionText(EFI_FIRMWARE_VOLUME2_PROTOCOL* fv, uint32_t file, EFI_SECTION_TYPE type, UINTN instance,
                            EFI_STATUS* status) {
  EFI_GUID name = MakeGuid(file);
  VOID* buffer = nullptr;
  UINTN size = 0;
  UINT32 auth = 5;
  *status = fv->ReadSection(fv, &name, type, instance, &buffer, &size, &auth);
  // On an error HandOut has set no buffer, so leaving early leaks nothing.
  if (EFI_ERROR(*status)) return "";
  EXPECT_EQ(auth, 0u);
  std::string out((char*)buffer, size);
  CurrentCore().BootServices()->FreePool(buffer);
  return out;
}

TEST_F(FirmwareVolumesTest, ReadSectionSearchesThroughEncapsulations) {
  PublishImage();
  const EFI_GUID g52 = MakeGuid(0x52), g53 = MakeGuid(0x53);
  // The explicit length of 16 keeps any zero bytes of the GUID, at which a plain C string would
  // end.
  std::string subtype52((const char*)&g52, 16), subtype53((const char*)&g53, 16);
  struct Case {
    uint32_t File;
    EFI_SECTION_TYPE Type;
    UINTN Instance;
    EFI_STATUS Status;
    std::string Data;
  };
  // Instances count matches of one type from 0 across the whole file, in search order and through
  // encapsulations. File 2 has three freeform sections, so instance 2 is found inside the LZMA
  // data and instance 3 is not. The EFI_SECTION_ALL result is 8 bytes, a 4-byte header and a
  // 4-byte body, and needs its explicit length because of the zeros in it.
  const Case cases[] = {
      {1, EFI_SECTION_PE32, 0, EFI_SUCCESS, "driver one"},
      {1, EFI_SECTION_PE32, 1, EFI_NOT_FOUND, ""},
      {1, EFI_SECTION_RAW, 0, EFI_NOT_FOUND, ""},
      // The second freeform section, not the first section of the file:
      // its data starts with the subtype GUID.
      {2, EFI_SECTION_FREEFORM_SUBTYPE_GUID, 1, EFI_SUCCESS, subtype52 + "second"},
      // Inside LZMA inside a GUID-defined section.
      {2, EFI_SECTION_RAW, 0, EFI_SUCCESS, "deep raw"},
      {2, EFI_SECTION_FREEFORM_SUBTYPE_GUID, 2, EFI_SUCCESS, subtype53 + "third"},
      {2, EFI_SECTION_FREEFORM_SUBTYPE_GUID, 3, EFI_NOT_FOUND, ""},
      {2, EFI_SECTION_ALL, 0, EFI_SUCCESS, std::string("\x08\0\0\x15" "f\0\0\0", 8)},  // whole, header first
      {3, EFI_SECTION_RAW, 0, EFI_NOT_FOUND, ""},  // a RAW file has no sections
      {0x404, EFI_SECTION_PE32, 0, EFI_NOT_FOUND, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "file " << c.File << " type " << (int)c.Type << " #" << c.Instance);
    EFI_STATUS st = 0;
    std::string data = ReadSectionText(Protocol_, c.File, c.Type, c.Instance, &st);
    EXPECT_EQ(st, c.Status);
    EXPECT_EQ(data, c.Data);
  }
  // The nested volume is read through its own protocol.
  EFI_STATUS st = 0;
  EXPECT_EQ(ReadSectionText(ProtocolOn(Fv_.Volumes()[1]), 6, EFI_SECTION_PE32, 0, &st), "nested driver");
  EXPECT_EQ(st, EFI_SUCCESS);
  std::vector<uint8_t> host;
  // The host helper takes a volume handle instead of a protocol pointer; index 2 is volume B,
  // after A and its nested volume.
  ASSERT_EQ(Fv_.ReadSection(Fv_.Volumes()[2], MakeGuid(8), EFI_SECTION_PE32, 0, &host), EFI_SUCCESS);
  EXPECT_EQ(std::string(host.begin(), host.end()), "application");
}

TEST_F(FirmwareVolumesTest, ReadSectionIntoACallersBuffer) {
  PublishImage();
  EFI_GUID name = MakeGuid(5);
  char buf[6] = {};
  VOID* buffer = buf;
  UINTN size = 6;
  UINT32 auth = 1;
  EXPECT_EQ(Protocol_->ReadSection(Protocol_, &name, EFI_SECTION_PE32, 0, &buffer, &size, &auth),
            EFI_WARN_BUFFER_TOO_SMALL);
  // Six of the 11 characters of "driver five" fit; size then reports the full 11, so a caller
  // knows what to allocate for a second try.
  EXPECT_EQ(std::string(buf, 6), "driver");
  EXPECT_EQ(size, 11u);
  EXPECT_EQ(Protocol_->ReadSection(Protocol_, &name, EFI_SECTION_PE32, 0, nullptr, &size, &auth),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(Protocol_->ReadSection(Protocol_, &name, EFI_SECTION_PE32, 0, &buffer, &size, nullptr),
            EFI_INVALID_PARAMETER);
}

TEST_F(FirmwareVolumesTest, GetNextFileWalksWithATypeFilter) {
  PublishImage();
  auto walk = [&](EFI_FV_FILETYPE filter) {
    std::vector<std::pair<EFI_GUID, EFI_FV_FILETYPE>> seen;
    uint64_t key[2] = {0, 0x1111};  // KeySize bytes are used, no more
    // Caps the walk, so a key that stops advancing fails the test instead of hanging it.
    for (int guard = 0; guard < 20; guard++) {
      // The filter must be set again for each call, because GetNextFile overwrites it with the
      // type it found. Otherwise a walk over all types would look only for the first file's type
      // from its second call on.
      EFI_FV_FILETYPE type = filter;
      EFI_GUID name;
      EFI_FV_FILE_ATTRIBUTES attributes = 0;
      UINTN size = 0;
      EFI_STATUS st = Protocol_->GetNextFile(Protocol_, key, &type, &name, &attributes, &size);
      if (st == EFI_NOT_FOUND) break;
      EXPECT_EQ(st, EFI_SUCCESS);
      EXPECT_GT(size, 0u);
      seen.push_back({name, type});
    }
    EXPECT_EQ(key[1], 0x1111u);
    return seen;
  };
  auto all = walk(EFI_FV_FILETYPE_ALL);
  // Driver 6 is not among the five: a nested volume's files are listed by its own protocol, not by
  // its parent's.
  ASSERT_EQ(all.size(), 5u);
  for (uint32_t i = 0; i < 5; i++) EXPECT_EQ(all[i].first, MakeGuid(i + 1));
  EXPECT_EQ(all[3].second, EFI_FV_FILETYPE_FIRMWARE_VOLUME_IMAGE);
  auto drivers = walk(EFI_FV_FILETYPE_DRIVER);
  // The first call matches index 0 and sets the key to 1. The second skips indexes 1 to 3, matches
  // index 4 and sets the key to 5, where the third finds no more files.
  ASSERT_EQ(drivers.size(), 2u);
  EXPECT_EQ(drivers[0].first, MakeGuid(1));
  EXPECT_EQ(drivers[1].first, MakeGuid(5));
  EXPECT_TRUE(walk(EFI_FV_FILETYPE_PEIM).empty());

  uint64_t key = 0;
  EFI_FV_FILETYPE type = 0;
  EFI_GUID name;
  EFI_FV_FILE_ATTRIBUTES attributes;
  UINTN size;
  EXPECT_EQ(Protocol_->GetNextFile(Protocol_, &key, &type, nullptr, &attributes, &size), EFI_INVALID_PARAMETER);
  // Arguments are checked before the key is touched, so a refused call does not lose the walk's
  // place.
  EXPECT_EQ(key, 0u);
  // With five files, index 1000 leaves the search loop without a single pass, and no file is
  // accessed.
  key = 1000;  // past the end
  EXPECT_EQ(Protocol_->GetNextFile(Protocol_, &key, &type, &name, &attributes, &size), EFI_NOT_FOUND);
}

TEST_F(FirmwareVolumesTest, VolumesAreReadOnly) {
  PublishImage();
  EFI_FV_ATTRIBUTES attributes = 0;
  ASSERT_EQ(Protocol_->GetVolumeAttributes(Protocol_, &attributes), EFI_SUCCESS);
  EXPECT_TRUE(attributes & EFI_FV2_READ_STATUS);
  // The write bits cannot appear: the volume attributes are masked to read, lock and alignment
  // bits, and only the write-disable capability is added.
  EXPECT_FALSE(attributes & EFI_FV2_WRITE_STATUS);
  EXPECT_FALSE(attributes & EFI_FV2_WRITE_ENABLE_CAP);
  EFI_FV_ATTRIBUTES wanted = attributes | EFI_FV2_WRITE_STATUS;
  EXPECT_EQ(Protocol_->SetVolumeAttributes(Protocol_, &wanted), EFI_UNSUPPORTED);
  EXPECT_EQ(Protocol_->GetVolumeAttributes(Protocol_, nullptr), EFI_INVALID_PARAMETER);
  // NULL file data is accepted as an argument because WriteFile refuses before looking at it.
  EXPECT_EQ(Protocol_->WriteFile(Protocol_, 0, EFI_FV_RELIABLE_WRITE, nullptr), EFI_WRITE_PROTECTED);
  UINTN size = 0;
  EXPECT_EQ(Protocol_->GetInfo(Protocol_, &gEfiFirmwareVolume2ProtocolGuid, &size, nullptr), EFI_UNSUPPORTED);
  EXPECT_EQ(Protocol_->SetInfo(Protocol_, &gEfiFirmwareVolume2ProtocolGuid, 0, nullptr), EFI_UNSUPPORTED);
}

TEST_F(FirmwareVolumesTest, EveryServiceTicksThePlatform) {
  PublishImage();
  EFI_GUID name = MakeGuid(1);
  EFI_FV_ATTRIBUTES attributes;
  UINTN size = 0;
  EFI_FV_FILETYPE type;
  EFI_FV_FILE_ATTRIBUTES fileAttributes;
  UINT32 auth;
  uint64_t key = 0;
  // The order matters: ReadFile stores the type that GetNextFile later reads as its filter. Some
  // of these calls return errors, but each service ticks before it checks its arguments, so time
  // must move for them too.
  std::vector<std::function<void()>> calls = {
      [&] { Protocol_->GetVolumeAttributes(Protocol_, &attributes); },
      [&] { Protocol_->SetVolumeAttributes(Protocol_, &attributes); },
      [&] { Protocol_->ReadFile(Protocol_, &name, nullptr, &size, &type, &fileAttributes, &auth); },
      [&] {
        VOID* b = nullptr;
        if (Protocol_->ReadSection(Protocol_, &name, EFI_SECTION_PE32, 0, &b, &size, &auth) == EFI_SUCCESS)
          Bs()->FreePool(b);
      },
      [&] { Protocol_->WriteFile(Protocol_, 0, EFI_FV_RELIABLE_WRITE, nullptr); },
      [&] { Protocol_->GetNextFile(Protocol_, &key, &type, &name, &fileAttributes, &size); },
      [&] { Protocol_->GetInfo(Protocol_, &name, &size, nullptr); },
      [&] { Protocol_->SetInfo(Protocol_, &name, 0, nullptr); },
  };
  for (size_t i = 0; i < calls.size(); i++) {
    SCOPED_TRACE(i);
    uint64_t before = Clock_.NowNs();
    calls[i]();
    EXPECT_GT(Clock_.NowNs(), before);
  }
}

TEST_F(FirmwareVolumesTest, RefusesImagesWithoutValidVolumes) {
  // A marker value that is no real handle, to show that a failed Publish does not write to it.
  EFI_HANDLE h = (EFI_HANDLE)0x1;
  EXPECT_EQ(Fv_.Publish(Bytes(8192, 0xFF), &h), EFI_NOT_FOUND);
  size_t second = 0;
  {
    std::vector<FdVolume> volumes;
    std::vector<std::string> problems;
    ASSERT_EQ(ParseFirmwareImage(MakeImage(), &volumes, &problems), EFI_SUCCESS);
    // Volume B's offset depends on the built size of A, so it is taken from a parse of the intact
    // image.
    second = volumes[1].Offset;
  }
  Bytes corrupted = MakeImage();
  // In a volume header the 16-bit checksum follows 16 + 16 + 8 + 4 + 4 + 2 = 50 bytes of other
  // fields. Flipping one bit there makes the header sum wrong but leaves the signature, so the
  // result is a corrupted volume and not a missing one.
  corrupted[50] ^= 1;  // both volumes' header checksums
  corrupted[second + 50] ^= 1;
  EXPECT_EQ(Fv_.Publish(corrupted, &h), EFI_VOLUME_CORRUPTED);
  EXPECT_EQ(h, (EFI_HANDLE)0x1);  // untouched
  EXPECT_TRUE(Fv_.Volumes().empty());
  EXPECT_EQ(Rec_.LinesOf("fv_problem").size(), 1u + 3u);  // the empty image, two volumes, the summary
  EXPECT_EQ(Fv_.Publish(MakeImage(), nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(FirmwareVolumesTest, KeepsGoodVolumesAndRecordsRejectedFiles) {
  Volume a;
  a.Name = kVolumeA;
  a.Files.push_back(MakeFile(1, EFI_FV_FILETYPE_DRIVER, Pe32("good")));
  File broken = MakeFile(2, EFI_FV_FILETYPE_DRIVER, Pe32("broken"));
  std::vector<size_t> offsets;
  a.Files.push_back(broken);
  Bytes fd = Build(a, &offsets);
  // Offset 30 is past the 24-byte file header and the 4-byte section header, inside the text
  // "broken". The header checksum still holds and only the data checksum fails.
  fd[offsets[1] + 30] ^= 0xFF;  // data checksum of file 2
  EFI_HANDLE h = nullptr;
  ASSERT_EQ(Fv_.Publish(fd, &h), EFI_SUCCESS);
  std::vector<FvDriverFile> drivers = Fv_.DriverFiles();
  // A bad file costs only itself: the volume is published and its other driver is still listed.
  ASSERT_EQ(drivers.size(), 1u);
  EXPECT_EQ(drivers[0].Name, MakeGuid(1));
  ASSERT_EQ(Fv_.Problems().size(), 1u);
  EXPECT_NE(Fv_.Problems()[0].find("data checksum"), std::string::npos) << Fv_.Problems()[0];
  EXPECT_EQ(Rec_.LinesOf("fv_problem").size(), 1u);
  // The same volume again: already published.
  EFI_HANDLE again = nullptr;
  EXPECT_EQ(Fv_.Publish(fd, &again), EFI_ALREADY_STARTED);
  EXPECT_EQ(again, nullptr);
  EXPECT_EQ(Fv_.Volumes().size(), 1u);
}

// Does without the fixture because the FirmwareVolumes object must be destroyed while the core
// lives on to be queried.
TEST(FirmwareVolumesLifetime, UninstallsWhatItPublished) {
  Clock clock(ClockMode::Virtual);
  Recorder rec;
  Core core(clock, rec);
  EFI_BOOT_SERVICES* bs = core.BootServices();
  {
    FirmwareVolumes fv(core);
    EFI_HANDLE h = nullptr;
    ASSERT_EQ(fv.Publish(MakeImage(), &h), EFI_SUCCESS);
    UINTN count = 0;
    EFI_HANDLE* handles = nullptr;
    ASSERT_EQ(bs->LocateHandleBuffer(ByProtocol, GuidPtr(gEfiFirmwareVolume2ProtocolGuid), nullptr, &count, &handles),
              EFI_SUCCESS);
    EXPECT_EQ(count, 3u);
    // LocateHandleBuffer allocates the handle list from pool, and the caller has to free it.
    bs->FreePool(handles);
  }
  UINTN count = 0;
  EFI_HANDLE* handles = nullptr;
  // The destructor ran at the end of the inner scope, so neither protocol may be left on any
  // handle. The device path check below also relies on the bare core publishing no device paths of
  // its own.
  EXPECT_EQ(bs->LocateHandleBuffer(ByProtocol, GuidPtr(gEfiFirmwareVolume2ProtocolGuid), nullptr, &count, &handles),
            EFI_NOT_FOUND);
  EXPECT_EQ(bs->LocateHandleBuffer(ByProtocol, GuidPtr(gEfiDevicePathProtocolGuid), nullptr, &count, &handles),
            EFI_NOT_FOUND);
}

}  // namespace
}  // namespace emu
