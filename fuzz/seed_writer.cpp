// Writes the seed corpora of the fuzz targets, at build time, into
// OUT/<target>/: the board's compiled forms packages and the forms packages
// of Debian's firmware image (found in its drivers' data), the expressions
// of their conditions, the setup databases, and the record stores, load
// options, images, volumes and NVRAM images the unit tests' builders make.
// Nothing it writes is committed.
//
//   velk-fuzz-seeds OUT FORMS_DIR DATABASE PAGES_DATABASE
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "emu/forms/package_blob_scan.h"
#include "emu/fv/image/fv_test_fixture.h"
#include "emu/runtime/nvram_image.h"
#include "emu/testing/driver_test_platform.h"
#include "engine/forms/testing/nvar_store_test_support.h"
#include "fuzz/fuzz_support.h"
#include "gui/runtime/image/testing/image_test_support.h"
#include "uefi/hii/hii_package.h"
#include "uefi/hii/ifr.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Turns files from disk and data from the unit tests' builders into starting inputs for the fuzz
// targets. Main sets the output folder first, then runs the seed functions in turn; they pass
// their bytes to Write, which makes the target's subfolder and counts in gWritten. Forms packages
// take the longest path: cut out of package lists or driver images, they are saved whole, then
// scanned for condition opcodes that become expression seeds.
std::string gOut;
size_t gWritten = 0;

// Empty bytes leave no file, so an input that could not be read gives no seed; a repeated name
// overwrites the earlier file.
void Write(const std::string& target, const std::string& name, const Bytes& bytes) {
  if (bytes.empty()) return;
  std::string dir = gOut + "/" + target;
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  gWritten++;
}

// The forms packages (header included) of a package list.
std::vector<Bytes> FormsPackagesOfList(const Bytes& list) {
  std::vector<Bytes> out;
  // The walk starts past the list header, a 16-byte GUID and a 4-byte length.
  for (size_t at = 20; at + 4 <= list.size();) {
    uint32_t header = list[at] | list[at + 1] << 8 | list[at + 2] << 16 | uint32_t(list[at + 3]) << 24;
    // The low 24 bits are the package's length, header included, and the top byte its type: 10 00
    // 00 02 is a 16-byte forms package. A length of zero would stall the walk and one past the end
    // would read outside the list, so both stop it.
    uint32_t length = header & 0xFFFFFF;
    if (length < 4 || at + length > list.size()) break;
    if ((header >> 24) == EFI_HII_PACKAGE_FORMS) out.emplace_back(list.begin() + at, list.begin() + at + length);
    at += length;
  }
  return out;
}

// The forms packages of every driver of Debian's x86-64 firmware image.
std::vector<Bytes> FirmwareImageForms() {
  std::vector<Bytes> out;
  for (const char* path : {"/usr/share/ovmf/OVMF.fd", "/usr/share/OVMF/OVMF_CODE_4M.fd", "/usr/share/OVMF/OVMF_CODE.fd"}) {
    Bytes image = fuzz::ReadFile(path);
    if (image.empty()) continue;
    emu::DriverTestPlatform& platform = fuzz::Platform();
    EFI_HANDLE first = nullptr;
    if (platform.volumes().Publish(image, &first) != EFI_SUCCESS) continue;
    for (EFI_HANDLE fv : platform.volumes().Volumes()) {
      for (const emu::FvFileInfo& file : platform.volumes().Files(fv)) {
        Bytes pe;
        if (platform.volumes().ReadSection(fv, file.Name, EFI_SECTION_PE32, 0, &pe) != EFI_SUCCESS) continue;
        for (const auto& blob : emu::forms::FindPackageBlobs(pe.data(), pe.size()))
          if (blob.Type == EFI_HII_PACKAGE_FORMS) out.push_back(blob.Packages);
      }
    }
    // The first path that can be read and published ends the search, even if it gave no forms.
    break;
  }
  return out;
}

// The bytes of every condition of a forms package from its opcode to the
// end of its scope (at most 256), as the evaluator meets them.
std::vector<Bytes> ConditionExpressions(const Bytes& package) {
  std::vector<Bytes> out;
  for (size_t at = 4; at + 2 <= package.size() && out.size() < 40;) {
    // Bit 7 of an opcode's second byte marks a scope and is masked off: 0x82 is a length of 2 with
    // a scope opened.
    size_t length = package[at + 1] & 0x7F;
    if (length < 2 || at + length > package.size()) break;
    uint8_t op = package[at];
    if (op == EFI_IFR_SUPPRESS_IF_OP || op == EFI_IFR_GRAY_OUT_IF_OP || op == EFI_IFR_INCONSISTENT_IF_OP ||
        op == EFI_IFR_NO_SUBMIT_IF_OP || op == EFI_IFR_DISABLE_IF_OP || op == EFI_IFR_WARNING_IF_OP) {
      // In a 300-byte package an opcode at offset 100 gives the remaining 200 bytes, one at offset
      // 20 gives 256.
      size_t end = std::min(package.size(), at + 256);
      out.emplace_back(package.begin() + at, package.begin() + end);
    }
    at += length;
  }
  return out;
}

