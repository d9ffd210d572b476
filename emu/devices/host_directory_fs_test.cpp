// Tests of the read-only file system over a host directory: open and read,
// information records, directory listings, positions, and the paths and
// modes it refuses (escapes above the volume, links, writes).
#include "emu/devices/host_directory_fs.h"

#include <cstring>
#include <vector>

#include "emu/core/recorder.h"
#include "emu/devices/devices_test_support.h"

namespace emu {
namespace {

using devices_test::DeviceTest;

// Runs a HostDirectoryFs over a small tree made in the test directory and drives it through the
// protocol's function pointers, as a loader would. The constructor writes the files, creates the
// volume on the vol folder and opens its root directory, so each test starts with one handle in
// use. secret.txt lies beside vol, not in it, which gives the escape tests a real file to miss.
// Open, Info and List wrap the raw calls: Open starts at the root unless given another handle, and
// Info and List return copied data. Handles belong to the file system object, which closes those a
// test leaves open.
class HostFsTest : public DeviceTest {
 protected:
  HostFsTest() {
    WriteFile("vol/EFI/BOOT/BOOTX64.EFI", "loader bytes");
    WriteFile("vol/EFI/velkos/notes.txt", std::string(5000, 'n'));
    WriteFile("secret.txt", "outside the volume");
    Fs = std::make_unique<HostDirectoryFs>(Dir + "/vol", 64ull << 20, u"EFI");
    EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* sfs = Fs->Protocol();
    // EXPECT rather than ASSERT, because a fatal assertion returns from its function and gtest
    // does not allow that in a constructor.
    EXPECT_EQ(sfs->OpenVolume(sfs, &Root), EFI_SUCCESS);
  }
  EFI_STATUS Open(const char16_t* name, EFI_FILE_PROTOCOL** out, EFI_FILE_PROTOCOL* from = nullptr,
                  UINT64 mode = EFI_FILE_MODE_READ) {
    from = from ? from : Root;
    return from->Open(from, out, const_cast<CHAR16*>(name), mode, 0);
  }
  // Asks twice: the call with size 0 must fail and put the needed size in size, which then sizes
  // the buffer for the real call.
  std::vector<uint8_t> Info(EFI_FILE_PROTOCOL* f, const EFI_GUID& type) {
    UINTN size = 0;
    EXPECT_EQ(f->GetInfo(f, GuidPtr(type), &size, nullptr), EFI_BUFFER_TOO_SMALL);
    std::vector<uint8_t> buf(size);
    EXPECT_EQ(f->GetInfo(f, GuidPtr(type), &size, buf.data()), EFI_SUCCESS);
    return buf;
  }
  // The name follows the fixed part of the record and is read up to its terminating zero, so info
  // must hold a complete record.
  static std::u16string InfoName(const std::vector<uint8_t>& info) {
    return std::u16string(reinterpret_cast<const char16_t*>(info.data() + SIZE_OF_EFI_FILE_INFO));
  }
  // The names a directory lists, in its order.
  static std::vector<std::u16string> List(EFI_FILE_PROTOCOL* dir) {
    std::vector<std::u16string> names;
    for (;;) {
      // Holds the fixed part and a short name. A record that does not fit makes Read fail, which
      // ends the listing just as size 0 does, so names used with List must stay short.
      uint8_t buf[512];
      UINTN size = sizeof buf;
      if (dir->Read(dir, &size, buf) != EFI_SUCCESS || size == 0) break;
      names.push_back(InfoName(std::vector<uint8_t>(buf, buf + size)));
    }
    return names;
  }

