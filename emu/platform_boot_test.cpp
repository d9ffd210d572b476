// The platform's boot phase and boot devices on the reference board: the
// board's seeded boot options name the devices the platform installs, a
// whole-drive option leads to the NVMe drive's removable-media loader, the
// boot phase connects the controllers, shows the board's POST lines through
// the POST manager's message slot and calls its first slot, and the extra
// seed and the seedless start shape the first NVRAM.
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "emu/board/cpu_model.h"
#include "emu/board_post_messages.h"
#include "emu/core/bds_protocols.h"
#include "emu/core/recorder.h"
#include "emu/core/device_path_text.h"
#include "emu/core/device_path_util.h"
#include "emu/core/image_manager.h"
#include "emu/devices/boot_devices.h"
#include "emu/devices/drive_paths.h"
#include "emu/platform.h"
#include "emu/platform_test_support.h"
#include "emu/runtime/variable_seed.h"
#include "gtest/gtest.h"
#include "uefi/protocol/driver_binding.h"
#include "uefi/protocol/simple_file_system.h"

namespace emu {
namespace {

using platform_test::Scratch;

// The reference board with its drive images in the scratch directory; one
// boot, a short idle end.
PlatformConfig TestConfig(const std::string& dir) {
  // One boot at most, so Run() returns the end of that very boot, and ten milliseconds of idling
  // in place of the default 3000 keep a test that reaches the idle wait short.
  PlatformConfig cfg = platform_test::TestConfig(dir);
  cfg.StateDir = dir;
  cfg.MaxBoots = 1;
  cfg.IdleEndMs = 10;
  return cfg;
}

// The pieces of a Boot#### variable as ParseLoadOption splits them. Path keeps its end node, and
// Optional holds whatever bytes follow the path, possibly none.
struct LoadOption {
  UINT32 Attributes = 0;
  std::u16string Description;
  std::vector<uint8_t> Path;
  std::vector<uint8_t> Optional;
};

// Walks the packed layout: four bytes of attributes, two of path length, a zero-terminated UTF-16
// description, the device path, then optional data up to the end. Returns false when a part runs
// past the data; out may then be partly filled, and since the description is appended to, callers
// pass a fresh LoadOption.
bool ParseLoadOption(const std::vector<uint8_t>& data, LoadOption* out) {
  // Eight bytes are the least an option can have: 4 for attributes, 2 for the path length and 2
  // for the terminator of an empty description.
  if (data.size() < 8) return false;
  UINT16 pathLength;
  // Copied with memcpy because the fields are packed in a byte vector and need not be aligned for
  // their types.
  memcpy(&out->Attributes, data.data(), 4);
  memcpy(&pathLength, data.data() + 4, 2);
  size_t at = 6;
  for (;; at += 2) {
    if (at + 2 > data.size()) return false;
    char16_t c;
    memcpy(&c, data.data() + at, 2);
    if (!c) break;
    out->Description += c;
  }
  at += 2;
  // The loop left at no greater than data.size(), so this unsigned subtraction cannot wrap.
  if (data.size() - at < pathLength) return false;
  out->Path.assign(data.begin() + at, data.begin() + at + pathLength);
  out->Optional.assign(data.begin() + at + pathLength, data.end());
  // The path must fill its declared length exactly: an end node that comes early, or none within
  // pathLength bytes, makes the option invalid.
  return DevicePathSize(reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(out->Path.data()), pathLength) ==
         pathLength;
}

std::string Text(const std::vector<uint8_t>& path) {
  return DevicePathToText(reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(path.data()), path.size());
}

// Reads a global variable into a 4096-byte buffer and trims it to the size the service reports.
// Any failure, a larger variable included, gives an empty vector, so callers that must tell a
// missing variable from an empty one look at status.
std::vector<uint8_t> Variable(EFI_RUNTIME_SERVICES* rt, const char16_t* name, EFI_STATUS* status) {
  std::vector<uint8_t> data(4096);
  UINTN size = data.size();
  *status = rt->GetVariable(const_cast<CHAR16*>(name), GuidPtr(gEfiGlobalVariableGuid), nullptr, &size, data.data());
  data.resize(*status == EFI_SUCCESS ? size : 0);
  return data;
}

TEST(BoardSeed, BootOptionsNameTheBoardsDevices) {
  std::ifstream f(VELK_SOURCE_DIR "/boards/reference/nvram_seed.txt");
  std::stringstream ss;
  ss << f.rdbuf();
  std::vector<SeedVariable> vars;
  std::vector<std::string> errors;
  ASSERT_TRUE(ParseVariableSeed(ss.str(), &vars, &errors)) << errors[0];
  GptPartition esp;
  esp.Number = 1;
  esp.UniqueGuid = DefaultEspGuid(DriveKind::Nvme);
  esp.FirstLba = kEspFirstLba;
  // LastLba is inclusive: the partition covers 0xFF000 blocks from kEspFirstLba, hence the minus
  // one. The HD() text below shows the start and this block count, not the last block.
  esp.LastLba = 0xFF000 + kEspFirstLba - 1;  // the 512 MiB drive of the board
  std::string nvmeEsp = Text(PartitionDevicePath(DriveKind::Nvme, esp));
  struct Expect {
    const char16_t* Name;
    UINT32 Attributes;
    const char16_t* Description;
    std::string Path;
    std::string Optional;
  } expects[] = {
      {u"Boot0000", 1, u"Velk OS",
       "HD(1,GPT,5E1A7C21-3B94-4C6E-9D02-61A40E8B1101,0x800,0xFF000)/\\EFI\\velkos\\velkosx64.efi",
       "root=velk0p2 quiet"},
      {u"Boot0001", 1, u"Velk NVMe SSD", Text(DriveDevicePath(DriveKind::Nvme)), ""},
      {u"Boot0002", 1, u"Velk SATA SSD", Text(DriveDevicePath(DriveKind::Sata)), ""},
      {u"Boot0003", 1, u"USB Stick", "UsbClass(0xFFFF,0x7E1C,0xFF,0x0,0x0)", ""},
      {u"Boot0004", 1, u"UEFI Shell",
       "Fv(8C8CE578-8A3D-4F1C-9935-896185C32DD3)/FvFile(" + GuidToString(gVelkShellFileGuid) + ")", ""},
      {u"Boot0005", 0, u"Network Boot", "PciRoot(0x0)/Pci(0x1C,0x0)/MAC(525400123456,0x1)", ""},
  };
  // Both sides are cut down to the HD() node: the left drops the controller nodes before it, the
  // right drops the file path from the slash on. A changed partition layout or GUID would make
  // Boot0000 point nowhere, and this comparison shows it.
  EXPECT_EQ(nvmeEsp.substr(nvmeEsp.find("HD(")), expects[0].Path.substr(0, expects[0].Path.find("/\\")))
      << "the short form names the partition the board makes";
  for (const Expect& e : expects) {
    const SeedVariable* v = nullptr;
    for (const SeedVariable& s : vars)
      if (s.Name == e.Name) v = &s;
    ASSERT_TRUE(v) << Utf16ToUtf8(e.Name);
    // These are the attributes of the variable itself; the option's own attributes sit in its
    // first four data bytes and are checked after parsing.
    EXPECT_EQ(v->Attributes, EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS);
    LoadOption o;
    ASSERT_TRUE(ParseLoadOption(v->Data, &o)) << Utf16ToUtf8(e.Name);
    // Bit 0 marks an option as active, so the network entry with 0 is listed in BootOrder but is
    // not one a boot manager tries by itself.
    EXPECT_EQ(o.Attributes, e.Attributes) << Utf16ToUtf8(e.Name);
    EXPECT_EQ(o.Description, e.Description);
    EXPECT_EQ(Text(o.Path), e.Path);
    EXPECT_EQ(LoadOptionsText(o.Optional.data(), (UINT32)o.Optional.size()), e.Optional);
  }
  const SeedVariable* order = nullptr;
  for (const SeedVariable& s : vars)
    if (s.Name == u"BootOrder") order = &s;
  ASSERT_TRUE(order);
  // BootOrder is an array of little-endian 16-bit option numbers, so the pairs read 0, 1, 2, 3, 4,
  // 5.
  EXPECT_EQ(order->Data, (std::vector<uint8_t>{0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0}));
}

// The removable-media default of a boot manager for Boot0001: the file
// system the whole path leads to, and \EFI\BOOT\BOOTX64.EFI on it. Its own
// function, so that the boot's end (which skips the frames that start the
// loader) leaves nothing of it behind.
EFI_HANDLE LoadWholeDriveLoader(BootContext& ctx, EFI_STATUS* load) {
  EFI_BOOT_SERVICES* bs = ctx.TheCore->BootServices();
  EFI_STATUS status;
  LoadOption option;
  // The status can be ignored: a variable that could not be read comes back empty and fails the
  // parser's size check. The caller's load status then keeps its starting value.
  if (!ParseLoadOption(Variable(ctx.TheCore->RuntimeServices(), u"Boot0001", &status), &option)) return nullptr;
  // LocateDevicePath moves this pointer past the part of the path it matched. It points into
  // option.Path, which therefore has to stay unchanged until the checks on rest are done.
  EFI_DEVICE_PATH_PROTOCOL* rest = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(option.Path.data());
  EFI_HANDLE fs = nullptr;
  EXPECT_EQ(bs->LocateDevicePath(GuidPtr(gEfiSimpleFileSystemProtocolGuid), &rest, &fs), EFI_SUCCESS);
  // Nothing but the end node is left, so the file system sits on the drive's whole path and not on
  // some parent of it.
  EXPECT_TRUE(rest && IsDevicePathEnd(rest));
  EXPECT_EQ(fs, ctx.Devices->Find(DriveKind::Nvme)->DiskHandle);
  std::vector<uint8_t> file = option.Path;
  // Takes off the four-byte end node so that the file node can follow the drive's nodes;
  // AppendDevicePathEnd closes the path again.
  file.resize(file.size() - 4);
  std::u16string name = u"\\EFI\\BOOT\\BOOTX64.EFI";
  // A four-byte node header plus the name with its terminator: 21 characters give 4 + 22 * 2 = 48,
  // stored low byte first as 0x30, 0x00.
  size_t length = 4 + (name.size() + 1) * 2;
  file.insert(file.end(), {MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP, (uint8_t)length, (uint8_t)(length >> 8)});
  const uint8_t* chars = reinterpret_cast<const uint8_t*>(name.c_str());
  file.insert(file.end(), chars, chars + (name.size() + 1) * 2);
  AppendDevicePathEnd(&file);
  EFI_HANDLE image = nullptr;
  *load = bs->LoadImage(TRUE, ctx.TheCore->PlatformImageHandle(),
                        reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(file.data()), nullptr, 0, &image);
  // LoadImage can hand out a handle along with an error status, so only full success yields an
  // image to start.
  return *load == EFI_SUCCESS ? image : nullptr;
}

TEST(PlatformBoot, WholeDriveOptionLoadsTheNvmeRemovableMediaLoader) {
  std::string dir = Scratch("whole");
  Platform platform(TestConfig(dir));
  EFI_STATUS load = EFI_NOT_STARTED;
  // load belongs to the test's frame and is written before StartImage, so it survives even though
  // the boot's end never returns through this lambda.
  platform.BootPhase = [&load](BootContext& ctx) {
    EFI_HANDLE image = LoadWholeDriveLoader(ctx, &load);
    if (image) ctx.TheCore->BootServices()->StartImage(image, nullptr, nullptr);
  };
  BootEnd end = platform.Run();
  EXPECT_EQ(load, EFI_SUCCESS);
  EXPECT_EQ(end.Reason, BootEndReason::OsBoot);
  std::vector<std::string> started = platform.GetRecorder().LinesOf("os_loader_started");
  ASSERT_EQ(started.size(), 1u);
  // The recorder's lines hold escaped text, so each backslash of the path appears doubled there
  // and fourfold in this literal.
  EXPECT_NE(started[0].find("NVMe(0x1,01-00-C3-A5-01-00-1C-7E)/\\\\EFI\\\\BOOT\\\\BOOTX64.EFI"), std::string::npos)
      << started[0];
  EXPECT_NE(platform.GetRecorder().LinesOf("run_end")[0].find("\"reason\":\"os_boot\""), std::string::npos);
  for (const char* image : {"nvme.img", "sata.img", "usb.img"})
    EXPECT_EQ(access((dir + "/" + image).c_str(), F_OK), 0) << image << " in the state directory";
}

// A POST manager standing in for the driver's, installed before the drivers
// run so that the boot phase finds it first; and a driver binding that
// counts the controllers it is asked about.
unsigned gRunCalls = 0;
// The fakes are plain function pointers with no context argument, so what they see goes into
// globals, which the test resets before its run.
unsigned gSupportedCalls = 0;
std::vector<std::string> gPostMessages;  // what slot 1 was given, before and at the run
size_t gMessagesAtRun = 0;
EFI_STATUS EFIAPI FakeRunPostAndBoot() {
  ++gRunCalls;
  // Notes how many messages had arrived by now, which lets the test tell lines shown before the
  // run from later ones.
  gMessagesAtRun = gPostMessages.size();
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI FakeShowPostMessage(CHAR16* Message) {
  // Stores a converted copy, since the caller's buffer need not outlive the call.
  gPostMessages.push_back(Utf16ToUtf8(Message));
  return EFI_SUCCESS;
}
// Refusing each controller makes ConnectController move on without calling Start, so the count
// rises while no device is taken over.
EFI_STATUS EFIAPI CountSupported(EFI_DRIVER_BINDING_PROTOCOL*, EFI_HANDLE, EFI_DEVICE_PATH_PROTOCOL*) {
  ++gSupportedCalls;
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI NoStart(EFI_DRIVER_BINDING_PROTOCOL*, EFI_HANDLE, EFI_DEVICE_PATH_PROTOCOL*) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI NoStop(EFI_DRIVER_BINDING_PROTOCOL*, EFI_HANDLE, UINTN, EFI_HANDLE*) { return EFI_UNSUPPORTED; }

TEST(PlatformBoot, BootPhaseConnectsControllersShowsTheBoardsLinesAndCallsTheFirstSlot) {
  std::string dir = Scratch("bds");
  Platform platform(TestConfig(dir));
  // The typed calls come first, so a pointer to the whole structure also serves as a pointer to
  // them; the slots behind are null.
  struct {
    PostManagerCalls Calls;
    VOID* Rest[16];
  } slots = {{FakeRunPostAndBoot, FakeShowPostMessage}, {}};
  EFI_DRIVER_BINDING_PROTOCOL binding{CountSupported, NoStart, NoStop, 0x10, nullptr, nullptr};
  gRunCalls = gSupportedCalls = 0;
  gPostMessages.clear();
  // Installing here, before the firmware volumes' drivers are dispatched, puts the fake first. The
  // protocol database keeps pointers to slots and binding, so both must live until Run() is over.
  platform.AfterModules = [&](BootContext& ctx) {
    EFI_BOOT_SERVICES* bs = ctx.TheCore->BootServices();
    EFI_HANDLE h = nullptr;
    ASSERT_EQ(bs->InstallProtocolInterface(&h, GuidPtr(gPostManagerProtocolGuid), EFI_NATIVE_INTERFACE, &slots),
              EFI_SUCCESS);
    binding.ImageHandle = ctx.TheCore->PlatformImageHandle();
    EFI_HANDLE bindingHandle = nullptr;
    ASSERT_EQ(bs->InstallProtocolInterface(&bindingHandle, GuidPtr(gEfiDriverBindingProtocolGuid),
                                           EFI_NATIVE_INTERFACE, &binding),
              EFI_SUCCESS);
    // The handle exists only once the install has made it. Setting it afterwards still works
    // because the database refers to this same structure, and the boot phase connects controllers
    // later.
    binding.DriverBindingHandle = bindingHandle;
  };
  BootEnd end = platform.Run();
  EXPECT_EQ(gRunCalls, 1u);
  EXPECT_GT(gSupportedCalls, 3u) << "the drives' controllers were offered to the drivers";
  // The board's lines, from its SMBIOS tables, processor and HOB list,
  // all shown before the run and recorded one by one.
  std::vector<std::string> expected = {"Velk Reference Board, firmware 1.0 (01/01/2026)",
                                       std::string("Processor: ") + CpuModel::kBrandString + ", 16 threads at 3600 MHz",
                                       "Memory: 256 MB", "", kBoardSetupHint};
  // The blank line differs between the two views: the message slot receives a newline, while the
  // record holds an empty text.
  EXPECT_EQ(gPostMessages, (std::vector<std::string>{expected[0], expected[1], expected[2], "\n", expected[4]}));
  EXPECT_EQ(gMessagesAtRun, expected.size());
  std::vector<std::string> recorded = platform.GetRecorder().LinesOf("post_message");
  ASSERT_EQ(recorded.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_NE(recorded[i].find("\"text\":" + RecordField::Quote(expected[i])), std::string::npos) << recorded[i];
  Recorder& rec = platform.GetRecorder();
  ASSERT_EQ(rec.LinesOf("bds_call").size(), 1u);
  EXPECT_NE(rec.LinesOf("bds_call")[0].find("\"found\":true"), std::string::npos);
  ASSERT_EQ(rec.LinesOf("bds_return").size(), 1u);
  // The status is recorded as a decimal number: error codes have the top bit set, so on a 64-bit
  // build EFI_UNSUPPORTED reads 9223372036854775811.
  EXPECT_NE(rec.LinesOf("bds_return")[0].find("\"status\":" + std::to_string(EFI_UNSUPPORTED)), std::string::npos);
  EXPECT_EQ(end.Reason, BootEndReason::Returned) << "an unsupported boot leaves the idle end as it was";
}

TEST(PlatformBoot, ExtraSeedAfterTheBoardsAndASeedlessStart) {
  std::string dir = Scratch("extra");
  std::string seed = dir + "/extra.txt";
  // The temporary stream closes at the end of the statement, so the seed is complete on disk
  // before a platform reads it.
  std::ofstream(seed) << "Timeout global delete  # the board's\n"
                         "BootOrder global NV|BS|RT u16:4\n";
  struct Seen {
    EFI_STATUS Timeout, Boot0000, Lang;
    std::vector<uint8_t> Order;
  } seen[2];
  for (int run = 0; run < 2; ++run) {
    // Seeds apply only when the NVRAM is created, so each run starts in a directory of its own and
    // run 1 finds nothing that run 0 left behind.
    PlatformConfig cfg = TestConfig(dir + "/run" + std::to_string(run));
    std::string cmd = "mkdir -p '" + cfg.StateDir + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
    if (run == 0) cfg.ExtraSeedPath = seed;
    else cfg.NoBoardSeed = true;
    Platform platform(cfg);
    // Replaces the default boot phase, so the variables are read as the seeding left them and the
    // boot ends without connecting controllers or waiting.
    platform.BootPhase = [&](BootContext& ctx) {
      EFI_RUNTIME_SERVICES* rt = ctx.TheCore->RuntimeServices();
      Variable(rt, u"Timeout", &seen[run].Timeout);
      Variable(rt, u"Boot0000", &seen[run].Boot0000);
      Variable(rt, u"PlatformLang", &seen[run].Lang);
      EFI_STATUS status;
      seen[run].Order = Variable(rt, u"BootOrder", &status);
    };
    platform.Run();
  }
  EXPECT_EQ(seen[0].Timeout, EFI_NOT_FOUND) << "deleted by the extra seed";
  EXPECT_EQ(seen[0].Boot0000, EFI_SUCCESS);
  // The board's six entries are replaced, not extended: u16:4 becomes the two bytes 4, 0.
  EXPECT_EQ(seen[0].Order, (std::vector<uint8_t>{4, 0})) << "the extra seed wins";
  EXPECT_EQ(seen[1].Boot0000, EFI_NOT_FOUND);
  EXPECT_EQ(seen[1].Lang, EFI_NOT_FOUND);
  // Variable() returns no data for a missing variable, so an empty order here means that no
  // BootOrder was created.
  EXPECT_TRUE(seen[1].Order.empty());
}

}  // namespace
}  // namespace emu