void FormsSeeds(const std::string& formsDir) {
  std::vector<Bytes> packages;
  for (const char* name : {"reference_setup_forms.hii", "reference_storage_security_forms.hii",
                           "reference_network_device_forms.hii"})
    for (Bytes& p : FormsPackagesOfList(fuzz::ReadFile(formsDir + "/" + name))) packages.push_back(std::move(p));
  // Marks where the board's packages end, since the index runs on through both groups: after three
  // board packages comes firmware-image-3.
  size_t board = packages.size();
  for (Bytes& p : FirmwareImageForms()) packages.push_back(std::move(p));
  for (size_t i = 0; i < packages.size(); i++) {
    std::string name = (i < board ? "board-" : "firmware-image-") + std::to_string(i);
    Write("ifr_formset", name, packages[i]);
    std::vector<Bytes> expressions = ConditionExpressions(packages[i]);
    for (size_t e = 0; e < expressions.size(); e++)
      Write("ifr_expression", name + "-" + std::to_string(e), expressions[e]);
  }
}

void NvramRecordSeeds() {
  nvartest::StoreBuilder plain;
  plain.Add({"Setup", nvartest::kGuidA, {1, 2, 3, 4}});
  plain.Add({"Lang", nvartest::kGuidB, {'e', 'n', 0}, true});
  Write("nvram_record", "plain", plain.Build());
  nvartest::StoreBuilder chained;
  size_t first = chained.Add({"Setup", nvartest::kGuidA, {1}});
  size_t update = chained.Add({"", nvartest::kGuidA, {2, 3}});
  chained.Chain(first, update);
  nvartest::RecordSpec inlined{"Boot", nvartest::kGuidB, {9, 9}};
  inlined.InlineGuid = true;
  inlined.Checksum = true;
  chained.Add(inlined);
  Write("nvram_record", "chained", chained.Build(32));
}

// Shifts fix the byte order whatever the host's: U16(0x1234) gives 34 12.
Bytes U16(uint16_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }
Bytes U32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
void Add(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }
Bytes Wide(const std::u16string& s) {
  Bytes out;
  for (char16_t c : s) Add(out, U16(c));
  Add(out, U16(0));
  return out;
}

// A load option: a file path on the first hard drive's partition, then
// optional data; with a Key#### option that names it (CRC included).
void LoadOptionSeeds() {
  Bytes path;
  // Hard drive node (type 4, subtype 1), then a file path node and the end.
  Bytes hd = {4, 1, 42, 0};
  Add(hd, U32(1));
  Add(hd, Bytes(16, 0));
  hd[8] = 0x00;
  // The node has 24 bytes so far: header 4, partition number 4, start and size 16. Growing it to
  // 42 zeroes the 16-byte signature and makes room for bytes 40 and 41, set next.
  hd.resize(42, 0);
  hd[40] = 2;  // GPT
  hd[41] = 2;
  Add(path, hd);
  Bytes file = Wide(u"\\EFI\\BOOT\\BOOTX64.EFI");
  Add(path, {4, 4});
  // The node's length covers its own 4-byte header: 21 characters and the terminator take 44
  // bytes, so the field holds 48.
  Add(path, U16(uint16_t(4 + file.size())));
  Add(path, file);
  Add(path, {0x7F, 0xFF, 4, 0});
  for (bool withData : {false, true}) {
    Bytes option = U32(1);
    Add(option, U16(uint16_t(path.size())));
    Add(option, Wide(u"Velk OS"));
    Add(option, path);
    if (withData) Add(option, {'d', 'a', 't', 'a'});
    // The checksum covers the whole option, optional data included, so it is taken only once the
    // option is complete.
    uint32_t crc = uint32_t(crc32(0, option.data(), uInt(option.size())));
    Bytes key = U32(0x40000000);  // one key
    Add(key, U32(crc));
    Add(key, U16(1));
    Add(key, U16(0x0B));  // F1
    Add(key, U16(0));
    // The length prefix tells the target where the key option begins: the plain option is 4 + 2 +
    // 16 + 94 = 116 bytes, and 14 bytes of key option follow.
    Bytes seed = U16(uint16_t(option.size()));
    Add(seed, option);
    Add(seed, key);
    Write("load_options", withData ? "with-data" : "plain", seed);
  }
}