  std::unique_ptr<HostDirectoryFs> Fs;
  EFI_FILE_PROTOCOL* Root = nullptr;
};

TEST_F(HostFsTest, OpensAndReadsAFileIgnoringCase) {
  EFI_FILE_PROTOCOL* f = nullptr;
  ASSERT_EQ(Open(u"\\efi\\boot\\bootx64.efi", &f), EFI_SUCCESS);
  char buf[64] = {};
  // Reads 6 of the 12 bytes of "loader bytes", so that the next read has to go on from position 6.
  UINTN size = 6;
  ASSERT_EQ(f->Read(f, &size, buf), EFI_SUCCESS);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(std::string(buf, 6), "loader");
  UINT64 pos = 0;
  ASSERT_EQ(f->GetPosition(f, &pos), EFI_SUCCESS);
  EXPECT_EQ(pos, 6u);
  // Read replaces size with the count it delivered, so the full capacity is set again before each
  // call. Here 64 bytes are asked for and the remaining 6 come back.
  size = sizeof buf;
  ASSERT_EQ(f->Read(f, &size, buf), EFI_SUCCESS);
  EXPECT_EQ(std::string(buf, size), " bytes");
  size = sizeof buf;
  ASSERT_EQ(f->Read(f, &size, buf), EFI_SUCCESS);
  EXPECT_EQ(size, 0u) << "end of file";
  // Moving past the end is allowed in itself; the read that follows is what fails.
  ASSERT_EQ(f->SetPosition(f, 100), EFI_SUCCESS);
  size = sizeof buf;
  EXPECT_EQ(f->Read(f, &size, buf), EFI_DEVICE_ERROR) << "past the end";
  // All ones stands for the end of the file, so the position reads back as 12 and not as the value
  // passed in.
  ASSERT_EQ(f->SetPosition(f, ~0ull), EFI_SUCCESS);
  ASSERT_EQ(f->GetPosition(f, &pos), EFI_SUCCESS);
  EXPECT_EQ(pos, 12u);
  std::vector<uint8_t> info = Info(f, gEfiFileInfoGuid);
  EFI_FILE_INFO fi;
  // Copies just the fixed part into an aligned struct; the name behind it has variable length and
  // is read by InfoName.
  memcpy(&fi, info.data(), SIZE_OF_EFI_FILE_INFO);
  EXPECT_EQ(fi.Size, info.size());
  EXPECT_EQ(fi.FileSize, 12u);
  EXPECT_EQ(fi.Attribute & EFI_FILE_DIRECTORY, 0u);
  EXPECT_TRUE(fi.Attribute & EFI_FILE_READ_ONLY);
  EXPECT_GE(fi.ModificationTime.Year, 2020);
  EXPECT_EQ(InfoName(info), u"BOOTX64.EFI") << "the name as stored";
  EXPECT_EQ(f->Close(f), EFI_SUCCESS);
  EXPECT_EQ(Fs->OpenFiles(), 1u) << "only the root is left";
}

TEST_F(HostFsTest, RelativeOpensAndDotsStayInsideTheVolume) {
  EFI_FILE_PROTOCOL* efi = nullptr;
  ASSERT_EQ(Open(u"EFI", &efi), EFI_SUCCESS);
  EFI_FILE_PROTOCOL* f = nullptr;
  // Starting in EFI, the path enters velkos, returns to EFI, enters BOOT and stays there for the
  // single dot.
  ASSERT_EQ(Open(u"velkos\\..\\BOOT\\.\\BOOTX64.EFI", &f, efi), EFI_SUCCESS);
  f->Close(f);
  // Climbing from EFI to the root itself is allowed; one more step up would be refused.
  ASSERT_EQ(Open(u"..\\EFI\\BOOT", &f, efi), EFI_SUCCESS);
  f->Close(f);
  // In the third case the depth goes 1, 0 and then below the root, so it is refused although
  // secret.txt exists there. A slash is a bad character, not a separator, and a path that
  // continues through a file is not found.
  struct Case {
    const char16_t* Name;
    EFI_STATUS Want;
  } cases[] = {
      {u"..\\secret.txt", EFI_INVALID_PARAMETER},
      {u"\\..\\secret.txt", EFI_INVALID_PARAMETER},
      {u"\\EFI\\..\\..\\secret.txt", EFI_INVALID_PARAMETER},
      {u"\\EFI/../../secret.txt", EFI_INVALID_PARAMETER},
      {u"\\EFI\\BOOT\\BOOTX64.EFI\\x", EFI_NOT_FOUND},
      {u"\\nothing.efi", EFI_NOT_FOUND},
      {u"\\a:b", EFI_INVALID_PARAMETER},
      {u"\\tab\there", EFI_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    // A non-null marker shows up any write to the output, even a write of null.
    EFI_FILE_PROTOCOL* out = reinterpret_cast<EFI_FILE_PROTOCOL*>(0x1);
    EXPECT_EQ(Open(c.Name, &out), c.Want) << Utf16ToUtf8(c.Name);
    EXPECT_EQ(out, reinterpret_cast<EFI_FILE_PROTOCOL*>(0x1)) << "no handle on failure";
  }
  // With the backslash this makes 1030 characters against a limit of 1024; its one component is
  // also longer than kMaxNameBytes.
  std::u16string longName = u"\\" + std::u16string(HostDirectoryFs::kMaxPathChars + 5, u'a');
  EXPECT_EQ(Open(longName.c_str(), &f), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Open(nullptr, &f), EFI_INVALID_PARAMETER);
}

TEST_F(HostFsTest, LinksAreNeitherFollowedNorListed) {
  // Both links lead to things that exist, so a volume that followed them would open secret.txt and
  // fail the test.
  std::filesystem::create_symlink(Dir + "/secret.txt", Dir + "/vol/link.txt");
  std::filesystem::create_directory_symlink(Dir, Dir + "/vol/up");
  EFI_FILE_PROTOCOL* f = nullptr;
  EXPECT_EQ(Open(u"\\link.txt", &f), EFI_NOT_FOUND);
  EXPECT_EQ(Open(u"\\up\\secret.txt", &f), EFI_NOT_FOUND);
  EXPECT_EQ(List(Root), (std::vector<std::u16string>{u"EFI"}));
}

TEST_F(HostFsTest, TheBoardMayNameTheVolumeThroughALink) {
  // The ban on links applies below the volume; the root path given by the host side may itself be
  // a link.
  std::filesystem::create_directory_symlink(Dir + "/vol", Dir + "/volume-link");
  WriteFile("vol/a:b.txt", "a name no volume can hold");
  HostDirectoryFs linked(Dir + "/volume-link", 1 << 20, u"L");
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* sfs = linked.Protocol();
  EFI_FILE_PROTOCOL* root = nullptr;
  ASSERT_EQ(sfs->OpenVolume(sfs, &root), EFI_SUCCESS);
  std::vector<uint8_t> info = Info(root, gEfiFileInfoGuid);
  EFI_FILE_INFO fi;
  memcpy(&fi, info.data(), SIZE_OF_EFI_FILE_INFO);
  // The record must describe the folder behind the link, not the link.
  EXPECT_TRUE(fi.Attribute & EFI_FILE_DIRECTORY);
  EFI_FILE_PROTOCOL* f = nullptr;
  ASSERT_EQ(Open(u"\\EFI\\BOOT\\BOOTX64.EFI", &f, root), EFI_SUCCESS);
  f->Close(f);
  EXPECT_EQ(List(root), (std::vector<std::u16string>{u"EFI"})) << "a name with a colon is not shown";
}

TEST_F(HostFsTest, DirectoryListingInOrderWithBufferSizes) {
  EFI_FILE_PROTOCOL* dir = nullptr;
  ASSERT_EQ(Open(u"\\EFI", &dir), EFI_SUCCESS);
  std::vector<std::u16string> names;
  // The second pass gives the same names only if SetPosition(0) has restarted the listing.
  for (int pass = 0; pass < 2; ++pass) {
    names.clear();
    for (;;) {
      // Four bytes are too few for a record, so the first read only reports the size. It must not
      // move to the next entry, or the second read would skip one. At the end even this buffer
      // gets EFI_SUCCESS with size 0.
      UINTN size = 4;
      uint8_t small[4];
      EFI_STATUS s = dir->Read(dir, &size, small);
      if (s == EFI_SUCCESS) {
        EXPECT_EQ(size, 0u);
        break;
      }
      ASSERT_EQ(s, EFI_BUFFER_TOO_SMALL);
      ASSERT_GT(size, SIZE_OF_EFI_FILE_INFO);
      std::vector<uint8_t> buf(size);
      ASSERT_EQ(dir->Read(dir, &size, buf.data()), EFI_SUCCESS);
      EFI_FILE_INFO fi;
      memcpy(&fi, buf.data(), SIZE_OF_EFI_FILE_INFO);
      EXPECT_TRUE(fi.Attribute & EFI_FILE_DIRECTORY);
      names.push_back(InfoName(buf));
    }
    // Hosts promise no order for directory entries, so the file system has to supply this one
    // itself.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"BOOT", u"velkos"}));
    ASSERT_EQ(dir->SetPosition(dir, 0), EFI_SUCCESS) << "restarts the listing";
  }
  EXPECT_EQ(dir->SetPosition(dir, 5), EFI_UNSUPPORTED);
  UINT64 pos;
  EXPECT_EQ(dir->GetPosition(dir, &pos), EFI_UNSUPPORTED);
  std::vector<uint8_t> info = Info(Root, gEfiFileInfoGuid);
  EXPECT_EQ(InfoName(info), u"");
}

TEST_F(HostFsTest, VolumeInformationAndRefusedWrites) {
  std::vector<uint8_t> fsInfo = Info(Root, gEfiFileSystemInfoGuid);
  EFI_FILE_SYSTEM_INFO si;
  memcpy(&si, fsInfo.data(), SIZE_OF_EFI_FILE_SYSTEM_INFO);
  EXPECT_TRUE(si.ReadOnly);
  EXPECT_EQ(si.VolumeSize, 64ull << 20);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(fsInfo.data() + SIZE_OF_EFI_FILE_SYSTEM_INFO)), u"EFI");
  std::vector<uint8_t> label = Info(Root, gEfiFileSystemVolumeLabelInfoIdGuid);
  // The label record has no fixed part: three letters and the terminating zero, two bytes each,
  // make 8.
  EXPECT_EQ(label.size(), 8u);
  UINTN size = 0;
  // An unknown type must be refused as such even with size 0, where a known type would report the
  // size it needs.
  EFI_GUID other = {1, 2, 3, {4}};
  EXPECT_EQ(Root->GetInfo(Root, &other, &size, nullptr), EFI_UNSUPPORTED);

