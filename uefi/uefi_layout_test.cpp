// Layout checks of the UEFI definitions: every service-table member in its
// place, the IFR record sizes, and the bounds of the load option accessors.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "uefi/hii/ifr.h"
#include "uefi/load_option.h"
#include "uefi/protocol/block_io.h"
#include "uefi/protocol/pci_io.h"
#include "uefi/protocol/status_code.h"
#include "uefi/protocol/usb_io.h"
#include "uefi/system_table.h"

namespace {

// Checks that the UEFI declarations have the binary layout firmware expects and that the load
// option and key option helpers handle their bounds. Service tables are reduced to lists of name
// and offset pairs, which ExpectTableOrder compares with evenly spaced slots. The IFR tests
// compare record sizes and header bits with literal numbers. For load options, small builders
// assemble device path nodes and raw option bytes, so that the parser can be fed both well-formed
// and deliberately damaged input without depending on the build function. The tests share no state
// and can run in any order.
struct Member {
  const char* Name;
  size_t Offset;
};
// Stringizes the member name so that a failed comparison can say which member moved.
#define MEMBER(type, name) Member{#name, offsetof(type, name)}

// Function-pointer tables: members follow the header, 8 bytes apart, in the
// order listed.
void ExpectTableOrder(const std::vector<Member>& members, size_t tableSize) {
  // Slot 0 is expected at 24 and slot 3 at 48. Swapping two members fails at both of them, while a
  // missing or extra one shifts each later member too.
  for (size_t i = 0; i < members.size(); ++i) {
    EXPECT_EQ(members[i].Offset, sizeof(EFI_TABLE_HEADER) + 8 * i) << members[i].Name << " (member " << i << ")";
  }
  // Catches what the loop cannot see: a member added at the end of the table but not listed by the
  // test.
  EXPECT_EQ(tableSize, sizeof(EFI_TABLE_HEADER) + 8 * members.size());
}

TEST(ServiceTables, BootServicesInOrder) {
  // The 44 entries give a table of 24 + 8 * 44 = 376 bytes. Reserved has to be listed as well,
  // because it fills a slot and the members after it would otherwise be expected 8 bytes too
  // early.
  ExpectTableOrder({MEMBER(EFI_BOOT_SERVICES, RaiseTPL),
                    MEMBER(EFI_BOOT_SERVICES, RestoreTPL),
                    MEMBER(EFI_BOOT_SERVICES, AllocatePages),
                    MEMBER(EFI_BOOT_SERVICES, FreePages),
                    MEMBER(EFI_BOOT_SERVICES, GetMemoryMap),
                    MEMBER(EFI_BOOT_SERVICES, AllocatePool),
                    MEMBER(EFI_BOOT_SERVICES, FreePool),
                    MEMBER(EFI_BOOT_SERVICES, CreateEvent),
                    MEMBER(EFI_BOOT_SERVICES, SetTimer),
                    MEMBER(EFI_BOOT_SERVICES, WaitForEvent),
                    MEMBER(EFI_BOOT_SERVICES, SignalEvent),
                    MEMBER(EFI_BOOT_SERVICES, CloseEvent),
                    MEMBER(EFI_BOOT_SERVICES, CheckEvent),
                    MEMBER(EFI_BOOT_SERVICES, InstallProtocolInterface),
                    MEMBER(EFI_BOOT_SERVICES, ReinstallProtocolInterface),
                    MEMBER(EFI_BOOT_SERVICES, UninstallProtocolInterface),
                    MEMBER(EFI_BOOT_SERVICES, HandleProtocol),
                    MEMBER(EFI_BOOT_SERVICES, Reserved),
                    MEMBER(EFI_BOOT_SERVICES, RegisterProtocolNotify),
                    MEMBER(EFI_BOOT_SERVICES, LocateHandle),
                    MEMBER(EFI_BOOT_SERVICES, LocateDevicePath),
                    MEMBER(EFI_BOOT_SERVICES, InstallConfigurationTable),
                    MEMBER(EFI_BOOT_SERVICES, LoadImage),
                    MEMBER(EFI_BOOT_SERVICES, StartImage),
                    MEMBER(EFI_BOOT_SERVICES, Exit),
                    MEMBER(EFI_BOOT_SERVICES, UnloadImage),
                    MEMBER(EFI_BOOT_SERVICES, ExitBootServices),
                    MEMBER(EFI_BOOT_SERVICES, GetNextMonotonicCount),
                    MEMBER(EFI_BOOT_SERVICES, Stall),
                    MEMBER(EFI_BOOT_SERVICES, SetWatchdogTimer),
                    MEMBER(EFI_BOOT_SERVICES, ConnectController),
                    MEMBER(EFI_BOOT_SERVICES, DisconnectController),
                    MEMBER(EFI_BOOT_SERVICES, OpenProtocol),
                    MEMBER(EFI_BOOT_SERVICES, CloseProtocol),
                    MEMBER(EFI_BOOT_SERVICES, OpenProtocolInformation),
                    MEMBER(EFI_BOOT_SERVICES, ProtocolsPerHandle),
                    MEMBER(EFI_BOOT_SERVICES, LocateHandleBuffer),
                    MEMBER(EFI_BOOT_SERVICES, LocateProtocol),
                    MEMBER(EFI_BOOT_SERVICES, InstallMultipleProtocolInterfaces),
                    MEMBER(EFI_BOOT_SERVICES, UninstallMultipleProtocolInterfaces),
                    MEMBER(EFI_BOOT_SERVICES, CalculateCrc32),
                    MEMBER(EFI_BOOT_SERVICES, CopyMem),
                    MEMBER(EFI_BOOT_SERVICES, SetMem),
                    MEMBER(EFI_BOOT_SERVICES, CreateEventEx)},
                   sizeof(EFI_BOOT_SERVICES));
}

TEST(ServiceTables, RuntimeServicesInOrder) {
  // Fourteen entries make the expected size 24 + 8 * 14 = 136 bytes.
  ExpectTableOrder({MEMBER(EFI_RUNTIME_SERVICES, GetTime),
                    MEMBER(EFI_RUNTIME_SERVICES, SetTime),
                    MEMBER(EFI_RUNTIME_SERVICES, GetWakeupTime),
                    MEMBER(EFI_RUNTIME_SERVICES, SetWakeupTime),
                    MEMBER(EFI_RUNTIME_SERVICES, SetVirtualAddressMap),
                    MEMBER(EFI_RUNTIME_SERVICES, ConvertPointer),
                    MEMBER(EFI_RUNTIME_SERVICES, GetVariable),
                    MEMBER(EFI_RUNTIME_SERVICES, GetNextVariableName),
                    MEMBER(EFI_RUNTIME_SERVICES, SetVariable),
                    MEMBER(EFI_RUNTIME_SERVICES, GetNextHighMonotonicCount),
                    MEMBER(EFI_RUNTIME_SERVICES, ResetSystem),
                    MEMBER(EFI_RUNTIME_SERVICES, UpdateCapsule),
                    MEMBER(EFI_RUNTIME_SERVICES, QueryCapsuleCapabilities),
                    MEMBER(EFI_RUNTIME_SERVICES, QueryVariableInfo)},
                   sizeof(EFI_RUNTIME_SERVICES));
}

TEST(ServiceTables, SystemTableInOrder) {
  // FirmwareRevision is a UINT32 followed by padding; everything else is 8 bytes.
  Member members[] = {MEMBER(EFI_SYSTEM_TABLE, FirmwareVendor),   MEMBER(EFI_SYSTEM_TABLE, FirmwareRevision),
                      MEMBER(EFI_SYSTEM_TABLE, ConsoleInHandle),  MEMBER(EFI_SYSTEM_TABLE, ConIn),
                      MEMBER(EFI_SYSTEM_TABLE, ConsoleOutHandle), MEMBER(EFI_SYSTEM_TABLE, ConOut),
                      MEMBER(EFI_SYSTEM_TABLE, StandardErrorHandle), MEMBER(EFI_SYSTEM_TABLE, StdErr),
                      MEMBER(EFI_SYSTEM_TABLE, RuntimeServices),  MEMBER(EFI_SYSTEM_TABLE, BootServices),
                      MEMBER(EFI_SYSTEM_TABLE, NumberOfTableEntries), MEMBER(EFI_SYSTEM_TABLE, ConfigurationTable)};
  // Padding lets FirmwareRevision count as a full slot: it is at 32 and ConsoleInHandle follows at
  // 40. The twelfth and last member lands at 24 + 8 * 11 = 112, matching the 0x70 asserted in the
  // header.
  for (size_t i = 0; i < sizeof members / sizeof members[0]; ++i) {
    EXPECT_EQ(members[i].Offset, 24 + 8 * i) << members[i].Name;
  }
  // A 16-byte GUID plus an 8-byte pointer, which is the stride for walking the configuration table
  // array.
  EXPECT_EQ(sizeof(EFI_CONFIGURATION_TABLE), 24u);
  EXPECT_EQ(EFI_SYSTEM_TABLE_SIGNATURE, 0x5453595320494249ULL);
  uint64_t sig = EFI_BOOT_SERVICES_SIGNATURE;
  // On little-endian x86-64 the lowest byte of the integer comes first in memory, so the signature
  // reads as text from left to right. The explicit length of 8 is required because no terminator
  // follows.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&sig), 8), "BOOTSERV");
}

// Odd sizes such as 11 and 23 are possible only when the records are packed. A form package is a
// byte stream in which each opcode's length leads to the next, so one byte of padding would
// misplace the fields read after it.
TEST(IfrLayout, RecordSizes) {
  // Records with a variable tail are measured by the offset of that tail instead of sizeof. For
  // the one-byte NUMERIC form, the data starts at 14 and three one-byte values follow, giving 17.
  struct Case {
    const char* Name;
    size_t Size, Expect;
  } cases[] = {
      {"OP_HEADER", sizeof(EFI_IFR_OP_HEADER), 2},
      {"QUESTION_HEADER", sizeof(EFI_IFR_QUESTION_HEADER), 11},
      {"FORM_SET", sizeof(EFI_IFR_FORM_SET), 23},
      {"FORM", sizeof(EFI_IFR_FORM), 6},
      {"END", sizeof(EFI_IFR_END), 2},
      {"SUBTITLE", sizeof(EFI_IFR_SUBTITLE), 7},
      {"TEXT", sizeof(EFI_IFR_TEXT), 8},
      {"CHECKBOX", sizeof(EFI_IFR_CHECKBOX), 14},
      {"ONE_OF_OPTION value", offsetof(EFI_IFR_ONE_OF_OPTION, Value), 6},
      {"NUMERIC u8 form", offsetof(EFI_IFR_NUMERIC, data) + 3, 17},
      {"STRING", sizeof(EFI_IFR_STRING), 16},
      {"PASSWORD", sizeof(EFI_IFR_PASSWORD), 17},
      {"ORDERED_LIST", sizeof(EFI_IFR_ORDERED_LIST), 15},
      {"DATE", sizeof(EFI_IFR_DATE), 14},
      {"ACTION", sizeof(EFI_IFR_ACTION), 15},
      {"REF", sizeof(EFI_IFR_REF), 15},
      {"REF2", sizeof(EFI_IFR_REF2), 17},
      {"REF3", sizeof(EFI_IFR_REF3), 33},
      {"REF4", sizeof(EFI_IFR_REF4), 35},
      {"RESET_BUTTON", sizeof(EFI_IFR_RESET_BUTTON), 8},
      {"VARSTORE fixed part", offsetof(EFI_IFR_VARSTORE, Name), 22},
      {"VARSTORE_EFI fixed part", offsetof(EFI_IFR_VARSTORE_EFI, Name), 26},
      {"VARSTORE_NAME_VALUE", sizeof(EFI_IFR_VARSTORE_NAME_VALUE), 20},
      {"VARSTORE_DEVICE", sizeof(EFI_IFR_VARSTORE_DEVICE), 4},
      {"DEFAULTSTORE", sizeof(EFI_IFR_DEFAULTSTORE), 6},
      {"DEFAULT_2", sizeof(EFI_IFR_DEFAULT_2), 5},
      {"GUID", sizeof(EFI_IFR_GUID), 18},
      {"EQ_ID_VAL", sizeof(EFI_IFR_EQ_ID_VAL), 6},
      {"EQ_ID_VAL_LIST fixed part", offsetof(EFI_IFR_EQ_ID_VAL_LIST, ValueList), 6},
      {"QUESTION_REF3_3", sizeof(EFI_IFR_QUESTION_REF3_3), 20},
      {"GET", sizeof(EFI_IFR_GET), 7},
      {"UINT64", sizeof(EFI_IFR_UINT64), 10},
      {"WARNING_IF", sizeof(EFI_IFR_WARNING_IF), 5},
      {"REFRESH_ID", sizeof(EFI_IFR_REFRESH_ID), 18},
      {"MATCH2", sizeof(EFI_IFR_MATCH2), 18},
      {"FORM_MAP_METHOD", sizeof(EFI_IFR_FORM_MAP_METHOD), 18},
  };
  for (const Case& c : cases) EXPECT_EQ(c.Size, c.Expect) << c.Name;
}

// Length takes the low seven bits of the second byte and Scope the top bit, so 0x15 with scope set
// is 0x15 | 0x80 = 0x95. Writing through the bit-fields and reading through the raw-byte helpers
// shows that both views agree.
TEST(IfrLayout, HeaderPacksLengthAndScopeIntoOneByte) {
  EFI_IFR_OP_HEADER h{};
  h.OpCode = EFI_IFR_FORM_SET_OP;
  h.Length = 0x15;
  h.Scope = 1;
  UINT8 raw[2];
  memcpy(raw, &h, 2);
  EXPECT_EQ(raw[0], 0x0E);
  EXPECT_EQ(raw[1], 0x95);
  EXPECT_EQ(EfiIfrOpLength(raw), 0x15);
  EXPECT_TRUE(EfiIfrOpScope(raw));
  // 0x7F is the largest length that fits in seven bits; with no scope it must leave the top bit
  // clear.
  EXPECT_EQ(EfiIfrLengthScopeByte(0x7F, false), 0x7F);
  // Repeats the reads with the top bit clear, so a helper that reported scope unconditionally
  // would fail here.
  raw[1] = 0x06;
  EXPECT_FALSE(EfiIfrOpScope(raw));
  EXPECT_EQ(EfiIfrOpLength(raw), 6);
}

// Opcode numbers are stored in form packages, so they are compared with literals instead of with
// each other; a shifted enumeration would otherwise go unnoticed.
TEST(IfrLayout, OpcodeValuesAndValueSizes) {
  EXPECT_EQ(EFI_IFR_FORM_OP, 0x01);
  EXPECT_EQ(EFI_IFR_ONE_OF_OPTION_OP, 0x09);
  EXPECT_EQ(EFI_IFR_FORM_SET_OP, 0x0E);
  EXPECT_EQ(EFI_IFR_EQ_ID_VAL_LIST_OP, 0x14);
  EXPECT_EQ(EFI_IFR_VARSTORE_OP, 0x24);
  EXPECT_EQ(EFI_IFR_VARSTORE_EFI_OP, 0x26);
  EXPECT_EQ(EFI_IFR_END_OP, 0x29);
  EXPECT_EQ(EFI_IFR_DEFAULT_OP, 0x5B);
  EXPECT_EQ(EFI_IFR_GUID_OP, 0x5F);
  EXPECT_EQ(EFI_IFR_MATCH2_OP, 0x64);
  // Composite types are sums of their fields: a time is three bytes, a date is 2 + 1 + 1 = 4, and
  // a reference is 2 + 2 + 16 + 2 = 22. A buffer has no fixed size and 0x55 stands for an unknown
  // type; both yield 0, so a zero result alone does not tell them apart.
  struct Case {
    UINT8 Type;
    UINTN Size;
  } sizes[] = {{EFI_IFR_TYPE_NUM_SIZE_8, 1}, {EFI_IFR_TYPE_NUM_SIZE_16, 2}, {EFI_IFR_TYPE_NUM_SIZE_32, 4},
               {EFI_IFR_TYPE_NUM_SIZE_64, 8}, {EFI_IFR_TYPE_BOOLEAN, 1},    {EFI_IFR_TYPE_TIME, 3},
               {EFI_IFR_TYPE_DATE, 4},        {EFI_IFR_TYPE_STRING, 2},     {EFI_IFR_TYPE_REF, 22},
               {EFI_IFR_TYPE_BUFFER, 0},      {0x55, 0}};
  // The cast makes the type print as a number; a UINT8 would be streamed as a character.
  for (const Case& c : sizes) EXPECT_EQ(EfiIfrTypeValueSize(c.Type), c.Size) << (int)c.Type;
}

// ---- Load options --------------------------------------------------------------

std::vector<UINT8> FilePathNode(const std::u16string& path) {
  // Four header bytes plus the UTF-16 text with its terminator. The two-character path \a takes 4
  // + 3 * 2 = 10 bytes.
  std::vector<UINT8> node(4 + (path.size() + 1) * 2);
  node[0] = MEDIA_DEVICE_PATH;
  node[1] = MEDIA_FILEPATH_DP;
  // The node length includes the header and is stored low byte first. Only 16 bits are kept, so
  // the path must be short enough for the node to stay below 65536 bytes.
  node[2] = (UINT8)node.size();
  node[3] = (UINT8)(node.size() >> 8);
  memcpy(node.data() + 4, path.c_str(), (path.size() + 1) * 2);
  return node;
}

// The default subtype ends the whole device path. Passing the instance subtype gives a node that
// only separates instances, which a test below uses as an invalid list ending.
std::vector<UINT8> EndNode(UINT8 subType = END_ENTIRE_DEVICE_PATH_SUBTYPE) {
  return {END_DEVICE_PATH_TYPE, subType, 4, 0};
}

// The first argument is taken by value, so appending to it leaves the caller's vector unchanged
// and the same path can be reused in several cases.
std::vector<UINT8> Concat(std::vector<UINT8> a, const std::vector<UINT8>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Hand-assembled option bytes: head, description, path, extra.
std::vector<UINT8> RawOption(UINT32 attributes, UINT16 pathLength, const std::u16string& description,
                             bool terminate, const std::vector<UINT8>& path, const std::vector<UINT8>& extra = {}) {
  // The fixed head is 4 bytes of attributes and 2 of path list length. The length is the caller's
  // number and is not checked against path, and the terminator is optional, which is how the tests
  // produce inconsistent options.
  std::vector<UINT8> out(6);
  memcpy(out.data(), &attributes, 4);
  memcpy(out.data() + 4, &pathLength, 2);
  // Characters are written low byte first and without a terminator, so the description's end
  // depends entirely on the terminate flag.
  for (char16_t c : description) {
    out.push_back((UINT8)c);
    out.push_back((UINT8)(c >> 8));
  }
  if (terminate) {
    out.push_back(0);
    out.push_back(0);
  }
  out.insert(out.end(), path.begin(), path.end());
  out.insert(out.end(), extra.begin(), extra.end());
  return out;
}

// Follows the usual two-call pattern: a null buffer yields the required size, then the same
// arguments fill a buffer of that size. The assertions are fatal because later steps would
// otherwise use a wrong size or an unfilled view.
TEST(LoadOption, BuildThenParseRoundTrips) {
  std::vector<UINT8> path = Concat(FilePathNode(u"\\EFI\\BOOT\\BOOTX64.EFI"), EndNode());
  const UINT8 optional[] = {0xDE, 0xAD, 0xBE, 0xEF, 0x01};
  UINTN size = 0;
  ASSERT_EQ(EfiBuildLoadOption(LOAD_OPTION_ACTIVE | LOAD_OPTION_CATEGORY_APP, u"Disk 0", path.data(),
                               (UINT16)path.size(), optional, sizeof optional, nullptr, &size),
            EFI_BUFFER_TOO_SMALL);
  // Six characters and a terminator make 14 bytes of description. The path is a 48-byte file node
  // plus a 4-byte end node, so the total is 6 + 14 + 52 + 5 = 77.
  EXPECT_EQ(size, 6 + 14 + path.size() + sizeof optional);
  std::vector<UINT8> buffer(size);
  ASSERT_EQ(EfiBuildLoadOption(LOAD_OPTION_ACTIVE | LOAD_OPTION_CATEGORY_APP, u"Disk 0", path.data(),
                               (UINT16)path.size(), optional, sizeof optional, buffer.data(), &size),
            EFI_SUCCESS);

  EFI_LOAD_OPTION_VIEW view{};
  ASSERT_EQ(EfiParseLoadOption(buffer.data(), buffer.size(), &view), EFI_SUCCESS);
  EXPECT_EQ(view.Attributes, LOAD_OPTION_ACTIVE | LOAD_OPTION_CATEGORY_APP);
  EXPECT_EQ(EfiLoadOptionCategory(view.Attributes), LOAD_OPTION_CATEGORY_APP);
  // The description size is in bytes and includes the terminator: (6 + 1) * 2.
  EXPECT_EQ(view.DescriptionSize, 14u);
  EXPECT_EQ(memcmp(view.Description, u"Disk 0", 14), 0);
  EXPECT_EQ(view.FilePathListLength, path.size());
  EXPECT_EQ(memcmp(view.FilePathList, path.data(), path.size()), 0);
  // Must hold before the comparison below, which reads that many bytes from the view.
  ASSERT_EQ(view.OptionalDataSize, sizeof optional);
  EXPECT_EQ(memcmp(view.OptionalData, optional, sizeof optional), 0);

  // Without optional data the view says so.
  std::vector<UINT8> bare = RawOption(0, (UINT16)path.size(), u"X", true, path);
  // The view still holds the optional data of the first parse, so this also shows that the parser
  // resets both fields when nothing follows the path list.
  ASSERT_EQ(EfiParseLoadOption(bare.data(), bare.size(), &view), EFI_SUCCESS);
  EXPECT_EQ(view.OptionalData, nullptr);
  EXPECT_EQ(view.OptionalDataSize, 0u);

  // Several paths in the list are fine.
  std::vector<UINT8> two = Concat(path, Concat(FilePathNode(u"\\b"), EndNode()));
  // This list contains an end node in the middle as well as at the end. The parser must therefore
  // walk on to the full list length and not stop at the first end node.
  std::vector<UINT8> multi = RawOption(0, (UINT16)two.size(), u"Y", true, two);
  EXPECT_EQ(EfiParseLoadOption(multi.data(), multi.size(), &view), EFI_SUCCESS);
}

// The cases separate two kinds of failure. EFI_BAD_BUFFER_SIZE is expected when the head,
// description or stated list length does not fit in the bytes given, and EFI_INVALID_PARAMETER
// when the list fits but its nodes are malformed.
TEST(LoadOption, MalformedOptionsAreRefusedWithoutTouchingTheView) {
  std::vector<UINT8> path = Concat(FilePathNode(u"\\a.efi"), EndNode());
  UINT16 len = (UINT16)path.size();
  // The reference option is 6 + 10 + 22 = 38 bytes. Cutting it to 5 bytes breaks the head; cutting
  // it to 9 leaves one and a half description characters.
  std::vector<UINT8> good = RawOption(1, len, u"Boot", true, path);
  // A walker that advances by the node length would never move past a length of 0.
  std::vector<UINT8> zeroNode = Concat({MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP, 0, 0}, EndNode());
  // One less than the 4-byte node header, so the length cannot even cover itself.
  std::vector<UINT8> shortNode = Concat({MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP, 3, 0}, EndNode());
  // The list is 8 bytes but the node claims 40. Its case appends 40 extra bytes, so the node stays
  // inside the whole buffer and is caught only if it is checked against the list length.
  std::vector<UINT8> longNode = Concat({MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP, 40, 0}, EndNode());
  // An instance end promises another instance, so it cannot close the list.
  std::vector<UINT8> instanceEnd = Concat(FilePathNode(u"\\a"), EndNode(END_INSTANCE_DEVICE_PATH_SUBTYPE));
  // A complete path followed by a plain node: having seen an end node earlier is not enough, the
  // last node has to be one.
  std::vector<UINT8> pathThenNode = Concat(path, FilePathNode(u"\\b"));
  // Boundary values matter here: a list length of len + 1 is 23 where 22 bytes remain, just one
  // too many. The two-byte list in the last case looks like the start of an end node but has no
  // room for its length field.
  struct Case {
    const char* Name;
    std::vector<UINT8> Bytes;
    EFI_STATUS Expect;
  } cases[] = {
      {"shorter than the head", std::vector<UINT8>(good.begin(), good.begin() + 5), EFI_BAD_BUFFER_SIZE},
      {"empty", {}, EFI_BAD_BUFFER_SIZE},
      {"description not terminated", RawOption(1, 0, u"Boot", false, {}), EFI_BAD_BUFFER_SIZE},
      {"description cut mid-character", std::vector<UINT8>(good.begin(), good.begin() + 9), EFI_BAD_BUFFER_SIZE},
      {"file path list past the end", RawOption(1, (UINT16)(len + 1), u"Boot", true, path), EFI_BAD_BUFFER_SIZE},
      {"file path list length huge", RawOption(1, 0xFFFF, u"Boot", true, path), EFI_BAD_BUFFER_SIZE},
      {"file path list empty", RawOption(1, 0, u"Boot", true, {}), EFI_INVALID_PARAMETER},
      {"zero-length node", RawOption(1, (UINT16)zeroNode.size(), u"B", true, zeroNode), EFI_INVALID_PARAMETER},
      {"node shorter than its header", RawOption(1, (UINT16)shortNode.size(), u"B", true, shortNode),
       EFI_INVALID_PARAMETER},
      {"node past the list", RawOption(1, (UINT16)longNode.size(), u"B", true, longNode, std::vector<UINT8>(40)),
       EFI_INVALID_PARAMETER},
      {"list ends with an instance end", RawOption(1, (UINT16)instanceEnd.size(), u"B", true, instanceEnd),
       EFI_INVALID_PARAMETER},
      {"list ends after a plain node", RawOption(1, (UINT16)pathThenNode.size(), u"B", true, pathThenNode),
       EFI_INVALID_PARAMETER},
      {"list shorter than a node header", RawOption(1, 2, u"B", true, {0x7F, 0xFF}), EFI_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    EFI_LOAD_OPTION_VIEW view;
    // Filling the view with a recognisable pattern makes any write by a failing parse show up in
    // the comparison with the copy.
    memset(&view, 0xA5, sizeof view);
    EFI_LOAD_OPTION_VIEW before = view;
    // An empty vector may return a null pointer, which would trigger the null argument error
    // instead of the size error. Substituting a valid pointer keeps the zero size as the only
    // defect.
    const UINT8* data = c.Bytes.empty() ? good.data() : c.Bytes.data();
    EXPECT_EQ(EfiParseLoadOption(data, c.Bytes.size(), &view), c.Expect) << c.Name;
    EXPECT_EQ(memcmp(&view, &before, sizeof view), 0) << c.Name;
  }
  EFI_LOAD_OPTION_VIEW view;
  EXPECT_EQ(EfiParseLoadOption(nullptr, good.size(), &view), EFI_INVALID_PARAMETER);
  EXPECT_EQ(EfiParseLoadOption(good.data(), good.size(), nullptr), EFI_INVALID_PARAMETER);
  // Parsing the undamaged option succeeds, which shows that the refusals above come from the
  // damage and not from the common base.
  EXPECT_EQ(EfiParseLoadOption(good.data(), good.size(), &view), EFI_SUCCESS);
}

// Each refusal changes one input: a zero-length path node, a missing description, then a null
// optional data pointer with a nonzero size.
TEST(LoadOption, BuildRefusesBadInputs) {
  std::vector<UINT8> path = Concat(FilePathNode(u"\\a.efi"), EndNode());
  std::vector<UINT8> badPath = {MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP, 0, 0};
  UINT8 buffer[256];
  // Offers all 256 bytes, so the first refusal cannot be blamed on a small buffer.
  UINTN size = sizeof buffer;
  EXPECT_EQ(EfiBuildLoadOption(0, u"A", badPath.data(), (UINT16)badPath.size(), nullptr, 0, buffer, &size),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(EfiBuildLoadOption(0, nullptr, path.data(), (UINT16)path.size(), nullptr, 0, buffer, &size),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(EfiBuildLoadOption(0, u"A", path.data(), (UINT16)path.size(), nullptr, 3, buffer, &size),
            EFI_INVALID_PARAMETER);
  // Ten bytes hold the head and description but not the path, so the buffer is too small even
  // though it is not null.
  size = 10;
  EXPECT_EQ(EfiBuildLoadOption(0, u"A", path.data(), (UINT16)path.size(), nullptr, 0, buffer, &size),
            EFI_BUFFER_TOO_SMALL);
  // The failed call still reports the size needed, 6 + 4 + 22 = 32, so the caller can allocate and
  // retry.
  EXPECT_EQ(size, 6 + 4 + path.size());
}

TEST(KeyOption, BitsMatchTheBitFieldLayout) {
  // Zero initialization matters because the whole packed value is compared below, including the
  // bits that no assignment touches.
  EFI_BOOT_KEY_DATA k{};
  k.Options.Revision = 0;
  k.Options.ControlPressed = 1;
  k.Options.AltPressed = 1;
  k.Options.InputKeyCount = 2;
  // Options and PackedValue overlay the same storage. Setting bit-fields and reading the integer
  // verifies that the compiler places them where the mask constants say.
  EXPECT_EQ(k.PackedValue, EfiBootKeyDataMake(EFI_KEY_OPTION_CONTROL | EFI_KEY_OPTION_ALT, 2));
  EXPECT_EQ(EfiBootKeyDataInputKeyCount(k.PackedValue), 2u);
  // Ten fixed bytes are the packed key data, a 4-byte checksum and the 2-byte boot option number;
  // two input keys of 4 bytes each bring the size to 18.
  EXPECT_EQ(EfiKeyOptionSize(k.PackedValue), 10u + 2 * sizeof(EFI_INPUT_KEY));
  EFI_BOOT_KEY_DATA s{};
  // A fresh value isolates this single flag, so equality with its mask proves the exact bit
  // position.
  s.Options.SysReqPressed = 1;
  EXPECT_EQ(s.PackedValue, EFI_KEY_OPTION_SYSREQ);
  EXPECT_EQ(offsetof(EFI_KEY_OPTION, BootOption), 8u);
}

// Each offset is that of a member late in its structure, so a pointer missing or added before it
// would show. A swap of two earlier members of equal size would not.
TEST(ProtocolLayout, SpotChecks) {
  EXPECT_EQ(offsetof(EFI_BLOCK_IO_PROTOCOL, FlushBlocks), 40u);
  EXPECT_EQ(offsetof(EFI_PCI_IO_PROTOCOL, RomImage), 152u);
  EXPECT_EQ(offsetof(EFI_USB_IO_PROTOCOL, UsbPortReset), 96u);
  // Two names are expected to hold the same GUID, compared through the byte-wise operator== from
  // the base header.
  EXPECT_EQ(gEfiStatusCodeProtocolGuid, gEfiStatusCodeRuntimeProtocolGuid);
}

}  // namespace