void ImageSeeds() {
  std::vector<imagetest::Rgba> pixels;
  // The index ends at 23, so the products peak at 207 and 115 and fit a byte, while the last
  // component falls from 255 to 232.
  for (uint32_t i = 0; i < 6 * 4; i++) pixels.push_back({uint8_t(i * 9), uint8_t(i * 5), 40, uint8_t(255 - i)});
  Write("png", "rgba", imagetest::MakePng(6, 4, pixels));
  Write("png", "gray", imagetest::MakePng(6, 4, pixels, PNG_FORMAT_GRAY));
  Write("bmp", "rgb24", imagetest::MakeBmp24(6, 4, pixels));
  Write("jpeg", "colour", imagetest::MakeJpeg(24, 17, ""));
  Write("jpeg", "gray", imagetest::MakeJpeg(16, 16, "-grayscale"));
}

void VolumeSeeds() {
  using namespace emu::testfv;
  Volume v;
  File raw;
  raw.Name = MakeGuid(1);
  raw.Data = Stream({Section(EFI_SECTION_RAW, Text("raw section"))});
  File packed;
  packed.Name = MakeGuid(2);
  packed.Data = Stream({Lzma(Stream({Section(EFI_SECTION_RAW, Text("inside the LZMA section"))}))});
  File compressed;
  compressed.Name = MakeGuid(3);
  compressed.Data = Stream({Compression(0, Stream({Section(EFI_SECTION_PE32, Text("image"))}))});
  v.Files = {raw, packed, compressed};
  Write("firmware_volume", "ffs2", Build(v));
  // The same volume is changed and built again, so the second seed holds the same three files.
  v.Ffs3 = true;
  v.ExtHeader = false;
  Write("firmware_volume", "ffs3", Build(v));
}

void NvramImageSeeds() {
  std::vector<emu::StoredVariable> vars(2);
  vars[0].Name = u"Timeout";
  vars[0].Guid = {0x8BE4DF61, 0x93CA, 0x11D2, {0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C}};
  vars[0].Attributes = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;
  vars[0].Data = {5, 0};
  vars[1] = vars[0];
  vars[1].Name = u"Setup";
  vars[1].Data = Bytes(40, 7);
  Bytes image;
  if (emu::BuildNvramImage(vars, 0x2000, &image) == EFI_SUCCESS) Write("nvram_image", "two-variables", image);
  if (emu::BuildNvramImage({}, 0x2000, &image) == EFI_SUCCESS) Write("nvram_image", "empty", image);
}

void TextSeeds() {
  for (const std::u16string& text :
       {std::u16string(u"plain words that wrap in a narrow box"), std::u16string(u"\x1b[0;31;40mred \\x1b[1;32;40mgreen"),
        std::u16string(u"line one\r\nline two\nthree \x1b[0;37;40m"), std::u16string(u"\x4E2D\x6587 \xD55C\xAE00")}) {
    Bytes seed = {2, 2, 120, 40, 1, 0, 1, 3};
    for (char16_t c : text) Add(seed, U16(c));
    // Write raises gWritten after a seed is saved, which keeps these names distinct; the numbers
    // carry on from the seeds written before.
    Write("text_layout", "text-" + std::to_string(gWritten), seed);
  }
}

void PropertyListSeeds() {
  // An entry is the tag, a one-byte size and the value, so a value must stay within 255 bytes: tag
  // 335 with {1} becomes 4F 01 01 01.
  auto entry = [](uint16_t tag, const Bytes& value) {
    Bytes e = U16(tag);
    e.push_back(uint8_t(value.size()));
    Add(e, value);
    return e;
  };
  Bytes list;
  Add(list, entry(0x8000 | 301, U32(90)));
  Add(list, entry(0x8000 | 303, U32(300)));
  Add(list, entry(305, U32(0xFF102030)));
  Add(list, entry(308, Wide(u"text")));
  Add(list, entry(335, {1}));
  Write("property_list", "base-tags", list);
  Bytes images;
  // Tags 300 to 359 get 16 bytes filled with the tag's low byte (0x2C for 300), which makes 60
  // entries of 19 bytes.
  for (uint16_t tag = 300; tag < 360; tag++) Add(images, entry(tag, Bytes(16, uint8_t(tag))));
  Write("property_list", "every-tag", images);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: velk-fuzz-seeds OUT FORMS_DIR DATABASE PAGES_DATABASE\n");
    return 2;
  }
  gOut = argv[1];
  std::filesystem::create_directories(gOut);
  FormsSeeds(argv[2]);
  // A database that cannot be read comes back empty and is passed over by Write, so it shows only
  // in the final count, not in the exit code.
  Write("setup_database", "board", fuzz::ReadFile(argv[3]));
  Write("setup_database", "board-pages", fuzz::ReadFile(argv[4]));
  NvramRecordSeeds();
  LoadOptionSeeds();
  ImageSeeds();
  VolumeSeeds();
  NvramImageSeeds();
  TextSeeds();
  PropertyListSeeds();
  std::printf("velk-fuzz-seeds: %zu seed(s) in %s\n", gWritten, gOut.c_str());
  return 0;
}