  EFI_FILE_PROTOCOL* f = nullptr;
  // Read, write and create together form a valid mode, so the refusal is about writing. Write
  // without read, tried below, is no valid mode and gets EFI_INVALID_PARAMETER.
  EXPECT_EQ(Open(u"\\new.txt", &f, nullptr, EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE),
            EFI_WRITE_PROTECTED);
  EXPECT_FALSE(std::filesystem::exists(Dir + "/vol/new.txt"));
  EXPECT_EQ(Open(u"\\EFI", &f, nullptr, EFI_FILE_MODE_WRITE), EFI_INVALID_PARAMETER);
  ASSERT_EQ(Open(u"\\EFI\\velkos\\notes.txt", &f), EFI_SUCCESS);
  char data[4] = {'x', 'y', 'z', 'w'};
  size = sizeof data;
  EXPECT_EQ(f->Write(f, &size, data), EFI_WRITE_PROTECTED);
  EXPECT_EQ(f->SetInfo(f, GuidPtr(gEfiFileInfoGuid), 0, nullptr), EFI_WRITE_PROTECTED);
  EXPECT_EQ(f->Flush(f), EFI_ACCESS_DENIED);
  // Delete closes the handle even though the file stays, so f must not be used after this.
  EXPECT_EQ(f->Delete(f), EFI_WARN_DELETE_FAILURE);
  EXPECT_TRUE(std::filesystem::exists(Dir + "/vol/EFI/velkos/notes.txt"));
  EXPECT_EQ(Fs->OpenFiles(), 1u) << "Delete closed the handle; only the root is open";
}

TEST_F(HostFsTest, OpenHandlesAreBoundedAndAMissingDirectoryIsNoMedia) {
  std::vector<EFI_FILE_PROTOCOL*> open;
  EFI_FILE_PROTOCOL* f = nullptr;
  while (Open(u"\\EFI", &f) == EFI_SUCCESS) open.push_back(f);
  // The root handle from the constructor counts towards the limit: 256 less 1 leaves 255.
  EXPECT_EQ(open.size(), HostDirectoryFs::kMaxOpenFiles - 1);
  EXPECT_EQ(Open(u"\\EFI", &f), EFI_OUT_OF_RESOURCES);
  for (EFI_FILE_PROTOCOL* o : open) o->Close(o);
  // Constructing over an absent directory succeeds; the absence shows when the volume is opened.
  HostDirectoryFs missing(Dir + "/absent", 1 << 20, u"X");
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* sfs = missing.Protocol();
  EXPECT_EQ(sfs->OpenVolume(sfs, &f), EFI_NO_MEDIA);
}

}  // namespace
}  // namespace emu
